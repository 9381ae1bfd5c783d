// libFuzzer target: what loads saves, and what is saved loads back as it was. The input is
// loaded as found; where it loads, it is saved in explicit and in implicit VR little endian.
// A save that returns EC_Normal must give a file that loads again with the values of the input,
// element by element down the sequences and items: the same numbers, text and bytes, with only
// what the save and a reader of its encoding decide changed (see Comparison), and a meta group
// whose media storage UIDs are those the dataset names. Saving what was loaded of it, in the
// same encoding, must then write the same bytes. A save may fail (encapsulated pixel data, a
// value the encoding cannot hold), as long as it says so. A broken round trip aborts with one
// line naming the encoding and the step (the tag path and both values where they differ), so
// that libFuzzer keeps the input; its saves stay behind in TMPDIR for a look. The seeds
// (fuzz/corpus_resave) are written by make_corpus_resave.py.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <keldata/keldata.h>

#include "scratchfile.h"

namespace {

// The first save of the input and the save of what was loaded of it.
struct Saves {
    ScratchFile first{"fuzz_resave.first"};
    ScratchFile second{"fuzz_resave.second"};
};

const Saves &saves()
{
    static const Saves files;
    return files;
}

struct Encoding {
    E_TransferSyntax xfer;
    const char *name;
};

[[noreturn]] void fail(const Encoding &encoding, const char *what, const UtCondition &condition)
{
    std::fprintf(stderr, "fuzz_resave: %s save returned EC_Normal, but %s: %s (the save is kept as %s)\n",
                 encoding.name, what, condition.text(), saves().first.path().c_str());
    std::abort();
}

[[noreturn]] void failDiffering(const Encoding &encoding, const std::vector<std::uint8_t> &first,
                                const std::vector<std::uint8_t> &second)
{
    const auto where = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    std::fprintf(stderr,
                 "fuzz_resave: %s save of the reloaded file differs from the first save: %zu and %zu bytes, "
                 "first difference at offset %zu (the saves are kept as %s and %s)\n",
                 encoding.name, first.size(), second.size(), static_cast<std::size_t>(where.first - first.begin()),
                 saves().first.path().c_str(), saves().second.path().c_str());
    std::abort();
}

constexpr KelTagKey kPixelData(0x7FE0, 0x0010);
constexpr KelTagKey kRecords(0x0004, 0x1220);
constexpr KelTagKey kRootFirst(0x0004, 0x1200), kRootLast(0x0004, 0x1202);
constexpr KelTagKey kNextRecord(0x0004, 0x1400), kLowerLevel(0x0004, 0x1420);

constexpr KelTagKey kSOPClass(0x0008, 0x0016), kSOPInstance(0x0008, 0x0018);
constexpr KelTagKey kMediaClass(0x0002, 0x0002), kMediaInstance(0x0002, 0x0003);

/// What a value holds: characters, numbers (US SS UL SL FL FD SV UV AT, and the arrays OF OD
/// OL OV), or bytes (OB, OW, UN).
enum class Kind { Text, Number, Bytes };

Kind kindOf(KelEVR vr)
{
    switch (vr) {
    case EVR_US: case EVR_SS: case EVR_UL: case EVR_SL: case EVR_FL: case EVR_FD: case EVR_SV: case EVR_UV:
    case EVR_AT: case EVR_OF: case EVR_OD: case EVR_OL: case EVR_OV:
        return Kind::Number;
    default:
        return KelVR(vr).isString() ? Kind::Text : Kind::Bytes;
    }
}

/// Whether a value of the VR reads as numbers: those of a number VR, and OW as 16-bit words.
bool readsAsNumbers(KelEVR vr)
{
    return kindOf(vr) == Kind::Number || vr == EVR_OW;
}

/// Whether vr is the dictionary's VR, or one of those its forms "OB or OW", "US or SS" ... name.
bool dictionaryHas(KelEVR dictionary, KelEVR vr)
{
    switch (dictionary) {
    case EVR_ox: return vr == EVR_OB || vr == EVR_OW;
    case EVR_xs: return vr == EVR_US || vr == EVR_SS;
    case EVR_lt: return vr == EVR_US || vr == EVR_SS || vr == EVR_OW;
    case EVR_uw: return vr == EVR_US || vr == EVR_OW;
    default: return vr == dictionary;
    }
}

std::string_view bytesOf(const KelElement &e)
{
    const KelValue &v = e.getValue();
    return std::string_view(reinterpret_cast<const char *>(v.data()), v.length());
}

/// The text a reader keeps of bytes read as text: one trailing padding byte (space or NUL) of an
/// even-length value is not part of it.
std::string_view textOf(std::string_view bytes)
{
    const std::size_t n = bytes.size();
    return n > 0 && n % 2 == 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0') ? bytes.substr(0, n - 1) : bytes;
}

/// Whether the bytes saved of a binary value came back: a value of odd length is written with
/// a NUL after it.
bool sameBytes(std::string_view loaded, std::string_view reloaded)
{
    if (loaded.size() % 2 == 0)
        return loaded == reloaded;
    return reloaded.size() == loaded.size() + 1 && reloaded.back() == '\0' &&
           reloaded.compare(0, loaded.size(), loaded) == 0;
}

template <class T>
T get(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

/// The number at p of a value of VR vr (held in the machine's byte order), exactly; a tag as
/// group * 65536 + element.
long double numberAt(KelEVR vr, const char *p)
{
    switch (vr) {
    case EVR_US: case EVR_OW: return get<std::uint16_t>(p);
    case EVR_SS: return get<std::int16_t>(p);
    case EVR_UL: case EVR_OL: return get<std::uint32_t>(p);
    case EVR_SL: return get<std::int32_t>(p);
    case EVR_FL: case EVR_OF: return get<float>(p);
    case EVR_FD: case EVR_OD: return get<double>(p);
    case EVR_SV: return get<std::int64_t>(p);
    case EVR_UV: case EVR_OV: return get<std::uint64_t>(p);
    case EVR_AT: return get<std::uint16_t>(p) * 65536.0L + get<std::uint16_t>(p + 2);
    default: return 0;
    }
}

/// Whether two values that read as numbers hold the same numbers, as many of them, each a whole
/// value of its VR (a NaN the same as a NaN).
bool sameNumbers(KelEVR a, std::string_view loaded, KelEVR b, std::string_view reloaded)
{
    std::string padded;
    if (loaded.size() % 2 != 0) {
        padded.assign(loaded.data(), loaded.size()).push_back('\0');
        loaded = padded;
    }
    const std::size_t wa = KelVR(a).getValueWidth(), wb = KelVR(b).getValueWidth();
    if (loaded.size() % wa != 0 || reloaded.size() % wb != 0 || loaded.size() / wa != reloaded.size() / wb)
        return false;
    for (std::size_t i = 0; i < loaded.size() / wa; ++i) {
        const long double x = numberAt(a, loaded.data() + i * wa), y = numberAt(b, reloaded.data() + i * wb);
        if (x != y && !(x != x && y != y))
            return false;
    }
    return true;
}

/// One line's worth of an element: its VR, length and the start of its value as text, numbers
/// or bytes.
std::string describe(const KelElement *e)
{
    if (!e)
        return "nothing";
    char buf[64];
    if (const KelSequenceOfItems *seq = e->asSequence()) {
        std::snprintf(buf, sizeof buf, "a sequence of %lu items", seq->card());
        return buf;
    }
    const KelPixelData *pixels = dynamic_cast<const KelPixelData *>(e);
    if (pixels && pixels->isEncapsulated()) {
        std::snprintf(buf, sizeof buf, "encapsulated pixel data of %zu fragments", pixels->getFragments().size());
        return buf;
    }
    const KelEVR vr = e->getVR();
    const std::string_view v = bytesOf(*e);
    std::snprintf(buf, sizeof buf, "%s of %zu bytes", KelVR(vr).getVRName(), v.size());
    std::string out = buf;
    switch (kindOf(vr)) {
    case Kind::Text:
        out += " \"";
        for (std::size_t i = 0; i < v.size() && i < 48; ++i) {
            const unsigned char c = static_cast<unsigned char>(v[i]);
            if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
                out += static_cast<char>(c);
            } else {
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            }
        }
        out += v.size() > 48 ? "\"..." : "\"";
        break;
    case Kind::Number: {
        const std::size_t width = KelVR(vr).getValueWidth();
        for (std::size_t i = 0; i < v.size() / width && i < 6; ++i) {
            // Whole numbers in full (up to 20 digits), floats to the digits that tell a double.
            const bool real = vr == EVR_FL || vr == EVR_FD || vr == EVR_OF || vr == EVR_OD;
            std::snprintf(buf, sizeof buf, real ? "%s%.17Lg" : "%s%.20Lg", i ? "\\" : ": ",
                          numberAt(vr, v.data() + i * width));
            out += buf;
        }
        if (v.size() / width > 6)
            out += "\\...";
        if (v.size() % width != 0) {
            std::snprintf(buf, sizeof buf, "%s%zu bytes of no whole value", v.size() < width ? ", " : " and ",
                          v.size() % width);
            out += buf;
        }
        break;
    }
    case Kind::Bytes:
        out += v.empty() ? "" : ":";
        for (std::size_t i = 0; i < v.size() && i < 16; ++i) {
            std::snprintf(buf, sizeof buf, " %02X", static_cast<unsigned char>(v[i]));
            out += buf;
        }
        if (v.size() > 16)
            out += " ...";
        break;
    }
    return out;
}

using Elements = std::vector<const KelElement *>;

/// The item's elements (in tag order) that keep(element) accepts.
template <class Keep>
Elements elementsOf(const KelItem &item, Keep keep)
{
    Elements out;
    out.reserve(item.card());
    for (unsigned long i = 0; i < item.card(); ++i)
        if (keep(*item.getElement(i)))
            out.push_back(item.getElement(i));
    return out;
}

/// The elements of the item that a save writes where they are: group lengths are not written,
/// and the group 0002 elements of a dataset go into the meta group.
Elements writtenIn(const KelItem &item, bool dataset)
{
    return elementsOf(item, [dataset](const KelElement &e) {
        return e.getTag().getElement() != 0x0000 && !(dataset && e.getTag().getGroup() == 0x0002);
    });
}

Elements all(const KelItem &item)
{
    return elementsOf(item, [](const KelElement &) { return true; });
}

/// The meta group elements that each save writes anew: its length, version, media storage UIDs
/// (see MediaStorage), transfer syntax and implementation.
bool writtenAnew(const KelTagKey &key)
{
    switch (key.getElement()) {
    case 0x0000: case 0x0001: case 0x0002: case 0x0003: case 0x0010: case 0x0012: case 0x0013:
        return true;
    default:
        return false;
    }
}

/// The meta group elements kept from the input: the group 0002 elements of its dataset, then
/// those of its meta group of other tags, but for the elements written anew.
Elements metaKept(const KelFileFormat &file)
{
    Elements out;
    for (const KelItem *source : {static_cast<const KelItem *>(file.getDataset()),
                                  static_cast<const KelItem *>(file.getMetaInfo())})
        for (unsigned long i = 0; i < source->card(); ++i) {
            const KelElement *e = source->getElement(i);
            const KelTagKey key = e->getTag().getKey();
            const auto byTag = [](const KelElement *a, const KelTagKey &k) { return a->getTag().getKey() < k; };
            const auto at = std::lower_bound(out.begin(), out.end(), key, byTag);
            if (key.getGroup() == 0x0002 && !writtenAnew(key) && (at == out.end() || (*at)->getTag().getKey() != key))
                out.insert(at, e);
        }
    return out;
}

/// The items of a Media Storage Directory by the file position each was read at, so that a
/// record offset can be told by the record it names.
class Records {
public:
    explicit Records(const KelItem &dataset)
    {
        const KelElement *e = nullptr;
        for (unsigned long i = 0; i < dataset.card() && !e; ++i)
            if (dataset.getElement(i)->getTag().getKey() == kRecords)
                e = dataset.getElement(i);
        const KelSequenceOfItems *seq = e ? e->asSequence() : nullptr;
        for (unsigned long i = 0; seq && i < seq->card(); ++i)
            thePositions.emplace_back(seq->getItem(i)->getFilePosition(), i);
        std::sort(thePositions.begin(), thePositions.end());
        theDirectory = seq != nullptr;
    }
    bool isDirectory() const { return theDirectory; }
    /// The record that a 4-byte offset names: its place in the sequence, -1 for none (0), -2
    /// where no record is.
    long named(std::string_view offset) const
    {
        const std::uint32_t position = get<std::uint32_t>(offset.data());
        if (position == 0)
            return -1;
        const auto at = std::lower_bound(thePositions.begin(), thePositions.end(),
                                         std::make_pair(std::uint64_t(position), 0UL));
        return at != thePositions.end() && at->first == position ? static_cast<long>(at->second) : -2;
    }

private:
    std::vector<std::pair<std::uint64_t, unsigned long>> thePositions;
    bool theDirectory = false;
};

/// The element of that tag in the item; null where it holds none.
const KelElement *find(const KelItem &item, const KelTagKey &key)
{
    for (unsigned long i = 0; i < item.card(); ++i)
        if (item.getElement(i)->getTag().getKey() == key)
            return item.getElement(i);
    return nullptr;
}

/// The bytes of a UID element, whatever VR it was read with, without its trailing NUL and space
/// padding; empty for no element or a sequence.
std::string_view uidOf(const KelElement *e)
{
    if (!e || e->asSequence())
        return std::string_view();
    std::string_view v = bytesOf(*e);
    while (!v.empty() && (v.back() == '\0' || v.back() == ' '))
        v.remove_suffix(1);
    return v;
}

/// The media storage SOP Class and Instance UIDs a save writes: the dataset's SOP Class and
/// Instance UIDs; for a dataset without a SOP Class UID (a DICOMDIR), those of group 0002 in
/// the dataset where it holds a Media Storage SOP Class UID, else those of the meta group read.
/// Each is the element it comes from, and where that is (for messages).
struct MediaStorage {
    const KelElement *sopClass = nullptr, *sopInstance = nullptr;
    const char *from = "";

