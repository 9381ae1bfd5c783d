// LumDose: voxel, frame and grid reads over 16- and 32-bit, signed and unsigned stored values,
// the image parameter tests and their messages, the refusals that keep a read inside the pixel
// data (encapsulated data, data shorter than the grid, index arithmetic beyond 32 bits), loading
// a file written by pydicom.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "logcapture.h"
#include "objectfiles.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "testutil.h"

namespace {

using namespace plexratest;

constexpr int TraceLevel = 0;

// The image parameters of a dose (BitsStored is BitsAllocated, HighBit one less).
struct Grid {
    unsigned short columns;
    unsigned short rows;
    int numberOfFrames;
    unsigned short bitsAllocated;
    unsigned short pixelRepresentation;
};

void setGrid(LumDose &dose, const Grid &grid)
{
    check(dose.setColumns(grid.columns, 0));
    check(dose.setRows(grid.rows, 0));
    check(dose.setNumberOfFrames(std::to_string(grid.numberOfFrames)));
    check(dose.setBitsAllocated(grid.bitsAllocated, 0));
    check(dose.setBitsStored(grid.bitsAllocated, 0));
    check(dose.setHighBit(static_cast<unsigned short>(grid.bitsAllocated - 1), 0));
    check(dose.setPixelRepresentation(grid.pixelRepresentation, 0));
}

// The stored values as pixel data of that many bits, in the machine's byte order.
void setValues(LumDose &dose, unsigned bits, const std::vector<long long> &values)
{
    std::vector<unsigned short> words(values.size() * bits / 16);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (bits == 16) {
            const auto value = static_cast<std::uint16_t>(values[i]);
            std::memcpy(&words[i], &value, sizeof value);
        } else {
            const auto value = static_cast<std::uint32_t>(values[i]);
            std::memcpy(&words[2 * i], &value, sizeof value);
        }
    }
    check(dose.getPixelData().putUint16Array(words.data(), words.size()));
}

// A dose of the grid with its stored values and scaling 0.5.
void makeDose(LumDose &dose, const Grid &grid, const std::vector<long long> &values)
{
    setGrid(dose, grid);
    setValues(dose, grid.bitsAllocated, values);
    check(dose.setDoseGridScaling("0.5"));
}

std::vector<long long> countingFrom(long long first, std::size_t count)
{
    std::vector<long long> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(first + static_cast<long long>(i));
    return values;
}

// The numbers of a line that pydicom printed.
std::vector<double> numbersOf(const std::string &line)
{
    std::istringstream numbers(line);
    std::vector<double> values;
    for (double v; numbers >> v;)
        values.push_back(v);
    return values;
}

// Expects every dose read to be refused: the voxel (x, y, frame) and its frame with the condition
// read, the whole grid with grid; nothing is handed out.
void expectReadsRefused(const LumDose &dose, const UtCondition &read, const UtCondition &grid, unsigned int x = 0,
                        unsigned int y = 0, unsigned int frame = 0)
{
    double value = -7.0;
    EXPECT_EQ(dose.getUnscaledDose(value, x, y, frame), read);
    EXPECT_EQ(value, -7.0);
    double gy = -7.0;
    EXPECT_EQ(dose.getDose(gy, x, y, frame), read);
    EXPECT_EQ(gy, 0.0);
    UtVector<double> image = {1.0};
    EXPECT_EQ(dose.getDoseImage(image, frame), read);
    EXPECT_TRUE(image.empty());
    UtVector<UtVector<double>> images(1);
    EXPECT_EQ(dose.getDoseImages(images), grid);
    EXPECT_TRUE(images.empty());
}

// ---------------------------------------------------------------------------------------------
// Voxels, frames and the whole grid

struct Kind {
    const char *name;
    unsigned short bits;
    unsigned short representation;
    long long allBitsSet; // the stored value whose bits are all set, as read
    long long extreme;    // the value farthest from 0 the kind holds besides it
};

const std::vector<Kind> Kinds = {
    {"16 bits unsigned", 16, 0, 65535, 32768},
    {"16 bits signed", 16, 1, -1, -32768},
    {"32 bits unsigned", 32, 0, 4294967295LL, 2147483648LL},
    {"32 bits signed", 32, 1, -1, -2147483648LL},
};

