// The decoder: one pass over the file's bytes, every length checked against what remains.
#include "kelparse.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <zlib.h>

#include "keldata/keldict.h"
#include "keldata/kelelem.h"
#include "keldata/kelerror.h"
#include "keldata/kelpixel.h"
#include "keldata/kelsq.h"

namespace {

constexpr KelTagKey kTransferSyntaxUID(0x0002, 0x0010);

/// How the elements of a dataset or item are encoded.
struct Coding {
    bool explicitVR;
    bool bigEndian;
};

constexpr Coding kImplicitLittle{false, false};
constexpr Coding kExplicitLittle{true, false};

/// The real VR named by two bytes of an explicit VR header; EVR_UNKNOWN otherwise.
KelEVR vrFromBytes(const unsigned char *p)
{
    // Every element header asks: one entry per pair of capital letters, filled once.
    static const struct Letters {
        KelEVR vr[26][26];
        Letters()
        {
            for (auto &row : vr)
                for (KelEVR &v : row)
                    v = EVR_UNKNOWN;
            for (unsigned i = 0; i <= EVR_UV; ++i) {
                const char *name = KelVR(static_cast<KelEVR>(i)).getVRName();
                vr[name[0] - 'A'][name[1] - 'A'] = static_cast<KelEVR>(i);
            }
        }
    } letters;
    if (p[0] < 'A' || p[0] > 'Z' || p[1] < 'A' || p[1] > 'Z')
        return EVR_UNKNOWN;
    return letters.vr[p[0] - 'A'][p[1] - 'A'];
}

/// Whether a "US or SS" attribute is a lookup table descriptor: its first value counts the
/// entries and is unsigned whatever the pixel representation, so it stays US.
bool isLutDescriptor(const KelTagKey &key)
{
    const unsigned short e = key.getElement();
    return key.getGroup() == 0x0028 && ((e >= 0x1100 && e <= 0x1103) || (e >= 0x1111 && e <= 0x1113) || e == 0x3002);
}

/// An element of class vr in place of elem, holding the same bytes.
UtCondition retype(std::unique_ptr<KelElement> &elem, KelEVR vr)
{
    std::unique_ptr<KelElement> other(kelNewElement(KelTag(elem->getTag().getKey(), KelVR(vr))));
    if (!other)
        return EC_MemoryExhausted;
    const UtCondition result = other->setValue(elem->getValue());
    if (result.good())
        elem = std::move(other);
    return result;
}

void swapInPlace(unsigned char *p, std::uint32_t length, unsigned width)
{
    if (width < 2)
        return;
    const std::uint32_t units = length / width;
    for (std::uint32_t i = 0; i < units; ++i, p += width)
        std::reverse(p, p + width);
}

using ElementList = std::vector<std::unique_ptr<KelElement>>;

class Decoder {
public:
    /// base: the file position of the buffer's first byte (where an inflated dataset starts).
    Decoder(KelBuffer *buffer, std::size_t size, bool keepGroupLengths, std::size_t base = 0)
        : theBuffer(buffer), theData(buffer->data()), theSize(size), theKeepGroupLengths(keepGroupLengths),
          theBase(base), theRetryBudget(kRetryBudgetPerByte * std::uint64_t(size)),
          theLists(KelItem::maxNestingDepth + 1)
    {
    }

    /// Reads the elements of a dataset or an item starting at pos. With a defined length they
    /// fill [pos, end); with an undefined length they end with an item delimiter (consumed),
    /// which must come before end. With metaOnly reading stops before the first element
    /// outside group 0002. pixelRepresentation is that of the enclosing items (-1 when none
    /// told it): implicit VR "US or SS" values take SS when it is 1. The items of a sequence
    /// stored as UN in explicit VR are read in the encoding their first bytes suggest, or else
    /// in the other (readSequenceOf); if neither reads, a defined length value stays UN.
    UtCondition readItem(KelItem &item, std::size_t &pos, std::size_t end, bool undefinedLength,
                         Coding coding, unsigned depth, int pixelRepresentation, bool metaOnly = false);