    explicit MediaStorage(const KelFileFormat &file)
    {
        const KelItem &dataset = *file.getDataset();
        if (!uidOf(find(dataset, kSOPClass)).empty()) {
            take(dataset, kSOPClass, kSOPInstance, "the dataset's SOP Class and Instance UIDs");
        } else if (!uidOf(find(dataset, kMediaClass)).empty()) {
            take(dataset, kMediaClass, kMediaInstance, "the dataset's group 0002");
        } else {
            take(*file.getMetaInfo(), kMediaClass, kMediaInstance, "the meta group read");
        }
    }

private:
    void take(const KelItem &item, const KelTagKey &classKey, const KelTagKey &instanceKey, const char *where)
    {
        sopClass = find(item, classKey);
        sopInstance = find(item, instanceKey);
        from = where;
    }
};

/// Compares what was loaded of the input with what one of its saves loads back as, and aborts
/// on the first difference that neither the save nor a reader of its encoding decides. What
/// they decide:
/// - group lengths are not written; the group 0002 elements of the dataset go into the meta
///   group; the meta group's version, transfer syntax and implementation are written anew, and
///   its media storage UIDs are those of MediaStorage (compared without their padding; an empty
///   one is not written);
/// - a value of odd length is written with a padding byte, which a reader of text drops: text
///   is compared as the reader keeps it (textOf), bytes and numbers with that NUL;
/// - a value read as UN comes back in the dictionary's VR (or as UN), as whole values where that
///   is a number VR;
/// - in explicit VR a value too long for its VR's 2-byte length is written as UN: it comes back
///   as bytes (OW, OB or UN) or, text, in the dictionary's text VR;
/// - in implicit VR the reader takes the dictionary's VR, UN where it has none: text comes back
///   as the dictionary's text VR; numbers (US SS UL SL FL FD SV UV AT OF OD OL OV) as another
///   number VR or as OW only with the same numbers (a tag as group * 65536 + element); bytes
///   (OB, OW, UN) as its binary VR, under a number VR as whole values of it with the same bytes;
///   "US or SS" values take US or SS by Pixel Representation (US for a LUT descriptor), with the
///   same bytes; an empty value may come back empty in any VR, or as an empty sequence under a
///   sequence's tag;
/// - the record offsets of a directory are written anew: each names the same record.
class Comparison {
public:
    Comparison(const Encoding &encoding, const KelFileFormat &loaded, const KelFileFormat &reloaded)
        : theEncoding(encoding), theLoaded(loaded), theReloaded(reloaded), theLoadedRecords(*loaded.getDataset()),
          theReloadedRecords(*reloaded.getDataset())
    {
    }