TEST(DoseVoxels, AVoxelIsItsColumnPlusItsRowAndFrameTimesTheirSizesInEveryKindOfValue)
{
    for (const Kind &kind : Kinds) {
        SCOPED_TRACE(kind.name);
        // 2 columns, 2 rows, 2 frames: pixel i holds 10 * i, pixel 6 the extreme, pixel 7 all bits.
        std::vector<long long> values = countingFrom(0, 8);
        for (long long &v : values)
            v *= 10;
        values[6] = kind.extreme;
        values[7] = kind.allBitsSet;
        LumDose dose;
        makeDose(dose, {2, 2, 2, kind.bits, kind.representation}, values);
        EXPECT_TRUE(dose.isValid());
        double value = -7.0;
        check(dose.getUnscaledDose(value, 1, 0, 1));
        EXPECT_EQ(value, 50.0); // pixel 1 + 0 * 2 + 1 * 4
        check(dose.getUnscaledDose(value, 0, 1, 0));
        EXPECT_EQ(value, 20.0);
        EXPECT_EQ(dose.getUnscaledDose(0, 1, 1), double(kind.extreme));
        EXPECT_EQ(dose.getUnscaledDose(1, 1, 1), double(kind.allBitsSet)); // the last voxel
        double gy = -7.0;
        check(dose.getDose(gy, 1, 1, 1));
        EXPECT_EQ(gy, 0.5 * double(kind.allBitsSet));
        EXPECT_EQ(dose.getDose(1, 0, 1), 25.0);

        // One past the last column, row or frame: refused, value untouched.
        for (const auto &[x, y, frame] : {std::tuple{2u, 0u, 0u}, std::tuple{0u, 2u, 0u}, std::tuple{0u, 0u, 2u}}) {
            value = -7.0;
            EXPECT_EQ(dose.getUnscaledDose(value, x, y, frame), EC_IllegalParameter);
            EXPECT_EQ(value, -7.0);
            gy = -7.0;
            EXPECT_EQ(dose.getDose(gy, x, y, frame), EC_IllegalParameter);
            EXPECT_EQ(gy, 0.0);
            EXPECT_EQ(dose.getDose(x, y, frame), 0.0);
        }
    }
}

TEST(DoseVoxels, AFrameIsItsRunOfPixelsScaledAndTheGridEveryFrameInOrder)
{
    for (const Kind &kind : Kinds) {
        SCOPED_TRACE(kind.name);
        // 3 columns, 2 rows, 3 frames: frame f holds pixels 6f to 6f + 5.
        std::vector<long long> values = countingFrom(1, 18);
        values[17] = kind.allBitsSet;
        LumDose dose;
        makeDose(dose, {3, 2, 3, kind.bits, kind.representation}, values);
        UtVector<double> image = {99.0};
        check(dose.getDoseImage(image, 1));
        EXPECT_EQ(image, (UtVector<double>{3.5, 4.0, 4.5, 5.0, 5.5, 6.0}));
        UtVector<UtVector<double>> images;
        check(dose.getDoseImages(images));
        ASSERT_EQ(images.size(), 3u);
        EXPECT_EQ(images[1], image);
        EXPECT_EQ(images[0][0], 0.5);
        EXPECT_EQ(images[2][5], 0.5 * double(kind.allBitsSet));
        // Read again into the same result, the images keep their storage.
        const double *first = images[0].data();
        check(dose.getDoseImages(images));
        EXPECT_EQ(images[0].data(), first);
        EXPECT_EQ(images[1], image);
        EXPECT_EQ(dose.getDoseImage(image, 3), EC_IllegalParameter);
        EXPECT_TRUE(image.empty());
    }
}

TEST(DoseVoxels, WithoutScalingOnlyTheStoredValuesAnswer)
{
    LumDose dose;
    setGrid(dose, {2, 1, 1, 16, 0});
    setValues(dose, 16, {7, 9});
    double gy = -7.0;
    EXPECT_TRUE(dose.getDose(gy, 1, 0, 0).bad());
    EXPECT_EQ(gy, 0.0);
    EXPECT_EQ(dose.getDose(1, 0, 0), 0.0);
    EXPECT_EQ(dose.getUnscaledDose(1, 0, 0), 9.0);
    UtVector<double> image;
    EXPECT_TRUE(dose.getDoseImage(image, 0).bad());
    UtVector<UtVector<double>> images;
    EXPECT_TRUE(dose.getDoseImages(images).bad());
    EXPECT_TRUE(images.empty());
    EXPECT_TRUE(dose.isValid()); // the scaling is no image parameter
}

