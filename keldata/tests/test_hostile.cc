// Loading malformed input: every case gives a bad condition quickly and leaves the file
// format object empty; cut and damaged files never crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <keldata/keldata.h>

#include "dsbytes.h"
#include "testutil.h"

using dsbytes::kUndefined;
using dsbytes::Writer;
using namespace dsbytes::xfer;

namespace {

// Shared check after a failed load: dataset and meta group hold no elements, and the transfer
// syntax recorded for the dataset is back to unknown, so nothing of an earlier load shows through.
void expectEmpty(const KelFileFormat &file)
{
    EXPECT_EQ(file.getDataset()->card(), 0u);
    EXPECT_EQ(file.getMetaInfo()->card(), 0u);
    EXPECT_EQ(file.getDataset()->getOriginalXfer(), EXS_Unknown);
}

/// A small valid dataset: nested sequences of defined and undefined length, an empty item,
/// numbers and text; about 2 KB with the pixel data.
std::string richDataset(bool explicitVR, bool bigEndian, bool encapsulated)
{
    Writer w(explicitVR, bigEndian);
    w.elem(0x0008, 0x0016, "UI", dsbytes::text("1.2.840.10008.5.1.4.1.1.481.2", '\0'));
    w.elem(0x0008, 0x0018, "UI", dsbytes::text("2.25.77", '\0'));
    w.elem(0x0008, 0x0060, "CS", "RTDOSE");
    // Defined-length sequence: one item with a nested undefined-length sequence, one empty item.
    Writer inner(explicitVR, bigEndian);
    // Called without a length, seq() and item() are of undefined length, so each needs its closing
    // delimiter, innermost first: itemEnd() and then seqEnd().
    inner.seq(0x0008, 0x1140).item().elem(0x0008, 0x1155, "UI", dsbytes::text("1.2.3.4.5", '\0')).itemEnd().seqEnd();
    Writer item1(explicitVR, bigEndian);
    item1.elem(0x0020, 0x000E, "UI", dsbytes::text("1.2.3", '\0')).raw(inner.str());
    Writer seq(explicitVR, bigEndian);
    // Contents are written to their own Writer first, because a defined length precedes the bytes
    // it counts. The first item takes its length from item1.size(); the second has length 0 and no
    // contents.
    seq.item(static_cast<std::uint32_t>(item1.size())).raw(item1.str()).item(0);
    w.seq(0x0008, 0x1115, static_cast<std::uint32_t>(seq.size())).raw(seq.str());
    w.elem(0x0010, 0x0010, "PN", "Doe^Jane");
    w.elem(0x0028, 0x0010, "US", w.us(16));
    w.elem(0x0028, 0x0011, "US", w.us(16));
    w.elem(0x0028, 0x0100, "US", w.us(16));
    w.elem(0x3004, 0x000E, "DS", dsbytes::text("0.001"));
    w.seq(0x3004, 0x0050).item().elem(0x3004, 0x0058, "DS", dsbytes::text("1\\2\\3")).itemEnd().seqEnd();
    // Both branches carry 1,600 bytes of pixel values. Here they are split into fragments of 1,000
    // and 600 bytes behind a 4-byte offset table item, and seqEnd() closes the element because its
    // length is undefined.
    if (encapsulated) {
        w.header(0x7FE0, 0x0010, "OB", kUndefined).item(4).raw(std::string(4, '\0'));
        w.item(1000).raw(std::string(1000, 'x')).item(600).raw(std::string(600, 'y')).seqEnd();
    } else {
        // 800 values of two bytes each. The largest, 799 * 37 = 29563, still fits 16 bits, and
        // us() is called on w so that the values come from the same writer as the rest of the
        // dataset.
        std::string pixels;
        for (int i = 0; i < 800; ++i)
            pixels += w.us(static_cast<unsigned>(i * 37));
        w.elem(0x7FE0, 0x0010, "OW", pixels);
    }
    return w.str();
}

// One row of the table: the input, the condition its load must give, and how to load it. The
// defaults leave transfer syntax and file mode to detection, so a case names them only where the
// outcome depends on them.
struct MalformedCase {
    const char *name;
    std::string bytes;
    UtConditionConst expected;
    E_TransferSyntax readXfer = EXS_Unknown;
    E_FileReadMode mode = ERM_autoDetect;
};

std::vector<MalformedCase> malformedCases()
{
    std::vector<MalformedCase> cases;
    const auto add = [&](const char *name, const std::string &bytes, const UtConditionConst &expected,
                         E_TransferSyntax readXfer = EXS_Unknown, E_FileReadMode mode = ERM_autoDetect) {
        cases.push_back({name, bytes, expected, readXfer, mode});
    };
    const Writer ex; // explicit VR little endian
    const Writer im(false);

    add("text file", "This is a plain text file, certainly not a dataset.\n", EC_NotDicom);
    // 200 bytes reach past offset 128, where the "DICM" mark would stand, so the mark is found
    // missing rather than cut off.
    add("zero preamble without DICM", std::string(200, '\0'), EC_NotDicom);
    // The explicit count of 16 keeps the NUL bytes inside the literal; without it the string would
    // end at the first of them.
    add("image header", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), EC_NotDicom);
    add("preamble and DICM only", std::string(128, '\0') + "DICM", EC_PrematureEnd);
    // ERM_fileOnly matters here: under automatic detection a dataset without preamble may load, as
    // the bare variant in the last test does.
    add("bare dataset when a file is required",
        Writer().elem(0x0010, 0x0010, "PN", "Doe^Jane").str(), EC_NotDicom, EXS_Unknown, ERM_fileOnly);
    // 132 bytes of preamble and mark, 12 for the group length element (8 header, 4 value), then 9
    // bytes of the next element, whose long-form header takes 12.
    add("meta group cut inside a header",
        dsbytes::part10(kExplicitLE, "").substr(0, 132 + 12 + 4 + 5), EC_PrematureEnd);
    // Cut between elements, before the end its group length gives.
    add("meta group cut after its length", dsbytes::part10(kExplicitLE, "").substr(0, 132 + 12), EC_PrematureEnd);
    // The 14 bytes are the version element: a 12-byte header and a 2-byte value.
    add("meta group cut after its version", dsbytes::part10(kExplicitLE, "").substr(0, 132 + 12 + 14), EC_PrematureEnd);
    // An explicit VR header for PN has 8 bytes; 6 keep the tag and the VR but lose the length.
    add("dataset cut inside a header",
        dsbytes::part10(kExplicitLE, Writer().elem(0x0010, 0x0010, "PN", "Doe^Jane").str().substr(0, 6)),
        EC_PrematureEnd);
    add("value cut short", dsbytes::part10(kExplicitLE, Writer().header(0x0010, 0x0010, "PN", 40).raw("Doe^").str()),
        EC_PrematureEnd);
    // The 65,536 bytes claimed are more than the whole buffer, while the 40 of the case before
    // exceed only what is left of it. The two are expected to give different conditions, so keep
    // that difference when changing the numbers.
    add("length beyond the end of the input",
        dsbytes::part10(kExplicitLE, Writer().header(0x0072, 0x0065, "OB", 0x10000).raw("ab").str()),
        EC_InvalidLength);
    // The length lies just under the undefined-length mark 0xFFFFFFFF, so it counts as a real
    // length of almost 4 GiB. It must be refused before memory is reserved for it, and adding it
    // to an offset in 32 bits would wrap: 0xFFFFFFF0 + 16 gives 0.
    add("length 0xFFFFFFF0 in 1 KiB",
        Writer().elem(0x0008, 0x0060, "CS", "RTDOSE").header(0x0072, 0x0065, "OB", 0xFFFFFFF0u).raw(std::string(1000, 'z')).str(),
        EC_InvalidLength);
    add("implicit length 0xFFFFFFF0 in 1 KiB",
        Writer(false).elem(0x0008, 0x0060, "", "RTDOSE").header(0x0010, 0x0010, "", 0xFFFFFFF0u).raw(std::string(1000, 'z')).str(),
        EC_InvalidLength, EXS_LittleEndianImplicit);
    // Odd lengths are read as they stand, but not past their item or the input.
    add("odd value length beyond its item",
        dsbytes::part10(kExplicitLE, Writer().seq(0x0008, 0x1115, 21).item(13).elem(0x0020, 0x000E, "UI", "1.2.3.4.5.6").str()),
        EC_InvalidLength);
    add("odd value length beyond the end of the input",
        dsbytes::part10(kExplicitLE, Writer().header(0x0010, 0x0010, "PN", 7).raw("Doe^J").str()), EC_PrematureEnd);
    // The item needs 8 + 9 = 17 bytes and the sequence grants 15. All 17 are in the input, so it
    // is the sequence's bound that must stop the load.
    add("odd item length beyond its sequence",
        dsbytes::part10(kExplicitLE, Writer().seq(0x0008, 0x1115, 15).item(9).raw(std::string(9, '\0')).str()),
        EC_InvalidLength);
    add("not a VR", dsbytes::part10(kExplicitLE, Writer().elem(0x0010, 0x0010, "Q7", "Doe^Jane").str()),
        EC_InvalidVR);
    add("lower-case VR", dsbytes::part10(kExplicitLE, Writer().elem(0x0010, 0x0010, "pn", "Doe^Jane").str()),
        EC_InvalidVR);
    add("dictionary form as VR", dsbytes::part10(kExplicitLE, Writer().elem(0x7FE0, 0x0010, "ox", "ab").str()),
        EC_InvalidVR);
    add("undefined length of a non-sequence",
        dsbytes::part10(kExplicitLE, Writer().header(0x0072, 0x0065, "OB", kUndefined).seqEnd().str()),
        EC_InvalidLength);
    // Implicit VR puts no VR in the stream, so the loader can tell that this element is text only
    // by looking up its tag.
    add("implicit undefined length of a text element",
        dsbytes::part10(kImplicitLE, Writer(false).header(0x0010, 0x0020, "", kUndefined).seqEnd().str()),
        EC_InvalidLength);
    add("sequence without delimiters",
        dsbytes::part10(kExplicitLE, Writer().seq(0x0008, 0x1115).item().elem(0x0020, 0x000E, "UI", dsbytes::text("1.2.3", '\0')).str()),
        EC_PrematureEnd);
    // The sequence's 8 bytes are used up by the item header alone. The item is still open at that
    // point, and although more bytes follow, they lie outside the sequence; hence corrupted data
    // and not a premature end.
    add("item without its delimiter in a defined-length sequence",
        dsbytes::part10(kExplicitLE, Writer().seq(0x0008, 0x1115, 8).item().elem(0x0010, 0x0010, "PN", "Doe^").str()),
        EC_CorruptedData);
    add("item longer than its sequence",
        dsbytes::part10(kExplicitLE, Writer().seq(0x0008, 0x1115, 16).item(16).raw(std::string(16, '\0')).str()),
        EC_InvalidLength);
    // The lengths of sequence and item agree (8 + 12 = 20), but the element takes 8 bytes of
    // header and 8 of padded value, 16 in an item of 12.
    add("element longer than its item",
        dsbytes::part10(kExplicitLE, Writer().seq(0x0008, 0x1115, 20).item(12).elem(0x0020, 0x000E, "UI", dsbytes::text("1.2.3.4", '\0')).str()),
        EC_InvalidLength);
    add("element where an item belongs",
        dsbytes::part10(kExplicitLE, Writer().seq(0x0008, 0x1115).elem(0x0010, 0x0010, "PN", "Doe^").seqEnd().str()),
        EC_CorruptedData);
    add("item where an element belongs",
        dsbytes::part10(kExplicitLE, Writer().elem(0x0010, 0x0010, "PN", "Doe^").item(0).str()), EC_CorruptedData);
    add("fragments without sequence delimiter",
        dsbytes::part10(kRLE, Writer().header(0x7FE0, 0x0010, "OB", kUndefined).item(0).item(4).raw("abcd").str()),
        EC_PrematureEnd);
    add("fragment of undefined length",
        dsbytes::part10(kRLE, Writer().header(0x7FE0, 0x0010, "OB", kUndefined).item(0).item().seqEnd().str()),
        EC_InvalidLength);
    // The count is needed because of the zero byte inside the literal.
    add("corrupt deflate stream", dsbytes::part10(kDeflated, std::string("\x07\xff\xfe\x00\x13\x37", 6)),
        EC_DeflateFailed);
    // The cut applies to the deflate stream, not to the file, so the meta group stays whole and
    // the shortage appears only while inflating.
    add("deflate stream cut short",
        dsbytes::part10(kDeflated, dsbytes::storedDeflate(richDataset(true, false, false)).substr(0, 300)),
        EC_PrematureEnd);
    {
        // Each level adds 20 bytes, 12 for the sequence header and 8 for the item, about 2 MB in
        // all. Nothing is closed, so the depth limit has to stop the load before the end of the
        // input does; a loader recursing without a limit could exhaust the stack.
        Writer deep;
        for (int i = 0; i < 100000; ++i)
            deep.seq(0x0008, 0x1115).item();
        add("items nested 100,000 deep", dsbytes::part10(kExplicitLE, deep.str()), EC_NestingTooDeep);
        Writer deepImplicit(false);
        for (int i = 0; i < 100000; ++i)
            deepImplicit.header(0x0008, 0x1115, "", kUndefined).item();
        add("implicit items nested 100,000 deep", dsbytes::part10(kImplicitLE, deepImplicit.str()),
            EC_NestingTooDeep);
        // Defined lengths force building from the inside out: the first pass gives item length 0,
        // sequence length 8 and 20 bytes in total, the second 20, 28 and 40. Every pass copies
        // what is nested so far, so the cost grows with the square of the levels; 100,000 of them
        // would copy some 100 GB. The level count must stay above KelItem::maxNestingDepth.
        Writer deepDefined;
        const std::uint32_t levels = 1000;
        std::string nested;
        for (std::uint32_t i = 0; i < levels; ++i) {
            Writer level;
            level.seq(0x0008, 0x1115, static_cast<std::uint32_t>(nested.size()) + 8)
                .item(static_cast<std::uint32_t>(nested.size()))
                .raw(nested);
            nested = level.str();
        }
        add("defined-length items nested 1,000 deep", dsbytes::part10(kExplicitLE, nested), EC_NestingTooDeep);
    }
    return cases;
}

