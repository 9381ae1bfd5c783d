// The facts of each VR, generated at build time from keldata/data/vr.table by
// tools/gen_vr_table.py (internal to keldata).
#ifndef KELDATA_KELVRFACTS_H
#define KELDATA_KELVRFACTS_H

#include <cstdint>

#include "keldata/kelvr.h"

enum : unsigned char {
    KVF_Text = 1,        ///< values are characters
    KVF_SingleValue = 2, ///< one value, in which a backslash is an ordinary character
    KVF_LongLength = 4,  ///< explicit VR: 2 reserved bytes and a 4-byte length
    KVF_TextForm = 8,    ///< the checks know a text form (the text VRs, and AT as "(gggg,eeee)")
    KVF_TrimLeading = 16, ///< leading spaces carry no meaning
    KVF_Charset = 32     ///< the Specific Character Set applies
};

struct KelVRFacts {
    char name[3];            ///< two letters, as written in a file
    unsigned char flags;     ///< KVF_...
    unsigned char width;     ///< bytes per binary value; 1 for bytes and text; 0 for SQ
    char pad;                ///< the byte that pads a value to even length
    std::uint32_t maxLength; ///< characters of text, bytes of a fixed-size value; 0 = unlimited
    std::uint16_t maxChars;  ///< characters of one value in its text form; 0 = unlimited
    std::uint16_t oldMaxChars; ///< the same under the older formats of dates and times
};

/// One row per standard VR (EVR_AE to EVR_UV), in KelEVR order.
extern const KelVRFacts kelVRFacts[EVR_UV + 1];

/// The VR of two capital letters "XY" at 26 * (X - 'A') + (Y - 'A'); 0xFF where there is none.
extern const unsigned char kelVRByLetters[26 * 26];

/// Per byte value, bit vr set when a value of that VR may hold the byte (the default
/// repertoire; bytes above 0x7F are allowed besides where an extended character set applies).
extern const std::uint64_t kelVRChars[256];
/// The same under the older formats of dates and times ("1999.12.31", "12:30:00").
extern const std::uint64_t kelVROldChars[256];

/// The facts of vr; the internal forms (ox, xs, lt, uw, items, unknown) have their own rows.
const KelVRFacts &kelFactsOf(KelEVR vr);

#endif