    /// Reads the whole input as the items of the sequence key stored as UN in explicit VR, in an
    /// item at depth, as readItem does with such a value.
    UtCondition readUnItems(const KelTagKey &key, unsigned depth)
    {
        std::unique_ptr<KelSequenceOfItems> seq;
        std::size_t pos = 0;
        return readSequenceOf(key, seq, pos, theSize, false, unItemsCoding(0, theSize), true, depth, -1);
    }

private:
    UtCondition readSequence(KelSequenceOfItems &seq, std::size_t &pos, std::size_t end,
                             bool undefinedLength, Coding coding, unsigned depth, int pixelRepresentation);
    /// Reads the sequence key whose items start at pos into a new seq, as readSequence does.
    /// Items stored as UN (unItems) that do not read in coding are read again from pos in the
    /// other little endian encoding, while the retry budget lasts. Nothing of a failed attempt
    /// is kept (the values it swapped are swapped back); the condition is the first attempt's.
    UtCondition readSequenceOf(const KelTagKey &key, std::unique_ptr<KelSequenceOfItems> &seq, std::size_t &pos,
                               std::size_t end, bool undefinedLength, Coding coding, bool unItems, unsigned depth,
                               int pixelRepresentation);
    UtCondition readFragments(KelPixelData &pixels, std::size_t &pos, std::size_t end, Coding coding);

    /// The encoding to read first the items of a sequence stored as UN in an explicit VR
    /// dataset, which start at pos: implicit VR little endian as DICOM says, or explicit VR
    /// little endian as some converters write them. The first element of the first item tells,
    /// as other readers see it: a VR name after its tag is explicit VR. An implicit length can
    /// spell a VR name too, so items that do not read in it are read in the other.
    Coding unItemsCoding(std::size_t pos, std::size_t end) const
    {
        const bool explicitItems = end - pos >= 14 && KelTagKey(u16(pos, false), u16(pos + 2, false)) == KelItemTag &&
                                   vrFromBytes(theData + pos + 12) != EVR_UNKNOWN;
        return explicitItems ? kExplicitLittle : kImplicitLittle;
    }

    std::uint16_t u16(std::size_t p, bool big) const
    {
        return big ? static_cast<std::uint16_t>((theData[p] << 8) | theData[p + 1])
                   : static_cast<std::uint16_t>(theData[p] | (theData[p + 1] << 8));
    }
    std::uint32_t u32(std::size_t p, bool big) const
    {
        const std::uint32_t a = u16(p, big), b = u16(p + 2, big);
        return big ? (a << 16) | b : (b << 16) | a;
    }

    /// The condition of a header that does not fit before end: the input ends early, or the
    /// header crosses the end of its item or sequence.
    UtCondition headerOverrun(std::size_t end) const
    {
        return end == theSize ? UtCondition(EC_PrematureEnd) : UtCondition(EC_InvalidLength);
    }
    /// The condition of a value of length bytes that does not fit before end. Past the end of
    /// the input, a length the whole input could hold looks like a cut file; a larger one, or
    /// one crossing the end of its item or sequence, is a bad length.
    UtCondition valueOverrun(std::uint32_t length, std::size_t end) const
    {
        if (end == theSize && length <= theSize)
            return EC_PrematureEnd;
        return EC_InvalidLength;
    }
    /// The condition of an undefined length container that reached end without its delimiter.
    UtCondition missingDelimiter(std::size_t end) const
    {
        return end == theSize ? UtCondition(EC_PrematureEnd) : UtCondition(EC_CorruptedData);
    }

    /// Swaps the byte order of the value of length bytes at position at, in units of width
    /// bytes, noting it while an attempt that may be undone is being read.
    UtCondition swapValue(std::size_t at, std::uint32_t length, unsigned width)
    {
        if (width < 2 || length < width)
            return EC_Normal;
        if (theUndoable > 0) {
            try {
                theSwaps.push_back({at, length, width});
            } catch (...) {
                return EC_MemoryExhausted;
            }
        }
        swapInPlace(theBuffer->bytes() + at, length, width);
        return EC_Normal;
    }
    /// Swaps back the values swapped since the mark-th noted swap, last first.
    void undoSwaps(std::size_t mark)
    {
        for (std::size_t i = theSwaps.size(); i > mark; --i)
            swapInPlace(theBuffer->bytes() + theSwaps[i - 1].at, theSwaps[i - 1].length, theSwaps[i - 1].width);
        theSwaps.resize(mark);
    }

    /// Bytes that retries may read again, per byte of input: each failed attempt before a
    /// retry spends the bytes it covered, so hostile nesting of UN sequences that fail late in
    /// either encoding costs a few passes over the input at most.
    static constexpr std::uint64_t kRetryBudgetPerByte = 4;

    struct Swap {
        std::size_t at;
        std::uint32_t length;
        unsigned width;
    };