TEST(hostile, MalformedInputFailsAndLeavesTheObjectEmpty)
{
    const std::string valid = dsbytes::part10(kExplicitLE, richDataset(true, false, false));
    KelFileFormat file;
    for (const MalformedCase &c : malformedCases()) {
        SCOPED_TRACE(c.name);
        // Each load starts from a loaded object, so that failing loads must clear it.
        ASSERT_TRUE(file.loadBuffer(valid.data(), valid.size()).good());
        // Data and size are passed separately, so zero bytes within a case do not shorten it.
        const UtCondition result = file.loadBuffer(c.bytes.data(), c.bytes.size(), c.readXfer, EGL_noChange, c.mode);
        EXPECT_EQ(result, UtCondition(c.expected)) << "got: " << result.text();
        expectEmpty(file);
    }
}

TEST(hostile, NestingDepthBoundary)
{
    // Items nested exactly as deep as allowed load; one level more does not.
    for (unsigned depth : {KelItem::maxNestingDepth, KelItem::maxNestingDepth + 1}) {
        SCOPED_TRACE(depth);
        Writer w;
        // All levels are opened before the one text element is written and closed after it, so the
        // element sits in the innermost item and the input is well formed at both depths. Depth is
        // then the only reason to fail.
        for (unsigned i = 0; i < depth; ++i)
            w.seq(0x0008, 0x1115).item();
        w.elem(0x0010, 0x0010, "PN", "Deep");
        for (unsigned i = 0; i < depth; ++i)
            w.itemEnd().seqEnd();
        const std::string bytes = dsbytes::part10(kExplicitLE, w.str());
        KelFileFormat file;
        const UtCondition result = file.loadBuffer(bytes.data(), bytes.size());
        if (depth <= KelItem::maxNestingDepth) {
            ASSERT_TRUE(result.good()) << result.text();
            UtString name;
            // The final true makes the search descend into sequences; the name is not at the top
            // level, so finding it shows that the deepest item was really read.
            EXPECT_TRUE(file.getDataset()->findAndGetUtString(KelTagKey(0x0010, 0x0010), name, 0, true).good());
            EXPECT_EQ(name, "Deep");
        } else {
            EXPECT_EQ(result, UtCondition(EC_NestingTooDeep));
            expectEmpty(file);
        }
    }
}

