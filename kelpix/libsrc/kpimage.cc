#include "kelpix/kpimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "keldata/keldset.h"
#include "keldata/kelfilefo.h"
#include "keldata/kelitem.h"
#include "keldata/kelpixel.h"
#include "keldata/kelsq.h"

namespace {

constexpr KelTagKey SamplesPerPixel(0x0028, 0x0002);
constexpr KelTagKey PhotometricInterpretation(0x0028, 0x0004);
constexpr KelTagKey NumberOfFrames(0x0028, 0x0008);
constexpr KelTagKey Rows(0x0028, 0x0010);
constexpr KelTagKey Columns(0x0028, 0x0011);
constexpr KelTagKey BitsAllocated(0x0028, 0x0100);
constexpr KelTagKey BitsStored(0x0028, 0x0101);
constexpr KelTagKey HighBit(0x0028, 0x0102);
constexpr KelTagKey PixelRepresentation(0x0028, 0x0103);
constexpr KelTagKey WindowCenter(0x0028, 0x1050);
constexpr KelTagKey WindowWidth(0x0028, 0x1051);
constexpr KelTagKey RescaleIntercept(0x0028, 0x1052);
constexpr KelTagKey RescaleSlope(0x0028, 0x1053);
constexpr KelTagKey VOILUTFunction(0x0028, 0x1056);
constexpr KelTagKey ModalityLUTSequence(0x0028, 0x3000);
constexpr KelTagKey LUTDescriptor(0x0028, 0x3002);
constexpr KelTagKey LUTData(0x0028, 0x3006);
constexpr KelTagKey VOILUTSequence(0x0028, 0x3010);
constexpr KelTagKey PresentationLUTSequence(0x2050, 0x0010);
constexpr KelTagKey PresentationLUTShape(0x2050, 0x0020);
constexpr KelTagKey PixelData(0x7FE0, 0x0010);

/// How reading one attribute went.
enum class Found { absent, bad, good };

// The item's own element of that tag when it holds a value; null when absent or empty.
KelElement *valued(KelItem &item, const KelTagKey &key)
{
    KelElement *e = nullptr;
    if (item.findAndGetElement(key, e).bad() || !e || e->isEmpty(true))
        return nullptr;
    return e;
}

// The first value of an attribute, through one of the element's getters.
template <typename T>
Found readFirst(KelItem &item, const KelTagKey &key, T &value,
                UtCondition (KelElement::*get)(T &, unsigned long) const)
{
    const KelElement *e = valued(item, key);
    if (!e)
        return Found::absent;
    T v{};
    if ((e->*get)(v, 0).bad())
        return Found::bad;
    value = v;
    return Found::good;
}

// The first value of a DS attribute; a value that is not finite is bad.
Found readDS(KelItem &item, const KelTagKey &key, double &value)
{
    double v = 0;
    const Found found = readFirst(item, key, v, &KelElement::getFloat64);
    if (found == Found::good && !std::isfinite(v))
        return Found::bad;
    if (found == Found::good)
        value = v;
    return found;
}

// The text of a CS attribute; absent, bad or good.
Found readText(KelItem &item, const KelTagKey &key, UtString &value)
{
    const KelElement *e = valued(item, key);
    if (!e)
        return Found::absent;
    return e->getUtString(value, 0, true).good() ? Found::good : Found::bad;
}

// A 16-bit value of a US, SS or OW element as its bits; isSigned tells whether it was SS.
UtCondition wordAt(const KelElement &e, unsigned long pos, unsigned short &word, bool &isSigned)
{
    isSigned = false;
    if (e.getUint16(word, pos).good())
        return EC_Normal;
    short value = 0;
    const UtCondition read = e.getSint16(value, pos);
    if (read.good()) {
        word = static_cast<unsigned short>(value);
        isSigned = true;
    }
    return read;
}

// The exact linear window function of the DICOM standard, scaled to 0..1.
double linearExactWindow(double x, double centre, double width)
{
    if (x <= centre - width / 2)
        return 0.0;
    if (x > centre + width / 2)
        return 1.0;
    return (x - centre) / width + 0.5;
}

// The linear window function of the DICOM standard, scaled to 0..1: the exact one over a
// centre half a level lower and a width one level narrower.
double linearWindow(double x, double centre, double width) { return linearExactWindow(x, centre - 0.5, width - 1.0); }

// The sigmoid window function of the DICOM standard, scaled to 0..1.
double sigmoidWindow(double x, double centre, double width)
{
    return 1.0 / (1.0 + std::exp(-4.0 * (x - centre) / width));
}

// The pixel at an index as it lies in memory (host byte order).
inline unsigned rawAt(const unsigned char *pixels, int bytesPerPixel, std::uint64_t index)
{
    if (bytesPerPixel == 1)
        return pixels[index];
    std::uint16_t word;
    std::memcpy(&word, pixels + 2 * index, sizeof word);
    return word;
}

} // namespace