    KelBuffer *theBuffer;
    const unsigned char *theData;
    std::size_t theSize;
    bool theKeepGroupLengths;
    std::size_t theBase;
    std::uint64_t theRetryBudget;
    /// The values swapped while theUndoable attempts are being read, in order.
    std::vector<Swap> theSwaps;
    unsigned theUndoable = 0;
    /// The elements of the item being read at each depth, kept from item to item so that
    /// their storage is allocated once.
    std::vector<ElementList> theLists;
};

/// Moves the elements into the item in tag order; of elements with the same tag the first
/// read is kept.
UtCondition insertAll(KelItem &item, ElementList &elements, bool ordered)
{
    if (!ordered)
        std::stable_sort(elements.begin(), elements.end(),
                         [](const std::unique_ptr<KelElement> &a, const std::unique_ptr<KelElement> &b) {
                             return a->getTag().getKey() < b->getTag().getKey();
                         });
    if (!item.reserve(item.card() + elements.size()))
        return EC_MemoryExhausted;
    for (std::unique_ptr<KelElement> &e : elements) {
        const UtCondition result = item.insert(e.get(), false);
        if (result.good())
            e.release();
        else if (result != EC_DoubledTag)
            return result;
    }
    elements.clear();
    return EC_Normal;
}

UtCondition Decoder::readItem(KelItem &item, std::size_t &pos, std::size_t end, bool undefinedLength,
                              Coding coding, unsigned depth, int pixelRepresentation, bool metaOnly)
{
    ElementList &elements = theLists[depth];
    elements.clear();
    bool ordered = true;
    KelTagKey last(0, 0);
    unsigned short bitsAllocated = 0;
    std::vector<std::size_t> usOrSS; // positions in elements of implicit "US or SS" values
    std::vector<std::size_t> unDecided; // and of values stored as UN whose VR the item tells at its end
    for (;;) {
        if (pos == end) {
            if (undefinedLength)
                return missingDelimiter(end);
            break;
        }
        if (end - pos < 4)
            return headerOverrun(end);
        const KelTagKey key(u16(pos, coding.bigEndian), u16(pos + 2, coding.bigEndian));
        if (metaOnly && key.getGroup() != 0x0002)
            break;
        if (key.getGroup() == 0xFFFE) {
            if (end - pos < 8)
                return headerOverrun(end);
            if (key == kItemDelimiter && undefinedLength) {
                pos += 8;
                break;
            }
            return EC_CorruptedData; // an item or delimiter where an element belongs
        }

        KelEVR vr;
        std::uint32_t length;
        bool ambiguous = false;
        bool littleValue = false; // the value of a UN element is little endian in any file
        bool sequenceFromUn = false; // a UN element of defined length the dictionary knows as a sequence
        bool unItems = false; // a sequence stored as UN: its items are in either little endian encoding
        if (coding.explicitVR) {
            if (end - pos < 8)
                return headerOverrun(end);
            vr = vrFromBytes(theData + pos + 4);
            if (vr == EVR_UNKNOWN)
                return EC_InvalidVR;
            if (KelVR(vr).usesExtendedLengthEncoding()) {
                if (end - pos < 12)
                    return headerOverrun(end);
                length = u32(pos + 8, coding.bigEndian);
                pos += 12;
            } else {
                length = u16(pos + 6, coding.bigEndian);
                pos += 8;
            }
        } else {
            if (end - pos < 8)
                return headerOverrun(end);
            length = u32(pos + 4, coding.bigEndian);
            pos += 8;
            // "US or SS" takes SS once the item's Pixel Representation is known to be 1.
            vr = kelReaderVR(key, false, bitsAllocated, -1, &ambiguous);
        }

        enum { Value, Sequence, Fragments } kind = Value;
        Coding inner = coding;
        if (length == kUndefinedLength) {
            if (vr == EVR_SQ) {
                kind = Sequence;
            } else if (vr == EVR_UN) {
                kind = Sequence; // a sequence of unknown VR
                unItems = coding.explicitVR;
                inner = unItems ? unItemsCoding(pos, end) : kImplicitLittle;
            } else if (key == kPixelData && (vr == EVR_OB || vr == EVR_OW)) {
                kind = Fragments;
            } else {
                return EC_InvalidLength;
            }
        } else {
            // An odd length is taken as it stands, as other readers do; a save pads it.
            if (length > end - pos)
                return valueOverrun(length, end);
            if (coding.explicitVR && vr == EVR_UN) {
                // UN until the item's Pixel Representation, or a Bits Allocated that follows
                // Pixel Data, says which.
                vr = kelReaderVR(key, true, bitsAllocated, -1, &ambiguous);
                littleValue = true;
                if (vr == EVR_SQ) {
                    inner = unItemsCoding(pos, pos + length);
                    sequenceFromUn = unItems = true;
                }
            }
            if (vr == EVR_SQ)
                kind = Sequence;
        }

        // Group lengths are dropped on request; their values are not needed to read the rest.
        if (key.getElement() == 0x0000 && !theKeepGroupLengths && !metaOnly && kind == Value) {
            pos += length;
            continue;
        }

        std::unique_ptr<KelElement> elem;
        if (kind == Sequence) {
            std::unique_ptr<KelSequenceOfItems> seq;
            const bool undefinedSeq = length == kUndefinedLength;
            const std::size_t seqEnd = undefinedSeq ? end : pos + length;
            const std::size_t start = pos;
            const UtCondition result =
                readSequenceOf(key, seq, pos, seqEnd, undefinedSeq, inner, unItems, depth, pixelRepresentation);
            if (result.good()) {
                elem = std::move(seq);
            } else if (sequenceFromUn && result != EC_MemoryExhausted) {
                // Bytes stored as UN that are not items stay the UN value they were stored as.
                pos = start;
                vr = EVR_UN;
                kind = Value;
            } else {
                return result;
            }
        }
        if (kind == Fragments) {
            elem.reset(kelNewElement(KelTag(key, KelVR(EVR_OB))));
            KelPixelData *pixels = dynamic_cast<KelPixelData *>(elem.get());
            if (!pixels)
                return EC_MemoryExhausted;
            const UtCondition result = readFragments(*pixels, pos, end, coding);
            if (result.bad())
                return result;
        } else if (kind == Value) {
            elem.reset(kelNewElement(KelTag(key, KelVR(vr))));
            if (!elem)
                return EC_MemoryExhausted;
            if ((coding.bigEndian && !littleValue) != (gLocalByteOrder == EBO_BigEndian)) {
                const UtCondition swapped = swapValue(pos, length, kelValueSwapWidth(key, vr, bitsAllocated));
                if (swapped.bad())
                    return swapped;
            }
            // A text value's padding byte is not part of it (it is written again when needed). Only
            // an even length holds one: a value of odd length is read as it stands.
            std::uint32_t kept = length;
            if (kept > 0 && kept % 2 == 0 && KelVR(vr).isString() &&
                (theData[pos + kept - 1] == ' ' || theData[pos + kept - 1] == '\0'))
                --kept;
            const UtCondition result = elem->setValue(KelValue::slice(theBuffer, theData + pos, kept));
            if (result.bad())
                return result;
            if (key == kBitsAllocated && length >= 2)
                std::memcpy(&bitsAllocated, theData + pos, 2);
            if (key == kPixelRepresentation && length >= 2 && vr == EVR_US) {
                unsigned short value;
                std::memcpy(&value, theData + pos, 2);
                pixelRepresentation = value;
            }
            pos += length;
        }

        if (ordered && !elements.empty() && !(last < key))
            ordered = false;
        last = key;
        try {
            if (ambiguous && kind == Value)
                (littleValue ? unDecided : usOrSS).push_back(elements.size());
            elements.push_back(std::move(elem));
        } catch (...) {
            return EC_MemoryExhausted;
        }
    }
    // Known only now: Pixel Representation may follow some of the values it decides, and Bits
    // Allocated a Pixel Data stored as UN. Those stored as UN stay UN when nothing tells which
    // they are.
    for (std::size_t i : usOrSS) {
        const KelEVR vr = kelReaderVR(elements[i]->getTag().getKey(), false, bitsAllocated, pixelRepresentation);
        const UtCondition result = vr == EVR_US ? UtCondition(EC_Normal) : retype(elements[i], vr);
        if (result.bad())
            return result;
    }
    for (std::size_t i : unDecided) {
        const KelTagKey key = elements[i]->getTag().getKey();
        const KelEVR vr = kelReaderVR(key, true, bitsAllocated, pixelRepresentation);
        if (vr == EVR_UN)
            continue;
        const KelValue &value = elements[i]->getValue();
        if (gLocalByteOrder == EBO_BigEndian && value.length() > 0) { // a slice of the buffer, not a mapping here
            const UtCondition swapped =
                swapValue(value.data() - theData, value.length(), kelValueSwapWidth(key, vr, bitsAllocated));
            if (swapped.bad())
                return swapped;
        }
        const UtCondition result = retype(elements[i], vr);
        if (result.bad())
            return result;
    }
    return insertAll(item, elements, ordered);
}

UtCondition Decoder::readSequence(KelSequenceOfItems &seq, std::size_t &pos, std::size_t end,
                                  bool undefinedLength, Coding coding, unsigned depth, int pixelRepresentation)
{
    for (;;) {
        if (pos == end) {
            if (undefinedLength)
                return missingDelimiter(end);
            return EC_Normal;
        }
        if (end - pos < 8)
            return headerOverrun(end);
        const KelTagKey key(u16(pos, coding.bigEndian), u16(pos + 2, coding.bigEndian));
        const std::uint32_t length = u32(pos + 4, coding.bigEndian);
        if (key == kSequenceDelimiter && undefinedLength) {
            pos += 8;
            return EC_Normal;
        }
        if (key != KelItemTag)
            return EC_CorruptedData;
        if (depth + 1 > KelItem::maxNestingDepth)
            return EC_NestingTooDeep;
        std::unique_ptr<KelItem> item(new (std::nothrow) KelItem());
        if (!item)
            return EC_MemoryExhausted;
        item->setFilePosition(theBase + pos); // what directory record offsets name
        pos += 8;
        UtCondition result = EC_Normal;
        if (length == kUndefinedLength) {
            result = readItem(*item, pos, end, true, coding, depth + 1, pixelRepresentation);
        } else {
            if (length > end - pos)
                return valueOverrun(length, end);
            result = readItem(*item, pos, pos + length, false, coding, depth + 1, pixelRepresentation);
        }
        if (result.bad())
            return result;
        result = seq.append(item.get());
        if (result.bad())
            return result;
        item.release();
    }
}

UtCondition Decoder::readSequenceOf(const KelTagKey &key, std::unique_ptr<KelSequenceOfItems> &seq,
                                    std::size_t &pos, std::size_t end, bool undefinedLength, Coding coding,
                                    bool unItems, unsigned depth, int pixelRepresentation)
{
    const std::size_t start = pos;
    UtCondition first = EC_Normal;
    for (const Coding attempt : {coding, coding.explicitVR ? kImplicitLittle : kExplicitLittle}) {
        if (first.bad()) {
            // Another attempt reads again what the failed one covered, if the budget allows.
            if (!unItems || first == EC_MemoryExhausted || pos - start > theRetryBudget)
                break;
            theRetryBudget -= pos - start;
            pos = start;
        }
        seq.reset(new (std::nothrow) KelSequenceOfItems(KelTag(key, KelVR(EVR_SQ))));
        if (!seq)
            return EC_MemoryExhausted;
        const std::size_t mark = theSwaps.size();
        if (unItems)
            ++theUndoable;
        const UtCondition result = readSequence(*seq, pos, end, undefinedLength, attempt, depth, pixelRepresentation);
        if (unItems)
            --theUndoable;
        if (result.good()) {
            if (theUndoable == 0)
                theSwaps.clear(); // no attempt left that could be undone
            return result;
        }
        seq.reset();
        if (unItems)
            undoSwaps(mark);
        if (first.good() || result == EC_MemoryExhausted)
            first = result;
    }
    return first;
}

UtCondition Decoder::readFragments(KelPixelData &pixels, std::size_t &pos, std::size_t end, Coding coding)
{
    for (;;) {
        if (pos == end)
            return missingDelimiter(end);
        if (end - pos < 8)
            return headerOverrun(end);
        const KelTagKey key(u16(pos, coding.bigEndian), u16(pos + 2, coding.bigEndian));
        const std::uint32_t length = u32(pos + 4, coding.bigEndian);
        pos += 8;
        if (key == kSequenceDelimiter)
            return EC_Normal;
        if (key != KelItemTag)
            return EC_CorruptedData;
        if (length == kUndefinedLength)
            return EC_InvalidLength;
        if (length > end - pos)
            return valueOverrun(length, end);
        const UtCondition result = pixels.addFragment(KelValue::slice(theBuffer, theData + pos, length));
        if (result.bad())
            return result;
        pos += length;
    }
}

/// What the first element of a bare dataset tells about its encoding. With strict, false
/// unless the bytes look like the start of a dataset.
bool detectCoding(const unsigned char *p, std::size_t n, Coding &coding, bool strict)
{
    if (n < 8)
        return false;
    const unsigned little = p[0] | (p[1] << 8), big = (p[0] << 8) | p[1];
    coding.bigEndian = big < little;
    coding.explicitVR = vrFromBytes(p + 4) != EVR_UNKNOWN;
    if (!strict)
        return true;
    const unsigned group = coding.bigEndian ? big : little;
    const unsigned element = coding.bigEndian ? ((p[2] << 8) | p[3]) : (p[2] | (p[3] << 8));
    if (group == 0 || (group & 1u) || group == 0xFFFE)
        return false;
    std::uint64_t length;
    std::size_t header = 8;
    if (coding.explicitVR) {
        if (KelVR(vrFromBytes(p + 4)).usesExtendedLengthEncoding()) {
            if (n < 12)
                return false;
            header = 12;
            length = coding.bigEndian ? (std::uint64_t(p[8]) << 24 | p[9] << 16 | p[10] << 8 | p[11])
                                      : (std::uint64_t(p[11]) << 24 | p[10] << 16 | p[9] << 8 | p[8]);
        } else {
            length = coding.bigEndian ? (p[6] << 8 | p[7]) : (p[7] << 8 | p[6]);
        }
    } else {
        if (!KelDictionary::findEntry(KelTagKey(static_cast<unsigned short>(group),
                                                static_cast<unsigned short>(element))))
            return false;
        length = coding.bigEndian ? (std::uint64_t(p[4]) << 24 | p[5] << 16 | p[6] << 8 | p[7])
                                  : (std::uint64_t(p[7]) << 24 | p[6] << 16 | p[5] << 8 | p[4]);
    }
    return length == kUndefinedLength || length <= n - header;
}

/// Whether a little endian dataset whose transfer syntax says declaredExplicit is in fact in
/// explicit VR, from its first element (as other readers do): a header without a VR whose
/// implicit length fits is implicit; a VR followed by bytes that, read as an implicit length,
/// run past the end is explicit.
bool actuallyExplicit(const unsigned char *p, std::size_t n, bool declaredExplicit)
{
    if (n < 8)
        return declaredExplicit;
    const bool hasVR = vrFromBytes(p + 4) != EVR_UNKNOWN;
    const std::uint32_t implicitLength = p[4] | p[5] << 8 | p[6] << 16 | std::uint32_t(p[7]) << 24;
    const bool fitsImplicit = implicitLength == kUndefinedLength || implicitLength <= n - 8;
    return declaredExplicit ? hasVR || !fitsImplicit : hasVR && !fitsImplicit;
}

E_TransferSyntax xferOf(Coding coding)
{
    if (coding.explicitVR)
        return coding.bigEndian ? EXS_BigEndianExplicit : EXS_LittleEndianExplicit;
    return coding.bigEndian ? EXS_BigEndianImplicit : EXS_LittleEndianImplicit;
}

/// kelDecodeFile of a copy of the bytes in a buffer of their own.
UtCondition decodeCopy(const KelBuffer *buffer, std::size_t length, E_TransferSyntax readXfer,
                       E_GrpLenEncoding groupLength, E_FileReadMode readMode, KelMetaInfo &meta,
                       KelDataset &dataset)
{
    const KelBufferRef copy(KelBuffer::create(length));
    if (!copy)
        return EC_MemoryExhausted;
    std::memcpy(copy->bytes(), buffer->data(), length);
    return kelDecodeFile(copy.get(), length, readXfer, groupLength, readMode, meta, dataset);
}

} // namespace