// One object serves all these loads and none of them succeeds, so expectEmpty() shows here that a
// failure leaves nothing behind; clearing a loaded object is covered by the malformed cases above.
TEST(hostile, BadFiles)
{
    KelFileFormat file;
    EXPECT_EQ(file.loadFile(testutil::tmpPath("does-not-exist.dcm")), UtCondition(EC_CouldNotOpenFile));
    expectEmpty(file);
    EXPECT_EQ(file.loadFile(""), UtCondition(EC_InvalidFilename));

    const std::string empty = testutil::tmpPath("empty.dcm");
    ASSERT_TRUE(testutil::writeFile(empty, ""));
    // Zero bytes count as not being the format at all, not as a file cut short.
    EXPECT_EQ(file.loadFile(empty), UtCondition(EC_NotDicom));
    expectEmpty(file);

    // On Linux a directory can be opened for reading but reading from it fails, hence a read error
    // rather than the open error of the missing file.
    EXPECT_EQ(file.loadFile(testutil::tmpDir()), UtCondition(EC_CouldNotReadFile));
    expectEmpty(file);

    const std::string text = testutil::tmpPath("notes.txt");
    ASSERT_TRUE(testutil::writeFile(text, "Shopping list: eggs, milk, bread.\n"));
    EXPECT_EQ(file.loadFile(text), UtCondition(EC_NotDicom));
    expectEmpty(file);

    const std::string cut = testutil::tmpPath("cut.dcm");
    // 700 bytes cannot hold the 1,600 bytes of pixel values. Only failure is required, not a
    // particular condition.
    ASSERT_TRUE(testutil::writeFile(cut, dsbytes::part10(kExplicitLE, richDataset(true, false, false)).substr(0, 700)));
    EXPECT_TRUE(file.loadFile(cut).bad());
    expectEmpty(file);
}

