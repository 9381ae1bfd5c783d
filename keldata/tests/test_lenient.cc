// Reading what other readers read: values of odd length, a dataset in another encoding than
// its meta group names, and "US or SS" values of implicit VR files.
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

// Drops the condition that the lookup returns and hands back the pointer alone, which starts as
// null. Callers take null to mean that the element is missing, and none of them deletes the
// result.
KelElement *find(KelItem &item, unsigned short g, unsigned short e)
{
    KelElement *elem = nullptr;
    item.findAndGetElement(KelTagKey(g, e), elem);
    return elem;
}

/// The value as text and the VR, "<missing>" when the item has no such element.
std::string show(KelItem &item, unsigned short g, unsigned short e)
{
    const KelElement *elem = find(item, g, e);
    if (!elem)
        return "<missing>";
    // Takes the whole value, not one component of it: three US words come out as "4096\64512\16",
    // three OB bytes as "01\02\03".
    UtString text;
    elem->getUtStringArray(text);
    // The VR is the one held by the element in memory. Implicit VR files store none, so for them
    // this shows which VR the reader settled on.
    return std::string(elem->getTag().getVR().getVRName()) + " " + text;
}

// Gives null both for a missing sequence and for an empty one; the card() test comes first so that
// item 0 is asked for when it exists.
KelItem *firstItem(KelItem &item, unsigned short g, unsigned short e)
{
    KelSequenceOfItems *seq = nullptr;
    return item.findAndGetSequence(KelTagKey(g, e), seq).good() && seq->card() ? seq->getItem(0) : nullptr;
}

/// A dataset whose values have odd lengths, so that the values after them lie at odd
/// offsets: text, an item of odd length, bytes, words and numbers.
std::string oddDataset(bool explicitVR)
{
    Writer w(explicitVR);
    const char *vr[] = {"UI", "UI", "PN", "US", "OB", "OW", "FD"};
    // Implicit VR has no VR field, so the names are blanked. The loop variable is a reference to
    // the pointer, which is what changes the array itself.
    if (!explicitVR)
        for (const char *&v : vr)
            v = "";
    w.elem(0x0008, 0x0016, vr[0], "1.2.840.10008.5.1.4.1.1.7"); // 25 characters, no padding
    // Twelve characters, an even length, so the odd offset left by the 25 characters before it
    // carries on into the sequence.
    w.elem(0x0008, 0x0018, vr[1], "2.25.1234567");
    Writer item(explicitVR);
    item.elem(0x0020, 0x000E, vr[0], "1.2.3");
    // The lengths are given here, not undefined. The item holds an 8-byte element header and 5
    // characters, 13 bytes; its own tag and length add 8, so the sequence length is 21. Both are
    // odd.
    w.seq(0x0008, 0x1115, static_cast<std::uint32_t>(item.size() + 8)).item(static_cast<std::uint32_t>(item.size())).raw(item.str());
    w.elem(0x0010, 0x0010, vr[2], "Doe^J");
    // In explicit VR 33 + 20 + 33 + 13 = 99 bytes come before this element. With its 8-byte header
    // the number starts 107 bytes into the dataset, so it has to be read from an odd offset.
    w.elem(0x0028, 0x0010, vr[3], w.us(512));
    w.elem(0x0072, 0x0065, vr[4], "\x01\x02\x03");
    w.elem(0x0072, 0x0069, vr[5], w.us(0x1234) + w.us(0xABCD));
    // Least significant byte first, this is the double 0x400921FB54442D18, which expectOddValues()
    // wants back as 3.141592653589793.
    w.elem(0x0072, 0x0074, vr[6], std::string("\x18\x2d\x44\x54\xfb\x21\x09\x40", 8));
    return w.str();
}

