// The encoder: sequences and items with undefined length, values padded to even length.
#include "kelencode.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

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

constexpr std::uint32_t kUndefinedLength = 0xFFFFFFFFu;
constexpr KelTagKey kItemDelimiter(0xFFFE, 0xE00D);
constexpr KelTagKey kSequenceDelimiter(0xFFFE, 0xE0DD);
constexpr KelTagKey kPixelData(0x7FE0, 0x0010);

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

/// Encodes elements in little endian, explicit or implicit VR, into a byte sink.
class Encoder {
public:
    Encoder(KelFileSink &sink, bool explicitVR, bool encapsulated)
        : theSink(sink), theExplicit(explicitVR), theEncapsulated(encapsulated)
    {
    }

    UtCondition writeItem(const KelItem &item, unsigned depth, bool dataset);

private:
    UtCondition writeElement(const KelElement &e, unsigned depth);
    UtCondition writeValue(const KelTagKey &key, KelEVR vr, const KelValue &value, char pad);
    bool header(const KelTagKey &key, KelEVR vr, std::uint32_t length);
    bool tagAndLength(const KelTagKey &key, std::uint32_t length);
    bool putValue(const unsigned char *data, std::uint32_t length, unsigned width);

    KelFileSink &theSink;
    bool theExplicit;
    bool theEncapsulated;
};

bool Encoder::tagAndLength(const KelTagKey &key, std::uint32_t length)
{
    unsigned char h[8];
    le16(h, key.getGroup());
    le16(h + 2, key.getElement());
    le32(h + 4, length);
    return theSink.put(h, sizeof h);
}

bool Encoder::header(const KelTagKey &key, KelEVR vr, std::uint32_t length)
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
        return theSink.put(h, 12);
    }
    le16(h + 6, length);
    return theSink.put(h, 8);
}

bool Encoder::putValue(const unsigned char *data, std::uint32_t length, unsigned width)
{
    if (gLocalByteOrder == EBO_LittleEndian || width < 2)
        return theSink.put(data, length);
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
        if (!theSink.put(chunk, n))
            return false;
        done += n;
    }
    return true;
}

UtCondition Encoder::writeValue(const KelTagKey &key, KelEVR vr, const KelValue &value, char pad)
{
    const std::uint32_t length = value.length();
    const std::uint32_t padded = length + (length & 1u);
    if (theExplicit && !KelVR(vr).usesExtendedLengthEncoding() && padded > 0xFFFFu)
        return EC_InvalidLength; // does not fit the 2-byte length field
    if (!header(key, vr, padded) || !putValue(value.data(), length, kelSwapWidth(vr)))
        return EC_CouldNotWriteFile;
    if (padded != length && !theSink.put(&pad, 1))
        return EC_CouldNotWriteFile;
    return EC_Normal;
}

UtCondition Encoder::writeElement(const KelElement &e, unsigned depth)
{
    const KelTagKey key = e.getTag().getKey();
    if (const KelSequenceOfItems *seq = e.asSequence()) {
        if (!header(key, EVR_SQ, kUndefinedLength))
            return EC_CouldNotWriteFile;
        for (unsigned long i = 0; i < seq->card(); ++i) {
            if (depth + 1 > KelItem::maxNestingDepth)
                return EC_NestingTooDeep;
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
            if (!tagAndLength(KelItemTag, padded) || !theSink.put(f.data(), f.length()) ||
                (padded != f.length() && !theSink.put(&zero, 1)))
                return EC_CouldNotWriteFile;
        }
        return tagAndLength(kSequenceDelimiter, 0) ? UtCondition(EC_Normal) : UtCondition(EC_CouldNotWriteFile);
    }
    // Text pads with a space (UI with NUL), binary values with NUL.
    const char pad = KelVR(e.getVR()).isString() && e.getVR() != EVR_UI ? ' ' : '\0';
    return writeValue(key, writtenVR(e), e.getValue(), pad);
}

UtCondition Encoder::writeItem(const KelItem &item, unsigned depth, bool dataset)
{
    for (unsigned long i = 0, n = item.card(); i < n; ++i) {
        const KelElement *e = item.getElement(i);
        const KelTagKey key = e->getTag().getKey();
        // Group lengths are not written; the meta group is made anew.
        if (key.getElement() == 0x0000 || (dataset && key.getGroup() == 0x0002))
            continue;
        const UtCondition result = writeElement(*e, depth);
        if (result.bad())
            return result;
    }
    return EC_Normal;
}

/// Appends an explicit VR little endian element with a text value padded to even length.
bool appendMetaText(std::string &out, unsigned short element, KelEVR vr, const UtString &text, char pad)
{
    const std::size_t padded = text.size() + (text.size() & 1u);
    if (padded > 0xFFFFu)
        return false;
    unsigned char h[8];
    le16(h, 0x0002);
    le16(h + 2, element);
    const char *name = KelVR(vr).getVRName();
    h[4] = static_cast<unsigned char>(name[0]);
    h[5] = static_cast<unsigned char>(name[1]);
    le16(h + 6, static_cast<unsigned>(padded));
    out.append(reinterpret_cast<const char *>(h), sizeof h);
    out += text;
    if (padded != text.size())
        out += pad;
    return true;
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

/// The meta group from its group length on.
UtCondition makeMetaGroup(const KelDataset &dataset, const char *xferUID, std::string &out)
{
    UtString sopClass, sopInstance;
    if (const KelElement *e = findElement(dataset, KelTagKey(0x0008, 0x0016)))
        e->getUtString(sopClass);
    if (const KelElement *e = findElement(dataset, KelTagKey(0x0008, 0x0018)))
        e->getUtString(sopInstance);
    try {
        std::string body;
        // (0002,0001) FileMetaInformationVersion: OB 00\01.
        const unsigned char version[] = {0x02, 0x00, 0x01, 0x00, 'O', 'B', 0, 0, 2, 0, 0, 0, 0x00, 0x01};
        body.append(reinterpret_cast<const char *>(version), sizeof version);
        bool fits = true;
        if (!sopClass.empty())
            fits &= appendMetaText(body, 0x0002, EVR_UI, sopClass, '\0');
        if (!sopInstance.empty())
            fits &= appendMetaText(body, 0x0003, EVR_UI, sopInstance, '\0');
        fits &= appendMetaText(body, 0x0010, EVR_UI, xferUID, '\0');
        fits &= appendMetaText(body, 0x0012, EVR_UI, KELDATA_IMPLEMENTATION_CLASS_UID, '\0');
        fits &= appendMetaText(body, 0x0013, EVR_SH, KELDATA_IMPLEMENTATION_VERSION_NAME, ' ');
        if (!fits)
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

} // namespace

UtCondition kelEncodeFile(const KelDataset &dataset, E_TransferSyntax writeXfer, KelFileSink &sink)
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
    UtCondition result = makeMetaGroup(dataset, xferUID.c_str(), meta);
    if (result.bad())
        return result;
    unsigned char preamble[132] = {};
    std::memcpy(preamble + 128, "DICM", 4);
    if (!sink.put(preamble, sizeof preamble) || !sink.put(meta.data(), meta.size()))
        return EC_CouldNotWriteFile;
    Encoder encoder(sink, explicitVR, encapsulated);
    return encoder.writeItem(dataset, 0, true);
}
