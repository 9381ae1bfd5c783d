/*
 * Answers what a transfer syntax implies (UID, name, VR form, byte order, encapsulation, deflate)
 * from one constant table. The constructors reduce an enum value or UID text to theXfer, and each
 * getter finds the row again from that value. A UID of plausible shape without a row is kept in
 * theOtherUID under EXS_OtherEncapsulated. A value without a row reads as unknown: empty UID,
 * "Unknown", false flags and EBO_unknown.
 */
#include "keldata/kelxfer.h"

#include <cstring>

namespace {
struct XferFacts {
    E_TransferSyntax xfer;
    const char *uid;
    const char *name;
    bool explicitVR;
    E_ByteOrder order;
    bool encapsulated;
    bool deflated;
};

// facts() returns the first row that matches, so a syntax needs exactly one. An empty uid marks a
// row that cannot be chosen from UID text.
const XferFacts kXfers[] = {
    {EXS_LittleEndianImplicit, "1.2.840.10008.1.2", "Little Endian Implicit", false, EBO_LittleEndian, false, false},
    {EXS_BigEndianImplicit, "", "Big Endian Implicit", false, EBO_BigEndian, false, false},
    {EXS_LittleEndianExplicit, "1.2.840.10008.1.2.1", "Little Endian Explicit", true, EBO_LittleEndian, false, false},
    {EXS_BigEndianExplicit, "1.2.840.10008.1.2.2", "Big Endian Explicit", true, EBO_BigEndian, false, false},
    {EXS_DeflatedLittleEndianExplicit, "1.2.840.10008.1.2.1.99", "Deflated Explicit Little Endian", true, EBO_LittleEndian, false, true},
    {EXS_JPEGBaseline, "1.2.840.10008.1.2.4.50", "JPEG Baseline", true, EBO_LittleEndian, true, false},
    {EXS_JPEGExtended, "1.2.840.10008.1.2.4.51", "JPEG Extended", true, EBO_LittleEndian, true, false},
    {EXS_JPEGLossless, "1.2.840.10008.1.2.4.57", "JPEG Lossless", true, EBO_LittleEndian, true, false},
    {EXS_JPEGLosslessSV1, "1.2.840.10008.1.2.4.70", "JPEG Lossless SV1", true, EBO_LittleEndian, true, false},
    {EXS_JPEGLSLossless, "1.2.840.10008.1.2.4.80", "JPEG-LS Lossless", true, EBO_LittleEndian, true, false},
    {EXS_JPEGLSLossy, "1.2.840.10008.1.2.4.81", "JPEG-LS Lossy", true, EBO_LittleEndian, true, false},
    {EXS_JPEG2000Lossless, "1.2.840.10008.1.2.4.90", "JPEG 2000 Lossless", true, EBO_LittleEndian, true, false},
    {EXS_JPEG2000, "1.2.840.10008.1.2.4.91", "JPEG 2000", true, EBO_LittleEndian, true, false},
    {EXS_RLELossless, "1.2.840.10008.1.2.5", "RLE Lossless", true, EBO_LittleEndian, true, false},
    {EXS_OtherEncapsulated, "", "Other encapsulated", true, EBO_LittleEndian, true, false},
};

const XferFacts *facts(E_TransferSyntax x)
{
    for (const XferFacts &f : kXfers)
        if (f.xfer == x)
            return &f;
    return nullptr;
}

bool looksLikeUID(const UtString &s)
{
    if (s.empty() || s.size() > 64)
        return false;
    for (char c : s)
        if (!(c == '.' || (c >= '0' && c <= '9')))
            return false;
    return true;
}
} // namespace

// The value 1 has its low byte first in memory only on a little endian machine, so the first byte
// copied out decides.
const E_ByteOrder gLocalByteOrder = [] {
    const unsigned short probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1 ? EBO_LittleEndian : EBO_BigEndian;
}();

// Checking the table here keeps theXfer either at EXS_Unknown or at a value that has a row.
KelXfer::KelXfer(E_TransferSyntax xfer) : theXfer(facts(xfer) ? xfer : EXS_Unknown) {}

KelXfer::KelXfer(const char *uid) : theXfer(EXS_Unknown)
{
    UtString s(uid ? uid : "");
    // Padding would defeat the exact comparison below: "1.2.840.10008.1.2 " must lose its space to
    // match.
    while (!s.empty() && (s.back() == '\0' || s.back() == ' '))
        s.pop_back();
    // Rows with an empty uid are passed over, or a null or empty argument would select
    // EXS_BigEndianImplicit.
    for (const XferFacts &f : kXfers)
        if (f.uid[0] && s == f.uid) {
            theXfer = f.xfer;
            return;
        }
    // The trimmed text is stored, so getXferID() returns it without padding. Empty text, or text
    // with other characters, stays EXS_Unknown.
    if (looksLikeUID(s)) {
        theXfer = EXS_OtherEncapsulated;
        theOtherUID = s;
    }
}

const char *KelXfer::getXferID() const
{
    // This must come before the table lookup, because the row of EXS_OtherEncapsulated has an
    // empty uid. The pointer belongs to this object's string and must not outlive it.
    if (theXfer == EXS_OtherEncapsulated)
        return theOtherUID.c_str();
    const XferFacts *f = facts(theXfer);
    return f ? f->uid : "";
}

const char *KelXfer::getXferName() const
{
    const XferFacts *f = facts(theXfer);
    return f ? f->name : "Unknown";
}

bool KelXfer::isExplicitVR() const
{
    const XferFacts *f = facts(theXfer);
    return f && f->explicitVR;
}

E_ByteOrder KelXfer::getByteOrder() const
{
    const XferFacts *f = facts(theXfer);
    return f ? f->order : EBO_unknown;
}

bool KelXfer::isEncapsulated() const
{
    const XferFacts *f = facts(theXfer);
    return f && f->encapsulated;
}

bool KelXfer::isDeflated() const
{
    const XferFacts *f = facts(theXfer);
    return f && f->deflated;
}