unsigned kelSwapWidth(KelEVR vr)
{
    switch (vr) {
    case EVR_US: case EVR_SS: case EVR_OW: case EVR_AT:
        return 2;
    case EVR_UL: case EVR_SL: case EVR_FL: case EVR_OF: case EVR_OL:
        return 4;
    case EVR_FD: case EVR_OD: case EVR_SV: case EVR_UV: case EVR_OV:
        return 8;
    default:
        return 1;
    }
}

unsigned kelValueSwapWidth(const KelTagKey &key, KelEVR vr, unsigned bitsAllocated)
{
    if (key == kPixelData && (vr == EVR_OB || vr == EVR_OW))
        switch (bitsAllocated) {
        case 8: return 1;
        case 16: return 2;
        case 32: return 4;
        case 64: return 8;
        default: break;
        }
    return kelSwapWidth(vr);
}

KelEVR kelReaderVR(const KelTagKey &key, bool storedAsUN, unsigned bitsAllocated, int pixelRepresentation,
                   bool *waits)
{
    bool waiting = false;
    KelEVR vr = EVR_UN;
    if (!storedAsUN || !(key.getGroup() & 1u)) {
        vr = KelTag(key).getEVR();
        switch (vr) {
        case EVR_ox:
            waiting = storedAsUN && key == kPixelData && bitsAllocated == 0;
            if (key == kPixelData && !waiting)
                vr = bitsAllocated == 8 ? EVR_OB : EVR_OW;
            else
                vr = storedAsUN ? EVR_UN : EVR_OW;
            break;
        case EVR_xs:
            waiting = !isLutDescriptor(key);
            if (!waiting || pixelRepresentation == 0 || (pixelRepresentation != 1 && !storedAsUN))
                vr = EVR_US;
            else
                vr = pixelRepresentation == 1 ? EVR_SS : EVR_UN;
            break;
        case EVR_lt: case EVR_uw:
            vr = storedAsUN ? EVR_UN : EVR_US;
            break;
        case EVR_UNKNOWN: case EVR_item:
            vr = EVR_UN;
            break;
        default:
            break;
        }
    }
    if (waits)
        *waits = waiting;
    return vr;
}

