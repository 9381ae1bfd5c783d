#include "kelpix/kpimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "keldata/keldset.h"
#include "keldata/kelfilefo.h"
#include "keldata/kelitem.h"
#include "keldata/kelpixel.h"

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

// The linear window function of the DICOM standard, scaled to 0..1.
double linearWindow(double x, double centre, double width)
{
    const double c = centre - 0.5;
    const double w = width - 1.0;
    if (x <= c - w / 2)
        return 0.0;
    if (x > c + w / 2)
        return 1.0;
    return (x - c) / w + 0.5;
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
    theInverse = photometric == "MONOCHROME1";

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

    double slope = 1.0, intercept = 0.0;
    if (!(flags & KIF_IgnoreModalityRescale) &&
        (readDS(*item, RescaleSlope, slope) == Found::bad || readDS(*item, RescaleIntercept, intercept) == Found::bad))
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

    // The dataset's first window; one that the linear function cannot use is left aside.
    double centre = 0.0, width = 0.0;
    if (!(flags & KIF_IgnoreFileWindow) && readDS(*item, WindowCenter, centre) == Found::good &&
        readDS(*item, WindowWidth, width) == Found::good && width >= 1.0) {
        theHasWindow = true;
        theCentre = centre;
        theWidth = width;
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
    if (!good() || !theHasWindow)
        return 0;
    centre = theCentre;
    width = theWidth;
    return 1;
}

int DicomImage::setWindow(double centre, double width)
{
    if (!good() || !std::isfinite(centre) || !std::isfinite(width) || width < 1.0)
        return 0;
    theHasWindow = true;
    theCentre = centre;
    theWidth = width;
    theTableValid = false;
    return 1;
}

int DicomImage::setNoVoiTransformation()
{
    if (!good())
        return 0;
    theHasWindow = false;
    theTableValid = false;
    return 1;
}

int DicomImage::setSpanWindow(int lo, int hi)
{
    const double a = rescale(lo), b = rescale(hi);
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
        return counts;
    }
    visit([&](unsigned word) { ++raw[word]; });
    for (std::size_t w = 0; w < words; ++w)
        counts[static_cast<std::size_t>(storedValue(static_cast<unsigned>(w)) - lowest)] += raw[w];
    return counts;
}

int DicomImage::setCountedWindow(const std::uint64_t *counts, std::uint64_t cut, bool dropExtremes)
{
    // counts[k] is the number of pixels of stored value lowestValue() + k; the loops stop at
    // the first value past the cut pixels, which exists because fewer than half are cut.
    const int values = 1 << theBitsStored;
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
    return setSpanWindow(lo + lowestValue(), hi + lowestValue());
}

int DicomImage::setMinMaxWindow(int idx)
{
    if (!good())
        return 0;
    const std::unique_ptr<std::uint64_t[]> counts =
        countValues(theFirstFrame, theFrameCount, 0, 0, theColumns, theRows);
    return counts ? setCountedWindow(counts.get(), 0, idx != 0) : 0;
}

int DicomImage::setHistogramWindow(double thresh)
{
    if (!good() || !(thresh >= 0.0 && thresh < 0.5))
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
    if (!good() || frame >= theFrameCount || left >= theColumns || top >= theRows || width == 0 || height == 0)
        return 0;
    const std::uint64_t w = std::min<std::uint64_t>(width, theColumns - left);
    const std::uint64_t h = std::min<std::uint64_t>(height, theRows - top);
    const std::unique_ptr<std::uint64_t[]> counts = countValues(theFirstFrame + frame, 1, left, top, w, h);
    return counts ? setCountedWindow(counts.get(), 0, false) : 0;
}

void DicomImage::buildTable()
{
    // Without a window the whole range of stored values is scaled.
    const int lowest = lowestValue();
    const int highest = lowest + (1 << theBitsStored) - 1;
    const double a = rescale(lowest), b = rescale(highest);
    const double low = std::min(a, b), range = std::max(a, b) - low;
    // The words that hold the same stored bits share a level: a run of 2^shift words for the
    // bits below, and the block of every stored value again for each pattern of bits above.
    const unsigned shift = static_cast<unsigned>(theHighBit + 1 - theBitsStored);
    const std::size_t run = std::size_t(1) << shift;
    const std::size_t block = run << theBitsStored;
    const std::size_t words = std::size_t(1) << theBitsAllocated;
    unsigned char *table = theTable.get();
    for (std::size_t bits = 0; bits < (std::size_t(1) << theBitsStored); ++bits) {
        const double x = rescale(storedValue(static_cast<unsigned>(bits << shift)));
        double y = 0.0;
        if (theHasWindow)
            y = linearWindow(x, theCentre, theWidth);
        else if (range > 0)
            y = (x - low) / range;
        const auto level = static_cast<unsigned char>(std::lround(std::clamp(y, 0.0, 1.0) * 255.0));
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
