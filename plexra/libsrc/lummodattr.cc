// LumModifiedAttributesSequence: the Modified Attributes Sequence (0400,0550). The item holds
// whatever attributes its dataset item holds, as a dataset item of its own; the sequence class is
// the shared pattern of LumSequenceOps, as in the generated classes.
#include "plexra/lummodattr.h"

#include <new>

namespace {
using Ops = LumSequenceOps<LumModifiedAttributesSequence>;
} // namespace

// The placeholder flag is set at construction and no later operation changes it.
LumModifiedAttributesSequence::Item::Item(const bool placeholder) : IsPlaceholder(placeholder), Attributes()
{
}

// Copying takes over the flag too, so a copy of a placeholder is itself a placeholder; assignment
// leaves the target's flag alone.
LumModifiedAttributesSequence::Item::Item(const Item &copy)
    : LumTypes(copy), IsPlaceholder(copy.IsPlaceholder), Attributes(copy.Attributes)
{
}

LumModifiedAttributesSequence::Item &LumModifiedAttributesSequence::Item::operator=(const Item &copy)
{
    // A placeholder ignores assignment and stays empty. An ordinary item assigned from a
    // placeholder becomes empty but remains valid.
    if (this != &copy && !IsPlaceholder)
        Attributes = copy.Attributes;
    return *this;
}

LumModifiedAttributesSequence::Item::~Item() = default;

void LumModifiedAttributesSequence::Item::clear()
{
    if (IsPlaceholder)
        return;
    Attributes.clear();
}

bool LumModifiedAttributesSequence::Item::isEmpty()
{
    // No placeholder test is needed: construction, assignment, read and setAttributes all keep a
    // placeholder's attributes empty.
    return Attributes.isEmpty();
}

bool LumModifiedAttributesSequence::Item::isValid() const
{
    return !IsPlaceholder;
}

UtCondition LumModifiedAttributesSequence::Item::read(KelItem &item)
{
    if (IsPlaceholder)
        return EC_IllegalCall;
    const UtCondition result = Attributes.copyFrom(item);
    // A copy that failed part way is dropped, so after an error the item is empty rather than half
    // filled.
    if (result.bad())
        Attributes.clear();
    return result;
}

UtCondition LumModifiedAttributesSequence::Item::write(KelItem &item)
{
    if (IsPlaceholder)
        return EC_IllegalCall;
    for (unsigned long pos = 0; pos < Attributes.card(); ++pos) {
        // The target gets a clone of each element, so this item keeps its own attributes and can
        // be written again.
        KelElement *copy = static_cast<KelElement *>(Attributes.getElement(pos)->clone());
        if (!copy)
            return EC_MemoryExhausted;
        const UtCondition result = item.insert(copy, true);
        // A successful insert hands the clone to the target; after a refused one it still belongs
        // here and must be deleted. Elements inserted earlier stay: if the third of five is
        // refused, the target keeps the first two.
        if (result.bad()) {
            delete copy;
            return result;
        }
    }
    return EC_Normal;
}

const KelItem &LumModifiedAttributesSequence::Item::getAttributes() const
{
    // The reference is to the item's own data, not a copy: it follows later changes and must not
    // outlive the item.
    return Attributes;
}

UtCondition LumModifiedAttributesSequence::Item::setAttributes(const KelItem &attributes)
{
    if (IsPlaceholder)
        return EC_IllegalCall;
    // Unlike read, a failed copy is not cleared here; the caller only gets the condition.
    return Attributes.copyFrom(attributes);
}

// The cursor starts at the end of the empty list, where no item is current, and there is no
// placeholder item yet.
LumModifiedAttributesSequence::LumModifiedAttributesSequence(const bool placeholder)
    : IsPlaceholder(placeholder), ItemList(), Cursor(ItemList.end()), PlaceholderItem(nullptr)
{
}

LumModifiedAttributesSequence::LumModifiedAttributesSequence(const LumModifiedAttributesSequence &copy)
    : LumTypes(copy), IsPlaceholder(copy.IsPlaceholder), ItemList(), Cursor(ItemList.end()),
      PlaceholderItem(nullptr)
{
    // The cursor cannot be copied, as it would point into the other sequence's list. The new
    // object therefore starts empty with a cursor of its own before the items are copied in.
    Ops::copyItems(*this, copy);
}

