// Images DicomImage cannot render: each gets its bad status, and then every operation answers
// 0 without reading the pixels (the sanitizers watch the reads).
#include <gtest/gtest.h>

#include <functional>

#include "kpfixture.h"

using namespace kpfixture;

namespace {

using Change = std::function<void(KelItem &)>;

// A table row lists its faults as Change closures that run later on a freshly built item. Both
// arguments are captured by copy, so the closure stays valid after this returns. The put follows
// the fixture's own and has to win over it.
Change putUS(KelTagKey key, unsigned short value)
{
    return [=](KelItem &item) { item.putAndInsertUint16(key, value); };
}

// The closure keeps the pointer, not the characters, so the text must outlive it; the string
// literals in the tables do.
Change putText(KelTagKey key, const char *value)
{
    return [=](KelItem &item) { item.putAndInsertString(key, value); };
}

Change drop(KelTagKey key)
{
    // The result is ignored, so a key the image lacks would go unnoticed here.
    return [=](KelItem &item) { item.findAndDeleteElement(key); };
}

// The descriptor gives the entry count, the first mapped value and the bits per entry; a count of
// 0 means 65536. An empty vector leaves out its element, which is how the LUT rows that expect a
// missing attribute are made.
Change lut(KelTagKey sequence, std::vector<unsigned short> descriptor, std::vector<unsigned short> data)
{
    return [=](KelItem &item) { putLut(item, sequence, descriptor, data); };
}

// Puts pixel data of an exact byte count, whatever rows, columns and frames say. A count of 0
// still puts the element, yet must give the same status as dropping it.
Change pixelBytes(std::size_t count)
{
    return [=](KelItem &item) {
        const std::vector<unsigned char> bytes(count, 0x5A);
        item.putAndInsertUint8Array(PixelData, bytes.data(), bytes.size());
    };
}

TEST(DicomImageHostile, BadImagesGetABadStatusAndRenderNothing)
{
    // Companion values change together where a lone change would break another rule: 12 bits
    // allocated also gets 12 stored and high bit 11, since the image's 16 stored bits would exceed
    // 12 and count as invalid rather than unsupported.
    struct {
        const char *name;
        // A slope of 1e308 passes the largest double, about 1.8e308, from a pixel value of 2 on.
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
        {"rescale range past the largest double", {putText(RescaleSlope, "1e308"), putText(RescaleIntercept, "0")},
         EI_InvalidValue},
        {"rescale range wider than the largest double",
         {putText(RescaleSlope, "-1e304"), putText(RescaleIntercept, "1.7e308")}, EI_InvalidValue},
        {"modality LUT of 0 bits", {lut(ModalityLUTSequence, {4, 0, 0}, {1, 2, 3, 4})}, EI_InvalidValue},
        {"modality LUT of 17 bits", {lut(ModalityLUTSequence, {4, 0, 17}, {1, 2, 3, 4})}, EI_InvalidValue},
        {"modality LUT data short of its entries", {lut(ModalityLUTSequence, {5, 0, 16}, {1, 2, 3, 4})},
         EI_InvalidValue},
        {"modality LUT of 65536 entries with fewer", {lut(ModalityLUTSequence, {0, 0, 16}, ramp(65535))},
         EI_InvalidValue},
        {"modality LUT descriptor of two values", {lut(ModalityLUTSequence, {4, 0}, {1, 2, 3, 4})},
         EI_InvalidValue},
        {"modality LUT without data", {lut(ModalityLUTSequence, {4, 0, 16}, {})}, EI_MissingAttribute},
        {"modality LUT without descriptor", {lut(ModalityLUTSequence, {}, {1, 2, 3, 4})}, EI_MissingAttribute},
        {"modality LUT not a sequence",
         {[](KelItem &item) {
             // A plain number under the sequence's tag: the tag is present, so finding it is not
             // enough and its type has to be checked too.
             auto *e = new KelUnsignedShort(KelTag(ModalityLUTSequence, KelVR(EVR_US)));
             e->putUint16(7);
             item.insert(e, true);
         }},
         EI_InvalidValue},
        {"presentation shape of film", {putText(PresentationLUTShape, "LIN OD")}, EI_NotSupported},
        {"presentation LUT sequence", {lut(PresentationLUTSequence, {256, 0, 8}, ramp(256))}, EI_NotSupported},
        {"32 bits allocated", {putUS(BitsAllocated, 32), putUS(BitsStored, 32), putUS(HighBit, 31)},
         EI_NotSupported},
        {"12 bits allocated", {putUS(BitsAllocated, 12), putUS(BitsStored, 12), putUS(HighBit, 11)},
         EI_NotSupported},
        {"1 bit allocated", {putUS(BitsAllocated, 1), putUS(BitsStored, 1), putUS(HighBit, 0)}, EI_NotSupported},
        {"colour", {putUS(SamplesPerPixel, 3), putText(PhotometricInterpretation, "RGB")}, EI_NotSupported},
        {"palette", {putText(PhotometricInterpretation, "PALETTE COLOR")}, EI_NotSupported},
        {"encapsulated",
         {[](KelItem &item) {
             // Stays null if the lookup fails; the cast of a null pointer is null as well, so the
             // one assertion below covers a missing element and one of another class.
             KelElement *e = nullptr;
             item.findAndGetElement(PixelData, e);
             auto *pixels = dynamic_cast<KelPixelData *>(e);
             // A fatal assertion leaves only this lambda, which must return void for it; the row's
             // remaining checks still run.
             ASSERT_NE(pixels, nullptr);
             KelValue fragment;
             fragment.assign("\xFF\xD8\xFF\xD9", 4);
             // The first item of encapsulated Pixel Data is the offset table, which may be empty,
             // so it has to go in before the fragment with data.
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
        // A new item for each row keeps faults from piling up. Its 48 words are 96 bytes, exactly
        // two frames of 4 x 6 pixels: a third frame would need 144, and five frames of 8 bits need
        // 120.
        std::unique_ptr<KelItem> item = image(4, 6, 2, 16, 16, false, ramp(4 * 6 * 2));
        // With a usable window in the dataset, a 0 from getWindow below comes from the bad status
        // and not from a lack of values.
        item->putAndInsertString(WindowCenter, "10");
        item->putAndInsertString(WindowWidth, "20");
        for (const Change &change : c.changes)
            change(*item);
        // The item is declared first and so outlives the image that was given its pointer. From
        // here on the name hides the fixture function image.
        DicomImage image(item.get(), EXS_Unknown, KIF_ClampFrameRange, 0, 0);
        EXPECT_EQ(image.getStatus(), c.status) << kpStatusText(image.getStatus());
        // The sizes read 0 even where the dataset's own rows and columns are good.
        EXPECT_EQ(image.getWidth(), 0u);
        EXPECT_EQ(image.getHeight(), 0u);
        EXPECT_EQ(image.getFrameCount(), 0u);
        EXPECT_EQ(image.getDepth(), 0);
        EXPECT_EQ(image.getOutputDataSize(8), 0u);
        // Values no call should store, so that a write to centre despite the failure shows up.
        double centre = -1, width = -1;
        EXPECT_EQ(image.getWindow(centre, width), 0);
        EXPECT_EQ(centre, -1);
        // Arguments that would suit a good image: unlike a bad file window, these faults are not
        // cured by the caller choosing another.
        EXPECT_EQ(image.setWindow(40, 400), 0);
        EXPECT_EQ(image.setMinMaxWindow(0), 0);
        EXPECT_EQ(image.setHistogramWindow(0.1), 0);
        EXPECT_EQ(image.setRoiWindow(0, 0, 1, 1, 0), 0);
        EXPECT_EQ(image.setNoVoiTransformation(), 0);
        // 65536 bytes, far above the 24 that a good 4 x 6 frame takes at 8 bits, so a small buffer
        // cannot be the reason for the 0.
        std::vector<unsigned char> out(1 << 16);
        EXPECT_EQ(image.getOutputData(out.data(), out.size(), 8, 0, 0), 0);
        EXPECT_EQ(image.getOutputData(nullptr, 0, 8, 0, 0), 0);
    }
}

// The pixel description is good here and only the dataset's VOI is not, so the status is bad at
// first and turns normal once the caller picks a transformation.
TEST(DicomImageHostile, AnUnusableFileVoiIsBadUntilTheCallerChoosesAnother)
{
    struct {
        const char *name;
        // The limit on width depends on the function: the default linear one needs at least 1, so
        // 0.5 fails, while the exact linear and sigmoid rows use 0 and -1.
        std::vector<Change> changes; // applied to 1 x 2 pixels 0, 255 of 8 bits
        EI_Status status;
    } const cases[] = {
        {"zero width", {putText(WindowCenter, "10"), putText(WindowWidth, "0")}, EI_InvalidValue},
        {"negative width", {putText(WindowCenter, "10"), putText(WindowWidth, "-5")}, EI_InvalidValue},
        {"linear below one", {putText(WindowCenter, "10"), putText(WindowWidth, "0.5")}, EI_InvalidValue},
        {"exact linear of zero width",
         {putText(WindowCenter, "10"), putText(WindowWidth, "0"), putText(VOILUTFunction, "LINEAR_EXACT")},
         EI_InvalidValue},
        {"sigmoid of negative width",
         {putText(WindowCenter, "10"), putText(WindowWidth, "-1"), putText(VOILUTFunction, "SIGMOID")},
         EI_InvalidValue},
        {"centre not a number", {putText(WindowCenter, "ten"), putText(WindowWidth, "20")}, EI_InvalidValue},
        {"width not a number", {putText(WindowCenter, "10"), putText(WindowWidth, "wide")}, EI_InvalidValue},
        {"width without centre", {putText(WindowCenter, ""), putText(WindowWidth, "20")}, EI_InvalidValue},
        {"centre without width", {putText(WindowCenter, "10")}, EI_InvalidValue},
        {"unknown function",
         {putText(WindowCenter, "10"), putText(WindowWidth, "20"), putText(VOILUTFunction, "CURVED")},
         EI_NotSupported},
        {"VOI LUT of 0 bits", {lut(VOILUTSequence, {2, 0, 0}, {0, 1})}, EI_InvalidValue},
        {"VOI LUT data short", {lut(VOILUTSequence, {3, 0, 8}, {0, 1})}, EI_InvalidValue},
        {"VOI LUT without data", {lut(VOILUTSequence, {2, 0, 8}, {})}, EI_MissingAttribute},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The two pixels are the ends of the 8-bit range, so every choice below is expected to
        // give back the same bytes, 0 and 255.
        std::unique_ptr<KelItem> item = image(1, 2, 1, 8, 8, false, {0, 255});
        for (const Change &change : c.changes)
            change(*item);
        double centre = 0, width = 0;

        DicomImage image(item.get());
        EXPECT_EQ(image.getStatus(), c.status) << kpStatusText(image.getStatus());
        EXPECT_EQ(image.getWidth(), 0u);
        EXPECT_EQ(image.getWindow(centre, width), 0);
        EXPECT_TRUE(render(image).empty());
        // A window the caller sets leaves the dataset's aside.
        ASSERT_NE(image.setWindow(128, 256), 0);
        // The same object recovers; the status is not fixed at construction.
        EXPECT_EQ(image.getStatus(), EI_Normal);
        // Linear window 128, 256: pixel 0 gives (0 - 127.5) / 255 + 0.5 = 0 and pixel 255 gives
        // (255 - 127.5) / 255 + 0.5 = 1, scaled to 0 and 255.
        EXPECT_EQ(render(image), (std::vector<unsigned char>{0, 255}));

        const std::function<int(DicomImage &)> choices[] = {
            [](DicomImage &i) { return i.setNoVoiTransformation(); },
            [](DicomImage &i) { return i.setMinMaxWindow(0); },
            [](DicomImage &i) { return i.setHistogramWindow(0.0); },
            [](DicomImage &i) { return i.setRoiWindow(0, 0, 2, 1, 0); },
        };
        for (const auto &choose : choices) {
            // A new image for each choice, as an earlier one would already have cleared the bad
            // status.
            DicomImage other(item.get());
            ASSERT_NE(choose(other), 0);
            EXPECT_EQ(other.getStatus(), EI_Normal);
            EXPECT_EQ(render(other), (std::vector<unsigned char>{0, 255}));
        }
        // With this flag the status is normal from the start, for the VOI LUT rows as well as the
        // window rows.
        DicomImage ignoring(item.get(), EXS_Unknown, KIF_IgnoreFileWindow);
        EXPECT_EQ(ignoring.getStatus(), EI_Normal);
        EXPECT_EQ(render(ignoring), (std::vector<unsigned char>{0, 255}));
    }
}

TEST(DicomImageHostile, StatusTexts)
{
    EXPECT_STREQ(kpStatusText(EI_Normal), "normal");
    EXPECT_STREQ(kpStatusText(EI_NoImage), "no valid image");
    // Pins the number itself, which would shift if an enumerator were added ahead of it.
    EXPECT_EQ(static_cast<int>(EI_NoImage), 7);
    EXPECT_STREQ(kpStatusText(static_cast<EI_Status>(99)), "unknown status");
}

} // namespace