TEST(hostile, AFileEndingInsideItsMetaGroupIsCutShort)
{
    // pydicom's plan cut at each element boundary of its meta group after the group length and
    // before the end that length gives fails as a cut file does; cut at that end it is a meta
    // group without a dataset. A group length that is wrong while the dataset follows is read
    // past, as the file is read as it stands.
    const std::string plan = testutil::readFile("/usr/lib/python3/dist-packages/pydicom/data/test_files/rtplan.dcm");
    if (plan.empty())
        GTEST_SKIP() << "pydicom's test files are not installed";
    // Reads a little-endian 16-bit number. The cast to uint8_t comes first because char may be
    // signed, and a byte such as 0xFF would otherwise spread its sign over the upper bits.
    const auto u16 = [&plan](std::size_t at) { return unsigned(std::uint8_t(plan[at])) | unsigned(std::uint8_t(plan[at + 1])) << 8; };
    ASSERT_EQ(plan.substr(128, 4), "DICM");
    ASSERT_EQ(u16(132), 0x0002u);
    ASSERT_EQ(u16(134), 0x0000u);
    // The group length element starts at 132 with 4 bytes of tag, 2 of VR and 2 of length, so its
    // 4-byte value is at 140. That value counts from the end of the element, offset 144.
    const std::size_t metaEnd = 132 + 12 + (u16(140) | u16(142) << 16);
    std::vector<std::size_t> boundaries;
    // Walks the meta group by its own headers. The listed VRs have a 12-byte header with a 32-bit
    // length at offset 8, the others an 8-byte header with a 16-bit length at offset 6. A 2-byte
    // OB element at 144 thus leads to 158. The loop stops before recording metaEnd, which is
    // expected to load and is tested separately.
    for (std::size_t at = 132 + 12; at < metaEnd;) {
        boundaries.push_back(at);
        const std::string vr = plan.substr(at + 4, 2);
        const bool longHeader = vr == "OB" || vr == "OW" || vr == "UN" || vr == "SQ" || vr == "UT";
        at += longHeader ? 12 + (u16(at + 8) | u16(at + 10) << 16) : 8 + u16(at + 6);
    }
    // Guards against a walk that finds next to nothing, which would let the loop below pass
    // without testing much.
    ASSERT_GE(boundaries.size(), 4u);
    KelFileFormat file;
    for (std::size_t at : boundaries) {
        SCOPED_TRACE(at);
        EXPECT_EQ(file.loadBuffer(plan.data(), at), UtCondition(EC_PrematureEnd));
        expectEmpty(file);
    }
    ASSERT_TRUE(file.loadBuffer(plan.data(), metaEnd).good());
    EXPECT_EQ(file.getDataset()->card(), 0u);

    for (int change : {-20, 20, 100000}) {
        SCOPED_TRACE(change);
        std::string wrong = plan;
        // Adding a negative change wraps in the unsigned arithmetic and comes out right in 32
        // bits: a length of 200 with -20 gives 180.
        const std::uint32_t length = static_cast<std::uint32_t>(metaEnd - 132 - 12 + change);
        // Stores the length low byte first; the multiplication binds tighter than the shift, so
        // the shifts are 0, 8, 16 and 24.
        for (int i = 0; i < 4; ++i)
            wrong[140 + i] = static_cast<char>(length >> 8 * i);
        ASSERT_TRUE(file.loadBuffer(wrong.data(), wrong.size()).good());
        UtString label;
        // A good result alone would also fit an empty dataset, as at metaEnd above; finding the
        // label proves that the dataset after the meta group was read.
        EXPECT_TRUE(file.getDataset()->findAndGetUtString(KelTagKey(0x300A, 0x0002), label).good());
        EXPECT_FALSE(label.empty());
    }
}

