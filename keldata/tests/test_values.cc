// Values extended one position at a time: growth in place with spare room, copy on write for
// every kind of sharing (copies, copyFrom, slices of a loaded or mapped file), and the length
// alone being the value that is read and written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <keldata/keldata.h>

#include "dsbytes.h"
#include "testutil.h"

using dsbytes::Writer;
using namespace dsbytes::xfer;

namespace {

constexpr KelTagKey kPositionMap(0x300A, 0x0394);
constexpr KelTagKey kWeights(0x300A, 0x0396);
constexpr KelTagKey kMachineName(0x300A, 0x00B2);

float spot(unsigned long i)
{
    return static_cast<float>(i % 1000) * 0.25f - 7.0f;
}

/// Appends n values to the FL element, each at the position one past its last value.
void appendSpots(KelElement &e, unsigned long first, unsigned long n)
{
    for (unsigned long i = first; i < first + n; ++i)
        ASSERT_TRUE(e.putFloat32(spot(i), i).good()) << i;
}

/// Whether the FL element holds exactly spot(0) .. spot(n - 1).
void expectSpots(const KelElement &e, unsigned long n)
{
    ASSERT_EQ(e.card(), n);
    ASSERT_EQ(e.getValue().length(), n * 4);
    unsigned long wrong = 0;
    for (unsigned long i = 0; i < n; ++i) {
        float v = 0;
        wrong += !e.getFloat32(v, i).good() || v != spot(i);
    }
    EXPECT_EQ(wrong, 0u);
}

std::string floatBytes(const Writer &w, const std::vector<float> &values)
{
    std::string out;
    for (float v : values) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        out += w.ul(bits);
    }
    return out;
}

} // namespace

TEST(KelValueGrowth, AppendsOfManyValuesReadBackAndMoveRarely)
{
    constexpr unsigned long n = 20000;
    // Per element kind: a put at a position and whether a position holds what was put there.
    struct Case {
        const char *name;
        std::unique_ptr<KelElement> element;
        std::function<UtCondition(KelElement &, unsigned long)> put;
        std::function<bool(const KelElement &, unsigned long)> holds;
    };
    Case cases[] = {
        {"FL", std::make_unique<KelFloatingPointSingle>(KelTag(kPositionMap)),
         [](KelElement &e, unsigned long i) { return e.putFloat32(spot(i), i); },
         [](const KelElement &e, unsigned long i) {
             float v = 0;
             return e.getFloat32(v, i).good() && v == spot(i);
         }},
        {"FD", std::make_unique<KelFloatingPointDouble>(KelTag(KelTagKey(0x300A, 0x0084))),
         [](KelElement &e, unsigned long i) { return e.putFloat64(std::sqrt(static_cast<double>(i)), i); },
         [](const KelElement &e, unsigned long i) {
             double v = 0;
             return e.getFloat64(v, i).good() && v == std::sqrt(static_cast<double>(i));
         }},
        {"US", std::make_unique<KelUnsignedShort>(KelTag(KelTagKey(0x0028, 0x0010))),
         [](KelElement &e, unsigned long i) { return e.putUint16(static_cast<unsigned short>(i * 7), i); },
         [](const KelElement &e, unsigned long i) {
             unsigned short v = 0;
             return e.getUint16(v, i).good() && v == static_cast<unsigned short>(i * 7);
         }},
        {"AT", std::make_unique<KelAttributeTag>(KelTag(KelTagKey(0x0020, 0x5000))),
         [](KelElement &e, unsigned long i) {
             return e.putTagVal(KelTagKey(static_cast<unsigned short>(i), static_cast<unsigned short>(~i)), i);
         },
         [](const KelElement &e, unsigned long i) {
             KelTagKey v;
             return e.getTagVal(v, i).good() &&
                    v == KelTagKey(static_cast<unsigned short>(i), static_cast<unsigned short>(~i));
         }},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        KelElement &e = *c.element;
        EXPECT_EQ(e.getValue().data(), nullptr) << "an empty element allocates nothing";
        unsigned moves = 0;
        const unsigned char *before = nullptr;
        for (unsigned long i = 0; i < n; ++i) {
            ASSERT_TRUE(c.put(e, i).good()) << i;
            moves += e.getValue().data() != before;
            before = e.getValue().data();
        }
        // Growth in place with room to spare: the value moves a few dozen times, not per put.
        EXPECT_LE(moves, 40u);
        ASSERT_EQ(e.card(), n);
        unsigned long wrong = 0;
        for (unsigned long i = 0; i < n; ++i)
            wrong += !c.holds(e, i);
        EXPECT_EQ(wrong, 0u);
        // Overwriting a position inside the value leaves the rest as it is.
        ASSERT_TRUE(c.put(e, n / 2 + 1).good() && c.put(e, n / 2).good());
        EXPECT_EQ(e.card(), n);
    }
}

