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

/// What an element is, as far as a reader that takes its VR from the dictionary can tell: a
/// sequence, text or a binary value; Any where the VR is not known (UN), which reads bytes as
/// they stand.
enum class Kind { Sequence, Text, Binary, Any };

Kind kindOf(KelEVR vr)
{
    switch (vr) {
    case EVR_SQ:
        return Kind::Sequence;
    case EVR_UN: case EVR_UNKNOWN: case EVR_item:
        return Kind::Any;
    default:
        return KelVR(vr).isString() ? Kind::Text : Kind::Binary;
    }
}

/// EC_CorruptedData with a text saying why.
UtCondition corrupted(const std::string &why)
{
    return makeUtCondition(EC_CorruptedData.module(), EC_CorruptedData.code(), EC_CorruptedData.status(),
                           "Corrupted data: " + why);
}

/// Whether an implicit VR reader, which takes the VR of each element from the dictionary, reads
/// the element back as what it is: a sequence only where the dictionary has a sequence or no VR
/// (an undefined length of unknown VR is read as a sequence), a value only where the dictionary
/// has no sequence, and text only where the dictionary has text or no VR, a binary value only
/// where it has a binary value or no VR (the bytes of one read as the other are other values).
/// Otherwise EC_CorruptedData naming the tag: such an element is written in explicit VR only.
/// dictionaryVR: the dictionary's VR of the element's tag.
UtCondition implicitlyReadable(const KelElement &e, KelEVR dictionaryVR)
{
    const Kind expected = kindOf(dictionaryVR);
    const Kind held = e.asSequence() ? Kind::Sequence : kindOf(e.getVR());
    if (held == expected || expected == Kind::Any || (held == Kind::Any && expected != Kind::Sequence))
        return EC_Normal;
    try {
        const KelTag dictionary(e.getTag().getKey());
        const std::string what = held == Kind::Sequence
                                     ? std::string("a sequence where the dictionary has VR ") +
                                           KelVR(dictionaryVR).getVRName()
                                     : std::string("a value of VR ") + e.getTag().getVR().getVRName() +
                                           (expected == Kind::Sequence ? std::string(" where the dictionary has a sequence")
                                                                       : std::string(" where the dictionary has VR ") +
                                                                             KelVR(dictionaryVR).getVRName());
        return corrupted(dictionary.toString() + " " + dictionary.getTagName() + " holds " + what +
                         ", which implicit VR cannot carry (an explicit VR save can)");
    } catch (const std::bad_alloc &) {
        return EC_CorruptedData;
    }
}

