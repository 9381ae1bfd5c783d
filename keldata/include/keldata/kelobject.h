// KelObject: the base of elements, items and datasets.
#ifndef KELDATA_KELOBJECT_H
#define KELDATA_KELOBJECT_H

#include "keldata/keldefine.h"
#include "keldata/kelerror.h"
#include "keldata/keltag.h"
#include "utcore/utcond.h"
#include "utcore/utstring.h"

class KelElement;
class KelItem;
class KelSequenceOfItems;
class KelStack;

class KELDATA_EXPORT KelObject {
public:
    explicit KelObject(const KelTag &tag) : theTag(tag) {}
    KelObject(const KelObject &) = default;
    KelObject &operator=(const KelObject &) = default;
    virtual ~KelObject();

    const KelTag &getTag() const { return theTag; }
    unsigned short getGTag() const { return theTag.getGroup(); }
    unsigned short getETag() const { return theTag.getElement(); }
    /// The VR of the object (SQ for sequences, EVR_item for items).
    KelEVR getVR() const { return theTag.getEVR(); }
    KelEVR ident() const { return theTag.getEVR(); }
    bool isLeaf() const { return theTag.getEVR() != EVR_SQ && theTag.getEVR() != EVR_item; }

    /// The object as an element, a sequence element or an item; null when it is not one.
    /// Decided by the VR, which each class fixes, so no run-time type lookup is needed.
    KelElement *asElement();
    const KelElement *asElement() const;
    KelSequenceOfItems *asSequence();
    const KelSequenceOfItems *asSequence() const;
    KelItem *asItem();
    const KelItem *asItem() const;

    /// True when the object holds no value (no items, no elements). With normalize, text
    /// values made only of padding count as empty.
    virtual bool isEmpty(bool normalize = true) const = 0;
    /// Removes the value, items or elements; the tag stays.
    virtual UtCondition clear() = 0;
    /// Checks the value against its VR and the VM string (for a sequence: its item count).
    virtual UtCondition checkValue(const UtString &vm = "1-n", bool oldFormat = false) const = 0;
    /// Number of values, items or elements.
    virtual unsigned long card() const = 0;
    /// Takes the value of another object of the same tag (converting where encodings allow).
    virtual UtCondition copyFrom(const KelObject &rhs) = 0;
    /// A deep copy (values shared); null when memory is exhausted.
    virtual KelObject *clone() const = 0;
    /// Walks the items of a sequence: first pushes the first item, later replaces the item on
    /// top by its successor. EC_IllegalCall on objects without items.
    virtual UtCondition nextObject(KelStack &stack, bool first);

protected:
    KelTag theTag;
};

#endif
