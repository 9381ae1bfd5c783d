"""The item layouts: one class Lum<Name>Item per layout, holding the rows' members, their
accessors, and the read, write, clear, copy and isEmpty of the items. Each sequence class's own
Item derives from its layout's class and adds only the module name its attributes are read,
written and logged under. A shared layout (an `item` block) has a header and source of its own;
the layout of one class (rows under its `sequence` line) stands in that class's files."""

from . import cpp
from .cpp import verifiable
from .cpp import (accessor_declarations, accessors, assignment, constructor, declaration_order,
                  empty_test, member_copies, member_declarations, member_inits, read_row, row_comment,
                  wrap_comment, write_row)


CHECKED = 'theCheckedRows'
ITEM_ASSIGNMENT = 'Copies the values; a placeholder item stays as it is and the flag is kept.'


def checked_bit(layout, row):
    """The bit of a row in the layout's checked rows, None for a row a write always checks."""
    return '%s[%d]' % (CHECKED, layout.rows.index(row)) if verifiable(row) else None


def layout_comment(layout):
    """The comment of a layout class: what its items hold and which classes use it."""
    users = [s.cls for s in layout.users]
    if layout.owner is not None:
        lines = ['%s: the attributes of the items of %s.' % (layout.cls, layout.owner.cls)]
    elif len(users) <= 4:
        lines = ['%s: the item layout %s, shared by the items of %s.'
                 % (layout.cls, layout.name, ' and '.join([', '.join(users[:-1]), users[-1]] if len(users) > 1
                                                          else users))]
    else:
        lines = ['%s: the item layout %s, shared by the items of %d classes: %s and %d more.'
                 % (layout.cls, layout.name, len(users), ', '.join(users[:3]), len(users) - 3)]
    if layout.doc:
        lines.append(layout.doc)
    lines.append('Each class\'s Item derives from it and names the module its attributes are read, written '
                 'and logged under.')
    return wrap_comment(lines)


def layout_class(layout):
    """The declaration of the layout class."""
    cls = layout.cls
    rows = layout.rows
    out = ['/// The attributes in table order (the order of read, write, clear and isEmpty):']
    out += ['/// - %s' % row_comment(r) for r in rows]
    out.append('class PLEXRA_EXPORT %s : protected LumTypes {' % cls)
    out.append('public:')
    out.append('    /// Empties every member in table order; nothing on a placeholder item.')
    out.append('    void clear();')
    out.append('    /// Whether every member is empty (a placeholder item is).')
    out.append('    bool isEmpty();')
    out.append('    /// Whether the item is no placeholder.')
    out.append('    bool isValid() const;')
    out += cpp.accessor_note(rows, item=True)
    out += accessor_declarations(rows, '    ')
    out.append('')
    out.append('protected:')
    out += cpp.lifetime_declarations(cls, 'bool placeholder', explicit=True, assign_note=ITEM_ASSIGNMENT)
    out.append('')
    out.append("    /// The item's read and write, under the module name of the item's sequence: EC_IllegalCall on")
    out.append('    /// a placeholder item; a read clears first, checks every row and returns EC_Normal; a write')
    out.append('    /// returns its first failure.')
    out.append('    UtCondition readItem(KelItem &item, const char *moduleName);')
    out.append('    UtCondition writeItem(KelItem &item, const char *moduleName);')
    out.append('')
    out.append('    bool IsPlaceholder;')
    out += member_declarations(declaration_order(rows))
    for r in cpp.pixel_rows(rows):
        out.append('    /// Handed out by a placeholder item for %s, emptied at every call.' % r.keyword)
        out.append('    %s %s;' % (r.element.cls, cpp.discarded(r)))
    out.append('    /// By table position: the rows whose value is the one the last read found clean, so that')
    out.append('    /// a write need not check it again (reset by clear and by the row\'s setters).')
    out.append('    std::bitset<%d> %s;' % (len(rows), CHECKED))
    out.append('};')
    return out


