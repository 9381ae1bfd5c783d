#include "plexra/lumxdose.h"

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

#include "keldata/kelfilefo.h"
#include "utlog/utlog.h"

namespace {

namespace logging = korvid::log4cplus;

// Logs one message of the dose operations from the calling statement; nothing is composed unless
// the level is enabled, and logging never makes an operation fail or throw.
template <typename... Parts>
void logDose(logging::LogLevel level, const LumIODSupport::SourceLocation &where, const Parts &...parts)
{
    if (!KEL_plexraLogger.isEnabledFor(level))
        return;
    try {
        logging::tostringstream &stream = logging::detail::get_macro_body_oss();
        (stream << ... << parts);
        logging::detail::macro_forced_log(KEL_plexraLogger, level, UtString(stream.str()), where.file, where.line,
                                          where.function);
    } catch (...) {
    }
}

#define LUM_DOSE_ERROR(...) logDose(logging::ERROR_LOG_LEVEL, LUM_SOURCE_LOCATION, __VA_ARGS__)
#define LUM_DOSE_TRACE(...) logDose(logging::TRACE_LOG_LEVEL, LUM_SOURCE_LOCATION, __VA_ARGS__)

bool traceEnabled() { return KEL_plexraLogger.isEnabledFor(logging::TRACE_LOG_LEVEL); }

// Tests the image parameters read in turn; the first failure is logged and returned.
UtCondition testImageParameters(int numberOfFrames, unsigned short bitsAllocated, unsigned short bitsStored,
                                unsigned short highBit, unsigned short pixelRepresentation)
{
    if (pixelRepresentation > 1) {
        LUM_DOSE_ERROR("Invalid value for PixelRepresentation (", pixelRepresentation, "), must be 0 or 1");
        return RT_EC_InvalidValue;
    }
    if (numberOfFrames < 0) {
        LUM_DOSE_ERROR("Invalid value for NumberOfFrames (", numberOfFrames, "), must be positive");
        return RT_EC_InvalidValue;
    }
    if (bitsStored != bitsAllocated) {
        LUM_DOSE_ERROR("Different values for BitsStored (", bitsStored, ") and BitsAllocated (", bitsAllocated,
                       "), must be the same");
        return RT_EC_InvalidValue;
    }
    if (int(highBit) != int(bitsStored) - 1) {
        LUM_DOSE_ERROR("Invalid value for HighBit (", highBit, "), must be BitsStored - 1 (", int(bitsStored) - 1,
                       ")");
        return RT_EC_InvalidValue;
    }
    return EC_Normal;
}

// One stored value of type T at the pixel index, from the bytes as the data library holds them
// (the machine's byte order).
template <class T>
double storedValue(const unsigned char *bytes, std::uint64_t index)
{
    T value;
    std::memcpy(&value, bytes + index * sizeof(T), sizeof(T));
    return static_cast<double>(value);
}

// The stored values of type T from a byte position on, each times a factor, as a random access
// range of doubles: a result assigned from it is written once per value, with no fill before.
template <class T>
class ScaledValues {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double *;
    using reference = double;

    ScaledValues(const unsigned char *at, double factor) : theAt(at), theFactor(factor) {}