unsigned short DicomImage::Lut::at(double input) const
{
    const double k = std::floor(input) - first;
    if (!(k > 0)) // also a value that is not a number
        return entries[0];
    if (k >= count - 1)
        return entries[count - 1];
    return entries[static_cast<std::size_t>(k)];
}

EI_Status DicomImage::Lut::read(KelItem &holder, const KelTagKey &key, bool firstSigned)
{
    entries.reset();
    if (!valued(holder, key))
        return EI_Normal;
    KelSequenceOfItems *sequence = nullptr;
    if (holder.findAndGetSequence(key, sequence).bad() || !sequence)
        return EI_InvalidValue;
    KelItem *item = sequence->getItem(0);
    if (!item)
        return EI_Normal;
    const KelElement *descriptor = valued(*item, LUTDescriptor);
    const KelElement *data = valued(*item, LUTData);
    if (!descriptor || !data)
        return EI_MissingAttribute;
    // Entry count (0 for 65536), first value mapped (signed as SS or when firstSigned),
    // bits per entry.
    unsigned short d[3];
    bool isSigned[3];
    for (unsigned long i = 0; i < 3; ++i)
        if (wordAt(*descriptor, i, d[i], isSigned[i]).bad())
            return EI_InvalidValue;
    const unsigned n = d[0] == 0 ? 65536u : d[0];
    if (d[2] < 1 || d[2] > 16 || data->card() < n)
        return EI_InvalidValue;
    std::unique_ptr<unsigned short[]> table(new (std::nothrow) unsigned short[n]);
    if (!table)
        return EI_MemoryExhausted;
    const unsigned top = (1u << d[2]) - 1;
    for (unsigned long i = 0; i < n; ++i) {
        unsigned short word = 0;
        bool ignored = false;
        if (wordAt(*data, i, word, ignored).bad())
            return EI_InvalidValue;
        table[i] = static_cast<unsigned short>(std::min<unsigned>(word, top));
    }
    first = firstSigned || isSigned[1] ? static_cast<short>(d[1]) : d[1];
    count = n;
    bits = d[2];
    entries = std::move(table);
    return EI_Normal;
}

EI_Status DicomImage::readFileVoi(KelItem &item, bool firstSigned)
{
    if (valued(item, WindowCenter) || valued(item, WindowWidth)) {
        double centre = 0.0, width = 0.0;
        if (readDS(item, WindowCenter, centre) != Found::good || readDS(item, WindowWidth, width) != Found::good)
            return EI_InvalidValue;
        UtString name("LINEAR");
        if (readText(item, VOILUTFunction, name) == Found::bad)
            return EI_InvalidValue;
        VoiFunction function = VoiFunction::linear;
        if (name == "LINEAR_EXACT")
            function = VoiFunction::linearExact;
        else if (name == "SIGMOID")
            function = VoiFunction::sigmoid;
        else if (name != "LINEAR")
            return EI_NotSupported;
        if (function == VoiFunction::linear ? !(width >= 1.0) : !(width > 0.0))
            return EI_InvalidValue;
        theVoi = Voi::window;
        theFunction = function;
        theCentre = centre;
        theWidth = width;
        return EI_Normal;
    }
    const EI_Status lut = theVoiLut.read(item, VOILUTSequence, firstSigned);
    if (lut == EI_Normal && theVoiLut.entries)
        theVoi = Voi::lut;
    return lut;
}

DicomImage::DicomImage(KelObject *object, E_TransferSyntax xfer, unsigned long flags, unsigned long firstFrame,
                       unsigned long frameCount)
{
    KelItem *item = object ? object->asItem() : nullptr;
    if (!item) {
        theStatus = EI_InvalidObject;
        return;
    }
    if (xfer == EXS_Unknown)
        if (const KelDataset *dataset = dynamic_cast<const KelDataset *>(item))
            xfer = dataset->getOriginalXfer();
    build(item, xfer, flags, firstFrame, frameCount);
}