    void run()
    {
        theMeta = true;
        theImplicit = false; // the meta group is written in explicit VR
        mediaStorage();
        elements(metaKept(theLoaded), elementsOf(*theReloaded.getMetaInfo(), [](const KelElement &e) {
                     return !writtenAnew(e.getTag().getKey());
                 }));
        theMeta = false;
        theImplicit = theEncoding.xfer == EXS_LittleEndianImplicit;
        elements(writtenIn(*theLoaded.getDataset(), true), all(*theReloaded.getDataset()));
    }

private:
    /// How a value is compared with its reload.
    enum class As {
        Text,        // as the reader keeps the characters (textOf)
        Bytes,       // the same bytes (sameBytes); for one VR, the same numbers too
        Numbers,     // as many of the same numbers, each read in its own VR (sameNumbers)
        WholeValues, // the same bytes, as whole values of the reload's number VR
        Never        // a value of the loaded VR may not come back in the reload's
    };

    /// How values of VR a (loaded, la bytes) and b (reloaded, lb bytes) of the tag are compared.
    As comparedAs(const KelTagKey &key, KelEVR a, std::uint32_t la, KelEVR b, std::uint32_t lb) const
    {
        const Kind ka = kindOf(a), kb = kindOf(b);
        if (a == b)
            return ka == Kind::Text ? As::Text : As::Bytes;
        // Implicit VR says nothing of an empty value but its tag: it is read in the dictionary's VR.
        if (theImplicit && la == 0 && lb == 0)
            return As::Bytes;
        const KelEVR dictionary = KelTag(key).getEVR();
        // A value read as UN takes the dictionary's VR when read again (not in a private group).
        if (a == EVR_UN) {
            if (b != EVR_UN && !dictionaryHas(dictionary, b))
                return As::Never;
            return kb == Kind::Text ? As::Text : kb == Kind::Number ? As::WholeValues : As::Bytes;
        }
        if (!theImplicit) {
            // Explicit VR keeps the VR but where a value is too long for its VR's 2-byte length.
            if (KelVR(a).usesExtendedLengthEncoding() || std::uint64_t(la) + (la & 1u) <= 0xFFFFu)
                return As::Never;
            if (b == EVR_OW || b == EVR_OB || b == EVR_UN)
                return ka == Kind::Text ? As::Text : As::Bytes;
            return ka == Kind::Text && kb == Kind::Text && b == dictionary ? As::Text : As::Never;
        }
        // "US or SS" is read as US or SS by Pixel Representation (US for a lookup table descriptor).
        if (dictionary == EVR_xs && (a == EVR_US || a == EVR_SS) && (b == EVR_US || b == EVR_SS))
            return As::Bytes;
        // Implicit VR is read in the dictionary's VR, UN where it has none.
        if (b == EVR_UN)
            return dictionary != EVR_UN && dictionary != EVR_UNKNOWN ? As::Never
                   : ka == Kind::Text                                ? As::Text
                                                                     : As::Bytes;
        if (ka == Kind::Text || kb == Kind::Text)
            return ka == kb ? As::Text : As::Never;
        if (ka == Kind::Number)
            return readsAsNumbers(b) ? As::Numbers : As::Never;
        return kb == Kind::Number ? As::WholeValues : As::Bytes;
    }

