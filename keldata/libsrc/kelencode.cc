// The encoder: sequences and items with undefined length, values padded to even length.
#include "kelencode.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "keldata/kelbytes.h"
#include "keldata/kelerror.h"
#include "keldata/kelfilefo.h"
#include "keldata/kelpixel.h"
#include "keldata/kelsq.h"
#include "kelparse.h"

KelFileSink::KelFileSink(int fd) : theFd(fd), theBuffer(new (std::nothrow) unsigned char[capacity]) {}

bool KelFileSink::writeAll(const unsigned char *data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(theFd, data, std::min<std::size_t>(length, std::size_t(1) << 30));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            theErrno = errno;
            theFailed = true;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool KelFileSink::put(const void *data, std::size_t length)
{
    if (!ok())
        return false;
    if (length == 0)
        return true;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    if (length <= capacity - theUsed) {
        std::memcpy(theBuffer.get() + theUsed, bytes, length);
        theUsed += length;
        return true;
    }
    if (!flush())
        return false;
    if (length >= capacity / 4)
        return writeAll(bytes, length);
    std::memcpy(theBuffer.get(), bytes, length);
    theUsed = length;
    return true;
}

bool KelFileSink::flush()
{
    if (!ok())
        return false;
    const std::size_t used = theUsed;
    theUsed = 0;
    return writeAll(theBuffer.get(), used);
}

namespace {

constexpr KelTagKey kRootFirst(0x0004, 0x1200), kRootLast(0x0004, 0x1202);
constexpr KelTagKey kRecords(0x0004, 0x1220);
constexpr KelTagKey kNextRecord(0x0004, 0x1400), kLowerLevel(0x0004, 0x1420);

void le16(unsigned char *p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void le32(unsigned char *p, std::uint32_t v)
{
    le16(p, v & 0xFFFFu);
    le16(p + 2, v >> 16);
}

/// The VR an element is written with: the ambiguous dictionary forms resolved.
KelEVR writtenVR(const KelElement &e)
{
    switch (e.getVR()) {
    case EVR_ox:
        return EVR_OW;
    case EVR_xs:
        return EVR_US;
    case EVR_lt: case EVR_uw:
        return e.getValue().length() <= 0xFFFEu ? EVR_US : EVR_OW;
    case EVR_UNKNOWN: case EVR_item:
        return EVR_UN;
    default:
        return e.getVR();
    }
}

/// The element of that tag among the item's own elements (kept in tag order); null when absent.
const KelElement *findElement(const KelItem &item, const KelTagKey &key)
{
    unsigned long lo = 0, hi = item.card();
    while (lo < hi) {
        const unsigned long mid = lo + (hi - lo) / 2;
        if (item.getElement(mid)->getTag().getKey() < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    const KelElement *e = item.getElement(lo);
    return e && e->getTag().getKey() == key ? e : nullptr;
}

/// The VR of a value too long for the 2-byte length of its VR vr in explicit VR: OW for 16-bit
/// words where the dictionary allows OW (lookup tables, "US or OW"), OB for other binary values
/// where it allows OB, so that readers take them as those values; UN with the same bytes (the
/// implicit VR little endian encoding of vr) otherwise.
KelEVR longValueVR(const KelTagKey &key, KelEVR vr)
{
    const KelEVR dictionary = KelTag(key).getEVR();
    const bool allowsOW = dictionary == EVR_OW || dictionary == EVR_ox || dictionary == EVR_lt || dictionary == EVR_uw;
    if (allowsOW && (vr == EVR_US || vr == EVR_SS))
        return EVR_OW;
    if ((dictionary == EVR_OB || dictionary == EVR_ox) && !KelVR(vr).isString())
        return EVR_OB;
    return EVR_UN;
}

/// What a reader makes of a value by its VR: a sequence, text, numbers (each of width bytes),
/// other binary values (read as the bytes they hold, OW also as 16-bit words), or bytes of
/// unknown VR (UN), read as they stand.
enum class Kind { Sequence, Text, Numbers, Bytes, Unknown };

struct Reading {
    Kind kind;
    unsigned width; // bytes of each value; 1 for bytes and text
    char numbers;   // what each value is: 'u' unsigned, 's' signed, 'f' floating point, 't' a tag; 0 none
};

/// How a value of VR vr (as written: no form the dictionary leaves open) reads.
Reading readingOf(KelEVR vr)
{
    switch (vr) {
    case EVR_SQ:
        return {Kind::Sequence, 1, 0};
    case EVR_UN: case EVR_UNKNOWN: case EVR_item:
        return {Kind::Unknown, 1, 0};
    case EVR_OB:
        return {Kind::Bytes, 1, 0};
    case EVR_OW:
        return {Kind::Bytes, 2, 'u'};
    case EVR_US: case EVR_UL: case EVR_UV: case EVR_OL: case EVR_OV:
        return {Kind::Numbers, KelVR(vr).getValueWidth(), 'u'};
    case EVR_SS: case EVR_SL: case EVR_SV:
        return {Kind::Numbers, KelVR(vr).getValueWidth(), 's'};
    case EVR_FL: case EVR_FD: case EVR_OF: case EVR_OD:
        return {Kind::Numbers, KelVR(vr).getValueWidth(), 'f'};
    case EVR_AT:
        return {Kind::Numbers, 4, 't'};
    default:
        return {KelVR(vr).isString() ? Kind::Text : Kind::Bytes, 1, 0};
    }
}

/// Whether a reader that gives an element the VR reader reads back what it holds: a value of VR
/// held as written (SQ for a sequence), paddedLength bytes. Under UN anything reads as the bytes
/// written. A sequence and text read back only as a sequence and as text. Numbers read back in
/// their own VR or, with sameNumbers (in implicit VR, where an O-VR holds numbers as its words),
/// as numbers of the same width and kind: US as OW, FL as OF. Bytes read back as binary values
/// of which they hold a whole number, and UN bytes as text.
bool readsBack(KelEVR held, KelEVR reader, std::uint32_t paddedLength, bool sameNumbers)
{
    const Reading h = readingOf(held), r = readingOf(reader);
    if (held == reader || r.kind == Kind::Unknown)
        return true;
    switch (h.kind) {
    case Kind::Sequence: case Kind::Text:
        return h.kind == r.kind;
    case Kind::Numbers:
        return sameNumbers && r.numbers == h.numbers && r.width == h.width;
    case Kind::Bytes: case Kind::Unknown:
        if (r.kind == Kind::Text)
            return h.kind == Kind::Unknown;
        return (r.kind == Kind::Numbers || r.kind == Kind::Bytes) && paddedLength % r.width == 0;
    }
    return false;
}

/// EC_CorruptedData with a text saying why.
UtCondition corrupted(const std::string &why)
{
    return makeUtCondition(EC_CorruptedData.module(), EC_CorruptedData.code(), EC_CorruptedData.status(),
                           "Corrupted data: " + why);
}

/// A VR as a message names it: the VRs the dictionary leaves open by name.
std::string vrText(KelEVR vr)
{
    switch (vr) {
    case EVR_ox: return "OB or OW";
    case EVR_xs: return "US or SS";
    case EVR_lt: return "US or SS or OW";
    case EVR_uw: return "US or OW";
    default: return KelVR(vr).getVRName();
    }
}

/// What the dictionary has under the tag of an element, as a message names it: reader, the VR a
/// reader gives the element there, where the dictionary leaves it open, with its values' width
/// where that is what the element's bytes do not fit.
std::string dictionaryText(const KelElement &e, KelEVR reader, bool width)
{
    if (reader == EVR_SQ)
        return "a sequence";
    const KelEVR dictionary = KelTag(e.getTag().getKey()).getEVR();
    std::string text = "VR " + vrText(dictionary);
    if (dictionary != reader)
        text += ", read as " + vrText(reader);
    if (width)
        text += " of " + std::to_string(readingOf(reader).width) + "-byte values";
    return text;
}

/// The corrupted-data condition of an element that a reader would not read back as it is: its
/// tag, what it holds (held: its VR as written, with its length where told) and why.
UtCondition notReadBack(const KelElement &e, KelEVR held, bool length, const std::string &why)
{
    const KelTag dictionary(e.getTag().getKey());
    std::string holds = held == EVR_SQ ? std::string("a sequence") : "a value of VR " + vrText(held);
    if (length)
        holds += " of " + std::to_string(e.getValue().length()) + " bytes";
    return corrupted(dictionary.toString() + " " + dictionary.getTagName() + " holds " + holds + why);
}

/// Whether an implicit VR reader, which gives an element the VR reader from the dictionary
/// (kelReaderVR), reads back what it holds, a value of VR held as written (readsBack). An empty
/// value reads back empty, under a sequence's tag as an empty sequence, which loses nothing; US
/// and SS under "US or SS" read back with the same bytes in the VR Pixel Representation decides
/// (a lookup table descriptor as US). Otherwise EC_CorruptedData naming the tag: such an element
/// is written in explicit VR only.
UtCondition implicitlyReadable(const KelElement &e, KelEVR held, KelEVR reader)
{
    const std::uint32_t length = e.getValue().length();
    if (held != EVR_SQ && length == 0)
        return EC_Normal;
    if (readsBack(held, reader, length + (length & 1u), true))
        return EC_Normal;
    const auto usOrSS = [](KelEVR vr) { return vr == EVR_US || vr == EVR_SS; };
    if (usOrSS(held) && usOrSS(reader) && KelTag(e.getTag().getKey()).getEVR() == EVR_xs)
        return EC_Normal;
    try {
        // Bytes are refused for their length, where the values they would be read as are wider.
        const Kind kind = readingOf(held).kind;
        const bool width = (kind == Kind::Bytes || kind == Kind::Unknown) && readingOf(reader).width > 1;
        return notReadBack(e, held, width,
                           " where the dictionary has " + dictionaryText(e, reader, width) +
                               ", which implicit VR cannot carry (an explicit VR save can)");
    } catch (const std::bad_alloc &) {
        return EC_CorruptedData;
    }
}

/// Whether an explicit VR reader reads back a value written as UN, which it reads in the VR
/// reader the dictionary gives it (kelReaderVR): a value held as UN, or one of VR held too long
/// for its 2-byte length (longValueVR). Under a sequence's tag the bytes written must not read
/// as items; under any other tag, the value must read back in its own VR (numbers) or kind
/// (text), or stay UN. Otherwise EC_CorruptedData naming the tag. depth: of the item that holds
/// the element.
UtCondition readableAsUN(const KelElement &e, KelEVR held, KelEVR reader, std::uint32_t length, char pad,
                         unsigned depth)
{
    if (length == 0)
        return EC_Normal;
    if (reader == EVR_SQ) {
        const UtCondition items = kelReadItemsOf(e.getTag().getKey(), e.getValue().data(), length, pad, depth);
        if (items.bad())
            return items == EC_MemoryExhausted ? items : UtCondition(EC_Normal);
    } else if (readsBack(held, reader, length + (length & 1u), false)) {
        return EC_Normal;
    }
    try {
        std::string written = held == EVR_UN ? std::string(",")
                                             : ", too long for the 2-byte length of its VR in explicit VR, so written as UN,";
        if (length & 1u)
            written += " padded to even length,";
        const std::string read = reader == EVR_SQ ? std::string(" for items of the sequence the dictionary has there")
                                                  : " for " + dictionaryText(e, reader, held == EVR_UN) + ", the dictionary's";
        return notReadBack(e, held, true, written + " which a reader takes" + read + ", so that it would not read back as it is");
    } catch (const std::bad_alloc &) {
        return EC_CorruptedData;
    }
}

/// The bytes of an element's value that are written, and the byte that pads them to even length.
struct WrittenValue {
    std::uint32_t length;
    char pad;
};

/// What is written of an element's value, for a reader that takes it as VR readAs: its own VR in
/// explicit VR, the dictionary's in implicit VR. Text is padded with a space, UI and binary
/// values with NUL. A value read as text is padded as that VR's text, and a UN value read as
/// text that ends in the padding byte such a reader drops ends in that VR's padding, so that
/// what is read back writes again the same.
WrittenValue writtenValue(const KelElement &e, KelEVR vr, KelEVR readAs)
{
    std::uint32_t kept = e.getValue().length();
    if (readingOf(readAs).kind == Kind::Text) {
        const unsigned char *data = e.getValue().data();
        if (readingOf(vr).kind == Kind::Unknown && kept % 2 == 0 && kept > 0 &&
            (data[kept - 1] == ' ' || data[kept - 1] == '\0'))
            --kept;
        vr = readAs;
    }
    return {kept, KelVR(vr).isString() && vr != EVR_UI ? ' ' : '\0'};
}

/// Appends to a string (the meta group is encoded in memory to learn its length first).
class StringSink {
public:
    explicit StringSink(std::string &out) : theOut(out) {}
    bool put(const void *data, std::size_t length)
    {
        try {
            theOut.append(static_cast<const char *>(data), length);
        } catch (...) {
            theFailed = true;
        }
        return !theFailed;
    }
    bool failed() const { return theFailed; }

private:
    std::string &theOut;
    bool theFailed = false;
};

/// Takes the bytes without keeping them (a first pass that learns where records go).
class CountingSink {
public:
    bool put(const void *, std::size_t) { return true; }
};

/// What an item being written is: the dataset (its group 0002 went into the meta group), a
/// record of the Directory Record Sequence of a directory whose offsets are written anew, or any
/// other item.
enum class ItemKind { Dataset, Record, Other };

/// The directory record offsets of a Media Storage Directory being written. Each offset read
/// names a record: a loaded record by the file position it was read at, the records of a
/// directory made in memory by their order (the offsets, ascending, name them in sequence
/// order). The first pass gathers where each record starts in the written dataset, the second
/// writes each offset read as the file position of the record it names.
struct DirectoryLinks {
    struct Target {
        std::uint64_t offset; // the offset that names the record
        std::size_t record;   // its position in the sequence
    };
    std::vector<Target> targets;          // ascending by offset, one per record
    std::vector<std::uint64_t> positions; // of each record's item in the dataset written
    std::uint64_t datasetStart = 0;       // bytes of the file before the dataset
    bool rewrite = false;                 // the second pass

    /// Whether the element holds an offset: the root's in the dataset, a record's in a record.
    static bool isOffset(const KelTagKey &key, ItemKind item)
    {
        if (item == ItemKind::Dataset)
            return key == kRootFirst || key == kRootLast;
        return item == ItemKind::Record && (key == kNextRecord || key == kLowerLevel);
    }
    /// The record an offset names; false when it names none.
    bool find(std::uint64_t offset, std::size_t &record) const
    {
        const auto at = std::lower_bound(targets.begin(), targets.end(), offset,
                                         [](const Target &t, std::uint64_t o) { return t.offset < o; });
        if (at == targets.end() || at->offset != offset)
            return false;
        record = at->record;
        return true;
    }
    /// The file position of the record at the offset read (0 stays 0: no record); false when
    /// the offset names no record written.
    bool written(std::uint32_t offset, std::uint64_t &position) const
    {
        position = 0;
        std::size_t record = 0;
        if (offset == 0)
            return true;
        if (!find(offset, record) || record >= positions.size())
            return false;
        position = datasetStart + positions[record];
        return true;
    }
};

/// Why a directory is not written: its offsets do not link its records, as fault tells.
UtCondition linksCorrupted(const std::string &fault)
{
    try {
        return corrupted("the directory record offsets do not name each record once, so they cannot be written anew: " +
                         fault);
    } catch (const std::bad_alloc &) {
        return EC_CorruptedData;
    }
}

/// A record as a message names it: by its position, from 0, in the Directory Record Sequence.
std::string recordName(std::size_t record)
{
    return "DirectoryRecordSequence[" + std::to_string(record) + "]";
}

/// Encodes elements in little endian, explicit or implicit VR, into a byte sink.
template <class Sink>
class Encoder {
public:
    Encoder(Sink &sink, bool explicitVR, bool encapsulated, DirectoryLinks *links = nullptr)
        : theSink(sink), theExplicit(explicitVR), theEncapsulated(encapsulated), theLinks(links)
    {
    }

    /// Writes the elements of an item at depth (the dataset at 0). pixelRepresentation: the one a
    /// reader of the item has in force when it starts reading it (-1 when none).
    UtCondition writeItem(const KelItem &item, unsigned depth, ItemKind kind, int pixelRepresentation = -1);

private:
    /// What a reader knows of an item when it reads an element of it, which decides the VR it
    /// gives the element (kelReaderVR): the item's Bits Allocated read before it, the item's
    /// Pixel Representation (by which the VRs it waits on are decided at the item's end), and the
    /// Pixel Representation so far, which the items of a sequence start from.
    struct ItemReading {
        unsigned bitsAllocated;
        int pixelRepresentation;
        int pixelRepresentationSoFar;
    };

    UtCondition writeElement(const KelElement &e, unsigned depth, ItemKind in, const ItemReading &reading);
    UtCondition writeValue(const KelTagKey &key, KelEVR vr, const unsigned char *data, std::uint32_t length, char pad,
                           unsigned width);
    /// The Pixel Representation that a reader of the element takes from it, as it reads it: its
    /// value where it would be read as US; otherwise, or when absent, pixelRepresentation.
    int pixelRepresentationOf(const KelElement *e, int pixelRepresentation) const;
    bool header(const KelTagKey &key, KelEVR vr, std::uint32_t length);
    bool tagAndLength(const KelTagKey &key, std::uint32_t length);
    bool putValue(const unsigned char *data, std::uint32_t length, unsigned width);
    bool put(const void *data, std::size_t length)
    {
        thePos += length;
        return theSink.put(data, length);
    }

    Sink &theSink;
    bool theExplicit;
    bool theEncapsulated;
    DirectoryLinks *theLinks;
    std::uint64_t thePos = 0; // bytes put so far
};

template <class Sink>
bool Encoder<Sink>::tagAndLength(const KelTagKey &key, std::uint32_t length)
{
    unsigned char h[8];
    le16(h, key.getGroup());
    le16(h + 2, key.getElement());
    le32(h + 4, length);
    return put(h, sizeof h);
}

template <class Sink>
bool Encoder<Sink>::header(const KelTagKey &key, KelEVR vr, std::uint32_t length)
{
    if (!theExplicit)
        return tagAndLength(key, length);
    unsigned char h[12];
    le16(h, key.getGroup());
    le16(h + 2, key.getElement());
    const char *name = KelVR(vr).getVRName();
    h[4] = static_cast<unsigned char>(name[0]);
    h[5] = static_cast<unsigned char>(name[1]);
    if (KelVR(vr).usesExtendedLengthEncoding()) {
        h[6] = h[7] = 0;
        le32(h + 8, length);
        return put(h, 12);
    }
    le16(h + 6, length);
    return put(h, 8);
}

template <class Sink>
bool Encoder<Sink>::putValue(const unsigned char *data, std::uint32_t length, unsigned width)
{
    if (gLocalByteOrder == EBO_LittleEndian || width < 2)
        return put(data, length);
    // Values are held in the machine's byte order: swap them in chunks.
    unsigned char chunk[4096];
    std::uint32_t done = 0;
    while (done < length) {
        std::uint32_t n = std::min<std::uint32_t>(length - done, sizeof chunk);
        if (n >= width)
            n -= n % width;
        std::memcpy(chunk, data + done, n);
        for (std::uint32_t i = 0; i + width <= n; i += width)
            std::reverse(chunk + i, chunk + i + width);
        if (!put(chunk, n))
            return false;
        done += n;
    }
    return true;
}

template <class Sink>
UtCondition Encoder<Sink>::writeValue(const KelTagKey &key, KelEVR vr, const unsigned char *data, std::uint32_t length,
                                      char pad, unsigned width)
{
    const std::uint32_t padded = length + (length & 1u);
    if (!header(key, vr, padded) || !putValue(data, length, width))
        return EC_CouldNotWriteFile;
    if (padded != length && !put(&pad, 1))
        return EC_CouldNotWriteFile;
    return EC_Normal;
}

template <class Sink>
int Encoder<Sink>::pixelRepresentationOf(const KelElement *e, int pixelRepresentation) const
{
    if (!e || e->asSequence() || e->getValue().length() < 2)
        return pixelRepresentation;
    const KelEVR vr = writtenVR(*e);
    if (theExplicit && vr != EVR_US && vr != EVR_UN) // UN is read in the dictionary's VR, US
        return pixelRepresentation;
    unsigned short value;
    std::memcpy(&value, e->getValue().data(), 2);
    return value;
}

template <class Sink>
UtCondition Encoder<Sink>::writeElement(const KelElement &e, unsigned depth, ItemKind in, const ItemReading &reading)
{
    const KelTagKey key = e.getTag().getKey();
    const KelSequenceOfItems *seq = e.asSequence();
    const KelEVR vr = seq ? EVR_SQ : writtenVR(e);
    // A reader takes the element's own VR in explicit VR, the dictionary's in implicit VR, where
    // the element must read back as what it is.
    const KelEVR readAs =
        theExplicit ? vr : kelReaderVR(key, false, reading.bitsAllocated, reading.pixelRepresentation);
    if (!theExplicit) {
        const UtCondition result = implicitlyReadable(e, vr, readAs);
        if (result.bad())
            return result;
    }
    // An implicit VR reader reads an empty value under a sequence's tag as an empty sequence: it
    // is written as one, as that sequence is written again.
    if (seq || (!theExplicit && readAs == EVR_SQ && e.getValue().length() == 0)) {
        if (!header(key, EVR_SQ, kUndefinedLength))
            return EC_CouldNotWriteFile;
        const bool records = theLinks && in == ItemKind::Dataset && key == kRecords;
        for (unsigned long i = 0, n = seq ? seq->card() : 0; i < n; ++i) {
            if (depth + 1 > KelItem::maxNestingDepth)
                return EC_NestingTooDeep;
            if (records && !theLinks->rewrite)
                theLinks->positions.push_back(thePos); // reserved for every record
            if (!tagAndLength(KelItemTag, kUndefinedLength))
                return EC_CouldNotWriteFile;
            const UtCondition result = writeItem(*seq->getItem(i), depth + 1,
                                                 records ? ItemKind::Record : ItemKind::Other,
                                                 reading.pixelRepresentationSoFar);
            if (result.bad())
                return result;
            if (!tagAndLength(kItemDelimiter, 0))
                return EC_CouldNotWriteFile;
        }
        return tagAndLength(kSequenceDelimiter, 0) ? UtCondition(EC_Normal) : UtCondition(EC_CouldNotWriteFile);
    }
    const KelPixelData *pixels =
        key == kPixelData ? dynamic_cast<const KelPixelData *>(&e) : nullptr;
    if (pixels && pixels->isEncapsulated()) {
        if (!theEncapsulated)
            return EC_CannotWriteEncapsulated;
        if (!header(key, EVR_OB, kUndefinedLength))
            return EC_CouldNotWriteFile;
        const std::vector<KelValue> &fragments = pixels->getFragments();
        if (fragments.empty() && !tagAndLength(KelItemTag, 0)) // an empty offset table
            return EC_CouldNotWriteFile;
        for (const KelValue &f : fragments) {
            const std::uint32_t padded = f.length() + (f.length() & 1u);
            const unsigned char zero = 0;
            if (!tagAndLength(KelItemTag, padded) || !put(f.data(), f.length()) ||
                (padded != f.length() && !put(&zero, 1)))
                return EC_CouldNotWriteFile;
        }
        return tagAndLength(kSequenceDelimiter, 0) ? UtCondition(EC_Normal) : UtCondition(EC_CouldNotWriteFile);
    }
    // An offset takes as many bytes in both passes; an empty one is written as it is. Each
    // offset names a record written: directoryLinks checked that before the first pass.
    if (theLinks && theLinks->rewrite && DirectoryLinks::isOffset(key, in) && e.getValue().length() == 4) {
        std::uint32_t offset;
        std::memcpy(&offset, e.getValue().data(), 4);
        std::uint64_t position;
        if (!theLinks->written(offset, position))
            return EC_CorruptedData;
        unsigned char value[4];
        le32(value, static_cast<std::uint32_t>(position));
        return header(key, vr, 4) && put(value, 4) ? UtCondition(EC_Normal) : UtCondition(EC_CouldNotWriteFile);
    }
    const WrittenValue value = writtenValue(e, vr, readAs);
    KelEVR written = vr;
    if (theExplicit) {
        // A value too long for the 2-byte length field goes out with a VR of 4-byte length and
        // the same bytes. Written as UN, it is read in the dictionary's VR, as is a value held as
        // UN, which must read back as it is.
        if (!KelVR(vr).usesExtendedLengthEncoding() && value.length + (value.length & 1u) > 0xFFFFu)
            written = longValueVR(key, vr);
        if (written == EVR_UN) {
            const KelEVR reader = kelReaderVR(key, true, reading.bitsAllocated, reading.pixelRepresentation);
            const UtCondition result = readableAsUN(e, vr, reader, value.length, value.pad, depth);
            if (result.bad())
                return result;
        }
    }
    return writeValue(key, written, e.getValue().data(), value.length, value.pad,
                      kelValueSwapWidth(key, vr, reading.bitsAllocated));
}

template <class Sink>
UtCondition Encoder<Sink>::writeItem(const KelItem &item, unsigned depth, ItemKind kind, int pixelRepresentation)
{
    // A reader knows the item's Pixel Representation by the item's end, and the Bits Allocated
    // before the pixel data it describes; the items of a sequence start from the Pixel
    // Representation read so far.
    ItemReading reading{0, pixelRepresentationOf(findElement(item, kPixelRepresentation), pixelRepresentation),
                        pixelRepresentation};
    for (unsigned long i = 0, n = item.card(); i < n; ++i) {
        const KelElement *e = item.getElement(i);
        const KelTagKey key = e->getTag().getKey();
        // Group lengths are not written; the dataset's group 0002 went into the meta group.
        if (key.getElement() == 0x0000 || (kind == ItemKind::Dataset && key.getGroup() == 0x0002))
            continue;
        if (key == kBitsAllocated && e->getValue().length() >= 2) {
            unsigned short bitsAllocated;
            std::memcpy(&bitsAllocated, e->getValue().data(), 2);
            reading.bitsAllocated = bitsAllocated;
        }
        const UtCondition result = writeElement(*e, depth, kind, reading);
        if (result.bad())
            return result;
        if (key == kPixelRepresentation)
            reading.pixelRepresentationSoFar = pixelRepresentationOf(e, reading.pixelRepresentationSoFar);
    }
    return EC_Normal;
}

/// The bytes of a UID element whatever VR it was read with (UN in some files), without its
/// trailing NUL and space padding; empty when the item does not hold it.
std::string uidBytes(const KelItem &item, const KelTagKey &key)
{
    const KelElement *e = findElement(item, key);
    if (!e || e->asSequence())
        return std::string();
    const KelValue &v = e->getValue();
    std::uint32_t n = v.length();
    while (n > 0 && (v.data()[n - 1] == '\0' || v.data()[n - 1] == ' '))
        --n;
    return std::string(reinterpret_cast<const char *>(v.data()), n);
}

/// Adds an element of that VR holding the bytes to the meta group being made.
UtCondition addMeta(KelItem &meta, unsigned short element, KelEVR vr, const void *data, std::size_t length)
{
    KelElement *e = kelNewElement(KelTag(KelTagKey(0x0002, element), KelVR(vr)));
    KelValue value;
    if (!e || !value.assign(data, length)) {
        delete e;
        return EC_MemoryExhausted;
    }
    e->setValue(value);
    const UtCondition result = meta.insert(e, true);
    if (result.bad())
        delete e;
    return result;
}

/// The meta group from its group length on. Written anew: the elements that describe the file
/// written (File Meta Information Version, Transfer Syntax UID, Implementation Class UID and
/// Version Name) and the media storage UIDs, taken from the dataset's SOP references; a dataset
/// without them (a DICOMDIR) keeps those of group 0002 in the dataset or, failing that, of the
/// meta group read. Every other group 0002 element is kept: those the dataset holds and then,
/// where the dataset has none of that tag, those of the meta group read (Source, Sending and
/// Receiving AE Titles, Private Information, ...).
UtCondition makeMetaGroup(const KelDataset &dataset, const KelMetaInfo &readMeta, const char *xferUID,
                          std::string &out)
{
    constexpr KelTagKey kSOPClass(0x0008, 0x0016), kSOPInstance(0x0008, 0x0018);
    constexpr KelTagKey kMediaClass(0x0002, 0x0002), kMediaInstance(0x0002, 0x0003);
    try {
        std::string sopClass = uidBytes(dataset, kSOPClass), sopInstance;
        if (!sopClass.empty()) {
            sopInstance = uidBytes(dataset, kSOPInstance);
        } else {
            const KelItem *source = &dataset;
            sopClass = uidBytes(dataset, kMediaClass);
            if (sopClass.empty()) {
                source = &readMeta;
                sopClass = uidBytes(readMeta, kMediaClass);
            }
            sopInstance = uidBytes(*source, kMediaInstance);
        }

        KelMetaInfo meta;
        UtCondition result = addMeta(meta, 0x0001, EVR_OB, "\x00\x01", 2);
        if (result.good() && !sopClass.empty())
            result = addMeta(meta, 0x0002, EVR_UI, sopClass.data(), sopClass.size());
        if (result.good() && !sopInstance.empty())
            result = addMeta(meta, 0x0003, EVR_UI, sopInstance.data(), sopInstance.size());
        if (result.good())
            result = addMeta(meta, 0x0010, EVR_UI, xferUID, std::strlen(xferUID));
        if (result.good())
            result = addMeta(meta, 0x0012, EVR_UI, KELDATA_IMPLEMENTATION_CLASS_UID,
                             std::strlen(KELDATA_IMPLEMENTATION_CLASS_UID));
        if (result.good())
            result = addMeta(meta, 0x0013, EVR_SH, KELDATA_IMPLEMENTATION_VERSION_NAME,
                             std::strlen(KELDATA_IMPLEMENTATION_VERSION_NAME));
        // Then the group 0002 elements the dataset holds, and those of the meta group read that
        // are not written anew (Source AE Title, Private Information, ...), so that a file saved
        // and loaded again saves the same.
        for (const KelItem *source : {static_cast<const KelItem *>(&dataset), static_cast<const KelItem *>(&readMeta)})
            for (unsigned long i = 0; result.good() && i < source->card(); ++i) {
                const KelElement *e = source->getElement(i);
                if (e->getTag().getGroup() > 0x0002)
                    break;
                if (e->getTag().getGroup() < 0x0002 || e->getTag().getElement() == 0x0000 ||
                    meta.tagExists(e->getTag().getKey()) || e->getTag().getKey() == kMediaClass ||
                    e->getTag().getKey() == kMediaInstance)
                    continue;
                KelElement *copy = static_cast<KelElement *>(e->clone());
                result = copy ? meta.insert(copy) : UtCondition(EC_MemoryExhausted);
                if (result.bad())
                    delete copy;
            }
        if (result.bad())
            return result;

        std::string body;
        StringSink sink(body);
        result = Encoder<StringSink>(sink, true, false).writeItem(meta, 0, ItemKind::Other);
        if (sink.failed())
            return EC_MemoryExhausted;
        if (result.bad())
            return result;
        if (body.size() > 0xFFFFFFFFu)
            return EC_InvalidLength;
        unsigned char groupLength[12] = {0x02, 0x00, 0x00, 0x00, 'U', 'L', 4, 0};
        le32(groupLength + 8, static_cast<std::uint32_t>(body.size()));
        out.assign(reinterpret_cast<const char *>(groupLength), sizeof groupLength);
        out += body;
    } catch (...) {
        return EC_MemoryExhausted;
    }
    return EC_Normal;
}

/// An offset read that names a record (0 names none), and where it was read, for messages.
struct NamedOffset {
    std::uint32_t offset;
    KelTagKey key;
    std::size_t record; // the record that holds it; kRoot for the root's
    static constexpr std::size_t kRoot = ~std::size_t(0);

    std::string where() const
    {
        return key.toString() + (record == kRoot ? std::string(" of the root") : " of " + recordName(record));
    }
    std::string what() const { return "offset " + std::to_string(offset) + " in " + where(); }
};

/// The value of a directory record offset in the item: false when it is not a 4-byte value;
/// 0 when absent or empty.
bool offsetIn(const KelItem &item, const KelTagKey &key, std::uint32_t &offset)
{
    offset = 0;
    const KelElement *e = findElement(item, key);
    if (!e || e->asSequence())
        return !e;
    if (e->getValue().length() == 0)
        return true;
    if (e->getValue().length() != 4)
        return false;
    std::memcpy(&offset, e->getValue().data(), 4);
    return true;
}

/// The offsets of the root's first record and of each record's next and lower-level records
/// that name a record, and the root's last record (0 when none); the fault when one is not a
/// 4-byte value.
std::string offsetsRead(const KelDataset &dataset, const KelSequenceOfItems &records, std::vector<NamedOffset> &named,
                        std::uint32_t &last)
{
    named.reserve(2 * records.card() + 1);
    const auto take = [&named](const KelItem &item, const KelTagKey &key, std::size_t record) {
        NamedOffset n{0, key, record};
        if (!offsetIn(item, key, n.offset))
            return n.where() + " is not a 4-byte offset";
        if (n.offset)
            named.push_back(n);
        return std::string();
    };
    std::string fault = take(dataset, kRootFirst, NamedOffset::kRoot);
    if (fault.empty() && !offsetIn(dataset, kRootLast, last))
        fault = NamedOffset{0, kRootLast, NamedOffset::kRoot}.where() + " is not a 4-byte offset";
    for (std::size_t i = 0; fault.empty() && i < records.card(); ++i)
        for (const KelTagKey &key : {kNextRecord, kLowerLevel})
            if (fault.empty())
                fault = take(*records.getItem(i), key, i);
    return fault;
}

/// The links of a directory read from a file: an offset names the record read at that position.
/// Each record read is named by exactly one offset; a record made in memory is named by none.
/// The fault when that is not so.
std::string linksByPosition(const KelSequenceOfItems &records, const std::vector<NamedOffset> &named,
                            DirectoryLinks &links)
{
    for (std::size_t i = 0; i < records.card(); ++i) {
        if (records.getItem(i)->getFilePosition() == 0)
            return recordName(i) + " was made in memory, so no offset read names it";
        links.targets.push_back({records.getItem(i)->getFilePosition(), i});
    }
    std::sort(links.targets.begin(), links.targets.end(),
              [](const DirectoryLinks::Target &a, const DirectoryLinks::Target &b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < links.targets.size(); ++i)
        if (links.targets[i].offset == links.targets[i - 1].offset)
            return recordName(std::max(links.targets[i].record, links.targets[i - 1].record)) + " is a copy of " +
                   recordName(std::min(links.targets[i].record, links.targets[i - 1].record)) +
                   " (both were read at byte " + std::to_string(links.targets[i].offset) + ")";
    std::vector<const NamedOffset *> namedBy(records.card(), nullptr);
    for (const NamedOffset &n : named) {
        std::size_t record = 0;
        if (!links.find(n.offset, record))
            return n.what() + " names no record";
        if (namedBy[record])
            return recordName(record) + " is named twice, by the " + namedBy[record]->what() + " and the " + n.what();
        namedBy[record] = &n;
    }
    for (std::size_t i = 0; i < records.card(); ++i)
        if (!namedBy[i])
            return "no offset names " + recordName(i) + " (read at byte " +
                   std::to_string(records.getItem(i)->getFilePosition()) + ")";
    return std::string();
}

/// The links of a directory made in memory: the k-th smallest offset names the k-th record, so
/// there are as many distinct offsets as records. The fault when that is not so.
std::string linksByOrder(const KelSequenceOfItems &records, std::vector<NamedOffset> named, DirectoryLinks &links)
{
    std::sort(named.begin(), named.end(), [](const NamedOffset &a, const NamedOffset &b) { return a.offset < b.offset; });
    if (named.size() != records.card())
        return std::to_string(named.size()) + " offsets name records, for " + std::to_string(records.card()) +
               " records in (0004,1220)";
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (i > 0 && named[i].offset == named[i - 1].offset)
            return "the " + named[i - 1].what() + " and the " + named[i].what() + " name the same record";
        links.targets.push_back({named[i].offset, i});
    }
    return std::string();
}

/// Whether the dataset is a Media Storage Directory whose offsets can be written anew, with the
/// record each offset names in links. They can when every record is named exactly once, by the
/// root's first record or another record's next or lower-level offset, and the root's last
/// record is one of them. Where any record remembers the file position it was read at, an
/// offset names the record read there; otherwise the k-th smallest offset names the k-th record.
/// EC_CorruptedData naming the offset or record at fault otherwise.
UtCondition directoryLinks(const KelDataset &dataset, DirectoryLinks &links, bool &isDirectory)
{
    const KelElement *element = findElement(dataset, kRecords);
    isDirectory = element && element->asSequence();
    if (!isDirectory)
        return EC_Normal;
    const KelSequenceOfItems &records = *element->asSequence();
    try {
        std::vector<NamedOffset> named;
        std::uint32_t last = 0;
        std::string fault = offsetsRead(dataset, records, named, last);
        if (fault.empty()) {
            bool remembered = false;
            for (std::size_t i = 0; !remembered && i < records.card(); ++i)
                remembered = records.getItem(i)->getFilePosition() != 0;
            links.targets.reserve(records.card());
            links.positions.reserve(records.card());
            fault = remembered ? linksByPosition(records, named, links) : linksByOrder(records, named, links);
        }
        std::size_t record = 0;
        if (fault.empty() && last && !links.find(last, record))
            fault = NamedOffset{last, kRootLast, NamedOffset::kRoot}.what() + " names no record";
        return fault.empty() ? UtCondition(EC_Normal) : linksCorrupted(fault);
    } catch (...) {
        return EC_MemoryExhausted;
    }
}

/// Writes the dataset after the preamble and meta group (start bytes), a Media Storage Directory
/// with the offsets of its records in the file written.
template <class Sink>
UtCondition writeDataset(const KelDataset &dataset, std::uint64_t start, bool explicitVR, bool encapsulated,
                         Sink &sink)
{
    DirectoryLinks links;
    bool isDirectory = false;
    UtCondition result = directoryLinks(dataset, links, isDirectory);
    if (result.bad())
        return result;
    if (!isDirectory)
        return Encoder<Sink>(sink, explicitVR, encapsulated).writeItem(dataset, 0, ItemKind::Dataset);
    CountingSink counter;
    result = Encoder<CountingSink>(counter, explicitVR, encapsulated, &links).writeItem(dataset, 0, ItemKind::Dataset);
    if (result.bad())
        return result;
    links.datasetStart = start;
    if (!links.positions.empty() && start + links.positions.back() > 0xFFFFFFFFu)
        return EC_InvalidLength; // a record past what a 4-byte offset reaches
    links.rewrite = true;
    return Encoder<Sink>(sink, explicitVR, encapsulated, &links).writeItem(dataset, 0, ItemKind::Dataset);
}

} // namespace

UtCondition kelEncodeFile(const KelDataset &dataset, const KelMetaInfo &readMeta, E_TransferSyntax writeXfer,
                          KelFileSink &sink)
{
    if (!sink.ok())
        return EC_MemoryExhausted;
    const KelXfer facts(writeXfer);
    bool explicitVR = true;
    bool encapsulated = false;
    UtString xferUID = facts.getXferID();
    switch (writeXfer) {
    case EXS_LittleEndianExplicit:
        break;
    case EXS_LittleEndianImplicit:
        explicitVR = false;
        break;
    default:
        // Encapsulated pixel data goes out as read, so only under the syntax it was read in.
        if (!facts.isEncapsulated() || writeXfer != dataset.getOriginalXfer())
            return EC_UnsupportedTransferSyntax;
        if (writeXfer == EXS_OtherEncapsulated)
            xferUID = dataset.getOriginalXferUID();
        if (xferUID.empty())
            return EC_UnsupportedTransferSyntax;
        encapsulated = true;
        for (unsigned long i = 0; i < dataset.card(); ++i) {
            const KelPixelData *pixels = dynamic_cast<const KelPixelData *>(dataset.getElement(i));
            if (pixels && pixels->getTag().getKey() == kPixelData && !pixels->isEncapsulated() &&
                !pixels->isEmpty())
                return EC_UnsupportedTransferSyntax; // native pixels would need compressing
        }
        break;
    }

    std::string meta;
    UtCondition result = makeMetaGroup(dataset, readMeta, xferUID.c_str(), meta);
    if (result.bad())
        return result;
    unsigned char preamble[132] = {};
    std::memcpy(preamble + 128, "DICM", 4);
    if (!sink.put(preamble, sizeof preamble) || !sink.put(meta.data(), meta.size()))
        return EC_CouldNotWriteFile;
    return writeDataset(dataset, sizeof preamble + meta.size(), explicitVR, encapsulated, sink);
}
