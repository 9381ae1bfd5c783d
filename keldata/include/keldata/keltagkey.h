// KelTagKey: group and element number of an attribute.
#ifndef KELDATA_KELTAGKEY_H
#define KELDATA_KELTAGKEY_H

#include <cstdint>
#include <ostream>

#include "keldata/keldefine.h"
#include "utcore/utstring.h"

// Identifies an attribute by two 16-bit numbers, packed into one 32-bit number on which every
// comparison rests. The packing loses nothing, so equal numbers mean equal keys, and keys sort by
// group first and then by element.
class KELDATA_EXPORT KelTagKey {
public:
    // The default (FFFF,FFFF) sorts after all other keys, and isPrivate rejects its group although
    // it is odd.
    constexpr KelTagKey() : theGroup(0xFFFF), theElement(0xFFFF) {}
    constexpr KelTagKey(unsigned short group, unsigned short element)
        : theGroup(group), theElement(element)
    {
    }

    constexpr unsigned short getGroup() const { return theGroup; }
    constexpr unsigned short getElement() const { return theElement; }
    constexpr std::uint32_t hash() const
    {
        // The cast comes first because a group of 0x8000 or more, promoted to int, would shift
        // into the sign bit. (0010,0020) gives 0x00100020.
        return (static_cast<std::uint32_t>(theGroup) << 16) | theElement;
    }
    void set(unsigned short group, unsigned short element)
    {
        theGroup = group;
        theElement = element;
    }
    /// Private tags have an odd group number (groups 1, 3, 5 and 7 excluded).
    constexpr bool isPrivate() const { return (theGroup & 1) != 0 && theGroup > 7 && theGroup != 0xFFFF; }

    /// "(gggg,eeee)" in upper-case hex.
    UtString toString() const;

    constexpr bool operator==(const KelTagKey &o) const { return hash() == o.hash(); }
    constexpr bool operator!=(const KelTagKey &o) const { return hash() != o.hash(); }
    // (0008,FFFF) comes before (0010,0000), as 0x0008FFFF is below 0x00100000.
    constexpr bool operator<(const KelTagKey &o) const { return hash() < o.hash(); }
    constexpr bool operator<=(const KelTagKey &o) const { return hash() <= o.hash(); }
    constexpr bool operator>(const KelTagKey &o) const { return hash() > o.hash(); }
    constexpr bool operator>=(const KelTagKey &o) const { return hash() >= o.hash(); }

private:
    unsigned short theGroup;
    unsigned short theElement;
};

/// Writes "(gggg,eeee)" in upper-case hex.
KELDATA_EXPORT std::ostream &operator<<(std::ostream &os, const KelTagKey &key);

#endif
