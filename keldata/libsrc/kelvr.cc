// KelVR: the facts of each value representation, one table row per KelEVR.
#include "keldata/kelvr.h"

#include <cstring>

namespace {

enum : unsigned char {
    F_None = 0,
    F_ExtendedLength = 1, ///< explicit VR: 2 reserved bytes and a 4-byte length
    F_String = 2          ///< values are characters
};

struct VRInfo {
    KelEVR vr;
    const char *name;            ///< two letters, as written in a file
    KelEVR valid;                ///< VR used when writing
    unsigned char flags;
    unsigned char width;         ///< bytes per binary value; 1 for bytes and text; 0 for SQ
    unsigned long maxLength;     ///< bytes per value; 0 = unlimited
};

// Text lengths are in characters of the default repertoire. PN allows 64 per component
// group (alphabetic, ideographic, phonetic); 64 is stored and applies to each group.
// UC, UR and UT are bounded only by the 32-bit length field, hence 0.
constexpr VRInfo vrTable[] = {
    {EVR_AE, "AE", EVR_AE, F_String, 1, 16},
    {EVR_AS, "AS", EVR_AS, F_String, 1, 4},
    {EVR_AT, "AT", EVR_AT, F_None, 4, 4},
    {EVR_CS, "CS", EVR_CS, F_String, 1, 16},
    {EVR_DA, "DA", EVR_DA, F_String, 1, 8},
    {EVR_DS, "DS", EVR_DS, F_String, 1, 16},
    {EVR_DT, "DT", EVR_DT, F_String, 1, 26},
    {EVR_FD, "FD", EVR_FD, F_None, 8, 8},
    {EVR_FL, "FL", EVR_FL, F_None, 4, 4},
    {EVR_IS, "IS", EVR_IS, F_String, 1, 12},
    {EVR_LO, "LO", EVR_LO, F_String, 1, 64},
    {EVR_LT, "LT", EVR_LT, F_String, 1, 10240},
    {EVR_OB, "OB", EVR_OB, F_ExtendedLength, 1, 0},
    {EVR_OD, "OD", EVR_OD, F_ExtendedLength, 8, 0},
    {EVR_OF, "OF", EVR_OF, F_ExtendedLength, 4, 0},
    {EVR_OL, "OL", EVR_OL, F_ExtendedLength, 4, 0},
    {EVR_OV, "OV", EVR_OV, F_ExtendedLength, 8, 0},
    {EVR_OW, "OW", EVR_OW, F_ExtendedLength, 2, 0},
    {EVR_PN, "PN", EVR_PN, F_String, 1, 64},
    {EVR_SH, "SH", EVR_SH, F_String, 1, 16},
    {EVR_SL, "SL", EVR_SL, F_None, 4, 4},
    {EVR_SQ, "SQ", EVR_SQ, F_ExtendedLength, 0, 0},
    {EVR_SS, "SS", EVR_SS, F_None, 2, 2},
    {EVR_ST, "ST", EVR_ST, F_String, 1, 1024},
    {EVR_SV, "SV", EVR_SV, F_ExtendedLength, 8, 8},
    {EVR_TM, "TM", EVR_TM, F_String, 1, 14},
    {EVR_UC, "UC", EVR_UC, F_String | F_ExtendedLength, 1, 0},
    {EVR_UI, "UI", EVR_UI, F_String, 1, 64},
    {EVR_UL, "UL", EVR_UL, F_None, 4, 4},
    {EVR_UN, "UN", EVR_UN, F_ExtendedLength, 1, 0},
    {EVR_UR, "UR", EVR_UR, F_String | F_ExtendedLength, 1, 0},
    {EVR_US, "US", EVR_US, F_None, 2, 2},
    {EVR_UT, "UT", EVR_UT, F_String | F_ExtendedLength, 1, 0},
    {EVR_UV, "UV", EVR_UV, F_ExtendedLength, 8, 8},
    // Ambiguous dictionary forms. Those that may be OW are written as OW (a US value is
    // limited to a 2-byte length), hence the extended length.
    {EVR_ox, "OB", EVR_OB, F_ExtendedLength, 1, 0},
    {EVR_xs, "US", EVR_US, F_None, 2, 2},
    {EVR_lt, "US", EVR_OW, F_ExtendedLength, 2, 0},
    {EVR_uw, "US", EVR_OW, F_ExtendedLength, 2, 0},
    {EVR_item, "na", EVR_item, F_None, 0, 0},
    {EVR_UNKNOWN, "??", EVR_UNKNOWN, F_None, 1, 0},
};

constexpr bool tableInEnumOrder()
{
    for (unsigned i = 0; i < sizeof(vrTable) / sizeof(vrTable[0]); ++i)
        if (vrTable[i].vr != static_cast<KelEVR>(i))
            return false;
    return true;
}
static_assert(sizeof(vrTable) / sizeof(vrTable[0]) == EVR_UNKNOWN + 1u,
              "one row per KelEVR");
static_assert(tableInEnumOrder(), "rows in KelEVR order");

// Names accepted besides the two-letter names of the real VRs.
struct VRAlias {
    const char *name;
    KelEVR vr;
};
const VRAlias vrAliases[] = {
    {"OB or OW", EVR_ox}, {"US or SS", EVR_xs}, {"US or SS or OW", EVR_lt},
    {"US or OW", EVR_uw}, {"ox", EVR_ox},       {"xs", EVR_xs},
    {"lt", EVR_lt},       {"uw", EVR_uw},       {"na", EVR_item},
};

const VRInfo &info(KelEVR vr)
{
    return vrTable[vr <= EVR_UNKNOWN ? vr : EVR_UNKNOWN];
}

} // namespace

KelVR::KelVR(const char *name) : theVR(EVR_UNKNOWN)
{
    if (name == nullptr)
        return;
    for (unsigned i = 0; i <= EVR_UV; ++i) {
        if (std::strcmp(vrTable[i].name, name) == 0) {
            theVR = vrTable[i].vr;
            return;
        }
    }
    for (const VRAlias &alias : vrAliases) {
        if (std::strcmp(alias.name, name) == 0) {
            theVR = alias.vr;
            return;
        }
    }
}

const char *KelVR::getVRName() const { return info(theVR).name; }

KelEVR KelVR::getValidEVR() const { return info(theVR).valid; }

bool KelVR::usesExtendedLengthEncoding() const
{
    return (info(theVR).flags & F_ExtendedLength) != 0;
}

bool KelVR::isString() const { return (info(theVR).flags & F_String) != 0; }

unsigned KelVR::getValueWidth() const { return info(theVR).width; }

unsigned long KelVR::getMaxValueLength() const { return info(theVR).maxLength; }
