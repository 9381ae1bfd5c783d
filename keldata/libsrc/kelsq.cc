/*
 * Keeps the items of a sequence as owned pointers in theItems: clearing or destroying the sequence
 * deletes them, copying clones them, and remove gives one back to the caller. The copy constructor
 * can stop short without an exception, so copyFrom and clone compare card() on both sides to
 * notice it. nextObject walks the items on the caller's stack, and theWalkHint remembers the last
 * position to spare a search.
 */
#include "keldata/kelsq.h"

#include <new>

#include "keldata/kelitem.h"
#include "kelvrchk.h"

// The VR becomes SQ whatever VR the given tag carries.
KelSequenceOfItems::KelSequenceOfItems(const KelTag &tag, unsigned long len)
    : KelElement(KelTag(tag.getKey(), KelVR(EVR_SQ)), len)
{
}

KelSequenceOfItems::KelSequenceOfItems(const KelSequenceOfItems &other) : KelElement(other)
{
    // With the room reserved first, push_back cannot throw and leak the item just cloned.
    theItems.reserve(other.theItems.size());
    for (const KelItem *item : other.theItems) {
        KelItem *copy = static_cast<KelItem *>(item->clone());
        if (!copy)
            break;
        theItems.push_back(copy);
    }
}

KelSequenceOfItems &KelSequenceOfItems::operator=(const KelSequenceOfItems &other)
{
    if (this != &other) {
        KelSequenceOfItems copy(other);
        KelElement::operator=(other);
        // The old items move into the local copy, whose destructor deletes them.
        theItems.swap(copy.theItems);
        theWalkHint = 0;
    }
    return *this;
}

KelSequenceOfItems::~KelSequenceOfItems()
{
    for (KelItem *item : theItems)
        delete item;
}

bool KelSequenceOfItems::isEmpty(bool) const
{
    return theItems.empty();
}

UtCondition KelSequenceOfItems::clear()
{
    for (KelItem *item : theItems)
        delete item;
    theItems.clear();
    theWalkHint = 0;
    return EC_Normal;
}

UtCondition KelSequenceOfItems::checkValue(const UtString &vm, bool) const
{
    return kelCheckVM(card(), vm);
}

unsigned long KelSequenceOfItems::card() const
{
    return static_cast<unsigned long>(theItems.size());
}

UtCondition KelSequenceOfItems::copyFrom(const KelObject &rhs)
{
    if (&rhs == this)
        return EC_Normal;
    const KelSequenceOfItems *other = rhs.asSequence();
    if (!other)
        return EC_IllegalCall;
    KelSequenceOfItems copy(*other);
    // This check comes before the swap, so a partial copy leaves the present items untouched.
    if (copy.card() != other->card())
        return EC_MemoryExhausted;
    theItems.swap(copy.theItems);
    theWalkHint = 0;
    return EC_Normal;
}

KelObject *KelSequenceOfItems::clone() const
{
    KelSequenceOfItems *copy = new (std::nothrow) KelSequenceOfItems(*this);
    // A lower count means an item could not be cloned; the caller then gets null, as for a failed
    // allocation.
    if (copy && copy->card() != card()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

UtCondition KelSequenceOfItems::nextObject(KelStack &stack, bool first)
{
    if (first || stack.empty()) {
        if (theItems.empty())
            return EC_SequenceEnd;
        theWalkHint = 0;
        return stack.push(theItems[0]) ? UtCondition(EC_Normal) : UtCondition(EC_MemoryExhausted);
    }
    KelObject *top = stack.top();
    unsigned long pos = theItems.size();
    // The hint counts only if its item is still the stack's top; after an insertion or a second
    // walk the linear search finds the place instead.
    if (theWalkHint < theItems.size() && theItems[theWalkHint] == top) {
        pos = theWalkHint;
    } else {
        for (unsigned long i = 0; i < theItems.size(); ++i)
            if (theItems[i] == top) {
                pos = i;
                break;
            }
    }
    if (pos == theItems.size()) {
        // The top is not one of our items: start the walk.
        if (theItems.empty())
            return EC_SequenceEnd;
        theWalkHint = 0;
        return stack.push(theItems[0]) ? UtCondition(EC_Normal) : UtCondition(EC_MemoryExhausted);
    }
    // The last item stays on the stack: with 3 items and pos 2, 3 >= 3 ends the walk before the
    // pop.
    if (pos + 1 >= theItems.size())
        return EC_SequenceEnd;
    // The next item replaces the current one, so the stack keeps its depth during the walk.
    stack.pop();
    theWalkHint = pos + 1;
    return stack.push(theItems[pos + 1]) ? UtCondition(EC_Normal) : UtCondition(EC_MemoryExhausted);
}

const KelItem *KelSequenceOfItems::getItem(unsigned long pos) const
{
    return pos < theItems.size() ? theItems[pos] : nullptr;
}

KelItem *KelSequenceOfItems::getItem(unsigned long pos)
{
    return pos < theItems.size() ? theItems[pos] : nullptr;
}

UtCondition KelSequenceOfItems::append(KelItem *item)
{
    return insert(item, static_cast<unsigned long>(theItems.size()));
}

UtCondition KelSequenceOfItems::insert(KelItem *item, unsigned long pos)
{
    if (!item)
        return EC_IllegalParameter;
    // A position past the end appends: with 2 items, 9 becomes 2.
    if (pos > theItems.size())
        pos = static_cast<unsigned long>(theItems.size());
    try {
        theItems.insert(theItems.begin() + static_cast<long>(pos), item);
    } catch (...) {
        // The item was not taken over, so it still belongs to the caller.
        return EC_MemoryExhausted;
    }
    return EC_Normal;
}

KelItem *KelSequenceOfItems::remove(unsigned long pos)
{
    if (pos >= theItems.size())
        return nullptr;
    KelItem *item = theItems[pos];
    // Erasing the pointer does not delete the item, which the caller now owns.
    theItems.erase(theItems.begin() + static_cast<long>(pos));
    theWalkHint = 0;
    return item;
}