// Shared by the plain load and by the load after a save, so it leaves out the OB value
// (0072,0065): a save pads that from 3 to 4 bytes and the text would differ. A failed ASSERT in
// here ends this helper, not the test that called it.
void expectOddValues(KelDataset &ds)
{
    EXPECT_EQ(show(ds, 0x0008, 0x0016), "UI 1.2.840.10008.5.1.4.1.1.7");
    EXPECT_EQ(show(ds, 0x0008, 0x0018), "UI 2.25.1234567");
    KelItem *series = firstItem(ds, 0x0008, 0x1115);
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(show(*series, 0x0020, 0x000E), "UI 1.2.3");
    EXPECT_EQ(show(ds, 0x0010, 0x0010), "PN Doe^J");
    EXPECT_EQ(show(ds, 0x0028, 0x0010), "US 512");
    EXPECT_EQ(show(ds, 0x0072, 0x0074), "FD 3.141592653589793");
    // Words read through the pointer getter: at an even address whatever the file's offset.
    const KelElement *ow = find(ds, 0x0072, 0x0069);
    ASSERT_NE(ow, nullptr);
    unsigned short *words = nullptr;
    ASSERT_TRUE(ow->getUint16Array(words).good());
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(words) % alignof(unsigned short), 0u);
    // The words lie in the file as 34 12 CD AB. Checking their values as well as the address
    // catches an alignment step that shifts or swaps bytes.
    EXPECT_EQ(words[0], 0x1234);
    EXPECT_EQ(words[1], 0xABCD);
}

TEST(lenient, OddLengthsAreReadAsTheyStand)
{
    for (bool explicitVR : {true, false}) {
        SCOPED_TRACE(explicitVR ? "explicit VR" : "implicit VR");
        const std::string bytes = dsbytes::part10(explicitVR ? kExplicitLE : kImplicitLE, oddDataset(explicitVR));
        KelFileFormat file;
        const UtCondition result = file.loadBuffer(bytes.data(), bytes.size());
        ASSERT_TRUE(result.good()) << result.text();
        expectOddValues(*file.getDataset());
        // The OB bytes are read as they are, nothing added (a save pads them).
        EXPECT_EQ(show(*file.getDataset(), 0x0072, 0x0065), "OB 01\\02\\03");
    }
}

// After the 3-byte fragment the next item header starts at an odd distance from the one before it.
// A reader that rounds fragment lengths up to even would miss that header and lose "defgh".
TEST(lenient, OddFragmentsAreReadAsTheyStand)
{
    Writer w;
    w.elem(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
    // The empty first item is the offset table that encapsulated pixel data begins with. It counts
    // as a fragment here, so three are expected and the data sits at index 1 and 2.
    w.header(0x7FE0, 0x0010, "OB", kUndefined).item(0).item(3).raw("abc").item(5).raw("defgh").seqEnd();
    const std::string bytes = dsbytes::part10(kRLE, w.str());
    KelFileFormat file;
    ASSERT_TRUE(file.loadBuffer(bytes.data(), bytes.size()).good());
    auto *pixels = dynamic_cast<KelPixelData *>(find(*file.getDataset(), 0x7FE0, 0x0010));
    ASSERT_TRUE(pixels && pixels->isEncapsulated());
    ASSERT_EQ(pixels->getFragments().size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(pixels->getFragments()[1].data()), 3), "abc");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(pixels->getFragments()[2].data()), 5), "defgh");
}

