// LumImage: a new image, loading a file (an RT Image, an RT Dose, none), a second load, taking
// over items (the same item again, a null item, an item of another object), the window and
// rendering through the image, and what the image library's results become; images kelpix
// cannot render load all the same and render nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plexra/plexra.h"
#include "plexratest.h"
#include "test_image_fixture.h"
#include "testutil.h"

namespace {

using namespace plexratest;

const char *const ImageUID = "1.2.840.10008.5.1.4.1.1.481.1";
const char *const DoseUID = "1.2.840.10008.5.1.4.1.1.481.2";

constexpr unsigned short Rows = 3, Columns = 5;

// A small RT Image: frames of Rows x Columns stored values 1000 + 100 * pixel + frame, 16 bits
// allocated, 12 stored, a file window of centre 1500 and width 1000.
void fillImage(LumImageIOD &image, int frames = 2)
{
    imagetest::setRequired(image, "", Rows, Columns);
    check(image.setNumberOfFrames(std::to_string(frames)));
    check(image.setFrameIncrementPointer("(3002,0032)"));
    check(image.setWindowCenter("1500"));
    check(image.setWindowWidth("1000"));
    std::vector<unsigned short> words;
    for (int f = 0; f < frames; ++f)
        for (int p = 0; p < Rows * Columns; ++p)
            words.push_back(static_cast<unsigned short>(1000 + 100 * p + f));
    check(image.getPixelData().putUint16Array(words.data(), static_cast<unsigned long>(words.size())));
}

// Writes the image, or what change makes of it, into the target.
void writeImage(KelItem &target, const std::function<void(LumImageIOD &)> &change = nullptr)
{
    LumImageIOD image;
    fillImage(image);
    if (change)
        change(image);
    check(image.write(target));
}

// The image saved as a file of this test program; its path.
std::string imageFile(const std::string &name = "image.dcm",
                      const std::function<void(LumImageIOD &)> &change = nullptr)
{
    KelFileFormat file;
    writeImage(*file.getDataset(), change);
    const std::string path = testutil::tmpPath(name);
    EXPECT_TRUE(file.saveFile(path.c_str()).good()) << path;
    return path;
}

std::string label(const LumImage &image)
{
    return textOf(image, &LumImageIOD::getRTImageLabel);
}

// The image holds nothing: no image, empty attributes.
void expectNothingHeld(LumImage &image)
{
    EXPECT_EQ(image.getImage(), nullptr);
    EXPECT_EQ(image.getStatus(), EI_NoImage);
    EXPECT_EQ(label(image), "");
    EXPECT_EQ(textOf(image, &LumImageIOD::getSOPClassUID), "");
}

// A dataset item whose destruction is counted.
struct CountedItem : KelDataset {
    explicit CountedItem(int &deleted) : theDeleted(deleted) {}
    ~CountedItem() override { ++theDeleted; }
    int &theDeleted;
};

CountedItem *countedImageItem(int &deleted, const char *sopClass = ImageUID)
{
    auto *item = new CountedItem(deleted);
    writeImage(*item);
    put(*item, 0x0008, 0x0016, sopClass);
    return item;
}

TEST(Image, ANewImageHasNoImageAndItsWindowOperationsSucceedDoingNothing)
{
    LumImage image;
    EXPECT_EQ(image.getImage(), nullptr);
    EXPECT_EQ(static_cast<const LumImage &>(image).getImage(), nullptr);
    EXPECT_EQ(image.getStatus(), EI_NoImage);
    EXPECT_EQ(static_cast<int>(image.getStatus()), 7);
    EXPECT_EQ(image.getWidth(), 0u);
    EXPECT_EQ(image.getHeight(), 0u);
    EXPECT_EQ(image.getDepth(), 0);
    EXPECT_EQ(image.getFrameCount(), 0u);
    EXPECT_EQ(textOf(image, &LumImageIOD::getSOPClassUID), ImageUID);
    EXPECT_EQ(image.setWindow(40.0, 400.0), EC_Normal);
    EXPECT_EQ(image.setHistogramWindow(0.05), EC_Normal);
    EXPECT_EQ(image.setMinMaxWindow(0), EC_Normal);
    EXPECT_EQ(image.setNoVoiTransformation(), EC_Normal);
    EXPECT_EQ(image.setRoiWindow(0, 0, 2, 2, 0), EC_Normal);
    double centre = 5, width = 7;
    EXPECT_EQ(image.getWindow(centre, width), EC_Normal);
    EXPECT_EQ(centre, 0.0);
    EXPECT_EQ(width, 0.0);
    UtVector<unsigned char> data(10, 1);
    EXPECT_EQ(image.getOutputData(data, 0), RT_EC_UnsupportedValue);
    EXPECT_TRUE(data.empty());
}

TEST(Image, LoadingAnRTImageReadsItsAttributesAndBuildsItsImageOverTheFile)
{
    const std::string path = imageFile();
    LumImage image;
    ASSERT_EQ(image.loadFile(path.c_str()), EC_Normal);
    ASSERT_NE(image.getImage(), nullptr);
    EXPECT_EQ(image.getStatus(), EI_Normal);
    EXPECT_EQ(label(image), "PORTAL");
    EXPECT_EQ(image.getWidth(), Columns);
    EXPECT_EQ(image.getHeight(), Rows);
    EXPECT_EQ(image.getDepth(), 12);
    EXPECT_EQ(image.getFrameCount(), 2u);
    double centre = 0, width = 0;
    check(image.getWindow(centre, width));
    EXPECT_EQ(centre, 1500.0);
    EXPECT_EQ(width, 1000.0);

    // Frame 1, through the window from 1000 to 2000: stored values 1001, 1101 ... 2401.
    check(image.setWindow(1500.5, 1001.0));
    UtVector<unsigned char> data;
    check(image.getOutputData(data, 1));
    ASSERT_EQ(data.size(), static_cast<std::size_t>(Rows * Columns));
    for (int p = 0; p < Rows * Columns; ++p) {
        const double stored = 1001 + 100 * p;
        const double expected = stored >= 2000 ? 255 : (stored - 1000) / 1000.0 * 255;
        EXPECT_NEAR(data[p], expected, 1.0) << p;
    }
    EXPECT_EQ(image.getOutputData(data, 2), RT_EC_UnsupportedValue);

    // The image is built once, from the file: an attribute set later does not change it.
    check(image.setRows(40, 0));
    EXPECT_EQ(image.getHeight(), Rows);

    image.clear();
    expectNothingHeld(image);
    EXPECT_EQ(image.getWidth(), 0u);
}

TEST(Image, AFailedLoadReturnsItsConditionAndLeavesNothing)
{
    // A write stamps the RT Image UID: the dose UID goes in afterwards.
    const std::string dose = imageFile("dose.dcm");
    {
        KelFileFormat file;
        check(file.loadFile(dose.c_str()));
        put(*file.getDataset(), 0x0008, 0x0016, DoseUID);
        check(file.saveFile(dose.c_str()));
    }
    const std::string good = imageFile();
    struct Case {
        const char *name;
        std::string path;
        bool loadedBefore;
        UtCondition expected; // EC_Normal: any bad condition
    };
    const std::vector<Case> cases = {
        {"an RT Dose", dose, false, RT_EC_InvalidValue},
        {"a missing file", testutil::tmpPath("no_such_image.dcm"), false, EC_Normal},
        {"an RT Dose after an image", dose, true, RT_EC_InvalidValue},
        {"a missing file after an image", testutil::tmpPath("no_such_image.dcm"), true, EC_Normal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LumImage image;
        if (c.loadedBefore) {
            check(image.loadFile(good.c_str()));
            check(image.setWindow(100, 10));
        }
        const UtCondition result = image.loadFile(c.path.c_str());
        EXPECT_TRUE(result.bad());
        if (c.expected.bad()) {
            EXPECT_EQ(result, c.expected);
        }
        expectNothingHeld(image);
        double centre = 1, width = 1;
        EXPECT_EQ(image.getWindow(centre, width), EC_Normal);
        EXPECT_EQ(width, 0.0);
        // The object still loads afterwards.
        check(image.loadFile(good.c_str()));
        EXPECT_EQ(label(image), "PORTAL");
    }
}

TEST(Image, AnItemIsTakenOverReadAndDeletedAtTheNextReleaseAndTheSameItemIsReadAgain)
{
    int deleted = 0;
    {
        LumImage image;
        CountedItem *item = countedImageItem(deleted);
        ASSERT_EQ(image.read(item), EC_Normal);
        ASSERT_NE(image.getImage(), nullptr);
        EXPECT_EQ(image.getFrameCount(), 2u);
        EXPECT_EQ(label(image), "PORTAL");
        check(image.setWindow(100, 10));

        // The item held already: read again, not deleted first.
        ASSERT_EQ(image.read(item), EC_Normal);
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(label(image), "PORTAL");
        double centre = 0, width = 0;
        check(image.getWindow(centre, width));
        EXPECT_EQ(centre, 1500.0) << "a new image over the item, with the file window";
        UtVector<unsigned char> data;
        check(image.getOutputData(data, 0));
        EXPECT_EQ(data.size(), static_cast<std::size_t>(Rows * Columns));

        // A null item is refused before anything is released.
        EXPECT_EQ(image.read(static_cast<KelItem *>(nullptr)), EC_IllegalParameter);
        EXPECT_EQ(deleted, 0);
        EXPECT_NE(image.getImage(), nullptr);
        EXPECT_EQ(label(image), "PORTAL");

        // The reference form (through the object class) is refused and changes nothing.
        KelDataset other;
        LumImageIOD &base = image;
        EXPECT_EQ(base.read(other), EC_IllegalCall);
        EXPECT_NE(image.getImage(), nullptr);
        EXPECT_EQ(label(image), "PORTAL");

        // A load releases the item.
        check(image.loadFile(imageFile().c_str()));
        EXPECT_EQ(deleted, 1);
        ASSERT_EQ(image.read(countedImageItem(deleted)), EC_Normal);
        image.clear();
        EXPECT_EQ(deleted, 2);
        expectNothingHeld(image);
        ASSERT_EQ(image.read(countedImageItem(deleted)), EC_Normal);
    }
    EXPECT_EQ(deleted, 3) << "the destructor deletes the item held";

    // An item of another object is deleted by the failing read.
    LumImage image;
    deleted = 0;
    EXPECT_EQ(image.read(countedImageItem(deleted, DoseUID)), RT_EC_InvalidValue);
    EXPECT_EQ(deleted, 1);
    expectNothingHeld(image);
}

// A window operation the image refuses gives RT_EC_UnsupportedValue; what it accepts, EC_Normal.
TEST(Image, TheImageLibrarysResultsBecomeConditions)
{
    LumImage image;
    check(image.loadFile(imageFile().c_str()));
    const std::vector<std::pair<const char *, std::function<UtCondition()>>> refused = {
        {"a width of 0", [&] { return image.setWindow(40, 0); }},
        {"a negative width", [&] { return image.setWindow(40, -10); }},
        {"a histogram threshold of one half", [&] { return image.setHistogramWindow(0.5); }},
        {"a region outside the image", [&] { return image.setRoiWindow(Columns, 0, 2, 2, 0); }},
        {"a region of a frame past the last", [&] { return image.setRoiWindow(0, 0, 2, 2, 2); }},
    };
    for (const auto &c : refused)
        EXPECT_EQ(c.second(), RT_EC_UnsupportedValue) << c.first;
    double centre = 0, width = 0;
    check(image.getWindow(centre, width));
    EXPECT_EQ(width, 1000.0) << "a refused window leaves the window in use";
    EXPECT_EQ(image.setMinMaxWindow(0), EC_Normal);
    check(image.getWindow(centre, width));
    EXPECT_NE(width, 1000.0);
    EXPECT_EQ(image.setNoVoiTransformation(), EC_Normal);
    EXPECT_EQ(image.getWindow(centre, width), RT_EC_UnsupportedValue);
    EXPECT_EQ(centre, 0.0);
    EXPECT_EQ(width, 0.0);
}

// Images kelpix cannot render still load; their output has no size, and asking for it leaves the
// vector empty.
TEST(Image, ImagesThatCannotBeRenderedLoadWithTheirStatusAndRenderNothing)
{
    struct Case {
        const char *name;
        std::function<void(LumImageIOD &)> change;
        EI_Status status;
    };
    const std::vector<Case> cases = {
        {"pixel data shorter than one frame",
         [](LumImageIOD &i) {
             const unsigned short words[4] = {1, 2, 3, 4};
             check(i.getPixelData().putUint16Array(words, 4));
         },
         EI_ShortPixelData},
        {"three frames claimed, two held", [](LumImageIOD &i) { check(i.setNumberOfFrames("3")); },
         EI_ShortPixelData},
        {"zero rows", [](LumImageIOD &i) { check(i.setRows(0, 0)); }, EI_InvalidValue},
        {"bits stored above bits allocated", [](LumImageIOD &i) { check(i.setBitsStored(17, 0)); }, EI_InvalidValue},
        {"colour", [](LumImageIOD &i) { check(i.setPhotometricInterpretation("RGB")); }, EI_NotSupported},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LumImage image;
        ASSERT_EQ(image.loadFile(imageFile("hostile.dcm", c.change).c_str()), EC_Normal);
        ASSERT_NE(image.getImage(), nullptr);
        EXPECT_EQ(image.getStatus(), c.status);
        EXPECT_EQ(image.getWidth(), 0u);
        EXPECT_EQ(image.getImage()->getOutputDataSize(8), 0u);
        UtVector<unsigned char> data(3, 9);
        EXPECT_EQ(image.getOutputData(data, 0), RT_EC_UnsupportedValue);
        EXPECT_TRUE(data.empty());
        EXPECT_EQ(image.setWindow(40, 400), RT_EC_UnsupportedValue);
    }
}

} // namespace
