// Images DicomImage cannot render: each gets its bad status, and then every operation answers
// 0 without reading the pixels (the sanitizers watch the reads).
#include <gtest/gtest.h>

#include <functional>

#include "kpfixture.h"

using namespace kpfixture;

namespace {

using Change = std::function<void(KelItem &)>;

Change putUS(KelTagKey key, unsigned short value)
{
    return [=](KelItem &item) { item.putAndInsertUint16(key, value); };
}

Change putText(KelTagKey key, const char *value)
{
    return [=](KelItem &item) { item.putAndInsertString(key, value); };
}

Change drop(KelTagKey key)
{
    return [=](KelItem &item) { item.findAndDeleteElement(key); };
}

Change pixelBytes(std::size_t count)
{
    return [=](KelItem &item) {
        const std::vector<unsigned char> bytes(count, 0x5A);
        item.putAndInsertUint8Array(PixelData, bytes.data(), bytes.size());
    };
}

TEST(DicomImageHostile, BadImagesGetABadStatusAndRenderNothing)
{
    struct {
        const char *name;
        std::vector<Change> changes; // applied to a good 16-bit image of 4 x 6 pixels, 2 frames
        EI_Status status;
    } const cases[] = {
        {"frames larger than the pixel data", {putText(NumberOfFrames, "3")}, EI_ShortPixelData},
        {"one byte short", {pixelBytes(4 * 6 * 2 * 2 - 2)}, EI_ShortPixelData},
        {"size beyond 64 bits", {putUS(Rows, 65535), putUS(Columns, 65535), putText(NumberOfFrames, "2147483647")},
         EI_ShortPixelData},
        {"8 bits with words' worth", {putUS(BitsAllocated, 8), putUS(BitsStored, 8), putUS(HighBit, 7),
                                      putText(NumberOfFrames, "5")},
         EI_ShortPixelData},
        {"zero rows", {putUS(Rows, 0)}, EI_InvalidValue},
        {"zero columns", {putUS(Columns, 0)}, EI_InvalidValue},
        {"bits stored above bits allocated", {putUS(BitsStored, 17), putUS(HighBit, 16)}, EI_InvalidValue},
        {"bits stored above 8 allocated", {putUS(BitsAllocated, 8), putUS(BitsStored, 12)}, EI_InvalidValue},
        {"zero bits stored", {putUS(BitsStored, 0)}, EI_InvalidValue},
        {"zero bits allocated", {putUS(BitsAllocated, 0)}, EI_InvalidValue},
        {"high bit past the word", {putUS(HighBit, 16)}, EI_InvalidValue},
        {"high bit below bits stored", {putUS(BitsStored, 12), putUS(HighBit, 10)}, EI_InvalidValue},
        {"pixel representation 2", {putUS(PixelRepresentation, 2)}, EI_InvalidValue},
        {"zero frames", {putText(NumberOfFrames, "0")}, EI_InvalidValue},
        {"negative frames", {putText(NumberOfFrames, "-2")}, EI_InvalidValue},
        {"frames not a number", {putText(NumberOfFrames, "two")}, EI_InvalidValue},
        {"slope not a number", {putText(RescaleSlope, "steep"), putText(RescaleIntercept, "0")}, EI_InvalidValue},
        {"zero samples", {putUS(SamplesPerPixel, 0)}, EI_InvalidValue},
        {"32 bits allocated", {putUS(BitsAllocated, 32), putUS(BitsStored, 32), putUS(HighBit, 31)},
         EI_NotSupported},
        {"12 bits allocated", {putUS(BitsAllocated, 12), putUS(BitsStored, 12), putUS(HighBit, 11)},
         EI_NotSupported},
        {"1 bit allocated", {putUS(BitsAllocated, 1), putUS(BitsStored, 1), putUS(HighBit, 0)}, EI_NotSupported},
        {"colour", {putUS(SamplesPerPixel, 3), putText(PhotometricInterpretation, "RGB")}, EI_NotSupported},
        {"palette", {putText(PhotometricInterpretation, "PALETTE COLOR")}, EI_NotSupported},
        {"encapsulated",
         {[](KelItem &item) {
             KelElement *e = nullptr;
             item.findAndGetElement(PixelData, e);
             auto *pixels = dynamic_cast<KelPixelData *>(e);
             ASSERT_NE(pixels, nullptr);
             KelValue fragment;
             fragment.assign("\xFF\xD8\xFF\xD9", 4);
             pixels->addFragment(KelValue());
             pixels->addFragment(fragment);
         }},
         EI_NotSupported},
        {"no rows", {drop(Rows)}, EI_MissingAttribute},
        {"no bits stored", {drop(BitsStored)}, EI_MissingAttribute},
        {"no pixel representation", {drop(PixelRepresentation)}, EI_MissingAttribute},
        {"no photometric interpretation", {drop(PhotometricInterpretation)}, EI_MissingAttribute},
        {"no pixel data", {drop(PixelData)}, EI_MissingAttribute},
        {"empty pixel data", {pixelBytes(0)}, EI_MissingAttribute},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KelItem> item = image(4, 6, 2, 16, 16, false, ramp(4 * 6 * 2));
        item->putAndInsertString(WindowCenter, "10");
        item->putAndInsertString(WindowWidth, "20");
        for (const Change &change : c.changes)
            change(*item);
        DicomImage image(item.get(), EXS_Unknown, KIF_ClampFrameRange, 0, 0);
        EXPECT_EQ(image.getStatus(), c.status) << kpStatusText(image.getStatus());
        EXPECT_EQ(image.getWidth(), 0u);
        EXPECT_EQ(image.getHeight(), 0u);
        EXPECT_EQ(image.getFrameCount(), 0u);
        EXPECT_EQ(image.getDepth(), 0);
        EXPECT_EQ(image.getOutputDataSize(8), 0u);
        double centre = -1, width = -1;
        EXPECT_EQ(image.getWindow(centre, width), 0);
        EXPECT_EQ(centre, -1);
        EXPECT_EQ(image.setWindow(40, 400), 0);
        EXPECT_EQ(image.setMinMaxWindow(0), 0);
        EXPECT_EQ(image.setHistogramWindow(0.1), 0);
        EXPECT_EQ(image.setRoiWindow(0, 0, 1, 1, 0), 0);
        EXPECT_EQ(image.setNoVoiTransformation(), 0);
        std::vector<unsigned char> out(1 << 16);
        EXPECT_EQ(image.getOutputData(out.data(), out.size(), 8, 0, 0), 0);
        EXPECT_EQ(image.getOutputData(nullptr, 0, 8, 0, 0), 0);
    }
}

TEST(DicomImageHostile, UnusableFileWindowsAreLeftAside)
{
    const struct {
        const char *centre, *width;
    } windows[] = {{"10", "0"}, {"10", "-5"}, {"10", "0.5"}, {"ten", "20"}, {"10", "wide"}, {"", "20"}};
    for (const auto &w : windows) {
        SCOPED_TRACE(std::string(w.centre) + " / " + w.width);
        std::unique_ptr<KelItem> item = image(1, 2, 1, 8, 8, false, {0, 255});
        item->putAndInsertString(WindowCenter, w.centre);
        item->putAndInsertString(WindowWidth, w.width);
        DicomImage image(item.get());
        ASSERT_EQ(image.getStatus(), EI_Normal);
        double centre = 0, width = 0;
        EXPECT_EQ(image.getWindow(centre, width), 0);
        EXPECT_EQ(render(image), (std::vector<unsigned char>{0, 255}));
    }
}

TEST(DicomImageHostile, StatusTexts)
{
    EXPECT_STREQ(kpStatusText(EI_Normal), "normal");
    EXPECT_STREQ(kpStatusText(EI_NoImage), "no valid image");
    EXPECT_EQ(static_cast<int>(EI_NoImage), 7);
    EXPECT_STREQ(kpStatusText(static_cast<EI_Status>(99)), "unknown status");
}

} // namespace