UtCondition kelReadItemsOf(const KelTagKey &key, const unsigned char *data, std::uint32_t length, char pad,
                           unsigned depth)
{
    const std::size_t size = std::size_t(length) + (length & 1u);
    if (size == 0)
        return EC_Normal; // a sequence without items
    const KelBufferRef copy(KelBuffer::create(size));
    if (!copy)
        return EC_MemoryExhausted;
    std::memcpy(copy->bytes(), data, length);
    if (length & 1u)
        copy->bytes()[length] = static_cast<unsigned char>(pad);
    return Decoder(copy.get(), size, true).readUnItems(key, depth);
}

UtCondition kelInflate(const unsigned char *data, std::size_t length, KelBuffer *&out, std::size_t &outLength)
{
    out = nullptr;
    outLength = 0;
    // A deflate stream expands at most about 1032 times; more is not a dataset.
    const std::size_t maxTotal = static_cast<std::size_t>(KelValue::maxLength);
    const std::size_t limit = length > maxTotal / 2000 ? maxTotal : std::max<std::size_t>(length * 2000, 4096);
    const std::size_t maxStep = std::size_t(256) << 20;
    std::size_t capacity = std::min(limit, std::max<std::size_t>(length * 4, 64 << 10));

    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return EC_MemoryExhausted;
    KelBufferRef buffer(KelBuffer::create(capacity));
    if (!buffer) {
        inflateEnd(&zs);
        return EC_MemoryExhausted;
    }
    std::size_t produced = 0, consumed = 0;
    UtCondition result = EC_Normal;
    for (;;) {
        if (produced == capacity) {
            if (capacity >= limit) {
                result = EC_DeflateFailed;
                break;
            }
            const std::size_t grown = std::min(limit, capacity + std::min(capacity, maxStep));
            KelBufferRef bigger(KelBuffer::create(grown));
            if (!bigger) {
                result = EC_MemoryExhausted;
                break;
            }
            std::memcpy(bigger->bytes(), buffer->bytes(), produced);
            buffer = std::move(bigger);
            capacity = grown;
        }
        if (zs.avail_in == 0 && consumed < length) {
            const std::size_t chunk = std::min<std::size_t>(length - consumed, 1u << 30);
            zs.next_in = const_cast<unsigned char *>(data + consumed);
            zs.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        const std::size_t room = std::min<std::size_t>(capacity - produced, 1u << 30);
        zs.next_out = buffer->bytes() + produced;
        zs.avail_out = static_cast<uInt>(room);
        const int ret = inflate(&zs, Z_NO_FLUSH);
        produced += room - zs.avail_out;
        if (ret == Z_STREAM_END)
            break;
        if (ret == Z_MEM_ERROR) {
            result = EC_MemoryExhausted;
            break;
        }
        if (ret != Z_OK && ret != Z_BUF_ERROR) {
            result = EC_DeflateFailed;
            break;
        }
        if (zs.avail_in == 0 && consumed == length && zs.avail_out != 0) {
            result = EC_PrematureEnd; // the stream stops before its last block
            break;
        }
    }
    inflateEnd(&zs);
    if (result.bad() || produced == 0)
        return result;
    if (produced < capacity - capacity / 4) {
        KelBufferRef exact(KelBuffer::create(produced));
        if (exact) {
            std::memcpy(exact->bytes(), buffer->bytes(), produced);
            buffer = std::move(exact);
        }
    }
    out = buffer.release();
    outLength = produced;
    return EC_Normal;
}

UtCondition kelDecodeFile(KelBuffer *buffer, std::size_t length, E_TransferSyntax readXfer,
                          E_GrpLenEncoding groupLength, E_FileReadMode readMode,
                          KelMetaInfo &meta, KelDataset &dataset)
{
    if (!buffer || length == 0)
        return EC_NotDicom;
    if (buffer->isMapped() && gLocalByteOrder == EBO_BigEndian)
        return decodeCopy(buffer, length, readXfer, groupLength, readMode, meta, dataset);
    const unsigned char *data = buffer->data();
    const bool keepGroupLengths = groupLength == EGL_noChange || groupLength == EGL_withGL;
    const bool preamble = length >= 132 && std::memcmp(data + 128, "DICM", 4) == 0;
    if (!preamble && readMode == ERM_fileOnly)
        return EC_NotDicom;

    std::size_t pos = 0;
    const bool bareMeta = !preamble && length >= 8 && data[0] == 0x02 && data[1] == 0x00;
    E_TransferSyntax xfer = EXS_Unknown;
    UtString xferUID;
    Coding coding = kExplicitLittle;
    if (preamble || bareMeta) {
        pos = preamble ? 132 : 0;
        if (pos == length)
            return EC_PrematureEnd;
        // The meta group is explicit VR little endian; a few writers put it in implicit VR.
        Coding metaCoding = kExplicitLittle;
        if (length - pos >= 6 && vrFromBytes(data + pos + 4) == EVR_UNKNOWN)
            metaCoding = kImplicitLittle;
        Decoder decoder(buffer, length, true);
        const std::size_t metaStart = pos;
        const UtCondition result = decoder.readItem(meta, pos, length, false, metaCoding, 0, -1, true);
        if (result.bad())
            return result;
        // A file that ends before the end its meta group's length gives was cut short. Where a
        // dataset follows, the length alone is wrong, and the file is read as it is.
        if (pos == length && length - metaStart >= 12 && data[metaStart] == 0x02 && data[metaStart + 1] == 0 &&
            data[metaStart + 2] == 0 && data[metaStart + 3] == 0) {
            const unsigned char *value = data + metaStart + 8; // of the UL, in explicit and implicit VR
            const std::uint32_t groupLength = value[0] | value[1] << 8 | value[2] << 16 | std::uint32_t(value[3]) << 24;
            if (length - metaStart - 12 < groupLength)
                return EC_PrematureEnd;
        }
        UtString uid;
        const UtCondition found = meta.findAndGetUtString(kTransferSyntaxUID, uid);
        // A transfer syntax that could not be read for want of memory is not one that is absent.
        if (found == EC_MemoryExhausted)
            return found;
        if (found.good()) {
            while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' '))
                uid.pop_back();
            const KelXfer x(uid.c_str());
            xfer = x.getXfer();
            if (xfer != EXS_Unknown)
                xferUID = uid;
        }
        if (xfer == EXS_Unknown) {
            // No usable transfer syntax: the caller's, or what the first element shows.
            if (readXfer != EXS_Unknown)
                xfer = readXfer;
            else if (detectCoding(data + pos, length - pos, coding, false))
                xfer = xferOf(coding);
            else
                xfer = EXS_LittleEndianExplicit;
        }
    } else if (readXfer != EXS_Unknown) {
        xfer = readXfer;
    } else {
        if (!detectCoding(data, length, coding, true))
            return EC_NotDicom;
        xfer = xferOf(coding);
    }

    const KelXfer facts(xfer);
    if (facts.getXfer() == EXS_Unknown)
        return EC_UnsupportedTransferSyntax;
    coding.explicitVR = facts.isExplicitVR();
    coding.bigEndian = facts.getByteOrder() == EBO_BigEndian;
    // A mapping is never written: values to swap, and a dataset to inflate (which would keep
    // the mapping for the meta group alone), take a buffer.
    if (buffer->isMapped() && pos < length && (facts.isDeflated() || coding.bigEndian)) {
        meta.clear();
        return decodeCopy(buffer, length, readXfer, groupLength, readMode, meta, dataset);
    }
    if (!facts.isDeflated() && !coding.bigEndian && pos < length)
        coding.explicitVR = actuallyExplicit(data + pos, length - pos, coding.explicitVR);
    dataset.setOriginalXfer(xfer);
    dataset.setOriginalXferUID(xferUID.empty() ? UtString(facts.getXferID()) : xferUID);

    if (pos == length)
        return EC_Normal; // no dataset after the meta group
    if (facts.isDeflated()) {
        KelBuffer *inflated = nullptr;
        std::size_t inflatedLength = 0;
        const UtCondition result = kelInflate(data + pos, length - pos, inflated, inflatedLength);
        const KelBufferRef reference(inflated);
        if (result.bad() || !inflated)
            return result;
        Decoder decoder(inflated, inflatedLength, keepGroupLengths, pos);
        std::size_t at = 0;
        return decoder.readItem(dataset, at, inflatedLength, false, kExplicitLittle, 0, -1);
    }
    Decoder decoder(buffer, length, keepGroupLengths);
    return decoder.readItem(dataset, pos, length, false, coding, 0, -1);
}