TEST(DoseVoxels, AVoxelReadTracesItsPixelItsCellSizeAndItsSign)
{
    LumDose dose;
    makeDose(dose, {2, 2, 2, 32, 1}, countingFrom(0, 8));
    {
        LogCapture log(TraceLevel);
        EXPECT_EQ(dose.getUnscaledDose(1, 0, 1), 5.0);
        EXPECT_EQ(log.texts(), (std::vector<std::string>{"Getting pixel (1,0) of frame 1 (index 5)",
                                                          "Dose image uses 32 bit per pixel",
                                                          "Accessing signed dose image data"}));
    }
    LogCapture log(TraceLevel);
    UtVector<double> image;
    check(dose.getDoseImage(image, 1));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Getting dose image for frame 1 (offset=4, length=4)",
                                                      "Dose image uses 32 bit per pixel"}));
    // Above the trace level nothing is composed.
    LogCapture quiet(TraceLevel + 1);
    log.markStream();
    dose.getUnscaledDose(1, 0, 1);
    EXPECT_TRUE(log.streamMarked());
    EXPECT_TRUE(quiet.messages().empty());
}

TEST(DoseVoxels, AGridWithoutFramesHasNoVoxelsAndAnEmptyResult)
{
    LumDose dose;
    makeDose(dose, {2, 2, 0, 16, 0}, {});
    EXPECT_TRUE(dose.isValid());
    double value = -7.0;
    EXPECT_EQ(dose.getUnscaledDose(value, 0, 0, 0), EC_IllegalParameter);
    UtVector<double> image;
    EXPECT_EQ(dose.getDoseImage(image, 0), EC_IllegalParameter);
    UtVector<UtVector<double>> images(2);
    check(dose.getDoseImages(images));
    EXPECT_TRUE(images.empty());
    EXPECT_EQ(dose.getDoseImageWidth(), 2);
    EXPECT_EQ(dose.getDoseImageHeight(), 2);
}

// ---------------------------------------------------------------------------------------------
// The image parameters

struct ParameterCase {
    const char *name;
    std::function<void(LumDose &)> spoil; // applied to a valid 16-bit dose
    const char *message;                  // the error logged once by each read
    UtConditionConst readResult;          // of a voxel, a frame and the grid
    UtConditionConst gridResult;
};

TEST(DoseParameters, EachInconsistentParameterIsReportedOnceAndRefusesEveryRead)
{
    const std::vector<ParameterCase> cases = {
        {"PixelRepresentation 2", [](LumDose &d) { check(d.setPixelRepresentation(2, 0)); },
         "Invalid value for PixelRepresentation (2), must be 0 or 1", RT_EC_InvalidValue, RT_EC_InvalidValue},
        {"NumberOfFrames -1", [](LumDose &d) { check(d.setNumberOfFrames("-1")); },
         "Invalid value for NumberOfFrames (-1), must be positive", RT_EC_InvalidValue, EC_IllegalParameter},
        {"BitsStored 12", [](LumDose &d) { check(d.setBitsStored(12, 0)); },
         "Different values for BitsStored (12) and BitsAllocated (16), must be the same", RT_EC_InvalidValue,
         RT_EC_InvalidValue},
        {"HighBit 11", [](LumDose &d) { check(d.setHighBit(11, 0)); },
         "Invalid value for HighBit (11), must be BitsStored - 1 (15)", RT_EC_InvalidValue, RT_EC_InvalidValue},
        {"BitsAllocated and BitsStored 0", [](LumDose &d) {
             check(d.setBitsAllocated(0, 0));
             check(d.setBitsStored(0, 0));
         },
         "Invalid value for HighBit (15), must be BitsStored - 1 (-1)", RT_EC_InvalidValue, RT_EC_InvalidValue},
        {"BitsAllocated 8", [](LumDose &d) {
             check(d.setBitsAllocated(8, 0));
             check(d.setBitsStored(8, 0));
             check(d.setHighBit(7, 0));
         },
         "Invalid value for BitsAllocated (8), only 16 and 32 allowed", RT_EC_InvalidValue, RT_EC_InvalidValue},
    };
    for (const ParameterCase &c : cases) {
        SCOPED_TRACE(c.name);
        LumDose dose;
        makeDose(dose, {2, 2, 2, 16, 0}, countingFrom(0, 8));
        c.spoil(dose);
        LogCapture log(ErrorLevel);
        expectReadsRefused(dose, c.readResult, c.gridResult);
        EXPECT_EQ(log.texts(ErrorLevel), std::vector<std::string>(4, c.message)); // once by each read
        // Nor can it be written; the refusal logs the failing test too (BitsAllocated only
        // fails the validity test, silently).
        log.clear();
        EXPECT_FALSE(dose.isValid());
        KelDataset dataset;
        EXPECT_EQ(dose.write(dataset), RT_EC_InvalidObject);
        EXPECT_EQ(dataset.card(), 0u);
        EXPECT_EQ(log.texts(ErrorLevel).size(), std::string(c.name) == "BitsAllocated 8" ? 0u : 2u);
    }
}