DicomImage::DicomImage(KelFileFormat *fileFormat, E_TransferSyntax xfer, unsigned long flags,
                       unsigned long firstFrame, unsigned long frameCount)
    : DicomImage(fileFormat ? static_cast<KelObject *>(fileFormat->getDataset()) : nullptr, xfer, flags,
                 firstFrame, frameCount)
{
}

DicomImage::~DicomImage() = default;

void DicomImage::build(KelItem *item, E_TransferSyntax xfer, unsigned long flags, unsigned long firstFrame,
                       unsigned long frameCount)
{
    // Each check below that fails without setting a status has found an invalid value.
    theStatus = EI_InvalidValue;
    if (xfer != EXS_Unknown && KelXfer(xfer).isEncapsulated()) {
        theStatus = EI_NotSupported;
        return;
    }

    unsigned short samples = 1;
    if (readFirst(*item, SamplesPerPixel, samples, &KelElement::getUint16) == Found::bad)
        return;
    if (samples != 1) {
        theStatus = samples == 0 ? EI_InvalidValue : EI_NotSupported;
        return;
    }

    UtString photometric;
    const KelElement *photometricElement = valued(*item, PhotometricInterpretation);
    if (!photometricElement) {
        theStatus = EI_MissingAttribute;
        return;
    }
    if (photometricElement->getUtString(photometric, 0, true).bad())
        return;
    if (photometric != "MONOCHROME1" && photometric != "MONOCHROME2") {
        theStatus = EI_NotSupported;
        return;
    }
    // The Presentation LUT Shape, when present, says whether the output is inverted;
    // without it MONOCHROME1 is.
    theInverse = photometric == "MONOCHROME1";
    UtString shape;
    const Found shapeFound = readText(*item, PresentationLUTShape, shape);
    if (shapeFound == Found::bad)
        return;
    if (valued(*item, PresentationLUTSequence) ||
        (shapeFound == Found::good && shape != "INVERSE" && shape != "IDENTITY")) {
        theStatus = EI_NotSupported;
        return;
    }
    if (shapeFound == Found::good)
        theInverse = shape == "INVERSE";

    // The attributes no image lacks.
    unsigned short rows = 0, columns = 0, allocated = 0, stored = 0, representation = 0;
    const struct {
        KelTagKey key;
        unsigned short *value;
    } required[] = {{Rows, &rows},
                    {Columns, &columns},
                    {BitsAllocated, &allocated},
                    {BitsStored, &stored},
                    {PixelRepresentation, &representation}};
    for (const auto &r : required) {
        const Found found = readFirst(*item, r.key, *r.value, &KelElement::getUint16);
        if (found != Found::good) {
            theStatus = found == Found::absent ? EI_MissingAttribute : EI_InvalidValue;
            return;
        }
    }
    if (rows == 0 || columns == 0 || allocated == 0 || stored == 0 || stored > allocated || representation > 1)
        return;
    if (allocated != 8 && allocated != 16) {
        theStatus = EI_NotSupported;
        return;
    }
    unsigned short highBit = static_cast<unsigned short>(stored - 1);
    if (readFirst(*item, HighBit, highBit, &KelElement::getUint16) == Found::bad || highBit + 1 < stored ||
        highBit >= allocated)
        return;

    int frames = 1;
    if (readFirst(*item, NumberOfFrames, frames, &KelElement::getSint32) == Found::bad || frames < 1)
        return;
    const std::uint64_t available = static_cast<std::uint64_t>(frames);
    if (firstFrame >= available)
        return;
    std::uint64_t count = frameCount == 0 ? available - firstFrame : frameCount;
    if (count > available - firstFrame) {
        if (!(flags & KIF_ClampFrameRange))
            return;
        count = available - firstFrame;
    }

    // The Modality LUT, when there is one, replaces the rescale. A rescale must map the
    // stored range onto a finite range, so that every window computed from it is finite.
    double slope = 1.0, intercept = 0.0;
    if (!(flags & KIF_IgnoreModalityRescale)) {
        const EI_Status lut = theModalityLut.read(*item, ModalityLUTSequence, representation == 1);
        if (lut != EI_Normal) {
            theStatus = lut;
            return;
        }
        if (!theModalityLut.entries &&
            (readDS(*item, RescaleSlope, slope) == Found::bad ||
             readDS(*item, RescaleIntercept, intercept) == Found::bad))
            return;
    }
    const double lowest = representation == 1 ? -std::ldexp(1.0, stored - 1) : 0.0;
    const double highest = lowest + std::ldexp(1.0, stored) - 1.0;
    const double a = lowest * slope + intercept, b = highest * slope + intercept;
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(b - a))
        return;

    const KelElement *pixels = valued(*item, PixelData);
    if (!pixels) {
        theStatus = EI_MissingAttribute;
        return;
    }
    if (const KelPixelData *pixelData = dynamic_cast<const KelPixelData *>(pixels);
        pixelData && pixelData->isEncapsulated()) {
        theStatus = EI_NotSupported;
        return;
    }
    // Every frame the dataset claims must be there, not only the chosen ones. A frame holds at
    // most 65535 x 65535 x 2 bytes, so the division keeps the product from overflowing.
    const std::uint64_t frameBytes = std::uint64_t(rows) * columns * (allocated / 8);
    if (available > pixels->getValue().length() / frameBytes) {
        theStatus = EI_ShortPixelData;
        return;
    }

    // The dataset's VOI transformation; one that cannot be rendered makes the status bad
    // until the caller chooses another. A VOI LUT's first value mapped is signed as its
    // descriptor's VR says; in implicit VR, where that VR is not known (the descriptor is read
    // as US), it is signed when the modality output can be negative, which a Modality LUT's
    // entries never are.
    const bool vrUnknown = xfer != EXS_Unknown && !KelXfer(xfer).isExplicitVR();
    const bool negativeOutput = !theModalityLut.entries && std::min(a, b) < 0;
    const EI_Status voi =
        flags & KIF_IgnoreFileWindow ? EI_Normal : readFileVoi(*item, vrUnknown && negativeOutput);
    if (voi == EI_MemoryExhausted) {
        theStatus = voi;
        return;
    }

    // The output table is made here so that rendering never fails for want of memory.
    theTable.reset(new (std::nothrow) unsigned char[std::size_t(1) << allocated]);
    if (!theTable) {
        theStatus = EI_MemoryExhausted;
        return;
    }
    thePixels = pixels->getValue();
    theColumns = columns;
    theRows = rows;
    theFirstFrame = firstFrame;
    theFrameCount = count;
    theBitsAllocated = static_cast<int>(allocated);
    theBitsStored = static_cast<int>(stored);
    theHighBit = static_cast<int>(highBit);
    theSigned = representation == 1;
    theSlope = slope;
    theIntercept = intercept;
    theVoiStatus = voi;
    theStatus = EI_Normal;
}

