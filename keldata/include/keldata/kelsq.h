// KelSequenceOfItems: a sequence element (SQ) holding items.
#ifndef KELDATA_KELSQ_H
#define KELDATA_KELSQ_H

#include <vector>

#include "keldata/kelelem.h"

class KelItem;

class KELDATA_EXPORT KelSequenceOfItems : public KelElement {
public:
    explicit KelSequenceOfItems(const KelTag &tag, unsigned long len = 0);
    /// Deep copy: every item is copied (element values shared). Stops at the first item
    /// that cannot be allocated.
    KelSequenceOfItems(const KelSequenceOfItems &other);
    KelSequenceOfItems &operator=(const KelSequenceOfItems &other);
    ~KelSequenceOfItems() override;

    bool isEmpty(bool normalize = true) const override;
    UtCondition clear() override;
    /// Checks the number of items against the VM string.
    UtCondition checkValue(const UtString &vm = "1-n", bool oldFormat = false) const override;
    unsigned long card() const override;
    UtCondition copyFrom(const KelObject &rhs) override;
    KelObject *clone() const override;
    UtCondition nextObject(KelStack &stack, bool first) override;

    /// The item at a position; null beyond the last. Const through a const sequence, as
    /// KelItem::getElement is; the non-const one is for the sequence's owner.
    const KelItem *getItem(unsigned long pos) const;
    KelItem *getItem(unsigned long pos);
    /// Takes ownership of the item on success; the caller keeps it on failure.
    UtCondition append(KelItem *item);
    /// Inserts before pos (at the end when pos is past it); ownership as for append.
    UtCondition insert(KelItem *item, unsigned long pos);
    /// Removes the item at pos and hands it to the caller; null beyond the last.
    KelItem *remove(unsigned long pos);

private:
    std::vector<KelItem *> theItems;
    mutable unsigned long theWalkHint = 0; ///< position of the item last handed out by nextObject
};

#endif