LumModifiedAttributesSequence &LumModifiedAttributesSequence::operator=(const LumModifiedAttributesSequence &copy)
{
    Ops::assign(*this, copy);
    return *this;
}

LumModifiedAttributesSequence::~LumModifiedAttributesSequence()
{
    // The list holds pointers, and destroying it alone would not delete the items they point to.
    Ops::destroy(*this);
}

void LumModifiedAttributesSequence::clear()
{
    Ops::clear(*this);
}

bool LumModifiedAttributesSequence::isEmpty()
{
    return ItemList.empty();
}

bool LumModifiedAttributesSequence::isValid() const
{
    // An empty sequence is valid too; only a placeholder sequence is not.
    return !IsPlaceholder;
}

std::size_t LumModifiedAttributesSequence::getNumberOfItems() const
{
    return ItemList.size();
}

UtCondition LumModifiedAttributesSequence::gotoFirstItem()
{
    return Ops::gotoFirstItem(*this);
}

UtCondition LumModifiedAttributesSequence::gotoNextItem()
{
    return Ops::gotoNextItem(*this);
}

UtCondition LumModifiedAttributesSequence::gotoItem(const std::size_t num)
{
    // This form moves the sequence's own cursor; the two forms below set the caller's iterator and
    // leave the current item as it is.
    return Ops::gotoItem(ItemList, num, Cursor);
}

UtCondition LumModifiedAttributesSequence::gotoItem(const std::size_t num, UtIterator<Item *> &iterator)
{
    return Ops::gotoItem(ItemList, num, iterator);
}

UtCondition LumModifiedAttributesSequence::gotoItem(const std::size_t num,
                                                    UtConstIterator<Item *> &iterator) const
{
    return Ops::gotoItem(ItemList, num, iterator);
}

UtCondition LumModifiedAttributesSequence::getCurrentItem(Item *&item) const
{
    return Ops::getCurrentItem(*this, item);
}

LumModifiedAttributesSequence::Item &LumModifiedAttributesSequence::getCurrentItem()
{
    // A reference cannot report failure, so at the end of the sequence the placeholder item is
    // returned; callers can tell it by isValid().
    return Ops::currentItem(*this);
}

const LumModifiedAttributesSequence::Item &LumModifiedAttributesSequence::getCurrentItem() const
{
    return Ops::currentItem(*this);
}

UtCondition LumModifiedAttributesSequence::getItem(const std::size_t num, Item *&item)
{
    return Ops::getItem(*this, num, item);
}

LumModifiedAttributesSequence::Item &LumModifiedAttributesSequence::getItem(const std::size_t num)
{
    return Ops::itemAt(*this, num);
}

const LumModifiedAttributesSequence::Item &LumModifiedAttributesSequence::getItem(const std::size_t num) const
{
    return Ops::itemAt(*this, num);
}

LumModifiedAttributesSequence::Item &LumModifiedAttributesSequence::operator[](const std::size_t num)
{
    // Indexing goes through getItem, so a number out of range is treated the same way in both.
    return getItem(num);
}

const LumModifiedAttributesSequence::Item &LumModifiedAttributesSequence::operator[](const std::size_t num) const
{
    return getItem(num);
}

UtCondition LumModifiedAttributesSequence::addItem(Item *&item)
{
    return Ops::addItem(*this, item);
}

UtCondition LumModifiedAttributesSequence::insertItem(const std::size_t pos, Item *&item)
{
    return Ops::insertItem(*this, pos, item);
}

UtCondition LumModifiedAttributesSequence::removeItem(const std::size_t pos)
{
    return Ops::removeItem(*this, pos);
}

UtCondition LumModifiedAttributesSequence::read(KelItem &item, const UtString &card, const UtString &type,
                                                const char *moduleName)
{
    // The requirements come from the caller, because the module that contains the sequence decides
    // its cardinality and type.
    return Ops::read(*this, item, card, type, moduleName);
}

UtCondition LumModifiedAttributesSequence::write(KelItem &item, const UtString &card, const UtString &type,
                                                 const char *moduleName)
{
    return Ops::write(*this, item, card, type, moduleName);
}
