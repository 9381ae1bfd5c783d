/*
 * Holds pixel data in one of two forms, a native value in the inherited theValue or a list of
 * fragments, with theEncapsulated telling which is in force. Clearing the element or storing an
 * array makes it native and drops the fragments, while the first fragment added drops the native
 * value. Array access and partial reads are refused while fragments are in force.
 */
#include "keldata/kelpixel.h"

#include <new>

KelPixelData::KelPixelData(const KelTag &tag, unsigned long len) : KelOtherByteOtherWord(tag, len) {}

KelPixelData::~KelPixelData() = default;

KelObject *KelPixelData::clone() const
{
    return new (std::nothrow) KelPixelData(*this);
}

bool KelPixelData::isEmpty(bool normalize) const
{
    return theEncapsulated ? theFragments.empty() : KelOtherByteOtherWord::isEmpty(normalize);
}

UtCondition KelPixelData::clear()
{
    theEncapsulated = false;
    theFragments.clear();
    return KelOtherByteOtherWord::clear();
}

UtCondition KelPixelData::copyFrom(const KelObject &rhs)
{
    if (&rhs == this)
        return EC_Normal;
    // A source of the same class passes on its form and fragments along with the value and VR.
    if (const KelPixelData *other = dynamic_cast<const KelPixelData *>(&rhs)) {
        theTag.setVR(other->getTag().getVR());
        theValue = other->theValue; // aligned already: a value of this class
        theEncapsulated = other->theEncapsulated;
        theFragments = other->theFragments;
        return EC_Normal;
    }
    // Any other source can only supply a native value, so the fragments go, but not before the
    // base copy has succeeded.
    const UtCondition result = KelOtherByteOtherWord::copyFrom(rhs);
    if (result.good()) {
        theEncapsulated = false;
        theFragments.clear();
        if (rhs.getVR() == EVR_OB || rhs.getVR() == EVR_OW)
            theTag.setVR(KelVR(rhs.getVR()));
    }
    return result;
}

UtCondition KelPixelData::arrayAccess() const
{
    return theEncapsulated ? UtCondition(EC_IllegalCall) : UtCondition(EC_Normal);
}

UtCondition KelPixelData::putUint8Array(const unsigned char *data, unsigned long count)
{
    const UtCondition result = KelOtherByteOtherWord::putUint8Array(data, count);
    // A refused array leaves the fragments in force.
    if (result.good()) {
        theEncapsulated = false;
        theFragments.clear();
    }
    return result;
}

UtCondition KelPixelData::putUint16Array(const unsigned short *data, unsigned long count)
{
    const UtCondition result = KelOtherByteOtherWord::putUint16Array(data, count);
    if (result.good()) {
        theEncapsulated = false;
        theFragments.clear();
    }
    return result;
}

UtCondition KelPixelData::getPartialValue(void *buffer, std::uint32_t byteOffset, std::uint32_t byteCount,
                                          KelFileCache *cache, E_ByteOrder byteOrder) const
{
    if (theEncapsulated)
        return EC_IllegalCall;
    return KelOtherByteOtherWord::getPartialValue(buffer, byteOffset, byteCount, cache, byteOrder);
}

UtCondition KelPixelData::addFragment(const KelValue &fragment)
{
    // Only the first fragment switches the form; later ones are appended, so fragments keep the
    // order of the calls.
    if (!theEncapsulated) {
        theValue.clear();
        theFragments.clear();
        theEncapsulated = true;
        // An undecided ox settles on OB here, while a VR of OB or OW stays.
        if (getVR() == EVR_ox)
            theTag.setVR(KelVR(EVR_OB));
    }
    try {
        theFragments.push_back(fragment);
    } catch (...) {
        return EC_MemoryExhausted;
    }
    return EC_Normal;
}
