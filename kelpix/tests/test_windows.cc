// DicomImage on images built in memory: the windows computed from the pixels, the bit layout
// of stored values, frame choice, flags, and rendering from the Pixel Data in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kpfixture.h"
#include "testutil.h"

using namespace kpfixture;

namespace {

// The level a value gets when lo renders black and hi white.
unsigned char level(double value, double lo, double hi)
{
    return static_cast<unsigned char>(std::lround((value - lo) / (hi - lo) * 255.0));
}

// The ramp 0..999 as 25 rows of 40 columns.
std::unique_ptr<KelItem> ramp1000(bool isSigned = false)
{
    return image(25, 40, 1, 16, 16, isSigned, ramp(1000, isSigned ? -500 : 0));
}

TEST(DicomImageWindow, MinMaxWindowSpansThePixelValuesAfterRescale)
{
    struct {
        const char *name;
        bool isSigned;
        const char *slope, *intercept;
        int idx;
        double centre, width; // of the window mapping the lowest value to 0, the highest to 255
    } const cases[] = {
        {"unsigned", false, nullptr, nullptr, 0, 500.0, 1000.0},
        {"signed", true, nullptr, nullptr, 0, 0.0, 1000.0},
        {"rescaled", false, "2", "-100", 0, 899.5, 1999.0},
        {"negative slope", false, "-0.5", "10", 0, -239.25, 500.5},
        {"extremes left out", false, nullptr, nullptr, 1, 500.0, 998.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KelItem> item = ramp1000(c.isSigned);
        if (c.slope) {
            item->putAndInsertString(RescaleSlope, c.slope);
            item->putAndInsertString(RescaleIntercept, c.intercept);
        }
        DicomImage image(item.get());
        ASSERT_EQ(image.getStatus(), EI_Normal);
        double centre = 0, width = 0;
        EXPECT_EQ(image.getWindow(centre, width), 0) << "no window in the dataset";
        ASSERT_NE(image.setMinMaxWindow(c.idx), 0);
        ASSERT_NE(image.getWindow(centre, width), 0);
        EXPECT_DOUBLE_EQ(centre, c.centre);
        EXPECT_DOUBLE_EQ(width, c.width);
        // The window is a straight line from the lowest value to the highest (or, with a
        // negative slope, from the highest stored value to the lowest).
        const std::vector<unsigned char> out = render(image);
        ASSERT_EQ(out.size(), 1000u);
        const double lo = c.idx ? 1 : 0, hi = c.idx ? 998 : 999;
        for (int i = 0; i < 1000; ++i) {
            const double v = std::clamp<double>(i, lo, hi);
            const bool falling = c.slope && c.slope[0] == '-';
            ASSERT_EQ(out[i], falling ? level(v, hi, lo) : level(v, lo, hi)) << "pixel " << i;
        }
    }
}

TEST(DicomImageWindow, MinMaxWithTwoValuesKeepsBoth)
{
    std::unique_ptr<KelItem> item = image(1, 4, 1, 16, 12, false, {7, 7, 9, 9});
    DicomImage image(item.get());
    ASSERT_NE(image.setMinMaxWindow(1), 0);
    EXPECT_EQ(render(image), (std::vector<unsigned char>{0, 0, 255, 255}));
}

TEST(DicomImageWindow, HistogramWindowCutsTheFractionAtBothEnds)
{
    struct {
        const char *name;
        std::vector<unsigned short> words;
        double thresh;
        double lo, hi; // the values the window spans
    } const cases[] = {
        {"ramp", ramp(1000), 0.05, 50, 949},
        {"nothing cut", ramp(1000), 0.0, 0, 999},
        {"each value twice", [] {
             std::vector<unsigned short> w = ramp(500);
             w.insert(w.end(), w.begin(), w.end());
             return w;
         }(),
         0.05, 25, 474},
        {"cut inside a run", [] {
             std::vector<unsigned short> w(1000, 300);
             w[0] = 0;
             w[999] = 900;
             return w;
         }(),
         0.01, 300, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KelItem> item = image(25, 40, 1, 16, 16, false, c.words);
        DicomImage image(item.get());
        ASSERT_NE(image.setHistogramWindow(c.thresh), 0);
        double centre = 0, width = 0;
        ASSERT_NE(image.getWindow(centre, width), 0);
        EXPECT_DOUBLE_EQ(centre, (c.lo + c.hi + 1) / 2);
        EXPECT_DOUBLE_EQ(width, c.hi - c.lo + 1);
    }

    std::unique_ptr<KelItem> item = ramp1000();
    DicomImage image(item.get());
    ASSERT_NE(image.setHistogramWindow(0.05), 0);
    const std::vector<unsigned char> out = render(image);
    ASSERT_EQ(out.size(), 1000u);
    EXPECT_EQ(out[49], 0);
    EXPECT_EQ(out[50], 0);
    EXPECT_EQ(out[500], level(500, 50, 949));
    EXPECT_EQ(out[949], 255);
    EXPECT_EQ(out[950], 255);
    for (double thresh : {-0.01, 0.5, 1.0, std::nan("")})
        EXPECT_EQ(image.setHistogramWindow(thresh), 0) << thresh;
}

TEST(DicomImageWindow, RoiWindowSpansTheRegionOfOneFrame)
{
    // Two frames of 25 x 40; pixel (x, y) of frame f holds 1000 f + 40 y + x.
    std::unique_ptr<KelItem> item = image(25, 40, 2, 16, 16, false, ramp(2000));
    DicomImage image(item.get());
    ASSERT_EQ(image.getStatus(), EI_Normal);
    struct {
        unsigned long left, top, width, height, frame;
        double lo, hi;
    } const regions[] = {
        {5, 2, 10, 3, 0, 85, 174},
        {35, 20, 100, 100, 0, 835, 999}, // cut to the image
        {0, 0, 1, 1, 1, 1000, 1000},
        {0, 0, 40, 25, 1, 1000, 1999},
    };
    for (const auto &r : regions) {
        ASSERT_NE(image.setRoiWindow(r.left, r.top, r.width, r.height, r.frame), 0);
        double centre = 0, width = 0;
        ASSERT_NE(image.getWindow(centre, width), 0);
        EXPECT_DOUBLE_EQ(centre, (r.lo + r.hi + 1) / 2) << r.left << "," << r.top;
        EXPECT_DOUBLE_EQ(width, r.hi - r.lo + 1) << r.left << "," << r.top;
    }
    // Regions with no pixel, and frames that are not there, change nothing.
    EXPECT_EQ(image.setRoiWindow(40, 0, 1, 1, 0), 0);
    EXPECT_EQ(image.setRoiWindow(0, 25, 1, 1, 0), 0);
    EXPECT_EQ(image.setRoiWindow(0, 0, 0, 1, 0), 0);
    EXPECT_EQ(image.setRoiWindow(0, 0, 1, 0, 0), 0);
    EXPECT_EQ(image.setRoiWindow(0, 0, 1, 1, 2), 0);
    double centre = 0, width = 0;
    ASSERT_NE(image.getWindow(centre, width), 0);
    EXPECT_DOUBLE_EQ(width, 1000.0);
}

TEST(DicomImageWindow, PixelWindowsSpanTheModalityLutValues)
{
    // The table does not rise with the stored values: 0, 1, 2, 3 give 30, 10, 40, 20.
    std::unique_ptr<KelItem> item = image(1, 4, 1, 8, 8, false, {0, 1, 2, 3});
    putLut(*item, ModalityLUTSequence, {4, 0, 8}, {30, 10, 40, 20});
    DicomImage image(item.get());
    ASSERT_EQ(image.getStatus(), EI_Normal);
    // Without a window the table's values span 0..255.
    EXPECT_EQ(render(image), (std::vector<unsigned char>{170, 0, 255, 85}));
    ASSERT_NE(image.setRoiWindow(2, 0, 2, 1, 0), 0);
    EXPECT_EQ(render(image), (std::vector<unsigned char>{128, 0, 255, 0}));
    ASSERT_NE(image.setHistogramWindow(0.25), 0); // the 10 and the 40 cut off
    EXPECT_EQ(render(image), (std::vector<unsigned char>{255, 0, 255, 0}));
    ASSERT_NE(image.setMinMaxWindow(1), 0);
    EXPECT_EQ(render(image), (std::vector<unsigned char>{255, 0, 255, 0}));
    ASSERT_NE(image.setMinMaxWindow(0), 0);
    EXPECT_EQ(render(image), (std::vector<unsigned char>{170, 0, 255, 85}));

    // Stored values as they are: the table is left out too.
    DicomImage stored(item.get(), EXS_Unknown, KIF_IgnoreModalityRescale);
    EXPECT_EQ(render(stored), (std::vector<unsigned char>{0, 1, 2, 3}));
}

TEST(DicomImageWindow, SetWindowAndNoVoiTransformation)
{
    std::unique_ptr<KelItem> item = image(1, 5, 1, 8, 8, false, {0, 10, 20, 30, 255});
    item->putAndInsertString(WindowCenter, "20.5\\99");
    item->putAndInsertString(WindowWidth, "21\\5");
    DicomImage image(item.get());
    double centre = 0, width = 0;
    ASSERT_NE(image.getWindow(centre, width), 0);
    EXPECT_EQ(centre, 20.5); // the first of the dataset's windows
    EXPECT_EQ(width, 21.0);
    // Linear: up to c - 0.5 - (w - 1) / 2 = 10 black, from c - 0.5 + (w - 1) / 2 = 30 white.
    EXPECT_EQ(render(image), (std::vector<unsigned char>{0, 0, 128, 255, 255}));

    // Widths the linear function cannot take change nothing.
    for (double bad : {0.0, -1.0, 0.5, std::nan(""), HUGE_VAL})
        EXPECT_EQ(image.setWindow(10.0, bad), 0) << bad;
    EXPECT_EQ(image.setWindow(std::nan(""), 10.0), 0);
    ASSERT_NE(image.getWindow(centre, width), 0);
    EXPECT_EQ(width, 21.0);

    ASSERT_NE(image.setWindow(100.0, 1.0), 0); // a threshold at 99.5
    EXPECT_EQ(render(image), (std::vector<unsigned char>{0, 0, 0, 0, 255}));

    ASSERT_NE(image.setNoVoiTransformation(), 0);
    EXPECT_EQ(image.getWindow(centre, width), 0);
    EXPECT_EQ(render(image), (std::vector<unsigned char>{0, 10, 20, 30, 255}));

    // MONOCHROME1 inverts whatever the window gives.
    item->putAndInsertString(PhotometricInterpretation, "MONOCHROME1");
    DicomImage inverted(item.get());
    EXPECT_EQ(render(inverted), (std::vector<unsigned char>{255, 255, 127, 0, 0}));
}

TEST(DicomImageWindow, StoredValuesFollowHighBitMaskAndSign)
{
    struct {
        const char *name;
        unsigned short allocated, stored, highBit;
        bool isSigned;
        std::vector<unsigned short> words;
        std::vector<int> values; // the stored values the words hold
    } const cases[] = {
        {"12 of 16 low, overlay bits above", 16, 12, 11, false, {0xF000, 0x1FFF, 0x2800}, {0, 4095, 2048}},
        {"12 of 16 high, bits below", 16, 12, 15, false, {0x000F, 0xFFF0, 0x8001}, {0, 4095, 2048}},
        {"signed 12 of 16", 16, 12, 11, true, {0x0800, 0x07FF, 0xFFFF, 0x0000}, {-2048, 2047, -1, 0}},
        {"signed 5 of 8 in the middle", 8, 5, 6, true, {0xC1, 0x3D, 0x86}, {-16, 15, 1}},
        {"1 of 8", 8, 1, 0, false, {0xFE, 0x01}, {0, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KelItem> item =
            image(1, static_cast<unsigned short>(c.words.size()), 1, c.allocated, c.stored, c.isSigned, c.words);
        item->putAndInsertUint16(HighBit, c.highBit);
        DicomImage image(item.get());
        ASSERT_EQ(image.getStatus(), EI_Normal);
        EXPECT_EQ(image.getDepth(), c.stored);
        // Without a window the whole range of the stored values goes to 0..255.
        const double lo = c.isSigned ? -(1 << (c.stored - 1)) : 0;
        const double hi = lo + (1 << c.stored) - 1;
        std::vector<unsigned char> expected;
        for (int v : c.values)
            expected.push_back(level(v, lo, hi));
        EXPECT_EQ(render(image), expected);
    }
}

TEST(DicomImageFrames, FirstFrameAndCountChooseTheFrames)
{
    // Three frames of 2 x 2: frame f holds 10 f ... 10 f + 3.
    const std::vector<unsigned short> words = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
    std::unique_ptr<KelItem> item = image(2, 2, 3, 8, 8, false, words);

    DicomImage all(item.get(), EXS_Unknown, 0, 0, 0);
    EXPECT_EQ(all.getFrameCount(), 3u);
    EXPECT_EQ(render(all, 2), (std::vector<unsigned char>{20, 21, 22, 23}));
    EXPECT_TRUE(render(all, 3).empty());

    DicomImage last(item.get(), EXS_Unknown, 0, 1, 2);
    ASSERT_EQ(last.getStatus(), EI_Normal);
    EXPECT_EQ(last.getFrameCount(), 2u);
    EXPECT_EQ(render(last, 0), (std::vector<unsigned char>{10, 11, 12, 13}));
    EXPECT_EQ(render(last, 1), (std::vector<unsigned char>{20, 21, 22, 23}));
    EXPECT_TRUE(render(last, 2).empty());
    // The pixel windows see the chosen frames only.
    ASSERT_NE(last.setMinMaxWindow(0), 0);
    double centre = 0, width = 0;
    ASSERT_NE(last.getWindow(centre, width), 0);
    EXPECT_DOUBLE_EQ(width, 14.0);

    // Past the last frame: invalid, unless the count is to be cut; a first frame past the
    // last is invalid either way.
    EXPECT_EQ(DicomImage(item.get(), EXS_Unknown, 0, 2, 2).getStatus(), EI_InvalidValue);
    DicomImage cut(item.get(), EXS_Unknown, KIF_ClampFrameRange, 2, 5);
    EXPECT_EQ(cut.getStatus(), EI_Normal);
    EXPECT_EQ(cut.getFrameCount(), 1u);
    EXPECT_EQ(DicomImage(item.get(), EXS_Unknown, KIF_ClampFrameRange, 3, 0).getStatus(), EI_InvalidValue);
}

TEST(DicomImageFlags, RescaleAndFileWindowCanBeLeftOut)
{
    std::unique_ptr<KelItem> item = image(1, 3, 1, 8, 8, false, {0, 100, 200});
    item->putAndInsertString(RescaleSlope, "2");
    item->putAndInsertString(RescaleIntercept, "-50");
    item->putAndInsertString(WindowCenter, "150.5");
    item->putAndInsertString(WindowWidth, "101");
    double centre = 0, width = 0;

    DicomImage plain(item.get());
    EXPECT_EQ(render(plain), (std::vector<unsigned char>{0, 128, 255})); // 150 is the middle

    DicomImage stored(item.get(), EXS_Unknown, KIF_IgnoreModalityRescale);
    EXPECT_EQ(render(stored), (std::vector<unsigned char>{0, 0, 255}));
    ASSERT_NE(stored.setMinMaxWindow(0), 0);
    ASSERT_NE(stored.getWindow(centre, width), 0);
    EXPECT_DOUBLE_EQ(width, 201.0);

    DicomImage unwindowed(item.get(), EXS_Unknown, KIF_IgnoreFileWindow);
    EXPECT_EQ(unwindowed.getWindow(centre, width), 0);
    // Without a window the stored range 0..255 rescales to -50..460.
    EXPECT_EQ(render(unwindowed), (std::vector<unsigned char>{level(-50, -50, 460), level(150, -50, 460),
                                                                level(350, -50, 460)}));
}

TEST(DicomImageSource, DatasetsFilesAndItems)
{
    std::unique_ptr<KelItem> item = image(1, 2, 1, 16, 16, false, {0, 65535});
    KelFileFormat file;
    static_cast<KelItem &>(*file.getDataset()) = *item;
    EXPECT_EQ(DicomImage(&file).getStatus(), EI_Normal);
    EXPECT_EQ(DicomImage(static_cast<KelObject *>(file.getDataset())).getStatus(), EI_Normal);

    // The transfer syntax the dataset was read in, or the one given, decides.
    file.getDataset()->setOriginalXfer(EXS_JPEGBaseline);
    EXPECT_EQ(DicomImage(&file).getStatus(), EI_NotSupported);
    EXPECT_EQ(DicomImage(&file, EXS_LittleEndianExplicit).getStatus(), EI_Normal);
    EXPECT_EQ(DicomImage(item.get(), EXS_RLELossless).getStatus(), EI_NotSupported);

    EXPECT_EQ(DicomImage(static_cast<KelObject *>(nullptr)).getStatus(), EI_InvalidObject);
    EXPECT_EQ(DicomImage(static_cast<KelFileFormat *>(nullptr)).getStatus(), EI_InvalidObject);
    EXPECT_EQ(DicomImage(item->getElement(0)).getStatus(), EI_InvalidObject);
}

TEST(DicomImageSource, RendersFromThePixelDataInPlace)
{
    std::unique_ptr<KelItem> item = image(64, 64, 4, 16, 16, false, ramp(64 * 64 * 4));
    KelElement *pixels = nullptr;
    ASSERT_TRUE(item->findAndGetElement(PixelData, pixels).good());
    const unsigned char *bytes = pixels->getValue().data();
    {
        DicomImage image(item.get());
        ASSERT_NE(image.setMinMaxWindow(0), 0);
        for (unsigned long f = 0; f < 4; ++f)
            ASSERT_FALSE(render(image, f).empty());
        // The image shares the value and has copied nothing out of the element.
        EXPECT_TRUE(pixels->getValue().isShared());
        EXPECT_EQ(pixels->getValue().data(), bytes);
    }
    EXPECT_FALSE(pixels->getValue().isShared());

    // The shared value outlives the dataset the image was built on.
    DicomImage image(item.get());
    const std::vector<unsigned char> before = render(image, 3);

    // A loaded file's pixels are a slice of the bytes read, and stay where they are.
    KelFileFormat saved;
    static_cast<KelItem &>(*saved.getDataset()) = *item;
    saved.getDataset()->putAndInsertString(tag("SOPClassUID"), "1.2.840.10008.5.1.4.1.1.481.1");
    saved.getDataset()->putAndInsertString(tag("SOPInstanceUID"), "2.25.77");
    const std::string path = testutil::tmpPath("in_place.dcm");
    ASSERT_TRUE(saved.saveFile(path.c_str()).good());
    KelFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    ASSERT_TRUE(file.getDataset()->findAndGetElement(PixelData, pixels).good());
    bytes = pixels->getValue().data();
    DicomImage loaded(&file);
    EXPECT_EQ(render(loaded, 3), before);
    EXPECT_EQ(pixels->getValue().data(), bytes);

    item.reset();
    EXPECT_EQ(render(image, 3), before);
}

TEST(DicomImageOutput, RefusesBuffersAndDepthsItCannotFill)
{
    std::unique_ptr<KelItem> item = image(3, 3, 1, 16, 16, false, ramp(9));
    DicomImage image(item.get());
    std::vector<unsigned char> out(16, 0xAB);
    EXPECT_EQ(image.getOutputDataSize(8), 9u);
    EXPECT_EQ(image.getOutputDataSize(16), 0u);
    EXPECT_EQ(image.getOutputData(out.data(), 8, 8, 0, 0), 0);
    EXPECT_EQ(image.getOutputData(nullptr, 9, 8, 0, 0), 0);
    EXPECT_EQ(image.getOutputData(nullptr, 0, 8, 0, 0), 0);
    EXPECT_EQ(image.getOutputData(out.data(), 16, 16, 0, 0), 0);
    EXPECT_EQ(image.getOutputData(out.data(), 16, 8, 1, 0), 0);
    EXPECT_EQ(out, std::vector<unsigned char>(16, 0xAB));
    // A larger buffer takes one frame at its start.
    EXPECT_NE(image.getOutputData(out.data(), 16, 8, 0, 1), 0);
    EXPECT_EQ(out[9], 0xAB);
}

} // namespace