def layout_definitions(layout):
    """The definitions of the layout class."""
    cls = layout.cls
    rows = layout.rows
    decl = declaration_order(rows)
    discards = ['%s(KelTag(KelTagKey(0x%04X, 0x%04X)))' % ((cpp.discarded(r),) + r.tag) for r in cpp.pixel_rows(rows)]
    out = constructor('%s::%s(const bool placeholder)' % (cls, cls),
                      ['IsPlaceholder(placeholder)'] + member_inits(decl, 'placeholder') + discards + ['%s()' % CHECKED],
                      ['{', '}', ''])
    out += constructor('%s::%s(const %s &copy)' % (cls, cls, cls),
                       ['LumTypes(copy)', 'IsPlaceholder(copy.IsPlaceholder)'] + member_copies(decl) + discards
                       + ['%s(copy.%s)' % (CHECKED, CHECKED)], ['{', '}', ''])
    assign = assignment('%s &%s::operator=(const %s &copy)' % (cls, cls, cls), 'this != &copy && !IsPlaceholder',
                        decl)
    at = assign.index('    }')
    out += assign[:at] + ['        %s = copy.%s;' % (CHECKED, CHECKED)] + assign[at:]
    out += ['%s::~%s() = default;' % (cls, cls), '']

    out.append('void %s::clear()' % cls)
    out.append('{')
    out.append('    if (IsPlaceholder)')
    out.append('        return;')
    out += ['    %s.clear();' % r.keyword for r in rows]
    out.append('    %s.reset();' % CHECKED)
    out += ['}', '']
    out.append('bool %s::isEmpty()' % cls)
    out.append('{')
    out.append('    return ' + '\n        && '.join(empty_test(r) for r in rows) + ';')
    out += ['}', '']
    out.append('bool %s::isValid() const' % cls)
    out += ['{', '    return !IsPlaceholder;', '}', '']
    # The element rows are found in one pass over the dataset item, then read in table order.
    by_tag = sorted((r for r in rows if not r.is_sequence), key=lambda r: r.tag)
    if by_tag:
        out += ['namespace {', '// The element rows by tag, with their place in the table.',
                'constexpr LumItemSupport::RowTag RowsByTag[] = {']
        out += ['    {{0x%04X, 0x%04X}, %d},' % (r.tag + (rows.index(r),)) for r in by_tag]
        out += ['};', '} // namespace', '']
    reads = [line for r in rows
             for line in read_row(r, 'item', 'moduleName', '    ', checked_bit(layout, r), 'found[%d]' % rows.index(r))]
    find = (['    const KelElement *found[%d];' % len(rows),
             '    LumItemSupport::findRows(item, RowsByTag, %d, found);' % len(by_tag)] if by_tag else [])
    out.append('UtCondition %s::readItem(KelItem &item, const char *const moduleName)' % cls)
    # Each row's read replaces its member (an absent element row empties it, a nested sequence
    # clears itself first), so that the read needs no clear() beforehand.
    out += cpp.guarded(find + reads + ['    return EC_Normal;'])
    writes = [line for r in rows for line in write_row(r, 'item', 'moduleName', '    ', checked_bit(layout, r))]
    out.append('UtCondition %s::writeItem(KelItem &item, const char *const moduleName)' % cls)
    out += cpp.guarded(['    UtCondition result = EC_Normal;'] + writes + ['    return result;'])
    for r in decl:
        bit = checked_bit(layout, r)
        on_set = ['%s.reset(%d);' % (CHECKED, rows.index(r))] if bit else ()
        out += [line for a in accessors(r) for line in a.definition(cls, on_set=on_set)]
    return out


def layout_header(layout):
    """The header of a shared layout."""
    out = cpp.header_start(layout_comment(layout), layout.where[0], layout.file,
                           ['plexra/lumdefine.h', 'plexra/lumtypes.h'] + cpp.nested_includes(layout.rows),
                           system_includes=('bitset',))
    out.append('')
    out += layout_class(layout)
    return cpp.header_end(out)


def layout_source(layout):
    """The source of a shared layout."""
    out = cpp.source_start('%s: the item layout %s.' % (layout.cls, layout.name), layout.where[0], layout.file,
                           ['plexra/lumseq.h', cpp.STRINGS_HEADER])
    out += ['using namespace %s;' % cpp.STRINGS_NAMESPACE, '']
    out += layout_definitions(layout)
    return cpp.finish(out)
