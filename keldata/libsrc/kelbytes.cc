/*
 * Handles values that are stored as characters. Text is stored unchanged; padding and backslashes
 * get their meaning only when it is counted, checked or read. Whether a backslash separates values
 * depends on getVR(), and text made up of padding alone is treated as having no value.
 */
#include "keldata/kelbytes.h"

#include "kelvrchk.h"

namespace {
// Trailing padding carries no meaning in any text VR. The reader drops both padding bytes, so
// that a text padded with NUL, or a UID padded with a space, still reads as its writer meant.
bool isPad(unsigned char c) { return c == ' ' || c == '\0'; }

// Narrows [b, e) to the significant characters of one value.
void trim(KelVR vr, const char *&b, const char *&e)
{
    while (e > b && isPad(static_cast<unsigned char>(e[-1])))
        --e;
    // Only spaces are removed in front, not NULs, and only where the VR gives them no meaning: "
    // AB " becomes "AB" for CS but " AB" for PN.
    if (vr.trimsLeadingSpaces())
        while (b < e && *b == ' ')
            ++b;
}
} // namespace

KelByteString::~KelByteString() = default;

bool KelByteString::isSingleValued() const { return KelVR(getVR()).isSingleValued(); }

char KelByteString::paddingChar() const { return KelVR(getVR()).getPaddingChar(); }

bool KelByteString::acceptsBytesOf(KelEVR vr) const
{
    // Text of another VR is accepted too, since all of them store plain characters.
    return vr == EVR_UN || KelVR(vr).isString();
}

bool KelByteString::isEmpty(bool normalize) const
{
    if (theValue.empty())
        return true;
    // Without normalize a value of spaces alone is not empty; with it, spaces and NULs do not
    // count.
    if (!normalize)
        return false;
    for (std::uint32_t i = 0; i < theValue.length(); ++i)
        if (!isPad(theValue.data()[i]))
            return false;
    return true;
}

unsigned long KelByteString::card() const
{
    // This test has to come first, as the count below starts at 1 even for blank text.
    if (isEmpty(true))
        return 0;
    if (isSingleValued())
        return 1;
    unsigned long n = 1;
    for (std::uint32_t i = 0; i < theValue.length(); ++i)
        n += theValue.data()[i] == '\\';
    return n;
}

UtCondition KelByteString::checkValue(const UtString &vm, bool oldFormat) const
{
    if (isEmpty(true))
        return EC_Normal;
    // Single-valued text is passed without a multiplicity, because its backslashes do not separate
    // anything.
    return kelCheckText(getVR(), reinterpret_cast<const char *>(theValue.data()), theValue.length(),
                        isSingleValued() ? nullptr : &vm, nullptr, oldFormat);
}

UtCondition KelByteString::getUtString(UtString &value, unsigned long pos, bool normalize) const
{
    value.clear();
    const char *b = reinterpret_cast<const char *>(theValue.data());
    const char *end = b + theValue.length();
    // Blank text has no value at position 0 either, in line with card().
    if (isEmpty(true))
        return EC_IllegalParameter;
    if (!isSingleValued()) {
        // Each round skips one value and its separator. For A\B, pos 1 stops at B, while pos 2
        // meets the end before a second separator and is refused.
        for (unsigned long i = 0; i < pos; ++i) {
            while (b < end && *b != '\\')
                ++b;
            if (b == end)
                return EC_IllegalParameter;
            ++b;
        }
    } else if (pos > 0) {
        return EC_IllegalParameter;
    }
    const char *e = b;
    if (isSingleValued())
        e = end;
    else
        while (e < end && *e != '\\')
            ++e;
    if (normalize)
        trim(getVR(), b, e);
    try {
        value.assign(b, static_cast<std::size_t>(e - b));
    } catch (...) {
        return EC_MemoryExhausted;
    }
    return EC_Normal;
}

UtCondition KelByteString::getUtStringArray(UtString &value, bool normalize) const
{
    // joinValues lets a failed allocation throw; it becomes a status here, and the half-built text
    // is dropped.
    try {
        return joinValues(value, normalize);
    } catch (...) {
        value.clear();
        return EC_MemoryExhausted;
    }
}

UtCondition KelByteString::joinValues(UtString &value, bool normalize) const
{
    value.clear();
    const char *b = reinterpret_cast<const char *>(theValue.data());
    const char *end = b + theValue.length();
    // Without normalize the stored bytes are passed on with their padding, except that blank text
    // gives an empty result.
    if (!normalize || isEmpty(true)) {
        if (!isEmpty(true))
            value.assign(b, theValue.length());
        return EC_Normal;
    }
    if (isSingleValued()) {
        trim(getVR(), b, end);
        value.assign(b, static_cast<std::size_t>(end - b));
        return EC_Normal;
    }
    // Trimming can only shorten the text, so the stored length is room enough for the joined
    // result.
    value.reserve(theValue.length());
    for (;;) {
        const char *e = b;
        while (e < end && *e != '\\')
            ++e;
        const char *vb = b, *ve = e;
        trim(getVR(), vb, ve);
        value.append(vb, static_cast<std::size_t>(ve - vb));
        if (e == end)
            break;
        value += '\\';
        b = e + 1;
    }
    return EC_Normal;
}

UtCondition KelByteString::putUtStringArray(const UtString &value)
{
    // assign returns the same false for both failures, so the size tells which one it was.
    if (!theValue.assign(value.data(), value.size()))
        return value.size() > KelValue::maxLength ? EC_InvalidLength : EC_MemoryExhausted;
    return EC_Normal;
}
