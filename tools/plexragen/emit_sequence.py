"""The sequence classes: one header and source per class. The class holds its items, its cursor
and its placeholder item, and each member function is one call into LumSequenceOps (lumseq.h).
Its nested Item derives from the item layout's class (emit_layout) and supplies the module name."""

from . import cpp
from .cpp import split_words, wrap_comment
from .emit_layout import ITEM_ASSIGNMENT, layout_class, layout_definitions
from .model import fmt_tag


def class_comment(seq):
    words = split_words(seq.keyword)
    lines = ['%s: the %s %s.' % (seq.cls, words, fmt_tag(seq.tag))]
    if seq.doc:
        lines.append(seq.doc)
    elif seq.layout.doc:
        lines.append('Each item holds ' + seq.layout.doc[0].lower() + seq.layout.doc[1:])
    if seq.cls != 'Lum' + seq.keyword:
        lines.append('One of several classes of the keyword %s; tag, keyword and getter names are '
                     "the attribute's." % seq.keyword)
    return lines


def own_layout(seq):
    return seq.layout.owner is seq


def gen_header(seq):
    cls = seq.cls
    layout = seq.layout
    includes = ['plexra/lumdefine.h', 'plexra/lumseq.h', 'plexra/lumtypes.h']
    if own_layout(seq):
        includes += cpp.nested_includes(seq.rows)
    else:
        includes.append('plexra/%s.h' % layout.file)
    out = cpp.header_start(wrap_comment(class_comment(seq)), seq.where[0], seq.file, includes,
                           system_includes=('atomic', 'bitset', 'cstddef') if own_layout(seq) else ('atomic', 'cstddef'))
    out.append('')
    if own_layout(seq):
        out += layout_class(layout)
        out.append('')
    out.append('class PLEXRA_EXPORT %s : protected LumTypes {' % cls)
    out.append('public:')
    out += wrap_comment(['One item of the sequence: the attributes of %s, read, written and logged under '
                         'the module name "%s".' % (layout.cls, seq.module)], prefix='    /// ')
    out.append('    class PLEXRA_EXPORT Item : public %s {' % layout.cls)
    out.append('    public:')
    out += cpp.lifetime_declarations('Item', 'bool placeholder = false', '        ', explicit=True,
                                     assign_note=ITEM_ASSIGNMENT)
    out.append('')
    out.append('        UtCondition read(KelItem &item);')
    out.append('        UtCondition write(KelItem &item);')
    out.append('    };')
    out.append('')
    out += cpp.lifetime_declarations(cls, 'bool placeholder = false', explicit=True,
                                     assign_note='Deep copy; a placeholder sequence stays as it is and the flag is kept.')
    out += NAVIGATION_NOTE
    out += LIST_DECLARATIONS
    out.append('')
    out.append('    static constexpr KelTagKey SequenceTag{0x%04X, 0x%04X};' % seq.tag)
    out += MEMBER_DECLARATIONS
    out.append('')
    out.append('    friend class LumSequenceOps<%s>;' % cls)
    out.append('};')
    return cpp.header_end(out)


# What the navigation and editing operations of every sequence class do (lumseq.h holds them).
NAVIGATION_NOTE = [''] + wrap_comment([
    'Navigation and editing. Positions count from 0. The cursor stands at the end (behind the last item) '
    'after construction, clear() and read(); copies put it on the first item. gotoFirstItem() gives '
    'EC_IllegalCall on an empty sequence; gotoNextItem() gives EC_Normal also when it steps from the last '
    'item to the end, and EC_IllegalCall at the end; gotoItem(num) gives EC_IllegalCall on an empty sequence '
    '(the cursor stays) and EC_IllegalParameter for a num past the last item (the cursor goes to the end).',
    'getCurrentItem(Item *&) and getItem(num, Item *&) give the same conditions at the end or past the last '
    'item and leave the pointer as it was; the forms returning a reference (getCurrentItem(), getItem(num), '
    "operator[]) return the sequence's placeholder item there instead: isValid() false, its accessors "
    'EC_IllegalCall, its nested sequences placeholders. getItem and operator[] do not move the cursor.',
    'addItem appends a new empty item and hands it out (the sequence keeps it); insertItem(pos) puts it at '
    'pos, the items from pos on moving one place up, and appends it when pos is past the last item; '
    'removeItem(pos) deletes the item at pos (a cursor on it goes to the end) and gives EC_IllegalParameter '
    'for a pos past the last item. None of them moves the cursor otherwise. Without memory addItem and '
    'insertItem give EC_MemoryExhausted and a null item. A placeholder sequence (isValid() false: the '
    "nested sequences of a placeholder item) holds no item: addItem, insertItem, removeItem, read and "
    'write give EC_IllegalCall there.',
    "read(item, card, type, moduleName) replaces the items by those of the sequence's tag in the dataset "
    'item itself, logging an absent, empty or miscounted sequence by card and type; write builds a new '
    'sequence element of the items and puts it into the dataset item, or nothing when an item fails '
    '(that item\'s condition) or when there are no items (RT_EC_InvalidValue for type 1, an empty '
    'element for type 2).'], prefix='    /// ')

