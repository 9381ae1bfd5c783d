/*
 * Provides the default behaviour of elements that hold a value, and creates the element class that
 * fits a tag's VR. The typed getters and putters refuse with EC_IllegalCall, so a derived class
 * overrides those that suit its VR. Values come in through setValue, which copyFrom uses too, and
 * getPartialValue copies ranges of bytes out.
 */
#include "keldata/kelelem.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "keldata/keldata.h"

KelElement::KelElement(const KelTag &tag, unsigned long) : KelObject(tag) {}

KelElement::~KelElement() = default;

bool KelElement::isEmpty(bool) const
{
    // The flag is ignored, so a single stored byte makes the element non-empty; KelByteString
    // overrides this to discount padding.
    return theValue.empty();
}

UtCondition KelElement::clear()
{
    theValue.clear();
    return EC_Normal;
}

UtCondition KelElement::checkValue(const UtString &, bool) const
{
    return EC_Normal;
}

unsigned long KelElement::card() const
{
    // A value of any length counts as one here; classes that pack several, such as
    // KelAttributeTag, override this.
    return theValue.empty() ? 0 : 1;
}

bool KelElement::acceptsBytesOf(KelEVR vr) const
{
    return vr == getVR() || vr == EVR_UN;
}

UtCondition KelElement::copyFrom(const KelObject &rhs)
{
    // Returning first lets a copy onto itself succeed even where the checks below would refuse the
    // VR.
    if (&rhs == this)
        return EC_Normal;
    const KelElement *other = rhs.asElement();
    // The receiving class decides which VRs it takes: by default its own and UN, for KelByteString
    // any text. Sequences are refused whatever it answers.
    if (!other || rhs.getVR() == EVR_SQ || !acceptsBytesOf(rhs.getVR()))
        return EC_IllegalCall;
    // The tag is compared first, so that the dynamic_cast runs only for pixel data. Encapsulated
    // pixel data is kept as fragments, which copying theValue would not carry over.
    if (other->getTag().getKey() == KelTagKey(0x7FE0, 0x0010))
        if (const KelPixelData *pixels = dynamic_cast<const KelPixelData *>(other))
        if (pixels->isEncapsulated())
            return EC_IllegalCall;
    // Both elements then share the same bytes, unless setValue has to realign them; a later write
    // through makeUnique separates them.
    return setValue(other->theValue);
}

UtCondition KelElement::setValue(KelValue value)
{
    // The decoder slices values at the offsets where the file has them; after a value of odd
    // length they may be odd, which a pointer to words must not be.
    if ((reinterpret_cast<std::uintptr_t>(value.data()) & 1u) && handsOutWords()) {
        // The copy starts at the first byte of a new buffer, which follows a 16-byte aligned
        // header and so has an even address. The price is that the bytes are no longer shared.
        // theValue is replaced only once the copy has succeeded.
        KelValue copy;
        if (!copy.assign(value.data(), value.length()))
            return EC_MemoryExhausted;
        theValue = std::move(copy);
        return EC_Normal;
    }
    theValue = std::move(value);
    return EC_Normal;
}

std::uint32_t KelElement::getLength(E_TransferSyntax, E_EncodingType) const
{
    // Neither the transfer syntax nor the length encoding matters here: this is the stored length,
    // without any header and without rounding up to even.
    return theValue.length();
}

UtCondition KelElement::getUtString(UtString &value, unsigned long, bool) const
{
    // The text is cleared although the call fails, so that the caller cannot take old content for
    // a result.
    value.clear();
    return EC_IllegalCall;
}

UtCondition KelElement::getUtStringArray(UtString &value, bool) const
{
    value.clear();
    return EC_IllegalCall;
}

UtCondition KelElement::putUtStringArray(const UtString &)
{
    return EC_IllegalCall;
}

UtCondition KelElement::putString(const char *text)
{
    // A null text is stored as an empty one. The try also covers the temporary string, whose
    // allocation may throw before putUtStringArray is entered.
    try {
        return putUtStringArray(UtString(text ? text : ""));
    } catch (const std::bad_alloc &) {
        return EC_MemoryExhausted;
    }
}

