// KelDictionary: lookups over the table generated from keldata/data/dicom.dic.
#include "keldata/keldict.h"

#include <cstdint>
#include <cstring>

// Defined in the generated keldict_table.cc (see tools/gen_dictionary_table.py).
namespace kelDictTable {
// Has to be in ascending order of tag, because findExact bisects it.
extern const KelDictEntry exactEntries[];
extern const unsigned long exactCount;
// Searched from the front with the first match winning, so the order matters wherever masks
// overlap.
extern const KelDictEntry repeatingEntries[];
extern const unsigned long repeatingCount;
// Holds indexes as entry() numbers them, ordered by keyword the way strcmp compares.
extern const unsigned short keywordIndex[];
extern const unsigned long keywordCount;
} // namespace kelDictTable

namespace {

// Answers for tags the table does not list one by one. Their masks describe the tags they
// stand for as closely as masks can; the lookup itself is done by code.
const KelDictEntry genericGroupLength = {0x0000, 0x0000, 0x0000, 0xFFFF, EVR_UL, false,
                                         "1", "GenericGroupLength"};
const KelDictEntry privateCreator = {0x0009, 0x0000, 0x0001, 0xFF00, EVR_LO, false,
                                     "1", "PrivateCreator"};
// What entry() gives for an index past the end.
const KelDictEntry noEntry = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, EVR_UNKNOWN, false, "", ""};

std::uint32_t tagOf(const KelDictEntry &e)
{
    // With the group in the high half, numeric order is tag order: (0010,0020) gives 0x00100020.
    // The cast comes before the shift because a group such as 0xFFFE, promoted to int, would
    // overflow.
    return (static_cast<std::uint32_t>(e.group) << 16) | e.element;
}

const KelDictEntry *findExact(std::uint32_t tag)
{
    unsigned long lo = 0;
    unsigned long hi = kelDictTable::exactCount;
    // A listed tag lies in [lo, hi). As hi is excluded, it moves to mid itself, while lo moves
    // past mid.
    while (lo < hi) {
        const unsigned long mid = lo + (hi - lo) / 2;
        const std::uint32_t midTag = tagOf(kelDictTable::exactEntries[mid]);
        if (midTag == tag)
            return &kelDictTable::exactEntries[mid];
        if (midTag < tag)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

const KelDictEntry *findRepeating(unsigned short group, unsigned short element)
{
    for (unsigned long i = 0; i < kelDictTable::repeatingCount; ++i) {
        const KelDictEntry &e = kelDictTable::repeatingEntries[i];
        // Bits outside a mask are free: group 0x6000 with mask 0xFF00 matches 0x6002, since 0x6002
        // & 0xFF00 is 0x6000.
        if ((group & e.groupMask) == e.group && (element & e.elementMask) == e.element)
            return &e;
    }
    return nullptr;
}

} // namespace

const KelDictEntry *KelDictionary::findEntry(const KelTagKey &key)
{
    // Exact entries take precedence over the general answers below. The search compares with
    // tagOf, so hash() has to put the group in the high half as well.
    if (const KelDictEntry *e = findExact(key.hash()))
        return e;
    const unsigned short element = key.getElement();
    if (element == 0x0000)
        return &genericGroupLength;
    // Private tags are settled here, so a mask in the repeating table cannot claim one.
    if (key.isPrivate()) {
        if (element >= 0x0010 && element <= 0x00FF)
            return &privateCreator;
        return nullptr;
    }
    return findRepeating(key.getGroup(), element);
}

const KelDictEntry *KelDictionary::findEntry(const char *keyword)
{
    if (keyword == nullptr || *keyword == '\0')
        return nullptr;
    unsigned long lo = 0;
    unsigned long hi = kelDictTable::keywordCount;
    while (lo < hi) {
        const unsigned long mid = lo + (hi - lo) / 2;
        // The index goes through entry() because a keyword may belong to either table.
        const KelDictEntry &e = entry(kelDictTable::keywordIndex[mid]);
        const int cmp = std::strcmp(e.keyword, keyword);
        if (cmp == 0)
            return &e;
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

unsigned long KelDictionary::numberOfEntries()
{
    return kelDictTable::exactCount + kelDictTable::repeatingCount;
}

const KelDictEntry &KelDictionary::entry(unsigned long index)
{
    if (index < kelDictTable::exactCount)
        return kelDictTable::exactEntries[index];
    // index is at least exactCount here, so the unsigned subtraction cannot wrap.
    if (index - kelDictTable::exactCount < kelDictTable::repeatingCount)
        return kelDictTable::repeatingEntries[index - kelDictTable::exactCount];
    return noEntry;
}