int DicomImage::storedValue(unsigned raw) const
{
    const unsigned mask = (1u << theBitsStored) - 1;
    const unsigned bits = (raw >> (theHighBit + 1 - theBitsStored)) & mask;
    if (theSigned && (bits >> (theBitsStored - 1)) != 0)
        return static_cast<int>(bits) - (1 << theBitsStored);
    return static_cast<int>(bits);
}

int DicomImage::getWindow(double &centre, double &width)
{
    if (!good() || theVoi != Voi::window)
        return 0;
    centre = theCentre;
    width = theWidth;
    return 1;
}

int DicomImage::setWindow(double centre, double width)
{
    if (!canWindow() || !std::isfinite(centre) || !std::isfinite(width) || width < 1.0)
        return 0;
    theVoi = Voi::window;
    theVoiStatus = EI_Normal;
    theFunction = VoiFunction::linear;
    theCentre = centre;
    theWidth = width;
    theTableValid = false;
    return 1;
}

int DicomImage::setNoVoiTransformation()
{
    if (!canWindow())
        return 0;
    theVoi = Voi::none;
    theVoiStatus = EI_Normal;
    theTableValid = false;
    return 1;
}

int DicomImage::setSpanWindow(double a, double b)
{
    const double low = std::min(a, b), high = std::max(a, b);
    // The linear function then gives 0 at low and 1 at high exactly.
    return setWindow((low + high + 1.0) / 2.0, high - low + 1.0);
}