TEST(hostile, EveryCutAndEveryDamagedByteLoadsOrFailsCleanly)
{
    // One encoding of the same small dataset; the name appears in the trace when a check fails.
    struct Variant {
        const char *name;
        std::string bytes;
    };
    const std::vector<Variant> variants = {
        {"explicit little endian", dsbytes::part10(kExplicitLE, richDataset(true, false, false))},
        {"implicit little endian", dsbytes::part10(kImplicitLE, richDataset(false, false, false))},
        {"explicit big endian", dsbytes::part10(kExplicitBE, richDataset(true, true, false))},
        {"deflated", dsbytes::part10(kDeflated, dsbytes::storedDeflate(richDataset(true, false, false)))},
        {"encapsulated", dsbytes::part10(kRLE, richDataset(true, false, true))},
        {"bare implicit dataset", richDataset(false, false, false)},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        KelFileFormat file;
        ASSERT_TRUE(file.loadBuffer(v.bytes.data(), v.bytes.size()).good());
        // richDataset() writes 11 top-level elements, just above this bound, so dropping one there
        // affects this check.
        ASSERT_GT(file.getDataset()->card(), 10u);
        EXPECT_GT(v.bytes.size(), 1800u);

        // Tries each proper prefix, from no bytes up to one short of the whole. Some may load, for
        // instance when cut between two top-level elements, so only failures are checked for an
        // empty object. Reusing the object means a failure after a successful prefix must also
        // clear it.
        for (std::size_t n = 0; n < v.bytes.size(); ++n) {
            const UtCondition result = file.loadBuffer(v.bytes.data(), n);
            if (result.bad()) {
                ASSERT_EQ(file.getDataset()->card(), 0u) << "prefix " << n;
                ASSERT_EQ(file.getMetaInfo()->card(), 0u) << "prefix " << n;
            }
        }
        // Damaged bytes: lengths, tags and VRs turned into 0xFF or 0x00 one at a time.
        std::string damaged = v.bytes;
        // Starts after the 128-byte preamble of the file variants. Each position costs two full
        // loads, so the running time grows with the square of the dataset's size.
        for (std::size_t i = 128; i < damaged.size(); ++i) {
            for (char c : {'\xff', '\0'}) {
                const char keep = damaged[i];
                damaged[i] = c;
                const UtCondition result = file.loadBuffer(damaged.data(), damaged.size());
                // Success is allowed, since a changed pixel byte, or one that already had the new
                // value, leaves the structure intact. A crash needs no check of its own, as it
                // ends the test run.
                if (result.bad()) {
                    ASSERT_EQ(file.getDataset()->card(), 0u) << "byte " << i;
                }
                // Restoring the byte keeps the damage to one position per load.
                damaged[i] = keep;
            }
        }
    }
}

} // namespace