// A dataset of an RT Dose of 3 columns and 2 rows of unsigned 16-bit values 0 to 5 times the
// frames, scaling 0.5, with NumberOfFrames as given (nullptr: absent) and without the tag
// omitted (none when it is 0).
KelDataset doseDataset(const char *numberOfFrames, unsigned frames, std::uint32_t omitted = 0)
{
    KelDataset dataset;
    check(dataset.putAndInsertString(KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.481.2"));
    if (numberOfFrames)
        check(dataset.putAndInsertString(KelTagKey(0x0028, 0x0008), numberOfFrames));
    const std::vector<std::pair<std::uint16_t, unsigned short>> parameters = {
        {0x0010, 2}, {0x0011, 3}, {0x0100, 16}, {0x0101, 16}, {0x0102, 15}, {0x0103, 0}};
    for (const auto &[element, value] : parameters)
        check(dataset.putAndInsertUint16(KelTagKey(0x0028, element), value));
    check(dataset.putAndInsertString(KelTagKey(0x3004, 0x000E), "0.5"));
    std::vector<unsigned short> values;
    for (unsigned short v = 0; v < 6 * frames; ++v)
        values.push_back(v);
    check(dataset.putAndInsertUint16Array(KelTagKey(0x7FE0, 0x0010), values.data(), values.size()));
    if (omitted)
        check(dataset.findAndDeleteElement(KelTagKey(omitted >> 16, omitted & 0xFFFF)));
    return dataset;
}

TEST(DoseParameters, AnAbsentParameterFailsEveryReadWithItsGettersConditionWithoutAMessage)
{
    LumDose dose;
    KelDataset dataset = doseDataset("1", 1, 0x00280102); // no HighBit
    check(dose.read(dataset));
    unsigned short highBit = 0;
    const UtCondition absent = dose.getHighBit(highBit, 0);
    ASSERT_TRUE(absent.bad());
    LogCapture log(ErrorLevel);
    expectReadsRefused(dose, absent, absent);
    EXPECT_FALSE(dose.isValid());
    KelDataset written;
    EXPECT_EQ(dose.write(written), RT_EC_InvalidObject);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(dose.getDoseImageWidth(), 3);
    EXPECT_EQ(dose.getDoseImageHeight(), 2);

    LumDose fresh;
    EXPECT_EQ(fresh.getDoseImageWidth(), 0);
    EXPECT_EQ(fresh.getDoseImageHeight(), 0);
    EXPECT_EQ(fresh.write(written), RT_EC_InvalidObject);
    EXPECT_EQ(written.card(), 0u);
}

// Without NumberOfFrames (no multi-frame module, as a dose plane) a dose holds one frame; a
// NumberOfFrames that is there without a usable value refuses the reads as any bad parameter.
TEST(DoseFrames, AnAbsentFrameCountIsOneFrameAndAPresentOneMustHoldAValidCount)
{
    struct FramesCase {
        const char *name;
        const char *numberOfFrames;  // nullptr: absent
        UtConditionConst readResult; // of a voxel and a frame; EC_Normal: one frame reads
        UtConditionConst gridResult; // the getter's condition instead where it fails
    };
    const std::vector<FramesCase> cases = {
        {"absent", nullptr, EC_Normal, EC_Normal},
        {"empty", "", EC_IllegalParameter, EC_IllegalParameter},
        {"not a number", "x", EC_IllegalParameter, EC_IllegalParameter},
        {"0", "0", EC_IllegalParameter, EC_Normal},
        {"-1", "-1", RT_EC_InvalidValue, EC_IllegalParameter},
    };
    for (const FramesCase &c : cases) {
        SCOPED_TRACE(c.name);
        LumDose dose;
        KelDataset dataset = doseDataset(c.numberOfFrames, 1);
        check(dose.read(dataset));
        int frames = 0;
        const UtCondition getter = dose.getNumberOfFrames(frames, 0);
        const bool unreadable = c.numberOfFrames && getter.bad();
        const UtCondition read = unreadable ? getter : UtCondition(c.readResult);
        const UtCondition grid = unreadable ? getter : UtCondition(c.gridResult);
        // The frame count is the one the reads take; where none can be taken, the voxel reads'
        // refusal, whose text names the value.
        int counted = -7;
        const UtCondition count = dose.getFrameCount(counted);
        if (grid.good()) {
            check(count);
            EXPECT_EQ(counted, c.numberOfFrames ? std::stoi(c.numberOfFrames) : 1);
        } else {
            EXPECT_EQ(count, unreadable ? getter : UtCondition(RT_EC_InvalidValue));
            EXPECT_EQ(counted, -7);
            const std::string value = c.numberOfFrames;
            const std::string named =
                "NumberOfFrames (0028,0008) " + (value.empty() ? "is present but empty" : "\"" + value + "\"");
            EXPECT_EQ(std::string(count.text()).rfind(named, 0), 0u) << count.text();
        }
        if (read.good()) {
            EXPECT_TRUE(dose.isValid());
            UtVector<UtVector<double>> images;
            check(dose.getDoseImages(images));
            EXPECT_EQ(images, (UtVector<UtVector<double>>{{0.0, 0.5, 1.0, 1.5, 2.0, 2.5}}));
            EXPECT_EQ(dose.getDose(2, 1, 0), 2.5);
            double value = -7.0;
            EXPECT_EQ(dose.getUnscaledDose(value, 0, 0, 1), EC_IllegalParameter);
            UtVector<double> image;
            EXPECT_EQ(dose.getDoseImage(image, 1), EC_IllegalParameter);
            continue;
        }
        expectReadsRefused(dose, read, grid);
        EXPECT_EQ(dose.isValid(), std::string(c.name) == "0");
        if (unreadable) {
            KelDataset written;
            EXPECT_EQ(dose.write(written), RT_EC_InvalidObject);
            EXPECT_EQ(written.card(), 0u);
        }
    }

    // A frame count set later counts; emptied by its setter, the dose holds one frame again,
    // unless it was read without a value.
    LumDose dose;
    KelDataset plane = doseDataset(nullptr, 2);
    check(dose.read(plane));
    check(dose.setNumberOfFrames("2"));
    EXPECT_EQ(dose.getDose(2, 1, 1), 5.5);
    check(dose.setNumberOfFrames("", false));
    EXPECT_EQ(dose.getUnscaledDose(0, 0, 1), 0.0);
    EXPECT_EQ(dose.getUnscaledDose(2, 1, 0), 5.0);
    KelDataset empty = doseDataset("", 2);
    check(dose.read(empty));
    EXPECT_FALSE(dose.isValid());
    LumDose copy(dose);
    EXPECT_FALSE(copy.isValid());
    dose.clear();
    check(dose.setRows(1, 0));
    check(dose.setColumns(1, 0));
    check(dose.setBitsAllocated(16, 0));
    check(dose.setBitsStored(16, 0));
    check(dose.setHighBit(15, 0));
    check(dose.setPixelRepresentation(0, 0));
    EXPECT_TRUE(dose.isValid());
}

// ---------------------------------------------------------------------------------------------
// Reads that stay inside the pixel data

// A read whose pixel lies beyond the data used to succeed with the value of a failed partial
// read (all bits set): it fails now, and the value is left alone.
TEST(DoseBounds, AVoxelBeyondThePixelDataIsRefusedNotReadAsAllBitsSet)
{
    for (const Kind &kind : Kinds) {
        SCOPED_TRACE(kind.name);
        LumDose dose;
        makeDose(dose, {2, 2, 2, kind.bits, kind.representation}, countingFrom(1, 5)); // 8 voxels, 5 values
        LogCapture log(ErrorLevel);
        EXPECT_EQ(dose.getUnscaledDose(0, 0, 1), 5.0);
        UtVector<double> image;
        check(dose.getDoseImage(image, 0));
        expectReadsRefused(dose, RT_EC_InvalidValue, RT_EC_InvalidValue, 1, 0, 1);
        ASSERT_EQ(log.texts(ErrorLevel).size(), 4u);
        const std::string bytes = std::to_string(5 * kind.bits / 8);
        EXPECT_EQ(log.texts(ErrorLevel)[0], "PixelData (7FE0,0010) of " + bytes + " bytes ends before pixel 5 (" +
                                        std::to_string(kind.bits / 8) + " bytes per pixel)");
    }
}

// With 32-bit byte offsets, voxel (0, 0, 2) of a 32768 x 32768 grid of 16-bit pixels lay at byte
// 2^32, which wrapped to byte 0: the first voxel's value came back. The 64-bit offset lies far
// beyond the data.
TEST(DoseBounds, OffsetsBeyondThirtyTwoBitsDoNotWrapOntoTheStartOfTheData)
{
    LumDose dose;
    makeDose(dose, {32768, 32768, 3, 16, 0}, {4321, 1, 2, 3});
    EXPECT_EQ(dose.getUnscaledDose(0, 0, 0), 4321.0);
    expectReadsRefused(dose, RT_EC_InvalidValue, RT_EC_InvalidValue, 0, 0, 2);
}

// The grid used to be sized by NumberOfFrames before any frame was read: 2^31 - 1 frames of a
// few bytes of data asked for some 50 GB. Every parameter and the size of the data is checked
// first now, and nothing is allocated for a grid the data cannot hold.
TEST(DoseBounds, TheGridIsCheckedAgainstTheDataBeforeItsResultIsSized)
{
    struct Case {
        const char *name;
        Grid grid;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"more frames than data", {1, 1, 2147483647, 16, 0},
         "PixelData (7FE0,0010) of 8 bytes ends before pixel 2147483646 (2 bytes per pixel)"},
        {"a bad parameter besides", {1, 1, 2147483647, 16, 2},
         "Invalid value for PixelRepresentation (2), must be 0 or 1"},
        {"frames without pixels", {0, 1, 2147483647, 16, 0},
         "Invalid value for Rows (1) or Columns (0), a frame must hold a pixel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LumDose dose;
        makeDose(dose, c.grid, {1, 2, 3, 4});
        LogCapture log(ErrorLevel);
        UtVector<UtVector<double>> images;
        EXPECT_TRUE(dose.getDoseImages(images).bad());
        EXPECT_TRUE(images.empty());
        EXPECT_EQ(images.capacity(), 0u);
        EXPECT_EQ(log.texts(ErrorLevel), std::vector<std::string>{c.message});
    }
}

// Compressed pixel data used to be read as voxels (the failed partial read's all-bits-set value,
// with EC_Normal): it is refused with its own condition.
TEST(DoseBounds, EncapsulatedPixelDataIsRefusedNotReadAsVoxels)
{
    LumDose dose;
    makeDose(dose, {2, 1, 1, 16, 0}, {});
    KelValue fragment;
    ASSERT_TRUE(fragment.assign("\x01\x00\x02\x00", 4));
    check(dose.getPixelData().addFragment(KelValue()));
    check(dose.getPixelData().addFragment(fragment));
    const char *const message = "Encapsulated (compressed) pixel data is not supported, only native pixel data";
    LogCapture log(ErrorLevel);
    expectReadsRefused(dose, RT_EC_UnsupportedValue, RT_EC_UnsupportedValue);
    EXPECT_EQ(log.texts(ErrorLevel), std::vector<std::string>(4, message));
}

// ---------------------------------------------------------------------------------------------
// The operations reach each other through the virtual functions

class FailingSecondFrame : public LumDose {
public:
    mutable std::vector<unsigned int> frames;

    using LumDose::getDoseImage;
    using LumDose::getUnscaledDose;

    UtCondition getDoseImage(UtVector<double> &image, unsigned int frame) const override
    {
        frames.push_back(frame);
        if (frame == 1) {
            image.assign(3, 1.0);
            return EC_IllegalCall;
        }
        return LumDose::getDoseImage(image, frame);
    }
    UtCondition getUnscaledDose(double &value, unsigned int x, unsigned int y, unsigned int frame) const override
    {
        value = 100.0 + x + 10 * y + frame;
        return EC_Normal;
    }
};

TEST(DoseDerived, AFailingFrameEmptiesTheGridAndOverridesServeTheOtherReads)
{
    FailingSecondFrame dose;
    makeDose(dose, {3, 1, 3, 16, 0}, countingFrom(0, 9));
    UtVector<UtVector<double>> images;
    EXPECT_EQ(dose.getDoseImages(images), EC_IllegalCall);
    EXPECT_TRUE(images.empty());
    EXPECT_EQ(dose.frames, (std::vector<unsigned int>{0, 1}));
    // getDose and the value form take the stored value from the override.
    double gy = 0.0;
    check(dose.getDose(gy, 2, 0, 1));
    EXPECT_EQ(gy, 0.5 * 103.0);
    EXPECT_EQ(dose.getUnscaledDose(1, 0, 0), 101.0);

    // Copies and moves copy: the source keeps its values.
    LumDose source;
    makeDose(source, {1, 1, 1, 16, 0}, {42});
    LumDose moved(std::move(source));
    EXPECT_EQ(moved.getUnscaledDose(0, 0, 0), 42.0);
    EXPECT_EQ(source.getUnscaledDose(0, 0, 0), 42.0);
    LumDose assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.getDose(0, 0, 0), 21.0);
    EXPECT_EQ(moved.getDose(0, 0, 0), 21.0);
}

// ---------------------------------------------------------------------------------------------
// Files

// pydicom writes a dose of each kind of stored value (3 columns, 2 rows, 2 frames, with the
// extremes of the kind), and prints pixel_array * DoseGridScaling in voxel order.
const char *const WriteDoses = R"(
kinds = [(16, 0, numpy.uint16), (16, 1, numpy.int16), (32, 0, numpy.uint32), (32, 1, numpy.int32)]
for n, (bits, sign, dtype) in enumerate(kinds):
    info = numpy.iinfo(dtype)
    values = numpy.array([0, 1, info.max, info.min, 7, -7 if sign else 70,
                          12345, info.max - 1, info.min + 1, 3, 2, 1], dtype=dtype).reshape(2, 2, 3)
    write_dose(PREFIX + str(n) + '.dcm', bits, sign, values, 2, 3, 2, [0, 2.5], '0.25',
               ImplicitVRLittleEndian if n % 2 else ExplicitVRLittleEndian)
    back = pydicom.dcmread(PREFIX + str(n) + '.dcm')
    print(' '.join(repr(float(v)) for v in (back.pixel_array * float(back.DoseGridScaling)).ravel()))
)";