# The part of the class declaration that every sequence class shares, from clear() to the
# protected gotoItem forms, and its members.
LIST_DECLARATIONS = """
    void clear();
    bool isEmpty();
    bool isValid() const;
    std::size_t getNumberOfItems() const;

    UtCondition gotoFirstItem();
    UtCondition gotoNextItem();
    UtCondition gotoItem(std::size_t num);
    UtCondition getCurrentItem(Item *&item) const;
    Item &getCurrentItem();
    const Item &getCurrentItem() const;
    UtCondition getItem(std::size_t num, Item *&item);
    Item &getItem(std::size_t num);
    const Item &getItem(std::size_t num) const;
    Item &operator[](std::size_t num);
    const Item &operator[](std::size_t num) const;

    UtCondition addItem(Item *&item);
    UtCondition insertItem(std::size_t pos, Item *&item);
    UtCondition removeItem(std::size_t pos);

    UtCondition read(KelItem &item, const UtString &card, const UtString &type, const char *moduleName);
    UtCondition write(KelItem &item, const UtString &card, const UtString &type, const char *moduleName);

protected:
    UtCondition gotoItem(std::size_t num, UtIterator<Item *> &iterator);
    UtCondition gotoItem(std::size_t num, UtConstIterator<Item *> &iterator) const;""".split('\n')

MEMBER_DECLARATIONS = """
    bool IsPlaceholder;
    UtList<Item *> ItemList;
    UtIterator<Item *> Cursor;
    /// Made on first use (see LumSequenceOps::placeholderItem).
    mutable std::atomic<Item *> PlaceholderItem;""".split('\n')