    /// Whether the element is a directory record offset, which the save writes anew.
    bool isOffset(const KelTagKey &key) const
    {
        if (theMeta || !theLoadedRecords.isDirectory())
            return false;
        if (thePath.empty())
            return key == kRootFirst || key == kRootLast;
        return thePath.size() == 1 && thePath[0].first == kRecords && (key == kNextRecord || key == kLowerLevel);
    }

    /// The reload's media storage UIDs against those the save takes from the input.
    void mediaStorage() const
    {
        const MediaStorage expected(theLoaded);
        const std::string note = std::string("; the save takes it from ") + expected.from;
        for (const auto &uid : {std::make_pair(kMediaClass, expected.sopClass),
                                std::make_pair(kMediaInstance, expected.sopInstance)}) {
            const KelElement *reloaded = find(*theReloaded.getMetaInfo(), uid.first);
            const std::string_view value = uidOf(uid.second);
            if (value.empty() ? reloaded != nullptr : !reloaded || uidOf(reloaded) != value)
                differs(uid.first, uid.second, reloaded, note);
        }
    }

    void elements(const Elements &loaded, const Elements &reloaded)
    {
        std::size_t i = 0, j = 0;
        while (i < loaded.size() || j < reloaded.size()) {
            if (j == reloaded.size() ||
                (i < loaded.size() && loaded[i]->getTag().getKey() < reloaded[j]->getTag().getKey()))
                differs(loaded[i]->getTag().getKey(), loaded[i], nullptr);
            if (i == loaded.size() || reloaded[j]->getTag().getKey() < loaded[i]->getTag().getKey())
                differs(reloaded[j]->getTag().getKey(), nullptr, reloaded[j]);
            element(*loaded[i++], *reloaded[j++]);
        }
    }