TEST(DoseFile, DosesWrittenByPydicomLoadWithTheDefaultsAndReadAsPydicomReadsThem)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const std::string prefix = testutil::tmpPath("pydicom_dose_");
    std::string printed;
    ASSERT_EQ(testutil::runPython(std::string(testutil::PydicomDose) + "PREFIX = " + objectfiles::py(prefix) + WriteDoses,
                                  &printed),
              0)
        << printed;
    std::istringstream lines(printed);
    for (std::size_t n = 0; n < Kinds.size(); ++n) {
        SCOPED_TRACE(Kinds[n].name);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << printed;
        const std::vector<double> expected = numbersOf(line);
        ASSERT_EQ(expected.size(), 12u) << line;

        LumDose dose;
        check(dose.loadFile(prefix + std::to_string(n) + ".dcm"));
        EXPECT_TRUE(dose.isValid());
        UtVector<UtVector<double>> images;
        check(dose.getDoseImages(images));
        std::vector<double> ours;
        for (const UtVector<double> &image : images)
            ours.insert(ours.end(), image.begin(), image.end());
        EXPECT_EQ(ours, expected);
        EXPECT_EQ(dose.getDose(2, 1, 1), expected[11]);
        UtVector<double> offsets;
        check(dose.getGridFrameOffsetVector(offsets));
        EXPECT_EQ(offsets, (UtVector<double>{0.0, 2.5}));
    }

    // A file that cannot be loaded leaves the object as it was; another object's file clears it.
    LumDose dose;
    check(dose.loadFile(prefix + "0.dcm"));
    EXPECT_TRUE(dose.loadFile(prefix + "missing.dcm").bad());
    EXPECT_EQ(dose.getDoseImageWidth(), 3);
    KelFileFormat file;
    check(file.getDataset()->putAndInsertString(KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.481.3"));
    check(file.getDataset()->putAndInsertString(KelTagKey(0x0008, 0x0018), "2.25.1"));
    check(file.getDataset()->putAndInsertString(KelTagKey(0x0028, 0x0011), "3"));
    check(file.saveFile(testutil::tmpPath("not_a_dose.dcm").c_str()));
    EXPECT_EQ(dose.loadFile(testutil::tmpPath("not_a_dose.dcm")), RT_EC_InvalidValue);
    EXPECT_EQ(dose.getDoseImageWidth(), 0);
}

// Single-frame doses: pydicom's own test file, which has FrameIncrementPointer but no
// NumberOfFrames, and a dose plane made from it without the multi-frame module (16-bit signed
// values, explicit VR, the file's own faults mended: an absent type 2 OperatorsName, an empty
// type 3 InstanceNumber, a UID too long). pydicom prints each file's pixel_array *
// DoseGridScaling in voxel order, and saves as EXPECTED pydicom's file as any object writes it:
// its empty type 2 attribute completed, its empty type 3 one left out.
const char *const SingleFrameDoses = R"(
import os
import numpy
import pydicom
from pydicom.uid import ExplicitVRLittleEndian
source = pydicom.dcmread(SOURCE)
plane = pydicom.dcmread(SOURCE)
del plane.FrameIncrementPointer
del plane.GridFrameOffsetVector
plane.Rows, plane.Columns = 3, 4
plane.BitsAllocated = plane.BitsStored = 16
plane.HighBit = 15
plane.PixelRepresentation = 1
plane.DoseGridScaling = '0.125'
plane.OperatorsName = ''
del plane.InstanceNumber
plane.ReferencedRTPlanSequence[0].ReferencedSOPInstanceUID = '1.2.123.456.78.9'
plane.PixelData = numpy.array([0, 1, -1, 32767, -32768, 7, -7, 100, 2, 3, 5, -300],
                              dtype=numpy.int16).tobytes()
plane.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
plane.is_little_endian = True
plane.is_implicit_VR = False
plane.save_as(PLANE, write_like_original=False)
expected = pydicom.dcmread(SOURCE)
expected.OperatorsName = ''
del expected.InstanceNumber
expected.save_as(EXPECTED, write_like_original=False)
for path in (SOURCE, PLANE):
    ds = pydicom.dcmread(path)
    assert 'NumberOfFrames' not in ds
    print(' '.join(repr(float(v)) for v in (ds.pixel_array * float(ds.DoseGridScaling)).ravel()))
)";

