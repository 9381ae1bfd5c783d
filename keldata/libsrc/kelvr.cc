// KelVR: the facts of each value representation. Those of the standard VRs come from
// keldata/data/vr.table (see kelvrfacts.h); the internal forms are described here.
#include "keldata/kelvr.h"

#include <cstring>

#include "kelvrfacts.h"

namespace {

struct InternalVR {
    KelVRFacts facts;
    KelEVR valid; ///< VR used when writing
};

// Ambiguous dictionary forms, in KelEVR order after EVR_UV. Those that may be OW are written as
// OW (a US value is limited to a 2-byte length), hence the long length.
const InternalVR internalVRs[] = {
    {{"OB", KVF_LongLength, 1, '\0', 0, 0, 0}, EVR_OB}, // ox
    {{"US", 0, 2, '\0', 2, 0, 0}, EVR_US},              // xs
    {{"US", KVF_LongLength, 2, '\0', 0, 0, 0}, EVR_OW}, // lt
    {{"US", KVF_LongLength, 2, '\0', 0, 0, 0}, EVR_OW}, // uw
    {{"na", 0, 0, '\0', 0, 0, 0}, EVR_item},
    {{"??", 0, 1, '\0', 0, 0, 0}, EVR_UNKNOWN},
};
static_assert(sizeof(internalVRs) / sizeof(internalVRs[0]) == EVR_UNKNOWN - EVR_UV,
              "one row per internal KelEVR");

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

// The row of an internal form (any value beyond the enum counts as EVR_UNKNOWN).
const InternalVR &internalOf(KelEVR vr)
{
    return internalVRs[(vr <= EVR_UNKNOWN ? vr : EVR_UNKNOWN) - EVR_UV - 1];
}

} // namespace

const KelVRFacts &kelFactsOf(KelEVR vr)
{
    return vr <= EVR_UV ? kelVRFacts[vr] : internalOf(vr).facts;
}

KelVR::KelVR(const char *name) : theVR(EVR_UNKNOWN)
{
    if (name == nullptr)
        return;
    // Two capital letters, as the reader of a file meets them for every element.
    const unsigned first = static_cast<unsigned char>(name[0]) - 'A';
    if (first < 26 && name[1] != '\0') {
        const unsigned second = static_cast<unsigned char>(name[1]) - 'A';
        if (second < 26 && name[2] == '\0') {
            const unsigned char vr = kelVRByLetters[26 * first + second];
            if (vr != 0xFF)
                theVR = static_cast<KelEVR>(vr);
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

const char *KelVR::getVRName() const { return kelFactsOf(theVR).name; }

KelEVR KelVR::getValidEVR() const { return theVR <= EVR_UV ? theVR : internalOf(theVR).valid; }

bool KelVR::usesExtendedLengthEncoding() const
{
    return (kelFactsOf(theVR).flags & KVF_LongLength) != 0;
}

bool KelVR::isString() const { return (kelFactsOf(theVR).flags & KVF_Text) != 0; }

bool KelVR::isSingleValued() const { return (kelFactsOf(theVR).flags & KVF_SingleValue) != 0; }

bool KelVR::trimsLeadingSpaces() const
{
    return (kelFactsOf(theVR).flags & (KVF_Text | KVF_TrimLeading)) == (KVF_Text | KVF_TrimLeading);
}

char KelVR::getPaddingChar() const { return kelFactsOf(theVR).pad; }

unsigned KelVR::getValueWidth() const { return kelFactsOf(theVR).width; }

unsigned long KelVR::getMaxValueLength() const { return kelFactsOf(theVR).maxLength; }