std::unique_ptr<std::uint64_t[]> DicomImage::countValues(std::uint64_t firstFrame, std::uint64_t frames,
                                                         std::uint64_t left, std::uint64_t top,
                                                         std::uint64_t width, std::uint64_t height) const
{
    const int bytesPerPixel = theBitsAllocated / 8;
    const std::size_t words = std::size_t(1) << theBitsAllocated;
    std::unique_ptr<std::uint64_t[]> counts(new (std::nothrow) std::uint64_t[std::size_t(1) << theBitsStored]());
    if (!counts)
        return nullptr;
    // Many pixels are counted by their word as it lies in memory, then the words by stored
    // value, which saves the bit work per pixel; a few are counted by stored value at once.
    const bool byWord = frames * width * height > words;
    std::unique_ptr<std::uint64_t[]> raw(byWord ? new (std::nothrow) std::uint64_t[words]() : nullptr);
    if (byWord && !raw)
        return nullptr;
    const unsigned char *pixels = thePixels.data();
    const int lowest = lowestValue();
    // Visits the words of the region, row by row.
    const auto visit = [&](auto &&count) {
        for (std::uint64_t f = firstFrame; f < firstFrame + frames; ++f)
            for (std::uint64_t y = top; y < top + height; ++y) {
                const std::uint64_t row = (f * theRows + y) * theColumns;
                for (std::uint64_t x = left; x < left + width; ++x)
                    count(rawAt(pixels, bytesPerPixel, row + x));
            }
    };
    if (!byWord) {
        visit([&](unsigned word) { ++counts[static_cast<std::size_t>(storedValue(word) - lowest)]; });
    } else {
        visit([&](unsigned word) { ++raw[word]; });
        for (std::size_t w = 0; w < words; ++w)
            counts[static_cast<std::size_t>(storedValue(static_cast<unsigned>(w)) - lowest)] += raw[w];
    }
    if (!theModalityLut.entries)
        return counts;
    // With a Modality LUT the levels are its values, which need not rise with the stored ones.
    std::unique_ptr<std::uint64_t[]> byValue(new (std::nothrow) std::uint64_t[std::size_t(levelCount())]());
    if (!byValue)
        return nullptr;
    for (int k = 0; k < (1 << theBitsStored); ++k)
        byValue[theModalityLut.at(k + lowest)] += counts[static_cast<std::size_t>(k)];
    return byValue;
}

int DicomImage::setCountedWindow(const std::uint64_t *counts, std::uint64_t cut, bool dropExtremes)
{
    // counts[k] is the number of pixels of level k; the loops stop at the first level past
    // the cut pixels, which exists because fewer than half are cut.
    const int values = levelCount();
    int lo = 0, hi = values - 1;
    for (std::uint64_t below = counts[0]; below <= cut; below += counts[lo])
        ++lo;
    for (std::uint64_t above = counts[hi]; above <= cut; above += counts[hi])
        --hi;
    if (dropExtremes) {
        int next = lo + 1, previous = hi - 1;
        while (next < hi && counts[next] == 0)
            ++next;
        while (previous > lo && counts[previous] == 0)
            --previous;
        if (next <= previous) {
            lo = next;
            hi = previous;
        }
    }
    return setSpanWindow(levelValue(lo), levelValue(hi));
}

int DicomImage::setMinMaxWindow(int idx)
{
    if (!canWindow())
        return 0;
    const std::unique_ptr<std::uint64_t[]> counts =
        countValues(theFirstFrame, theFrameCount, 0, 0, theColumns, theRows);
    return counts ? setCountedWindow(counts.get(), 0, idx != 0) : 0;
}

int DicomImage::setHistogramWindow(double thresh)
{
    if (!canWindow() || !(thresh >= 0.0 && thresh < 0.5))
        return 0;
    const std::unique_ptr<std::uint64_t[]> counts =
        countValues(theFirstFrame, theFrameCount, 0, 0, theColumns, theRows);
    const std::uint64_t total = theFrameCount * theRows * theColumns;
    const auto cut = static_cast<std::uint64_t>(std::floor(thresh * static_cast<double>(total)));
    return counts ? setCountedWindow(counts.get(), cut, false) : 0;
}