    void element(const KelElement &loaded, const KelElement &reloaded)
    {
        const KelTagKey key = loaded.getTag().getKey();
        const KelSequenceOfItems *ls = loaded.asSequence(), *rs = reloaded.asSequence();
        if (ls || rs) {
            if (!ls && rs->card() == 0 && loaded.getValue().empty() && theImplicit &&
                KelTag(key).getEVR() == EVR_SQ)
                return;
            if (!ls || !rs || ls->card() != rs->card())
                differs(key, &loaded, &reloaded);
            for (unsigned long i = 0; i < ls->card(); ++i) {
                thePath.emplace_back(key, i + 1);
                elements(writtenIn(*ls->getItem(i), false), all(*rs->getItem(i)));
                thePath.pop_back();
            }
            return;
        }
        if (key == kPixelData && (encapsulated(loaded) || encapsulated(reloaded)))
            differs(key, &loaded, &reloaded);
        const std::string_view l = bytesOf(loaded), r = bytesOf(reloaded);
        const As as = comparedAs(key, loaded.getVR(), loaded.getValue().length(), reloaded.getVR(),
                                 reloaded.getValue().length());
        if (as == As::Never)
            differs(key, &loaded, &reloaded);
        if (isOffset(key) && l.size() == 4) {
            const long named = theLoadedRecords.named(l), renamed = r.size() == 4 ? theReloadedRecords.named(r) : -2;
            if (named < -1 || named != renamed)
                differs(key, &loaded, &reloaded,
                        "; as directory records (from 0, -1 for none, -2 for no record) they name " +
                            std::to_string(named) + " and " + std::to_string(renamed));
            return;
        }
        bool same = false;
        switch (as) {
        case As::Text: same = textOf(l) == textOf(r); break;
        case As::Bytes: same = sameBytes(l, r); break;
        case As::Numbers: same = sameNumbers(loaded.getVR(), l, reloaded.getVR(), r); break;
        case As::WholeValues: same = r.size() % KelVR(reloaded.getVR()).getValueWidth() == 0 && sameBytes(l, r); break;
        case As::Never: break;
        }
        if (!same)
            differs(key, &loaded, &reloaded);
    }

