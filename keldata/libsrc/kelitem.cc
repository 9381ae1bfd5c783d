/*
 * Keeps the elements of an item as owned pointers in a vector sorted by tag, without duplicates.
 * Insertion, removal and lookup all find their place through one binary search, so the order must
 * hold after every change. The typed getters look an element up, if asked also inside nested
 * sequences, and pass the request on to it. The typed setters fill a new element first and insert
 * it only when the value was accepted.
 */
#include "keldata/kelitem.h"

#include <algorithm>
#include <new>

#include "keldata/kelsq.h"

KelItem::KelItem() : KelObject(KelTag(KelItemTag, KelVR(EVR_item))) {}

// Only the key is taken from the tag: the VR is EVR_item whatever the caller passed.
KelItem::KelItem(const KelTag &tag, unsigned long) : KelObject(KelTag(tag.getKey(), KelVR(EVR_item))) {}

// Deep copy that stops at the first element whose clone fails, leaving a shorter item. clone and
// copyFrom detect this by comparing card() with the source.
KelItem::KelItem(const KelItem &other) : KelObject(other), theFilePosition(other.theFilePosition)
{
    // With the room reserved, push_back cannot throw and leak the clone just made.
    theElements.reserve(other.theElements.size());
    for (const KelElement *e : other.theElements) {
        KelElement *copy = static_cast<KelElement *>(e->clone());
        if (!copy)
            break;
        theElements.push_back(copy);
    }
}

// The copy is built before anything here changes. After the swap it holds the old elements and
// deletes them when it goes out of scope.
KelItem &KelItem::operator=(const KelItem &other)
{
    if (this != &other) {
        KelItem copy(other);
        KelObject::operator=(other);
        theElements.swap(copy.theElements);
        theFilePosition = other.theFilePosition;
    }
    return *this;
}

KelItem::~KelItem()
{
    for (KelElement *e : theElements)
        delete e;
}

// Counts elements, not their values: an item holding one element without a value is not empty.
bool KelItem::isEmpty(bool) const
{
    return theElements.empty();
}

// Deletes the elements, so pointers obtained earlier from getElement or a search become invalid.
UtCondition KelItem::clear()
{
    for (KelElement *e : theElements)
        delete e;
    theElements.clear();
    return EC_Normal;
}

UtCondition KelItem::checkValue(const UtString &, bool) const
{
    return EC_Normal;
}

unsigned long KelItem::card() const
{
    return static_cast<unsigned long>(theElements.size());
}

// Changes the capacity only, not card(). A failed allocation is reported as false instead of an
// exception.
bool KelItem::reserve(unsigned long count)
{
    try {
        theElements.reserve(count);
    } catch (...) {
        return false;
    }
    return true;
}

// Takes over the elements alone; the tag and file position of this item stay. An object that is
// not an item is refused, and an incomplete copy is dropped before the swap, so the old elements
// survive both failures.
UtCondition KelItem::copyFrom(const KelObject &rhs)
{
    if (&rhs == this)
        return EC_Normal;
    const KelItem *other = rhs.asItem();
    if (!other)
        return EC_IllegalCall;
    KelItem copy(*other);
    if (copy.card() != other->card())
        return EC_MemoryExhausted;
    theElements.swap(copy.theElements);
    return EC_Normal;
}