int DicomImage::setRoiWindow(unsigned long left, unsigned long top, unsigned long width, unsigned long height,
                             unsigned long frame)
{
    if (!canWindow() || frame >= theFrameCount || left >= theColumns || top >= theRows || width == 0 || height == 0)
        return 0;
    const std::uint64_t w = std::min<std::uint64_t>(width, theColumns - left);
    const std::uint64_t h = std::min<std::uint64_t>(height, theRows - top);
    const std::unique_ptr<std::uint64_t[]> counts = countValues(theFirstFrame + frame, 1, left, top, w, h);
    return counts ? setCountedWindow(counts.get(), 0, false) : 0;
}

void DicomImage::buildTable()
{
    // Without a VOI transformation the range of the modality values is scaled: from one end
    // of the stored range to the other for a rescale, over the entries the stored range
    // reaches for a table.
    const int lowest = lowestValue(), highest = lowest + (1 << theBitsStored) - 1;
    double low = std::min(modality(lowest), modality(highest));
    double high = std::max(modality(lowest), modality(highest));
    if (theVoi == Voi::none && theModalityLut.entries) {
        const Lut &lut = theModalityLut;
        const long first = std::clamp<long>(long(lowest) - lut.first, 0, long(lut.count) - 1);
        const long last = std::clamp<long>(long(highest) - lut.first, 0, long(lut.count) - 1);
        const auto [lo, hi] = std::minmax_element(lut.entries.get() + first, lut.entries.get() + last + 1);
        low = *lo;
        high = *hi;
    }
    const double range = high - low;
    const double lutTop = theVoi == Voi::lut ? std::ldexp(1.0, theVoiLut.bits) - 1.0 : 1.0;
    // The words that hold the same stored bits share a level: a run of 2^shift words for the
    // bits below, and the block of every stored value again for each pattern of bits above.
    const unsigned shift = static_cast<unsigned>(theHighBit + 1 - theBitsStored);
    const std::size_t run = std::size_t(1) << shift;
    const std::size_t block = run << theBitsStored;
    const std::size_t words = std::size_t(1) << theBitsAllocated;
    unsigned char *table = theTable.get();
    for (std::size_t bits = 0; bits < (std::size_t(1) << theBitsStored); ++bits) {
        const double x = modality(storedValue(static_cast<unsigned>(bits << shift)));
        double y = 0.0;
        if (theVoi == Voi::lut)
            y = theVoiLut.at(x) / lutTop;
        else if (theVoi == Voi::none)
            y = range > 0 ? (x - low) / range : 0.0;
        else if (theFunction == VoiFunction::linearExact)
            y = linearExactWindow(x, theCentre, theWidth);
        else if (theFunction == VoiFunction::sigmoid)
            y = sigmoidWindow(x, theCentre, theWidth);
        else
            y = linearWindow(x, theCentre, theWidth);
        if (!(y >= 0.0)) // also a value that is not a number
            y = 0.0;
        const auto level = static_cast<unsigned char>(std::lround(std::min(y, 1.0) * 255.0));
        std::memset(table + bits * run, theInverse ? 255 - level : level, run);
    }
    for (std::size_t at = block; at < words; at += block)
        std::memcpy(table + at, table, block);
    theTableValid = true;
}

unsigned long DicomImage::getOutputDataSize(int bits) const
{
    if (!good() || bits != 8)
        return 0;
    return theColumns * theRows;
}

int DicomImage::getOutputData(void *buffer, unsigned long size, int bits, unsigned long frame, int)
{
    const std::uint64_t pixels = theColumns * theRows;
    if (!good() || bits != 8 || !buffer || frame >= theFrameCount || size < pixels)
        return 0;
    if (!theTableValid)
        buildTable();
    const unsigned char *table = theTable.get();
    unsigned char *out = static_cast<unsigned char *>(buffer);
    if (theBitsAllocated == 8) {
        const unsigned char *src = thePixels.data() + (theFirstFrame + frame) * pixels;
        for (std::uint64_t i = 0; i < pixels; ++i)
            out[i] = table[src[i]];
    } else {
        const unsigned char *src = thePixels.data() + (theFirstFrame + frame) * pixels * 2;
        for (std::uint64_t i = 0; i < pixels; ++i) {
            std::uint16_t word;
            std::memcpy(&word, src + 2 * i, sizeof word);
            out[i] = table[word];
        }
    }
    return 1;
}