// The dataset after a meta group that names another VR encoding than the one it uses.
TEST(lenient, DatasetIsReadInTheEncodingItUses)
{
    Writer implicitSet(false);
    implicitSet.elem(0x0008, 0x0016, "", dsbytes::text("1.2.840.10008.5.1.4.1.1.7", '\0'));
    implicitSet.elem(0x0010, 0x0010, "", "Doe^Jane");
    implicitSet.elem(0x0028, 0x0100, "", implicitSet.us(8));
    // Works on a copy so that implicitSet stays without pixel data for the first case.
    Writer implicitJpeg = implicitSet;
    // A JPEG start marker and end marker with no image between them: four bytes are enough, since
    // the test counts fragments and their length and decodes nothing.
    implicitJpeg.header(0x7FE0, 0x0010, "", kUndefined).item(0).item(4).raw("\xFF\xD8\xFF\xD9").seqEnd();
    Writer explicitSet;
    explicitSet.elem(0x0008, 0x0016, "UI", dsbytes::text("1.2.840.10008.5.1.4.1.1.7", '\0'));
    explicitSet.elem(0x0010, 0x0010, "PN", "Doe^Jane");
    explicitSet.elem(0x0028, 0x0100, "US", explicitSet.us(8));
    struct Case {
        const char *name;
        std::string bytes;
        E_TransferSyntax xfer; ///< the original transfer syntax: the one the meta group names
    } cases[] = {
        {"explicit named, implicit used", dsbytes::part10(kExplicitLE, implicitSet.str()), EXS_LittleEndianExplicit},
        {"JPEG named, implicit used", dsbytes::part10("1.2.840.10008.1.2.4.50", implicitJpeg.str()), EXS_JPEGBaseline},
        {"implicit named, explicit used", dsbytes::part10(kImplicitLE, explicitSet.str()), EXS_LittleEndianImplicit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KelFileFormat file;
        const UtCondition result = file.loadBuffer(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(result.good()) << result.text();
        KelDataset &ds = *file.getDataset();
        // The original transfer syntax stays the one named, even though the dataset was parsed in
        // the other VR encoding. It therefore does not tell which VR encoding the bytes had.
        EXPECT_EQ(ds.getOriginalXfer(), c.xfer);
        // The value is 26 bytes in the file, 25 characters and a NUL; the text must come back
        // without the NUL.
        EXPECT_EQ(show(ds, 0x0008, 0x0016), "UI 1.2.840.10008.5.1.4.1.1.7");
        EXPECT_EQ(show(ds, 0x0010, 0x0010), "PN Doe^Jane");
        EXPECT_EQ(show(ds, 0x0028, 0x0100), "US 8");
    }
    // Loads the JPEG case once more, outside the loop, because it is the one case with pixel data.
    // The two fragments are the empty offset table and the four marker bytes.
    KelFileFormat file;
    ASSERT_TRUE(file.loadBuffer(cases[1].bytes.data(), cases[1].bytes.size()).good());
    auto *pixels = dynamic_cast<KelPixelData *>(find(*file.getDataset(), 0x7FE0, 0x0010));
    ASSERT_TRUE(pixels && pixels->isEncapsulated());
    ASSERT_EQ(pixels->getFragments().size(), 2u);
    EXPECT_EQ(pixels->getFragments()[1].length(), 4u);
}

// Base for tests that use pydicom as a second reader or writer. A skip raised in SetUp() keeps
// gtest from running the test body, so the bodies need no check of their own.
class lenientWithPydicom : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testutil::havePydicom())
            GTEST_SKIP() << "pydicom is not importable";
    }
};

// Each element of a file pydicom reads: "tag VR value" (fragment lengths for encapsulated
// pixel data), nested items indented, and "odd" lines for every value or fragment whose
// length in the file is odd.
const char *const kListScript = R"(import pydicom
from pydicom.encaps import decode_data_sequence
ds = pydicom.dcmread(path)
def walk(d, indent):
    for tag in list(d.keys()):
        raw = d.get_item(tag)
        length = getattr(raw, 'length', 0)  # sequences come read, their items' elements raw
        if length != 0xFFFFFFFF and length % 2:
            print('odd', tag)
        e = d[tag]
        if e.VR == 'SQ':
            print(indent + str(tag), 'SQ')
            for item in e.value:
                walk(item, indent + '  ')
        elif tag == 0x7FE00010 and length == 0xFFFFFFFF:
            frags = decode_data_sequence(e.value)
            print(indent + str(tag), e.VR, [len(f) for f in frags])
            if any(len(f) % 2 for f in frags):
                print('odd fragment')
        else:
            print(indent + str(tag), e.VR, repr(e.value))
