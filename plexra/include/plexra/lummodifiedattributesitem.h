// LumModifiedAttributesItem: the item of the Modified Attributes Sequence (0400,0550).
// Each item holds attributes of a dataset as they were before a change, and which attributes
// those are is open: any attribute may stand there, so the item has no table of its own. It
// keeps a copy of every attribute of the dataset item it reads, nested sequences included and
// values unchecked, and writes them back unchanged.
//
// Written by hand (declared "item ModifiedAttributes handwritten" in
// plexra/schema/sop_common.schema); the sequence class LumModifiedAttributesSequence is generated
// around it, its Item deriving from this class as from any item layout.
#ifndef PLEXRA_LUMMODIFIEDATTRIBUTESITEM_H
#define PLEXRA_LUMMODIFIEDATTRIBUTESITEM_H

#include "plexra/lumdefine.h"
#include "plexra/lumtypes.h"

class PLEXRA_EXPORT LumModifiedAttributesItem : protected LumTypes {
public:
    /// Removes every attribute (nothing on a placeholder).
    void clear();
    /// True when the item holds no attribute.
    bool isEmpty();
    bool isValid() const;

    /// The attributes held, in tag order; empty on a placeholder.
    const KelItem &getAttributes() const;
    /// Replaces the attributes held by copies of those of the given item. EC_IllegalCall on a
    /// placeholder; EC_MemoryExhausted when the copy cannot be made whole, and the item then
    /// keeps what it held.
    UtCondition setAttributes(const KelItem &attributes);

protected:
    explicit LumModifiedAttributesItem(bool placeholder);
    LumModifiedAttributesItem(const LumModifiedAttributesItem &copy);
    /// Copies the attributes; a placeholder item stays as it is and the flag is kept.
    LumModifiedAttributesItem &operator=(const LumModifiedAttributesItem &copy);
    ~LumModifiedAttributesItem() override;

    /// Replaces the attributes held by a copy of every attribute of the dataset item.
    /// EC_IllegalCall on a placeholder; EC_MemoryExhausted when the copy cannot be made whole,
    /// and the item is then left empty. The values are not checked, so the module name (that of
    /// the item's sequence, for messages) is not used.
    UtCondition readItem(KelItem &item, const char *moduleName);
    /// Inserts a copy of every attribute held into the dataset item, replacing elements of the
    /// same tags. EC_IllegalCall on a placeholder; EC_MemoryExhausted when a copy cannot be made;
    /// a refused insertion returns its condition and stops.
    UtCondition writeItem(KelItem &item, const char *moduleName);

    bool IsPlaceholder;
    KelItem Attributes;
};

#endif