TEST(KelValueGrowth, ACopyTakenMidwayIsUnchangedByLaterPuts)
{
    KelFloatingPointSingle original{KelTag(kPositionMap)};
    appendSpots(original, 0, 1000);

    KelFloatingPointSingle constructed(original);
    KelFloatingPointSingle copied{KelTag(kPositionMap)};
    ASSERT_TRUE(copied.copyFrom(original).good());
    const KelValue value = original.getValue();
    EXPECT_EQ(value.data(), original.getValue().data()) << "copies share the bytes";

    // The original has room to grow in place, but it shares its buffer: it must copy first.
    appendSpots(original, 1000, 1000);
    ASSERT_TRUE(original.putFloat32(-1.0f, 0).good());
    expectSpots(constructed, 1000);
    expectSpots(copied, 1000);
    ASSERT_EQ(value.length(), 4000u);
    float first = 0;
    std::memcpy(&first, value.data(), sizeof first);
    EXPECT_EQ(first, spot(0));

    // Two copies growing from one shared value each keep their own values.
    KelFloatingPointSingle other(constructed);
    for (unsigned long i = 1000; i < 1500; ++i) {
        ASSERT_TRUE(constructed.putFloat32(spot(i), i).good());
        ASSERT_TRUE(other.putFloat32(-spot(i), i).good());
    }
    expectSpots(constructed, 1500);
    float v = 0;
    ASSERT_TRUE(other.getFloat32(v, 1499).good());
    EXPECT_EQ(v, -spot(1499));
    expectSpots(copied, 1000);

    // Once the other holders are gone, the last one grows in place again.
    KelFloatingPointSingle last(other);
    other.clear();
    const unsigned char *shared = last.getValue().data();
    ASSERT_TRUE(last.putFloat32(1.0f, 0).good());
    EXPECT_EQ(last.getValue().data(), shared) << "a sole holder writes without copying";
}