    double operator*() const
    {
        T value;
        std::memcpy(&value, theAt, sizeof value);
        return theFactor * static_cast<double>(value);
    }
    double operator[](difference_type n) const { return *(*this + n); }
    ScaledValues &operator+=(difference_type n)
    {
        theAt += n * difference_type(sizeof(T));
        return *this;
    }
    ScaledValues &operator-=(difference_type n) { return *this += -n; }
    ScaledValues &operator++() { return *this += 1; }
    ScaledValues &operator--() { return *this += -1; }
    ScaledValues operator++(int)
    {
        const ScaledValues before = *this;
        *this += 1;
        return before;
    }
    ScaledValues operator--(int)
    {
        const ScaledValues before = *this;
        *this += -1;
        return before;
    }
    friend ScaledValues operator+(ScaledValues i, difference_type n) { return i += n; }
    friend ScaledValues operator+(difference_type n, ScaledValues i) { return i += n; }
    friend ScaledValues operator-(ScaledValues i, difference_type n) { return i += -n; }
    friend difference_type operator-(const ScaledValues &a, const ScaledValues &b)
    {
        return (a.theAt - b.theAt) / difference_type(sizeof(T));
    }
    friend bool operator==(const ScaledValues &a, const ScaledValues &b) { return a.theAt == b.theAt; }
    friend bool operator!=(const ScaledValues &a, const ScaledValues &b) { return a.theAt != b.theAt; }
    friend bool operator<(const ScaledValues &a, const ScaledValues &b) { return a.theAt < b.theAt; }
    friend bool operator>(const ScaledValues &a, const ScaledValues &b) { return a.theAt > b.theAt; }
    friend bool operator<=(const ScaledValues &a, const ScaledValues &b) { return a.theAt <= b.theAt; }
    friend bool operator>=(const ScaledValues &a, const ScaledValues &b) { return a.theAt >= b.theAt; }

private:
    const unsigned char *theAt;
    double theFactor;
};

// count values of type T from the pixel index first, each times factor, as the result's values.
template <class T>
void assignScaled(const unsigned char *bytes, std::uint64_t first, std::uint64_t count, double factor,
                  UtVector<double> &result)
{
    const ScaledValues<T> begin(bytes + first * sizeof(T), factor);
    result.assign(begin, begin + static_cast<std::ptrdiff_t>(count));
}

// The stored values of the pixel data element, read in place: nothing is copied. Made for one
// operation, which tells whether it traces (the level is tested once per operation); the element
// must not change while it is used.
class PixelDataAccess {
public:
    PixelDataAccess(const KelPixelData &pixelData, unsigned short bitsAllocated, unsigned short pixelRepresentation,
                    bool trace)
        : thePixelData(pixelData), theBitsAllocated(bitsAllocated), theSigned(pixelRepresentation == 1),
          theTrace(trace)
    {
    }

    // Whether count pixels from the pixel index first can be read: 16 or 32 bits allocated,
    // native (not encapsulated) pixel data, and the pixels' bytes inside the element's value.
    UtCondition check(std::uint64_t first, std::uint64_t count) const
    {
        if (theBitsAllocated != 16 && theBitsAllocated != 32) {
            LUM_DOSE_ERROR("Invalid value for BitsAllocated (", theBitsAllocated, "), only 16 and 32 allowed");
            return RT_EC_InvalidValue;
        }
        if (theTrace)
            LUM_DOSE_TRACE("Dose image uses ", theBitsAllocated, " bit per pixel");
        if (thePixelData.isEncapsulated()) {
            LUM_DOSE_ERROR("Encapsulated (compressed) pixel data is not supported, only native pixel data");
            return RT_EC_UnsupportedValue;
        }
        const std::uint64_t length = thePixelData.getValue().length();
        const std::uint64_t pixels = length / pixelSize();
        if (first > pixels || count > pixels - first) {
            LUM_DOSE_ERROR("PixelData (7FE0,0010) of ", length, " bytes ends before pixel ", first + count - 1, " (",
                           pixelSize(), " bytes per pixel)");
            return RT_EC_InvalidValue;
        }
        return EC_Normal;
    }

    // The stored value of a pixel that check() accepted.
    double value(std::uint64_t index) const
    {
        if (theTrace)
            LUM_DOSE_TRACE(theSigned ? "Accessing signed dose image data" : "Accessing unsigned dose image data");
        const unsigned char *bytes = thePixelData.getValue().data();
        if (theBitsAllocated == 16)
            return theSigned ? storedValue<std::int16_t>(bytes, index) : storedValue<std::uint16_t>(bytes, index);
        return theSigned ? storedValue<std::int32_t>(bytes, index) : storedValue<std::uint32_t>(bytes, index);
    }

    // The stored values of a run of pixels that check() accepted, each times factor, as the
    // result's values; throws std::bad_alloc when the result cannot grow.
    void values(std::uint64_t first, std::uint64_t count, double factor, UtVector<double> &result) const
    {
        const unsigned char *bytes = thePixelData.getValue().data();
        if (theBitsAllocated == 16) {
            if (theSigned)
                assignScaled<std::int16_t>(bytes, first, count, factor, result);
            else
                assignScaled<std::uint16_t>(bytes, first, count, factor, result);
        } else if (theSigned) {
            assignScaled<std::int32_t>(bytes, first, count, factor, result);
        } else {
            assignScaled<std::uint32_t>(bytes, first, count, factor, result);
        }
    }

private:
    unsigned pixelSize() const { return theBitsAllocated / 8u; }

    const KelPixelData &thePixelData;
    unsigned short theBitsAllocated;
    bool theSigned;
    bool theTrace;
};

} // namespace