walk(ds, '')
)";

// Does not assert on failure: it returns a text that starts with "<pydicom failed>" and holds
// Python's output. The expected lines are not in it, so the caller's searches fail and print what
// went wrong.
std::string pydicomList(const std::string &path)
{
    std::string out;
    if (testutil::runPython("path = '" + path + "'\n" + kListScript, &out) != 0)
        return "<pydicom failed>\n" + out;
    return out;
}

TEST_F(lenientWithPydicom, OddValuesAreWrittenPaddedToEvenLength)
{
    Writer pixels;
    pixels.elem(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
    pixels.header(0x7FE0, 0x0010, "OB", kUndefined).item(0).item(3).raw("abc").seqEnd();
    // The lines are written as Python prints them. The OB value has gained a zero byte, and the
    // first OW byte, 0x34, shows as the character 4. Two leading spaces mark an element inside an
    // item.
    const std::vector<std::string> oddLines = {
        "(0008, 0016) UI '1.2.840.10008.5.1.4.1.1.7'", "  (0020, 000e) UI '1.2.3'", "(0010, 0010) PN 'Doe^J'",
        "(0028, 0010) US 512", "(0072, 0065) OB b'\\x01\\x02\\x03\\x00'", "(0072, 0069) OW b'4\\x12\\xcd\\xab'"};
    struct Case {
        const char *name;
        std::string bytes;
        E_TransferSyntax writeXfer;
        std::vector<std::string> lines;
    } cases[] = {
        {"explicit", dsbytes::part10(kExplicitLE, oddDataset(true)), EXS_LittleEndianExplicit, oddLines},
        {"implicit", dsbytes::part10(kImplicitLE, oddDataset(false)), EXS_LittleEndianImplicit, oddLines},
        {"fragments", dsbytes::part10(kRLE, pixels.str()), EXS_RLELossless, {"(7fe0, 0010) OB [4]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KelFileFormat file;
        ASSERT_TRUE(file.loadBuffer(c.bytes.data(), c.bytes.size()).good());
        const std::string saved = testutil::tmpPath(std::string("odd_") + c.name + ".dcm");
        ASSERT_TRUE(file.saveFile(saved, c.writeXfer).good());
        const std::string listed = pydicomList(saved);
        // The script prints "odd" for an odd length, so no value in these datasets may contain
        // that word, or the search would report a fault that is not there.
        EXPECT_EQ(listed.find("odd"), std::string::npos) << listed;
        // The line end is part of the search, so that "US 512" cannot match a longer value such as
        // "US 5120".
        for (const std::string &line : c.lines)
            EXPECT_NE(listed.find(line + "\n"), std::string::npos) << line << "\n" << listed;
        // What was saved reads back with the values as they were.
        KelFileFormat again;
        ASSERT_TRUE(again.loadFile(saved).good());
        // The fragments case holds just a UID and pixel data, none of the other elements that
        // expectOddValues() looks for.
        if (c.writeXfer != EXS_RLELossless)
            expectOddValues(*again.getDataset());
    }
}

// "US or SS" values of implicit VR files follow Pixel Representation: that of their own item
// or, when it has none, of the enclosing items. Lookup table descriptors stay US.
TEST_F(lenientWithPydicom, UsOrSsTakesSsWhenPixelRepresentationIsOne)
{
    // The file is implicit VR, so the SS and US passed to add_new() are not stored in it. The
    // loader has to work them out again from Pixel Representation, which is what the test is
    // about.
    const std::string source = testutil::tmpPath("us_or_ss_implicit.dcm");
    std::string out;
    ASSERT_EQ(testutil::runPython(std::string(testutil::PydicomSave) + R"(
from pydicom.sequence import Sequence
ds = Dataset()
ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
ds.SOPInstanceUID = '2.25.31'
ds.add_new(0x00189810, 'SS', -5)         # Zero Velocity Pixel Value, before Pixel Representation
ds.PixelRepresentation = 1
ds.add_new(0x00280106, 'SS', -1024)      # Smallest Image Pixel Value
ds.add_new(0x00280120, 'SS', -2000)      # Pixel Padding Value
lut = Dataset()
lut.add_new(0x00283002, 'US', [4096, 64512, 16])  # LUT Descriptor
ds.ModalityLUTSequence = Sequence([lut])
mapping = Dataset()
mapping.add_new(0x00409216, 'SS', -100)  # Real World Value First Value Mapped, inherited
ds.RealWorldValueMappingSequence = Sequence([mapping])
icon = Dataset()
icon.PixelRepresentation = 0
icon.add_new(0x00280106, 'US', 64000)    # its own Pixel Representation rules
ds.IconImageSequence = Sequence([icon])
save(ds, ')" + source + R"(', ImplicitVRLittleEndian)
)", &out), 0) << out;

    KelFileFormat file;
    ASSERT_TRUE(file.loadFile(source).good());
    KelDataset &ds = *file.getDataset();
    // The stored bytes of -5 are FB FF, which as US would read 65531. This element sorts before
    // (0028,0103), so its VR cannot be settled from the elements read up to that point.
    EXPECT_EQ(show(ds, 0x0018, 0x9810), "SS -5");
    EXPECT_EQ(show(ds, 0x0028, 0x0106), "SS -1024");
    EXPECT_EQ(show(ds, 0x0028, 0x0120), "SS -2000");
    KelItem *lut = firstItem(ds, 0x0028, 0x3000), *mapping = firstItem(ds, 0x0040, 0x9096),
            *icon = firstItem(ds, 0x0088, 0x0200);
    ASSERT_TRUE(lut && mapping && icon);
    // As SS the middle word would be -1024. It stays 64512 although the enclosing dataset has
    // Pixel Representation 1.
    EXPECT_EQ(show(*lut, 0x0028, 0x3002), "US 4096\\64512\\16");
    // The item has no Pixel Representation, so the 1 of the dataset applies; as US the value would
    // be 65436.
    EXPECT_EQ(show(*mapping, 0x0040, 0x9216), "SS -100");
    // The icon's own 0 wins over the dataset's 1, under which 64000 would read as -1536.
    EXPECT_EQ(show(*icon, 0x0028, 0x0106), "US 64000");
    short value = 0;
    EXPECT_TRUE(find(ds, 0x0028, 0x0106)->getSint16(value).good());
    EXPECT_EQ(value, -1024);

    // Saved as explicit VR, the file names the VR of each element, so pydicom now lists the choice
    // keldata made and not one it derives itself.
    const std::string saved = testutil::tmpPath("us_or_ss_explicit.dcm");
    ASSERT_TRUE(file.saveFile(saved, EXS_LittleEndianExplicit).good());
    const std::string listed = pydicomList(saved);
    for (const char *line : {"(0018, 9810) SS -5", "(0028, 0106) SS -1024", "(0028, 0120) SS -2000",
                             "  (0028, 3002) US [4096, 64512, 16]", "  (0040, 9216) SS -100", "  (0028, 0106) US 64000"})
        EXPECT_NE(listed.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << listed;

    // Without Pixel Representation 1 the values stay US.
    ASSERT_TRUE(ds.putAndInsertUint16(KelTagKey(0x0028, 0x0103), 0).good());
    // Implicit VR drops the SS again and the bytes stay 00 FC. With Pixel Representation now 0 the
    // next load must read them as 65536 - 1024 = 64512.
    ASSERT_TRUE(file.saveFile(saved, EXS_LittleEndianImplicit).good());
    KelFileFormat unsignedFile;
    ASSERT_TRUE(unsignedFile.loadFile(saved).good());
    EXPECT_EQ(show(*unsignedFile.getDataset(), 0x0028, 0x0106), "US 64512");
}

} // namespace