TEST(KelValueGrowth, ExtendingAValueOfALoadedFileLeavesTheFileAndOtherValues)
{
    const std::vector<float> map = {1.5f, -2.5f, 3.25f}, weights = {0.5f, 0.25f, 0.125f};
    struct Case {
        const char *name;
        const char *xfer;
        bool big;
        bool deflate;
        bool fromBuffer;
    } cases[] = {
        {"mapped file", kExplicitLE, false, false, false},
        {"big endian file (a buffer)", kExplicitBE, true, false, false},
        {"deflated file (a buffer)", kDeflated, false, true, false},
        {"loaded from memory", kExplicitLE, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The weights come last, so that their bytes end the buffer they are loaded into.
        Writer w(true, c.big);
        w.elem(0x300A, 0x00B2, "SH", "GANTRY1 ")
            .elem(0x300A, 0x0394, "FL", floatBytes(w, map))
            .elem(0x300A, 0x0396, "FL", floatBytes(w, weights));
        const std::string bytes = dsbytes::part10(c.xfer, c.deflate ? dsbytes::storedDeflate(w.str()) : w.str());
        const std::string path = testutil::tmpPath("spots.dcm");
        ASSERT_TRUE(testutil::writeFile(path, bytes));
        const std::string memory = bytes;

        KelFileFormat file;
        ASSERT_TRUE((c.fromBuffer ? file.loadBuffer(memory.data(), memory.size()) : file.loadFile(path)).good());
        KelDataset &ds = *file.getDataset();
        KelElement *positions = nullptr, *weightsElement = nullptr;
        ASSERT_TRUE(ds.findAndGetElement(kPositionMap, positions).good());
        ASSERT_TRUE(ds.findAndGetElement(kWeights, weightsElement).good());
        std::unique_ptr<KelElement> loaded(static_cast<KelElement *>(positions->clone()));

        // Extend the map past what the file held, and change a value it held.
        for (unsigned long i = 3; i < 600; ++i)
            ASSERT_TRUE(positions->putFloat32(spot(i), i).good()) << i;
        ASSERT_TRUE(positions->putFloat32(9.0f, 0).good());

        EXPECT_EQ(testutil::readFile(path), bytes);
        EXPECT_EQ(memory, bytes);
        for (unsigned long i = 0; i < 3; ++i) {
            float v = 0, u = 0;
            ASSERT_TRUE(weightsElement->getFloat32(v, i).good());
            ASSERT_TRUE(loaded->getFloat32(u, i).good());
            EXPECT_EQ(v, weights[i]);
            EXPECT_EQ(u, map[i]);
        }
        EXPECT_EQ(weightsElement->card(), 3u);
        EXPECT_EQ(loaded->card(), 3u);
        UtString machine;
        ASSERT_TRUE(ds.findAndGetUtString(kMachineName, machine).good());
        EXPECT_EQ(machine, "GANTRY1");

        // What is saved is the value's length, not its room.
        const std::string saved = testutil::tmpPath("spots_saved.dcm");
        ASSERT_TRUE(file.saveFile(saved).good());
        KelFileFormat reread;
        ASSERT_TRUE(reread.loadFile(saved).good());
        KelElement *again = nullptr;
        ASSERT_TRUE(reread.getDataset()->findAndGetElement(kPositionMap, again).good());
        ASSERT_EQ(again->card(), 600u);
        float v = 0;
        ASSERT_TRUE(again->getFloat32(v, 0).good());
        EXPECT_EQ(v, 9.0f);
        ASSERT_TRUE(again->getFloat32(v, 599).good());
        EXPECT_EQ(v, spot(599));
        ASSERT_TRUE(reread.getDataset()->findAndGetElement(kWeights, again).good());
        EXPECT_EQ(again->card(), 3u);

        // A value that outlives its file is still a slice at the buffer's end: extending it
        // copies it out rather than writing past the end.
        const std::unique_ptr<KelElement> survivor(static_cast<KelElement *>(weightsElement->clone()));
        loaded.reset();
        file.clear();
        for (unsigned long i = 3; i < 300; ++i)
            ASSERT_TRUE(survivor->putFloat32(spot(i), i).good()) << i;
        float w0 = 0, w299 = 0;
        ASSERT_TRUE(survivor->getFloat32(w0, 0).good() && survivor->getFloat32(w299, 299).good());
        EXPECT_EQ(w0, weights[0]);
        EXPECT_EQ(w299, spot(299));
        EXPECT_EQ(testutil::readFile(path), bytes);
    }
}

TEST(KelValueGrowth, ShrinkGrowAndLimits)
{
    KelValue v;
    const unsigned char ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(v.assign(ones, 8));
    ASSERT_TRUE(v.resize(64, 7)); // room to spare now
    ASSERT_TRUE(v.resize(4));
    ASSERT_TRUE(v.resize(12));
    ASSERT_EQ(v.length(), 12u);
    const unsigned char expected[12] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(v.data(), expected, 12), 0) << "grown bytes are filled, not what lay there before";

    // Beyond the largest length nothing changes.
    const unsigned char *data = v.data();
    EXPECT_FALSE(v.resize(KelValue::maxLength + 1));
    EXPECT_EQ(v.length(), 12u);
    EXPECT_EQ(v.data(), data);
    KelFloatingPointSingle fl{KelTag(kPositionMap)};
    appendSpots(fl, 0, 4);
    EXPECT_TRUE(fl.putFloat32(1.0f, KelValue::maxLength / 4).condition() == EC_IllegalParameter);
    expectSpots(fl, 4);

    // Emptied, a value holds no buffer; the value itself stays three words at most.
    ASSERT_TRUE(v.resize(0));
    EXPECT_EQ(v.data(), nullptr);
    EXPECT_LE(sizeof(KelValue), 3 * sizeof(void *));
}