KelObject *KelItem::clone() const
{
    KelItem *copy = new (std::nothrow) KelItem(*this);
    // A shorter copy means that an element could not be cloned; it is given up rather than passed
    // on as complete.
    if (copy && copy->card() != card()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// The item keeps ownership of the element returned; a position past the end gives null.
const KelElement *KelItem::getElement(unsigned long pos) const
{
    return pos < theElements.size() ? theElements[pos] : nullptr;
}

KelElement *KelItem::getElement(unsigned long pos)
{
    return pos < theElements.size() ? theElements[pos] : nullptr;
}

// Gives the first position whose key is not less than key, which is also where a new element
// belongs. With keys 10, 20 and 30, both 15 and 20 give 1, and 40 gives 3, the size. Callers must
// therefore check the range and compare the key before taking it as a match.
std::size_t KelItem::lowerBound(const KelTagKey &key) const
{
    // Files and writers mostly append in tag order: try the end first.
    if (theElements.empty() || theElements.back()->getTag().getKey() < key)
        return theElements.size();
    return static_cast<std::size_t>(
        std::lower_bound(theElements.begin(), theElements.end(), key,
                         [](const KelElement *e, const KelTagKey &k) { return e->getTag().getKey() < k; }) -
        theElements.begin());
}

// Takes ownership of elem only when it returns EC_Normal; after any other result the caller still
// has to delete it. Replacing deletes the old element, so pointers to it become invalid.
UtCondition KelItem::insert(KelElement *elem, bool replaceOld, bool)
{
    if (!elem)
        return EC_IllegalParameter;
    const KelTagKey key = elem->getTag().getKey();
    const std::size_t pos = lowerBound(key);
    if (pos < theElements.size() && theElements[pos]->getTag().getKey() == key) {
        // Without this test, inserting an element again with replaceOld set would delete it and
        // then store the dangling pointer.
        if (theElements[pos] == elem)
            return EC_Normal;
        if (!replaceOld)
            return EC_DoubledTag;
        delete theElements[pos];
        theElements[pos] = elem;
        return EC_Normal;
    }
    try {
        theElements.insert(theElements.begin() + static_cast<long>(pos), elem);
    } catch (...) {
        return EC_MemoryExhausted;
    }
    return EC_Normal;
}

// Hands ownership to the caller, who must delete the element; null when the tag is absent.
KelElement *KelItem::remove(const KelTagKey &key)
{
    const std::size_t pos = lowerBound(key);
    if (pos >= theElements.size() || theElements[pos]->getTag().getKey() != key)
        return nullptr;
    KelElement *e = theElements[pos];
    theElements.erase(theElements.begin() + static_cast<long>(pos));
    return e;
}

// Deletes a match at this level before looking into sequences, so a sequence that itself matches
// goes with all its content. Without allOccurrences the first deletion ends the search. The
// recursion changes only the vectors of nested items, so the loop over this one stays valid.
UtCondition KelItem::findAndDeleteElement(const KelTagKey &key, bool allOccurrences, bool searchIntoSub)
{
    bool found = false;
    if (KelElement *e = remove(key)) {
        delete e;
        found = true;
        if (!allOccurrences)
            return EC_Normal;
    }
    if (searchIntoSub)
        for (KelElement *e : theElements)
            if (KelSequenceOfItems *sq = e->asSequence())
                for (unsigned long i = 0; i < sq->card(); ++i)
                    if (sq->getItem(i)->findAndDeleteElement(key, allOccurrences, true).good()) {
                        found = true;
                        if (!allOccurrences)
                            return EC_Normal;
                    }
    return found ? UtCondition(EC_Normal) : UtCondition(EC_TagNotFound);
}

// Depth-first search that prefers a match at this level to one further down. On success the stack
// holds the path: for an element in an item of sequence S it gains S, the item and then the
// element. Items at maxNestingDepth are still checked themselves but not descended into.
bool KelItem::searchNested(const KelTagKey &key, KelStack &stack, unsigned depth)
{
    const std::size_t pos = lowerBound(key);
    if (pos < theElements.size() && theElements[pos]->getTag().getKey() == key)
        return stack.push(theElements[pos]);
    if (depth >= maxNestingDepth)
        return false;
    for (KelElement *e : theElements) {
        KelSequenceOfItems *sq = e->asSequence();
        if (!sq)
            continue;
        for (unsigned long i = 0; i < sq->card(); ++i) {
            KelItem *item = sq->getItem(i);
            const unsigned long before = stack.card();
            if (stack.push(sq) && stack.push(item) && item->searchNested(key, stack, depth + 1))
                return true;
            // Removes the sequence and item of the failed branch, so that the path finally left
            // holds only ancestors of the match.
            while (stack.card() > before)
                stack.pop();
        }
    }
    return false;
}

// Starts from this item whatever search mode is given. What the stack held before stays beneath
// the result, and a failed search leaves its height as it was. Without searchIntoSub only the
// element is pushed.
UtCondition KelItem::search(const KelTagKey &key, KelStack &stack, E_SearchMode, bool searchIntoSub)
{
    if (!searchIntoSub) {
        const std::size_t pos = lowerBound(key);
        if (pos < theElements.size() && theElements[pos]->getTag().getKey() == key)
            return stack.push(theElements[pos]) ? UtCondition(EC_Normal) : UtCondition(EC_MemoryExhausted);
        return EC_TagNotFound;
    }
    const unsigned long before = stack.card();
    if (searchNested(key, stack, 0))
        return EC_Normal;
    while (stack.card() > before)
        stack.pop();
    return EC_TagNotFound;
}

bool KelItem::tagExists(const KelTagKey &key, bool searchIntoSub) const
{
    if (!searchIntoSub) {
        const std::size_t pos = lowerBound(key);
        return pos < theElements.size() && theElements[pos]->getTag().getKey() == key;
    }
    KelStack stack;
    // search is not const as it hands out modifiable pointers, but it changes no element, and the
    // local stack is dropped here.
    return const_cast<KelItem *>(this)->search(key, stack, ESM_fromHere, searchIntoSub).good();
}

// Without createCopy the item still owns the element; with it the caller owns the clone. elem is
// null after any failure.
UtCondition KelItem::findAndGetElement(const KelTagKey &key, KelElement *&elem, bool searchIntoSub,
                                       bool createCopy)
{
    elem = nullptr;
    KelStack stack;
    const UtCondition found = search(key, stack, ESM_fromHere, searchIntoSub);
    if (found.bad())
        return found;
    // The match is pushed last, so it is on top even when its ancestors lie below it.
    KelElement *e = stack.top() ? stack.top()->asElement() : nullptr;
    if (!e)
        return EC_CorruptedData;
    if (createCopy) {
        e = static_cast<KelElement *>(e->clone());
        if (!e)
            return EC_MemoryExhausted;
    }
    elem = e;
    return EC_Normal;
}

UtCondition KelItem::findAndGetSequence(const KelTagKey &key, KelSequenceOfItems *&seq, bool searchIntoSub,
                                        bool createCopy)
{
    seq = nullptr;
    KelElement *e = nullptr;
    // Looked up without a copy, so that an element that is no sequence is refused before anything
    // is cloned that would have to be freed.
    const UtCondition found = findAndGetElement(key, e, searchIntoSub, false);
    if (found.bad())
        return found;
    KelSequenceOfItems *sq = e->asSequence();
    if (!sq)
        return EC_IllegalCall;
    if (createCopy) {
        sq = static_cast<KelSequenceOfItems *>(sq->clone());
        if (!sq)
            return EC_MemoryExhausted;
    }
    seq = sq;
    return EC_Normal;
}

// Generates one getter per number type. When the tag is not found, its condition is returned and
// value is not touched; otherwise the element's own getter decides about pos and conversion.
#define KEL_FIND_AND_GET(Name, Type)                                                              \
    UtCondition KelItem::findAndGet##Name(const KelTagKey &key, Type &value, unsigned long pos,    \
                                          bool searchIntoSub)                                     \
    {                                                                                             \
        KelElement *e = nullptr;                                                                  \
        const UtCondition found = findAndGetElement(key, e, searchIntoSub);                       \
        return found.bad() ? found : e->get##Name(value, pos);                                    \
    }

KEL_FIND_AND_GET(Uint16, unsigned short)
KEL_FIND_AND_GET(Sint16, short)
KEL_FIND_AND_GET(Uint32, unsigned int)
KEL_FIND_AND_GET(Sint32, int)
KEL_FIND_AND_GET(Float64, double)

UtCondition KelItem::findAndGetUtString(const KelTagKey &key, UtString &value, unsigned long pos,
                                        bool searchIntoSub)
{
    KelElement *e = nullptr;
    const UtCondition found = findAndGetElement(key, e, searchIntoSub);
    if (found.bad()) {
        // Unlike the number getters, this clears the result, so no text from an earlier call
        // remains when the tag is missing.
        value.clear();
        return found;
    }
    return e->getUtString(value, pos, true);
}

UtCondition KelItem::findAndGetUtStringArray(const KelTagKey &key, UtString &value, bool searchIntoSub)
{
    KelElement *e = nullptr;
    const UtCondition found = findAndGetElement(key, e, searchIntoSub);
    if (found.bad()) {
        value.clear();
        return found;
    }
    return e->getUtStringArray(value, true);
}

namespace {
// Creates an element of the tag's dictionary VR, lets put fill it and inserts it.
template <typename Put>
UtCondition putAndInsert(KelItem &item, const KelTagKey &key, bool replaceOld, Put put)
{
    KelElement *e = kelNewElement(KelTag(key));
    if (!e)
        return EC_MemoryExhausted;
    // Filled before insertion, so a refused value never displaces an existing element.
    UtCondition result = put(*e);
    if (result.good())
        result = item.insert(e, replaceOld);
    // insert takes ownership only on success, so both failures end here. If the tag exists and
    // replaceOld is false, insert returns EC_DoubledTag, the new element is deleted and the old
    // one stays.
    if (result.bad())
        delete e;
    return result;
}
} // namespace

UtCondition KelItem::putAndInsertUtStringArray(const KelTagKey &key, const UtString &value, bool replaceOld)
{
    return putAndInsert(*this, key, replaceOld, [&](KelElement &e) { return e.putUtStringArray(value); });
}

UtCondition KelItem::putAndInsertString(const KelTagKey &key, const char *value, bool replaceOld)
{
    return putAndInsert(*this, key, replaceOld, [&](KelElement &e) { return e.putString(value); });
}

UtCondition KelItem::putAndInsertUint16(const KelTagKey &key, unsigned short value, unsigned long pos,
                                        bool replaceOld)
{
    // The element is new each time: with replaceOld set, an existing element is replaced whole and
    // its values at other positions are lost, not merged.
    return putAndInsert(*this, key, replaceOld, [&](KelElement &e) { return e.putUint16(value, pos); });
}

UtCondition KelItem::putAndInsertUint8Array(const KelTagKey &key, const unsigned char *data,
                                            unsigned long count, bool replaceOld)
{
    return putAndInsert(*this, key, replaceOld, [&](KelElement &e) { return e.putUint8Array(data, count); });
}

UtCondition KelItem::putAndInsertUint16Array(const KelTagKey &key, const unsigned short *data,
                                             unsigned long count, bool replaceOld)
{
    return putAndInsert(*this, key, replaceOld, [&](KelElement &e) { return e.putUint16Array(data, count); });
}
