/*
 * Holds a binary value as one run of bytes, treated as bytes or 16-bit words according to the VR
 * that the constructor settles through binaryVR. The const array getters go through viewBytes and
 * expose the stored bytes for reading, while the others go through ownBytes, which first makes the
 * bytes unshared so that writing through the pointer does not change another holder's value. The
 * put methods replace the whole value and turn a still open EVR_ox into OB or OW.
 */
#include "keldata/kelobow.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "kelvrchk.h"

namespace {
// EVR_ox is kept, to be decided by the first successful put; VRs not listed here fall back to OB.
KelVR binaryVR(const KelTag &tag)
{
    switch (tag.getEVR()) {
    case EVR_OB: case EVR_OW: case EVR_UN: case EVR_ox:
        return tag.getVR();
    case EVR_lt: case EVR_uw:
        return KelVR(EVR_OW);
    default:
        return KelVR(EVR_OB);
    }
}
} // namespace

KelOtherByteOtherWord::KelOtherByteOtherWord(const KelTag &tag, unsigned long len)
    : KelElement(KelTag(tag.getKey(), binaryVR(tag)), len)
{
}

KelOtherByteOtherWord::~KelOtherByteOtherWord() = default;

KelObject *KelOtherByteOtherWord::clone() const
{
    return new (std::nothrow) KelOtherByteOtherWord(*this);
}

KelObject *KelUnknown::clone() const
{
    return new (std::nothrow) KelUnknown(*this);
}

bool KelOtherByteOtherWord::acceptsBytesOf(KelEVR vr) const
{
    return vr != EVR_SQ && vr != EVR_item && vr != EVR_UNKNOWN;
}

// Six bytes count as 3 under OW and as 6 under another VR; an odd last byte is not counted as a
// word.
unsigned long KelOtherByteOtherWord::card() const
{
    return getVR() == EVR_OW ? theValue.length() / 2 : theValue.length();
}

UtCondition KelOtherByteOtherWord::checkValue(const UtString &vm, bool) const
{
    // One value holds all the bytes or words.
    return kelCheckVM(theValue.empty() ? 0 : 1, vm);
}

UtCondition KelOtherByteOtherWord::getUtString(UtString &value, unsigned long pos, bool) const
{
    value.clear();
    char buf[8];
    if (getVR() == EVR_OW) {
        unsigned short w;
        if (getUint16(w, pos).bad())
            return EC_IllegalParameter;
        // The word is printed as a number in host byte order: bytes 34 12 give 1234 on a little
        // endian machine.
        std::snprintf(buf, sizeof buf, "%04x", w);
    } else {
        if (pos >= theValue.length())
            return EC_IllegalParameter;
        std::snprintf(buf, sizeof buf, "%02x", theValue.data()[pos]);
    }
    value = buf;
    return EC_Normal;
}

UtCondition KelOtherByteOtherWord::getUtStringArray(UtString &value, bool) const
{
    value.clear();
    const unsigned long n = card();
    // Five characters cover a word's four hex digits and its separator; a byte needs only three.
    value.reserve(n * 5);
    UtString one;
    for (unsigned long i = 0; i < n; ++i) {
        // The result needs no test, since i stays below card() and so is a valid position.
        getUtString(one, i);
        if (i)
            value += '\\';
        value += one;
    }
    return EC_Normal;
}

UtCondition KelOtherByteOtherWord::viewBytes(unsigned char *&data) const
{
    // Null with a good condition means an empty value.
    data = nullptr;
    const UtCondition access = arrayAccess();
    if (access.bad() || theValue.empty())
        return access;
    // Handed out for reading only (see KelElement); the value's bytes are never written here.
    data = const_cast<unsigned char *>(theValue.data());
    return EC_Normal;
}

UtCondition KelOtherByteOtherWord::ownBytes(unsigned char *&data)
{
    const UtCondition access = viewBytes(data);
    // Null stands for both a refused access and an empty value; the condition passed on tells them
    // apart.
    if (!data)
        return access;
    data = theValue.makeUnique();
    return data ? UtCondition(EC_Normal) : UtCondition(EC_MemoryExhausted);
}

UtCondition KelOtherByteOtherWord::getUint8Array(unsigned char *&data) const
{
    return viewBytes(data);
}

UtCondition KelOtherByteOtherWord::getUint8Array(unsigned char *&data)
{
    return ownBytes(data);
}

// Values of this class lie at even addresses (KelElement::setValue), as words must.
UtCondition KelOtherByteOtherWord::getUint16Array(unsigned short *&data) const
{
    unsigned char *bytes = nullptr;
    const UtCondition result = viewBytes(bytes);
    data = reinterpret_cast<unsigned short *>(bytes);
    return result;
}

UtCondition KelOtherByteOtherWord::getUint16Array(unsigned short *&data)
{
    unsigned char *bytes = nullptr;
    const UtCondition result = ownBytes(bytes);
    data = reinterpret_cast<unsigned short *>(bytes);
    return result;
}

UtCondition KelOtherByteOtherWord::putUint8Array(const unsigned char *data, unsigned long count)
{
    // A null pointer is refused only when there is something to copy.
    if (count && !data)
        return EC_IllegalParameter;
    if (count > KelValue::maxLength)
        return EC_InvalidLength;
    if (!theValue.assign(data, count))
        return EC_MemoryExhausted;
    // Done after the assignment, so a failed put leaves the VR undecided.
    if (getVR() == EVR_ox)
        theTag.setVR(KelVR(EVR_OB));
    return EC_Normal;
}

UtCondition KelOtherByteOtherWord::putUint16Array(const unsigned short *data, unsigned long count)
{
    if (count && !data)
        return EC_IllegalParameter;
    // Comparing with half the limit keeps count * 2 below from overflowing or exceeding maxLength.
    if (count > KelValue::maxLength / 2)
        return EC_InvalidLength;
    if (!theValue.assign(data, count * 2))
        return EC_MemoryExhausted;
    if (getVR() == EVR_ox)
        theTag.setVR(KelVR(EVR_OW));
    return EC_Normal;
}

UtCondition KelOtherByteOtherWord::getUint8(unsigned char &value, unsigned long pos) const
{
    if (pos >= theValue.length())
        return EC_IllegalParameter;
    value = theValue.data()[pos];
    return EC_Normal;
}

UtCondition KelOtherByteOtherWord::getUint16(unsigned short &value, unsigned long pos) const
{
    // Halving the length rather than doubling pos avoids overflow for a huge pos; 5 bytes allow
    // positions 0 and 1.
    if (pos >= theValue.length() / 2)
        return EC_IllegalParameter;
    std::memcpy(&value, theValue.data() + 2 * pos, 2);
    return EC_Normal;
}