def gen_source(seq):
    cls = seq.cls
    item = cls + '::Item'
    layout = seq.layout
    out = cpp.source_start('%s: the %s %s.' % (cls, split_words(seq.keyword), fmt_tag(seq.tag)),
                           seq.where[0], seq.file, [cpp.STRINGS_HEADER] if own_layout(seq) else [])
    out += ['namespace {',
            "// The module name under which the item's attributes and nested sequences are read,",
            '// written and logged.',
            'const char *const ModuleName = "%s";' % seq.module, '',
            'using Ops = LumSequenceOps<%s>;' % cls,
            '} // namespace', '']
    if own_layout(seq):
        out += ['using namespace %s;' % cpp.STRINGS_NAMESPACE, '']
        out += layout_definitions(layout)

    def fn(signature, body):
        # A one-statement forward: on one line where it fits.
        one = '%s { %s }' % (signature, body)
        out.extend([one] if len(one) <= cpp.WIDTH else [signature, '{', '    ' + body, '}'])

    # The item: the layout's, under the module name.
    out += ['%s::Item(const bool placeholder) : %s(placeholder)' % (item, layout.cls), '{', '}', '']
    out += ['%s::Item(const Item &copy) = default;' % item,
            '%s &%s::operator=(const Item &copy) = default;' % (item, item),
            '%s::~Item() = default;' % item, '']
    # Memory running out anywhere below an item's read or write is its EC_MemoryExhausted.
    fn('UtCondition %s::read(KelItem &item)' % item,
       'return LumItemSupport::guardMemory([&] { return readItem(item, ModuleName); });')
    fn('UtCondition %s::write(KelItem &item)' % item,
       'return LumItemSupport::guardMemory([&] { return writeItem(item, ModuleName); });')

    # The sequence: its members, then one call into LumSequenceOps per function.
    out.append('')
    out.append('%s::%s(const bool placeholder)' % (cls, cls))
    out.append('    : IsPlaceholder(placeholder), ItemList(), Cursor(ItemList.end()), PlaceholderItem(nullptr)')
    out += ['{', '}', '']
    out.append('%s::%s(const %s &copy)' % (cls, cls, cls))
    out.append('    : LumTypes(copy), IsPlaceholder(copy.IsPlaceholder), ItemList(), Cursor(ItemList.end()),')
    out.append('      PlaceholderItem(nullptr)')
    out += ['{', '    Ops::copyItems(*this, copy);', '}', '']
    out.append('%s &%s::operator=(const %s &copy)' % (cls, cls, cls))
    out += ['{', '    Ops::assign(*this, copy);', '    return *this;', '}', '']
    fn('%s::~%s()' % (cls, cls), 'Ops::destroy(*this);')
    out.append('')
    fn('void %s::clear()' % cls, 'Ops::clear(*this);')
    fn('bool %s::isEmpty()' % cls, 'return ItemList.empty();')
    fn('bool %s::isValid() const' % cls, 'return !IsPlaceholder;')
    fn('std::size_t %s::getNumberOfItems() const' % cls, 'return ItemList.size();')
    out.append('')
    fn('UtCondition %s::gotoFirstItem()' % cls, 'return Ops::gotoFirstItem(*this);')
    fn('UtCondition %s::gotoNextItem()' % cls, 'return Ops::gotoNextItem(*this);')
    fn('UtCondition %s::gotoItem(const std::size_t num)' % cls, 'return Ops::gotoItem(ItemList, num, Cursor);')
    fn('UtCondition %s::gotoItem(const std::size_t num, UtIterator<Item *> &iterator)' % cls,
       'return Ops::gotoItem(ItemList, num, iterator);')
    fn('UtCondition %s::gotoItem(const std::size_t num, UtConstIterator<Item *> &iterator) const' % cls,
       'return Ops::gotoItem(ItemList, num, iterator);')
    fn('UtCondition %s::getCurrentItem(Item *&item) const' % cls, 'return Ops::getCurrentItem(*this, item);')
    fn('%s &%s::getCurrentItem()' % (item, cls), 'return Ops::currentItem(*this);')
    fn('const %s &%s::getCurrentItem() const' % (item, cls), 'return Ops::currentItem(*this);')
    fn('UtCondition %s::getItem(const std::size_t num, Item *&item)' % cls, 'return Ops::getItem(*this, num, item);')
    fn('%s &%s::getItem(const std::size_t num)' % (item, cls), 'return Ops::itemAt(*this, num);')
    fn('const %s &%s::getItem(const std::size_t num) const' % (item, cls), 'return Ops::itemAt(*this, num);')
    fn('%s &%s::operator[](const std::size_t num)' % (item, cls), 'return getItem(num);')
    fn('const %s &%s::operator[](const std::size_t num) const' % (item, cls), 'return getItem(num);')
    out.append('')
    fn('UtCondition %s::addItem(Item *&item)' % cls, 'return Ops::addItem(*this, item);')
    fn('UtCondition %s::insertItem(const std::size_t pos, Item *&item)' % cls,
       'return Ops::insertItem(*this, pos, item);')
    fn('UtCondition %s::removeItem(const std::size_t pos)' % cls, 'return Ops::removeItem(*this, pos);')
    out.append('')
    fn('UtCondition %s::read(KelItem &item, const UtString &card, const UtString &type, const char *moduleName)'
       % cls, 'return Ops::read(*this, item, card, type, moduleName);')
    fn('UtCondition %s::write(KelItem &item, const UtString &card, const UtString &type, const char *moduleName)'
       % cls, 'return Ops::write(*this, item, card, type, moduleName);')
    return cpp.finish(out)