// These defaults leave their output arguments untouched. A class overrides the ones it can serve,
// as KelDecimalString does with getFloat64, getFloat64Vector and putFloat64.
UtCondition KelElement::getFloat32(float &, unsigned long) const { return EC_IllegalCall; }
UtCondition KelElement::getFloat64(double &, unsigned long) const { return EC_IllegalCall; }
UtCondition KelElement::getSint16(short &, unsigned long) const { return EC_IllegalCall; }
UtCondition KelElement::getUint16(unsigned short &, unsigned long) const { return EC_IllegalCall; }
UtCondition KelElement::getSint32(int &, unsigned long) const { return EC_IllegalCall; }
UtCondition KelElement::getUint32(unsigned int &, unsigned long) const { return EC_IllegalCall; }
UtCondition KelElement::getFloat64Vector(UtVector<double> &) const { return EC_IllegalCall; }
UtCondition KelElement::getTagVal(KelTagKey &, unsigned long) const { return EC_IllegalCall; }
UtCondition KelElement::putFloat32(float, unsigned long) { return EC_IllegalCall; }
UtCondition KelElement::putFloat64(double, unsigned long) { return EC_IllegalCall; }
UtCondition KelElement::putSint16(short, unsigned long) { return EC_IllegalCall; }
UtCondition KelElement::putUint16(unsigned short, unsigned long) { return EC_IllegalCall; }
UtCondition KelElement::putSint32(int, unsigned long) { return EC_IllegalCall; }
UtCondition KelElement::putUint32(unsigned int, unsigned long) { return EC_IllegalCall; }
UtCondition KelElement::putTagVal(const KelTagKey &, unsigned long) { return EC_IllegalCall; }
UtCondition KelElement::getUint8Array(unsigned char *&) const { return EC_IllegalCall; }
UtCondition KelElement::getUint16Array(unsigned short *&) const { return EC_IllegalCall; }
// The overloads for non-const elements are separate virtual defaults, so overriding the const ones
// does not change them.
UtCondition KelElement::getUint8Array(unsigned char *&) { return EC_IllegalCall; }
UtCondition KelElement::getUint16Array(unsigned short *&) { return EC_IllegalCall; }
UtCondition KelElement::putUint8Array(const unsigned char *, unsigned long) { return EC_IllegalCall; }
UtCondition KelElement::putUint16Array(const unsigned short *, unsigned long) { return EC_IllegalCall; }

UtCondition KelElement::getPartialValue(void *buffer, std::uint32_t byteOffset, std::uint32_t byteCount,
                                        KelFileCache *, E_ByteOrder byteOrder) const
{
    if (!buffer && byteCount)
        return EC_IllegalParameter;
    // The sum is taken in 64 bits because 32 could wrap: offset 0xFFFFFFFF plus 2 bytes would come
    // to 1 and pass the test.
    if (static_cast<std::uint64_t>(byteOffset) + byteCount > theValue.length())
        return EC_IllegalParameter;
    // Leaving here keeps null pointers away from memcpy, since both the buffer and the data of an
    // empty value may be null.
    if (byteCount == 0)
        return EC_Normal;
    const unsigned width = getTag().getVR().getValueWidth();
    // Stored values count as being in machine order, so only a request for the other order swaps;
    // EBO_unknown takes the bytes as they are. Testing width > 1 also keeps the 0 of SQ out of the
    // modulo below.
    const bool swap = byteOrder != EBO_unknown && byteOrder != gLocalByteOrder && width > 1;
    // Swapping needs whole values: with width 2, offset 3 or count 5 is refused. Without a swap
    // any range inside the value will do.
    if (swap && (byteOffset % width || byteCount % width))
        return EC_IllegalParameter;
    unsigned char *out = static_cast<unsigned char *>(buffer);
    std::memcpy(out, theValue.data() + byteOffset, byteCount);
    // The swap works in the caller's buffer, so the stored bytes stay as they are. With width 4,
    // bytes 0 and 3 change places, then 1 and 2.
    if (swap)
        for (std::uint32_t i = 0; i < byteCount; i += width)
            for (unsigned a = 0, b = width - 1; a < b; ++a, --b) {
                const unsigned char t = out[i + a];
                out[i + a] = out[i + b];
                out[i + b] = t;
            }
    return EC_Normal;
}