    static bool encapsulated(const KelElement &e)
    {
        const KelPixelData *pixels = dynamic_cast<const KelPixelData *>(&e);
        return pixels && pixels->isEncapsulated();
    }

    [[noreturn]] void differs(const KelTagKey &key, const KelElement *loaded, const KelElement *reloaded,
                              const std::string &note = std::string()) const
    {
        std::string path = theMeta ? "meta group " : "";
        for (const auto &step : thePath)
            path += std::string(step.first.toString().c_str()) + " item " + std::to_string(step.second) + " ";
        path += key.toString().c_str();
        std::fprintf(stderr,
                     "fuzz_resave: %s save returned EC_Normal, but what it loads back differs at %s: the input "
                     "holds %s, the reload %s%s (the save is kept as %s)\n",
                     theEncoding.name, path.c_str(), describe(loaded).c_str(), describe(reloaded).c_str(),
                     note.c_str(), saves().first.path().c_str());
        std::abort();
    }

    const Encoding &theEncoding;
    const KelFileFormat &theLoaded;
    const KelFileFormat &theReloaded;
    const Records theLoadedRecords, theReloadedRecords;
    std::vector<std::pair<KelTagKey, unsigned long>> thePath; // the sequences and items (from 1) walked into
    bool theMeta = false;     // comparing the meta groups
    bool theImplicit = false; // the elements compared were written in implicit VR
};

void roundTrip(KelFileFormat &loaded, const Encoding &encoding)
{
    if (loaded.saveFile(saves().first.path(), encoding.xfer).bad())
        return;
    KelFileFormat reloaded;
    UtCondition result = reloaded.loadFile(saves().first.path());
    if (result.bad())
        fail(encoding, "its file does not load again", result);
    Comparison(encoding, loaded, reloaded).run();
    result = reloaded.saveFile(saves().second.path(), encoding.xfer);
    if (result.bad())
        fail(encoding, "what was loaded of its file does not save", result);
    const std::vector<std::uint8_t> first = saves().first.read(), second = saves().second.read();
    if (first != second)
        failDiffering(encoding, first, second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    KelFileFormat file;
    if (file.loadBuffer(data, size).bad())
        return 0;
    roundTrip(file, {EXS_LittleEndianExplicit, "explicit VR little endian"});
    roundTrip(file, {EXS_LittleEndianImplicit, "implicit VR little endian"});
    return 0;
}