TEST(DoseFile, ASingleFrameDoseReadsAsOneFrameAndRoundTripsUnchanged)
{
    const std::string source = "/usr/lib/python3/dist-packages/pydicom/data/test_files/rtdose_1frame.dcm";
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    if (!std::ifstream(source).good())
        GTEST_SKIP() << "pydicom's rtdose_1frame.dcm is not installed";
    const std::string plane = testutil::tmpPath("dose_plane.dcm");
    const std::string expectedSource = testutil::tmpPath("dose_1frame_expected.dcm");
    std::string printed;
    ASSERT_EQ(testutil::runPython("SOURCE = " + objectfiles::py(source) + "\nPLANE = " + objectfiles::py(plane) +
                                      "\nEXPECTED = " + objectfiles::py(expectedSource) + SingleFrameDoses,
                                  &printed),
              0)
        << printed;
    std::istringstream lines(printed);
    const std::vector<std::tuple<std::string, unsigned short, unsigned short>> files = {{source, 10, 10},
                                                                                        {plane, 4, 3}};
    for (const auto &[path, columns, rows] : files) {
        SCOPED_TRACE(path);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << printed;
        const std::vector<double> expected = numbersOf(line);
        ASSERT_EQ(expected.size(), std::size_t(columns) * rows) << line;

        LumDose dose;
        check(dose.loadFile(path));
        EXPECT_TRUE(dose.isValid());
        UtVector<UtVector<double>> images;
        check(dose.getDoseImages(images));
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(std::vector<double>(images[0].begin(), images[0].end()), expected);
        for (unsigned y = 0; y < rows; ++y)
            for (unsigned x = 0; x < columns; ++x)
                ASSERT_EQ(dose.getDose(x, y, 0), expected[x + y * columns]) << x << "," << y;
        EXPECT_EQ(dose.getUnscaledDose(0, 0, 1), 0.0);

        // Written and saved, nothing added (no NumberOfFrames), nothing changed. The plane reads
        // and writes without a message; pydicom's file has faults of its own to report.
        const std::string output = testutil::tmpPath(path == source ? "dose_1frame_saved.dcm" : "dose_plane_saved.dcm");
        if (path == plane) {
            ASSERT_NO_FATAL_FAILURE(objectfiles::readWriteSave(dose, path, output));
        } else {
            LogCapture log(ErrorLevel);
            KelFileFormat saved;
            check(dose.write(*saved.getDataset()));
            check(saved.saveFile(output.c_str()));
            EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
        }
        objectfiles::expectSameFiles(path == source ? expectedSource : path, output, 40);
    }
}

} // namespace