KelElement *kelNewElement(const KelTag &tag)
{
    // Tested before the switch, so that this tag gets the pixel data class whatever VR it carries.
    if (tag.getKey() == KelTagKey(0x7FE0, 0x0010))
        return new (std::nothrow) KelPixelData(tag);
    // Each case that creates an object hands it to the caller to delete; nothrow new turns a
    // failed allocation into null.
    switch (tag.getEVR()) {
    case EVR_AE: return new (std::nothrow) KelApplicationEntity(tag);
    case EVR_AS: return new (std::nothrow) KelAgeString(tag);
    case EVR_AT: return new (std::nothrow) KelAttributeTag(tag);
    case EVR_CS: return new (std::nothrow) KelCodeString(tag);
    case EVR_DA: return new (std::nothrow) KelDate(tag);
    case EVR_DS: return new (std::nothrow) KelDecimalString(tag);
    case EVR_DT: return new (std::nothrow) KelDateTime(tag);
    case EVR_FD: return new (std::nothrow) KelFloatingPointDouble(tag);
    case EVR_FL: return new (std::nothrow) KelFloatingPointSingle(tag);
    case EVR_IS: return new (std::nothrow) KelIntegerString(tag);
    case EVR_LO: return new (std::nothrow) KelLongString(tag);
    case EVR_LT: return new (std::nothrow) KelLongText(tag);
    case EVR_OB:
    case EVR_OW:
    case EVR_ox: return new (std::nothrow) KelOtherByteOtherWord(tag);
    case EVR_lt:
    // The ambiguous forms with OW among their choices are settled as OW by building a new tag,
    // whereas ox above keeps the tag it came with.
    case EVR_uw: return new (std::nothrow) KelOtherByteOtherWord(KelTag(tag.getKey(), KelVR(EVR_OW)));
    case EVR_OD: return new (std::nothrow) KelOtherDouble(tag);
    case EVR_OF: return new (std::nothrow) KelOtherFloat(tag);
    case EVR_OL: return new (std::nothrow) KelOtherLong(tag);
    case EVR_OV: return new (std::nothrow) KelOther64bitVeryLong(tag);
    case EVR_PN: return new (std::nothrow) KelPersonName(tag);
    case EVR_SH: return new (std::nothrow) KelShortString(tag);
    case EVR_SL: return new (std::nothrow) KelSignedLong(tag);
    case EVR_SQ: return new (std::nothrow) KelSequenceOfItems(tag);
    case EVR_SS: return new (std::nothrow) KelSignedShort(tag);
    case EVR_ST: return new (std::nothrow) KelShortText(tag);
    case EVR_SV: return new (std::nothrow) KelSigned64bitVeryLong(tag);
    case EVR_TM: return new (std::nothrow) KelTime(tag);
    case EVR_UC: return new (std::nothrow) KelUnlimitedCharacters(tag);
    case EVR_UI: return new (std::nothrow) KelUniqueIdentifier(tag);
    case EVR_UL: return new (std::nothrow) KelUnsignedLong(tag);
    case EVR_UR: return new (std::nothrow) KelUniversalResourceIdentifierOrLocator(tag);
    case EVR_US:
    // "US or SS" gets the unsigned class, with the tag passed on unchanged.
    case EVR_xs: return new (std::nothrow) KelUnsignedShort(tag);
    case EVR_UT: return new (std::nothrow) KelUnlimitedText(tag);
    case EVR_UV: return new (std::nothrow) KelUnsigned64bitVeryLong(tag);
    case EVR_UN:
    // An unrecognized VR still gets an element, so null does not stand for an unknown VR.
    case EVR_UNKNOWN: return new (std::nothrow) KelUnknown(tag);
    // Items and delimiters are not elements. The null looks the same as exhausted memory, so a
    // caller that has to tell them apart must look at the tag.
    case EVR_item: return nullptr;
    }
    // Reached only by a value outside the enumeration. Leaving out a default case lets compilers
    // warn when a VR is added without a case here.
    return nullptr;
}