// The image parameters every dose operation reads (at position 0, through the object's getters)
// and tests. Pixel counts and byte lengths are 64-bit: no product of them wraps.
struct LumDose::ImageParameters {
    unsigned int numberOfFrames = 0;
    unsigned short rows = 0;
    unsigned short columns = 0;
    unsigned short bitsAllocated = 0;
    unsigned short pixelRepresentation = 0;

    std::uint64_t framePixels() const { return std::uint64_t(rows) * columns; }
};

UtCondition LumDose::getImageParameters(ImageParameters &parameters) const
{
    int frames = 0;
    unsigned short bitsStored = 0;
    unsigned short highBit = 0;
    UtCondition result = readFrameCount(frames);
    if (result.good())
        result = getRows(parameters.rows, 0);
    if (result.good())
        result = getColumns(parameters.columns, 0);
    if (result.good())
        result = getBitsAllocated(parameters.bitsAllocated, 0);
    if (result.good())
        result = getBitsStored(bitsStored, 0);
    if (result.good())
        result = getHighBit(highBit, 0);
    if (result.good())
        result = getPixelRepresentation(parameters.pixelRepresentation, 0);
    if (result.good())
        result = testImageParameters(frames, parameters.bitsAllocated, bitsStored, highBit,
                                     parameters.pixelRepresentation);
    if (result.good())
        parameters.numberOfFrames = static_cast<unsigned int>(frames);
    return result;
}

UtCondition LumDose::getFrameCount(int &numberOfFrames) const
{
    int frames = 0;
    const UtCondition result = readFrameCount(frames);
    if (result.good() && frames < 0)
        return frameCountRefused(RT_EC_InvalidValue, "is negative");
    if (result.good())
        numberOfFrames = frames;
    return result;
}

UtCondition LumDose::readFrameCount(int &numberOfFrames) const
{
    // A dose without the multi-frame module holds one frame, as DICOM reads an image without
    // the attribute.
    if (NumberOfFrames.isEmpty() && !theNumberOfFramesRead) {
        numberOfFrames = 1;
        return EC_Normal;
    }
    const UtCondition result = getNumberOfFrames(numberOfFrames, 0);
    return result.good() ? result : frameCountRefused(result, "cannot be read as an integer");
}

UtCondition LumDose::frameCountRefused(const UtCondition &refusal, const char *why) const
{
    try {
        UtString value;
        if (NumberOfFrames.getUtStringArray(value).bad())
            return EC_MemoryExhausted;
        const UtString name =
            UtString(NumberOfFrames.getTag().getTagName()) + " " + NumberOfFrames.getTag().getKey().toString();
        return makeUtCondition(refusal.module(), refusal.code(), refusal.status(),
                               value.empty() ? name + " is present but empty" : name + " \"" + value + "\" " + why);
    } catch (const std::bad_alloc &) {
        return EC_MemoryExhausted;
    }
}

LumDose::LumDose() = default;

LumDose::LumDose(const LumDose &copy) = default;

LumDose::LumDose(LumDose &&source) : LumDose(static_cast<const LumDose &>(source)) {}

LumDose &LumDose::operator=(const LumDose &copy)
{
    LumDoseIOD::operator=(copy);
    theNumberOfFramesRead = copy.theNumberOfFramesRead;
    return *this;
}

LumDose &LumDose::operator=(LumDose &&source)
{
    return *this = static_cast<const LumDose &>(source);
}

LumDose::~LumDose() = default;

bool LumDose::isValid()
{
    ImageParameters parameters;
    return getImageParameters(parameters).good() &&
           (parameters.bitsAllocated == 16 || parameters.bitsAllocated == 32);
}

void LumDose::clear()
{
    LumDoseIOD::clear();
    theNumberOfFramesRead = false;
}

UtCondition LumDose::read(KelItem &dataset)
{
    // The base clears the object first, through clear().
    const UtCondition result = LumDoseIOD::read(dataset);
    theNumberOfFramesRead = result.good() && dataset.tagExists(NumberOfFrames.getTag().getKey());
    return result;
}

UtCondition LumDose::loadFile(const UtFilename &fileName, E_FileReadMode readMode, E_TransferSyntax readXfer)
{
    KelFileFormat file;
    UtCondition result = file.loadFile(fileName, readXfer, EGL_noChange, 4096, readMode);
    if (result.good())
        result = read(*file.getDataset());
    return result;
}

UtCondition LumDose::getDose(double &dose, unsigned int x, unsigned int y, unsigned int frame) const
{
    double scaling = 0.0;
    UtCondition result = getDoseGridScaling(scaling, 0);
    double value = 0.0;
    if (result.good())
        result = getUnscaledDose(value, x, y, frame);
    dose = result.good() ? scaling * value : 0.0;
    return result;
}

