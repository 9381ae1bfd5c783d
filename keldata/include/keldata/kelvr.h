// Value representations.
#ifndef KELDATA_KELVR_H
#define KELDATA_KELVR_H

#include "keldata/keldefine.h"

/// Every VR of the standard, plus the dictionary's ambiguous forms and the internal ones.
enum KelEVR : unsigned char {
    EVR_AE, EVR_AS, EVR_AT, EVR_CS, EVR_DA, EVR_DS, EVR_DT, EVR_FD, EVR_FL, EVR_IS,
    EVR_LO, EVR_LT, EVR_OB, EVR_OD, EVR_OF, EVR_OL, EVR_OV, EVR_OW, EVR_PN, EVR_SH,
    EVR_SL, EVR_SQ, EVR_SS, EVR_ST, EVR_SV, EVR_TM, EVR_UC, EVR_UI, EVR_UL, EVR_UN,
    EVR_UR, EVR_US, EVR_UT, EVR_UV,
    EVR_ox,      ///< "OB or OW" in the dictionary (e.g. pixel data)
    EVR_xs,      ///< "US or SS"
    EVR_lt,      ///< "US or SS or OW"
    EVR_uw,      ///< "US or OW"
    EVR_item,    ///< item, item delimiter, sequence delimiter (FFFE,xxxx)
    EVR_UNKNOWN  ///< not a VR
};

/// Facts about a VR.
class KELDATA_EXPORT KelVR {
public:
    KelVR(KelEVR vr = EVR_UNKNOWN) : theVR(vr) {}
    /// From a two-letter name or a dictionary form such as "OB or OW"; EVR_UNKNOWN otherwise.
    explicit KelVR(const char *name);

    KelEVR getEVR() const { return theVR; }
    /// The two-letter name ("OB" for EVR_ox, "US" for EVR_xs/lt/uw, "na" for items, "??" for unknown).
    const char *getVRName() const;
    /// The VR a value takes when written: ox and lt/uw resolved to OW, xs to US.
    KelEVR getValidEVR() const;
    /// True for a real VR (two letters a file may carry).
    bool isStandard() const { return theVR <= EVR_UV; }
    /// Explicit VR encoding with a 2-byte reserved field and a 4-byte length.
    bool usesExtendedLengthEncoding() const;
    /// Text VRs (values are characters, several values separated by backslashes).
    bool isString() const;
    /// Text VRs that hold one value, in which a backslash is an ordinary character (LT, ST, UT, UR).
    bool isSingleValued() const;
    /// Text VRs whose leading spaces carry no meaning (AE, CS, DS, IS, LO, SH); in the others
    /// they belong to the value or are not allowed.
    bool trimsLeadingSpaces() const;
    /// The byte that pads a value to even length: a space for text, NUL for UI and binary VRs.
    char getPaddingChar() const;
    /// Size of one binary value (2 for US, 8 for FD, ...), 1 for bytes and strings, 0 for SQ.
    unsigned getValueWidth() const;
    /// Maximum length of one value in bytes (0 when unlimited).
    unsigned long getMaxValueLength() const;

    bool operator==(const KelVR &o) const { return theVR == o.theVR; }
    bool operator!=(const KelVR &o) const { return theVR != o.theVR; }

private:
    KelEVR theVR;
};

#endif
