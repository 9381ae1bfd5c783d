// LumModifiedAttributesItem: the item of the Modified Attributes Sequence (0400,0550). It holds
// whatever attributes its dataset item holds, as a dataset item of its own.
#include "plexra/lummodifiedattributesitem.h"

// Carries a free set of attributes between a dataset item and its own Attributes: readItem
// replaces the whole content, writeItem inserts clones into the target. IsPlaceholder is set by
// the constructors and changed by no method here. While it is true, readItem, writeItem and
// setAttributes return EC_IllegalCall, whereas clear and assignment silently do nothing.
LumModifiedAttributesItem::LumModifiedAttributesItem(const bool placeholder)
    : IsPlaceholder(placeholder), Attributes()
{
}

LumModifiedAttributesItem::LumModifiedAttributesItem(const LumModifiedAttributesItem &copy)
    : LumTypes(copy), IsPlaceholder(copy.IsPlaceholder), Attributes(copy.Attributes)
{
}

LumModifiedAttributesItem &LumModifiedAttributesItem::operator=(const LumModifiedAttributesItem &copy)
{
    // Assignment leaves the target's own flag alone: a usable item assigned from a placeholder
    // stays usable.
    if (this != &copy && !IsPlaceholder)
        Attributes = copy.Attributes;
    return *this;
}

LumModifiedAttributesItem::~LumModifiedAttributesItem() = default;

void LumModifiedAttributesItem::clear()
{
    if (IsPlaceholder)
        return;
    Attributes.clear();
}

bool LumModifiedAttributesItem::isEmpty()
{
    return Attributes.isEmpty();
}

bool LumModifiedAttributesItem::isValid() const
{
    return !IsPlaceholder;
}

UtCondition LumModifiedAttributesItem::readItem(KelItem &item, const char *)
{
    if (IsPlaceholder)
        return EC_IllegalCall;
    const UtCondition result = Attributes.copyFrom(item);
    // A failed copy may have stopped partway, so the item is emptied rather than left with partial
    // content.
    if (result.bad())
        Attributes.clear();
    return result;
}

UtCondition LumModifiedAttributesItem::writeItem(KelItem &item, const char *)
{
    if (IsPlaceholder)
        return EC_IllegalCall;
    for (unsigned long pos = 0; pos < Attributes.card(); ++pos) {
        KelElement *copy = static_cast<KelElement *>(Attributes.getElement(pos)->clone());
        if (!copy)
            return EC_MemoryExhausted;
        const UtCondition result = item.insert(copy, true);
        if (result.bad()) {
            // A refused clone still belongs to this method; clones inserted in earlier passes stay
            // in the item.
            delete copy;
            return result;
        }
    }
    return EC_Normal;
}

const KelItem &LumModifiedAttributesItem::getAttributes() const
{
    return Attributes;
}

UtCondition LumModifiedAttributesItem::setAttributes(const KelItem &attributes)
{
    if (IsPlaceholder)
        return EC_IllegalCall;
    return Attributes.copyFrom(attributes);
}