double LumDose::getDose(unsigned int x, unsigned int y, unsigned int frame) const
{
    double dose = 0.0;
    return getDose(dose, x, y, frame).good() ? dose : 0.0;
}

UtCondition LumDose::getUnscaledDose(double &value, unsigned int x, unsigned int y, unsigned int frame) const
{
    ImageParameters parameters;
    const UtCondition result = getImageParameters(parameters);
    if (result.bad())
        return result;
    if (x >= parameters.columns || y >= parameters.rows || frame >= parameters.numberOfFrames)
        return EC_IllegalParameter;
    const std::uint64_t index = x + std::uint64_t(y) * parameters.columns + frame * parameters.framePixels();
    const bool trace = traceEnabled();
    if (trace)
        LUM_DOSE_TRACE("Getting pixel (", x, ",", y, ") of frame ", frame, " (index ", index, ")");
    const PixelDataAccess access(getPixelData(), parameters.bitsAllocated, parameters.pixelRepresentation, trace);
    const UtCondition checked = access.check(index, 1);
    if (checked.good())
        value = access.value(index);
    return checked;
}

double LumDose::getUnscaledDose(unsigned int x, unsigned int y, unsigned int frame) const
{
    double value = 0.0;
    return getUnscaledDose(value, x, y, frame).good() ? value : 0.0;
}

UtCondition LumDose::getDoseImage(UtVector<double> &image, unsigned int frame) const
{
    image.clear();
    ImageParameters parameters;
    double scaling = 0.0;
    UtCondition result = getImageParameters(parameters);
    if (result.good())
        result = getDoseGridScaling(scaling, 0);
    if (result.bad())
        return result;
    if (frame >= parameters.numberOfFrames)
        return EC_IllegalParameter;
    const std::uint64_t length = parameters.framePixels();
    const std::uint64_t offset = frame * length;
    const bool trace = traceEnabled();
    if (trace)
        LUM_DOSE_TRACE("Getting dose image for frame ", frame, " (offset=", offset, ", length=", length, ")");
    const PixelDataAccess access(getPixelData(), parameters.bitsAllocated, parameters.pixelRepresentation, trace);
    result = access.check(offset, length);
    if (result.bad())
        return result;
    // The frame's doses are written once each into the image's storage, which a repeated read
    // reuses: no zero fill before them.
    try {
        access.values(offset, length, scaling, image);
    } catch (const std::bad_alloc &) {
        image.clear();
        return EC_MemoryExhausted;
    }
    return EC_Normal;
}

UtCondition LumDose::getDoseImages(UtVector<UtVector<double>> &images) const
{
    int numberOfFrames = 0;
    UtCondition result = readFrameCount(numberOfFrames);
    if (result.good() && numberOfFrames < 0) {
        LUM_DOSE_ERROR("Invalid value for NumberOfFrames (", numberOfFrames, "), must be positive");
        result = frameCountRefused(EC_IllegalParameter, "is negative");
    }
    // Every frame must be readable before the result is sized: its size then stays within what
    // the pixel data holds.
    ImageParameters parameters;
    if (result.good())
        result = getImageParameters(parameters);
    if (result.good() && parameters.numberOfFrames > 0) {
        if (parameters.framePixels() == 0) {
            LUM_DOSE_ERROR("Invalid value for Rows (", parameters.rows, ") or Columns (", parameters.columns,
                           "), a frame must hold a pixel");
            result = RT_EC_InvalidValue;
        } else {
            result = PixelDataAccess(getPixelData(), parameters.bitsAllocated, parameters.pixelRepresentation, false)
                         .check(0, parameters.numberOfFrames * parameters.framePixels());
        }
    }
    // The images the caller's container already holds keep their storage for the frames they
    // receive: a repeated read allocates nothing.
    if (result.good()) {
        try {
            images.resize(parameters.numberOfFrames);
        } catch (const std::bad_alloc &) {
            result = EC_MemoryExhausted;
        }
    }
    for (unsigned int frame = 0; result.good() && frame < parameters.numberOfFrames; ++frame)
        result = getDoseImage(images[frame], frame);
    if (result.bad())
        images.clear();
    return result;
}

unsigned short LumDose::getDoseImageWidth() const
{
    unsigned short columns = 0;
    return getColumns(columns, 0).good() ? columns : 0;
}

unsigned short LumDose::getDoseImageHeight() const
{
    unsigned short rows = 0;
    return getRows(rows, 0).good() ? rows : 0;
}