/// The bytes of an element's value that are written, and the byte that pads them to even
/// length: a space for text, NUL for UI and binary values. In implicit VR the reader takes the
/// dictionary's VR, so a value under a text tag is padded as that VR's text would be, and a UN
/// value there that ends in the padding byte such a reader drops ends in that VR's padding;
/// what is read back then writes again the same. dictionaryVR: in implicit VR the dictionary's VR
/// of the element's tag, EVR_UNKNOWN in explicit VR.
std::uint32_t writtenBytes(const KelElement &e, KelEVR dictionaryVR, char &pad)
{
    KelEVR vr = e.getVR();
    std::uint32_t kept = e.getValue().length();
    if (kindOf(dictionaryVR) == Kind::Text) {
        const unsigned char *data = e.getValue().data();
        if (kindOf(vr) == Kind::Any && kept % 2 == 0 && kept > 0 && (data[kept - 1] == ' ' || data[kept - 1] == '\0'))
            --kept;
        vr = dictionaryVR;
    }
    pad = KelVR(vr).isString() && vr != EVR_UI ? ' ' : '\0';
    return kept;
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

    /// Whether the element holds an offset: the root's at the top level, a record's in the
    /// items of the Directory Record Sequence (inRecords) one level down.
    static bool isOffset(const KelTagKey &key, unsigned depth, bool inRecords)
    {
        if (depth == 0)
            return key == kRootFirst || key == kRootLast;
        return depth == 1 && inRecords && (key == kNextRecord || key == kLowerLevel);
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

/// Why a directory is not written: its offsets do not link its records.
UtCondition linksCorrupted()
{
    return corrupted("the directory record offsets do not name each record once, so they cannot be written anew");
}

/// Encodes elements in little endian, explicit or implicit VR, into a byte sink.
template <class Sink>
class Encoder {
public:
    Encoder(Sink &sink, bool explicitVR, bool encapsulated, DirectoryLinks *links = nullptr)
        : theSink(sink), theExplicit(explicitVR), theEncapsulated(encapsulated), theLinks(links)
    {
    }

    UtCondition writeItem(const KelItem &item, unsigned depth, bool dataset);

private:
    UtCondition writeElement(const KelElement &e, unsigned depth, unsigned bitsAllocated);
    UtCondition writeValue(const KelTagKey &key, KelEVR vr, const unsigned char *data, std::uint32_t length, char pad,
                           unsigned width);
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
    std::uint64_t thePos = 0;  // bytes put so far
    bool theInRecords = false; // in the Directory Record Sequence (the top-level sequence last begun)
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
    // A value too long for the 2-byte length field goes out with a VR of 4-byte length and the
    // same bytes.
    if (theExplicit && !KelVR(vr).usesExtendedLengthEncoding() && padded > 0xFFFFu)
        vr = longValueVR(key, vr);
    if (!header(key, vr, padded) || !putValue(data, length, width))
        return EC_CouldNotWriteFile;
    if (padded != length && !put(&pad, 1))
        return EC_CouldNotWriteFile;
    return EC_Normal;
}

template <class Sink>
UtCondition Encoder<Sink>::writeElement(const KelElement &e, unsigned depth, unsigned bitsAllocated)
{
    const KelTagKey key = e.getTag().getKey();
    // An implicit VR reader takes the dictionary's VR: the element must read back as such.
    const KelEVR dictionaryVR = theExplicit ? EVR_UNKNOWN : KelTag(key).getEVR();
    if (!theExplicit) {
        const UtCondition result = implicitlyReadable(e, dictionaryVR);
        if (result.bad())
            return result;
    }
    if (const KelSequenceOfItems *seq = e.asSequence()) {
        if (!header(key, EVR_SQ, kUndefinedLength))
            return EC_CouldNotWriteFile;
        const bool records = theLinks && depth == 0 && key == kRecords;
        if (depth == 0)
            theInRecords = records;
        for (unsigned long i = 0; i < seq->card(); ++i) {
            if (depth + 1 > KelItem::maxNestingDepth)
                return EC_NestingTooDeep;
            if (records && !theLinks->rewrite)
                theLinks->positions.push_back(thePos); // reserved for every record
            if (!tagAndLength(KelItemTag, kUndefinedLength))
                return EC_CouldNotWriteFile;
            const UtCondition result = writeItem(*seq->getItem(i), depth + 1, false);
            if (result.bad())
                return result;
            if (!tagAndLength(kItemDelimiter, 0))
                return EC_CouldNotWriteFile;
        }
        return tagAndLength(kSequenceDelimiter, 0) ? UtCondition(EC_Normal) : UtCondition(EC_CouldNotWriteFile);
    }
    const KelPixelData *pixels =
        key == KelTagKey(0x7FE0, 0x0010) ? dynamic_cast<const KelPixelData *>(&e) : nullptr;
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
    // An offset takes as many bytes in both passes; an empty one is written as it is.
    if (theLinks && theLinks->rewrite && DirectoryLinks::isOffset(key, depth, theInRecords) &&
        e.getValue().length() == 4) {
        std::uint32_t offset;
        std::memcpy(&offset, e.getValue().data(), 4);
        std::uint64_t position;
        if (!theLinks->written(offset, position))
            return linksCorrupted();
        unsigned char value[4];
        le32(value, static_cast<std::uint32_t>(position));
        return header(key, writtenVR(e), 4) && put(value, 4) ? UtCondition(EC_Normal) : UtCondition(EC_CouldNotWriteFile);
    }
    char pad;
    const std::uint32_t length = writtenBytes(e, dictionaryVR, pad);
    const KelEVR vr = writtenVR(e);
    return writeValue(key, vr, e.getValue().data(), length, pad, kelValueSwapWidth(key, vr, bitsAllocated));
}

template <class Sink>
UtCondition Encoder<Sink>::writeItem(const KelItem &item, unsigned depth, bool dataset)
{
    unsigned short bitsAllocated = 0; // comes before the pixel data it describes
    for (unsigned long i = 0, n = item.card(); i < n; ++i) {
        const KelElement *e = item.getElement(i);
        const KelTagKey key = e->getTag().getKey();
        // Group lengths are not written; the dataset's group 0002 went into the meta group.
        if (key.getElement() == 0x0000 || (dataset && key.getGroup() == 0x0002))
            continue;
        if (key == kBitsAllocated && e->getValue().length() >= 2)
            std::memcpy(&bitsAllocated, e->getValue().data(), 2);
        const UtCondition result = writeElement(*e, depth, bitsAllocated);
        if (result.bad())
            return result;
    }
    return EC_Normal;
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

/// The meta group from its group length on. The writer makes the elements that describe the
/// file written (version, transfer syntax, implementation) and takes the media storage UIDs from
/// the dataset's SOP references; a dataset without them (a DICOMDIR) keeps those of group 0002
/// in the dataset or, failing that, of the meta group read. Other group 0002 elements that the
/// dataset holds are written in the meta group.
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
        result = Encoder<StringSink>(sink, true, false).writeItem(meta, 0, false);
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

/// Whether the dataset is a Media Storage Directory whose offsets can be written anew, with the
/// record each offset names in links. They can when every record is named exactly once, by the
/// root's first record or another record's next or lower-level offset, and the root's last
/// record is one of them. Where any record remembers the file position it was read at, an
/// offset names the record read there (a record made in memory is then named by none);
/// otherwise the k-th smallest offset names the k-th record.
UtCondition directoryLinks(const KelDataset &dataset, DirectoryLinks &links, bool &isDirectory)
{
    const KelElement *records = findElement(dataset, kRecords);
    isDirectory = records && records->asSequence();
    if (!isDirectory)
        return EC_Normal;
    const KelSequenceOfItems &seq = *records->asSequence();
    std::vector<std::uint32_t> named; // the offsets that name records, but the root's last
    std::uint32_t offset = 0, last = 0;
    bool readable = offsetIn(dataset, kRootFirst, offset) && offsetIn(dataset, kRootLast, last);
    bool remembered = false;
    try {
        named.reserve(2 * seq.card() + 1);
        links.targets.reserve(seq.card());
        links.positions.reserve(seq.card());
        if (offset)
            named.push_back(offset);
        for (unsigned long i = 0; readable && i < seq.card(); ++i) {
            remembered = remembered || seq.getItem(i)->getFilePosition() != 0;
            for (const KelTagKey &key : {kNextRecord, kLowerLevel}) {
                readable = readable && offsetIn(*seq.getItem(i), key, offset);
                if (readable && offset)
                    named.push_back(offset);
            }
        }
    } catch (...) {
        return EC_MemoryExhausted;
    }
    std::sort(named.begin(), named.end());
    // As many distinct offsets as records, each naming a record, name each record once.
    if (!readable || named.size() != seq.card() || std::adjacent_find(named.begin(), named.end()) != named.end())
        return linksCorrupted();
    for (std::size_t i = 0; i < named.size(); ++i)
        links.targets.push_back({remembered ? seq.getItem(i)->getFilePosition() : named[i], i});
    std::sort(links.targets.begin(), links.targets.end(),
              [](const DirectoryLinks::Target &a, const DirectoryLinks::Target &b) { return a.offset < b.offset; });
    std::size_t record = 0;
    const auto sameOffset = [](const DirectoryLinks::Target &a, const DirectoryLinks::Target &b) {
        return a.offset == b.offset;
    };
    if (std::adjacent_find(links.targets.begin(), links.targets.end(), sameOffset) != links.targets.end() ||
        (last && !links.find(last, record)))
        return linksCorrupted(); // a position remembered twice, or a last record that is none
    for (std::uint32_t o : named)
        if (!links.find(o, record))
            return linksCorrupted();
    return EC_Normal;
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
        return Encoder<Sink>(sink, explicitVR, encapsulated).writeItem(dataset, 0, true);
    CountingSink counter;
    result = Encoder<CountingSink>(counter, explicitVR, encapsulated, &links).writeItem(dataset, 0, true);
    if (result.bad())
        return result;
    links.datasetStart = start;
    if (!links.positions.empty() && start + links.positions.back() > 0xFFFFFFFFu)
        return EC_InvalidLength; // a record past what a 4-byte offset reaches
    links.rewrite = true;
    return Encoder<Sink>(sink, explicitVR, encapsulated, &links).writeItem(dataset, 0, true);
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
