// LumImage when memory runs out: an image object or its tables that cannot be allocated, or an
// output vector that cannot be sized, is EC_MemoryExhausted, never a crash and never success. The
// global allocation functions of this program fail on demand: allocations of one size (the image
// object's, its table's), or of at least a size (the frame's bytes).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "failingalloc.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "test_image_fixture.h"
#include "testutil.h"

namespace {

using namespace plexratest;

constexpr unsigned short Rows = 64, Columns = 64;

// An RT Image of Rows x Columns 16-bit pixels, saved as a file of this program.
std::string imageFile()
{
    LumImageIOD image;
    imagetest::setRequired(image, "", Rows, Columns, 16);
    const std::vector<unsigned short> words(static_cast<std::size_t>(Rows) * Columns, 1234);
    image.getPixelData().putUint16Array(words.data(), static_cast<unsigned long>(words.size()));
    KelFileFormat file;
    EXPECT_TRUE(image.write(*file.getDataset()).good());
    const std::string path = testutil::tmpPath("image.dcm");
    EXPECT_TRUE(file.saveFile(path.c_str()).good());
    return path;
}

// Fails the allocations of exactly size bytes, or of at least fromSize bytes, while alive.
failingalloc::Failing failingSizes(std::size_t size, std::size_t fromSize)
{
    failingalloc::Rule rule;
    rule.size = size;
    rule.fromSize = fromSize;
    return failingalloc::Failing(rule);
}

TEST(ImageMemory, AnImageThatCannotBeAllocatedFailsTheLoadAndTheReadWithMemoryExhausted)
{
    const std::string path = imageFile();
    // The allocation that fails: the image object, or the output table it makes for its 16 bits
    // allocated.
    const struct {
        const char *name;
        std::size_t size;
    } cases[] = {{"the image object", sizeof(DicomImage)}, {"its output table", std::size_t(1) << 16}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LumImage image;
        {
            const auto failing = failingSizes(c.size, 0);
            EXPECT_EQ(image.loadFile(path.c_str()), EC_MemoryExhausted);
            EXPECT_TRUE(failing.failed());
        }
        EXPECT_EQ(image.getImage(), nullptr);
        EXPECT_EQ(textOf(image, &LumImageIOD::getRTImageLabel), "");

        KelFileFormat file;
        check(file.loadFile(path.c_str()));
        auto *item = new KelDataset(*file.getDataset());
        {
            const auto failing = failingSizes(c.size, 0);
            EXPECT_EQ(image.read(item), EC_MemoryExhausted);
        }
        EXPECT_EQ(image.getImage(), nullptr);
        EXPECT_EQ(textOf(image, &LumImageIOD::getRTImageLabel), "");

        // Once memory is there again, the same file loads and renders.
        check(image.loadFile(path.c_str()));
        ASSERT_NE(image.getImage(), nullptr);
        EXPECT_EQ(image.getStatus(), EI_Normal);
    }
}

TEST(ImageMemory, AnOutputThatCannotBeSizedIsMemoryExhaustedWithAnEmptyVector)
{
    LumImage image;
    check(image.loadFile(imageFile().c_str()));
    UtVector<unsigned char> data(7, 1);
    {
        const auto failing = failingSizes(0, static_cast<std::size_t>(Rows) * Columns);
        EXPECT_EQ(image.getOutputData(data, 0), EC_MemoryExhausted);
    }
    EXPECT_TRUE(data.empty());
    check(image.getOutputData(data, 0));
    EXPECT_EQ(data.size(), static_cast<std::size_t>(Rows) * Columns);
}

} // namespace
