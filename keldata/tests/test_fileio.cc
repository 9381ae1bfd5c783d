// KelFileFormat: reading every encoding, writing explicit and implicit VR little endian, and
// agreement with files written and read by Debian's pydicom.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <keldata/keldata.h>

#include "dsbytes.h"
#include "testutil.h"

using dsbytes::kUndefined;
using dsbytes::Writer;
using namespace dsbytes::xfer;

namespace {

// A failed lookup gives the text "<missing>" instead of a status, so an absent element shows up in
// EXPECT_EQ as a readable mismatch. Several values come back joined by backslashes, as in
// "1\4660\65535".
UtString textOf(KelItem &item, unsigned short g, unsigned short e)
{
    KelElement *elem = nullptr;
    UtString text;
    if (item.findAndGetElement(KelTagKey(g, e), elem).good())
        elem->getUtStringArray(text);
    else
        text = "<missing>";
    return text;
}

// The VR as a C string, or "<missing>" when the tag is not found. Compare it with EXPECT_STREQ:
// EXPECT_EQ on two const char pointers would compare addresses.
const char *vrOf(KelItem &item, unsigned short g, unsigned short e)
{
    KelElement *elem = nullptr;
    return item.findAndGetElement(KelTagKey(g, e), elem).good() ? elem->getTag().getVR().getVRName() : "<missing>";
}

// The status of the lookup is dropped. seq starts as null, so a lookup that sets nothing is
// reported through the returned pointer. The caller gets a borrowed pointer and does not delete
// it.
KelSequenceOfItems *seqOf(KelItem &item, unsigned short g, unsigned short e)
{
    KelSequenceOfItems *seq = nullptr;
    item.findAndGetSequence(KelTagKey(g, e), seq);
    return seq;
}

// Two lower-case digits per byte without separators, so the bytes 01 0a give "010a" and an empty
// value gives an empty string. Failed comparisons of fragments then print legibly.
std::string hex(const KelValue &v)
{
    std::string s;
    // Two digits and the terminating NUL need three of these four bytes.
    char buf[4];
    for (std::uint32_t i = 0; i < v.length(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", v.data()[i]);
        s += buf;
    }
    return s;
}

// The names include "." and "..", and being a set they compare regardless of the order readdir
// returns them in. A directory that cannot be opened gives an empty set, the same as no entries at
// all.
std::set<std::string> dirEntries(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d))
            names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

/// Compares two items element by element: tags, sequences, fragments and value text.
/// sameVR: the VRs must agree too (not so after a trip through implicit VR).
void expectSameItem(KelItem &a, KelItem &b, bool sameVR, const std::string &path = "")
{
    // Equal counts are checked first because the loop uses a's index on b as well. An ASSERT
    // leaves just this call: after a failure inside a nested item, the outer call carries on with
    // its next element.
    ASSERT_EQ(a.card(), b.card()) << path;
    for (unsigned long i = 0; i < a.card(); ++i) {
        KelElement *ea = a.getElement(i), *eb = b.getElement(i);
        // Names the element in failure messages. Inside a sequence the path grows to the sequence
        // tag, the item index and the inner tag, joined by slashes.
        const std::string where = path + ea->getTag().getKey().toString();
        ASSERT_EQ(ea->getTag().getKey(), eb->getTag().getKey()) << where;
        if (sameVR) {
            EXPECT_STREQ(ea->getTag().getVR().getVRName(), eb->getTag().getVR().getVRName()) << where;
        }
        auto *sa = dynamic_cast<KelSequenceOfItems *>(ea);
        auto *sb = dynamic_cast<KelSequenceOfItems *>(eb);
        // Both elements must be sequences or neither; this also makes sb valid wherever sa is.
        ASSERT_EQ(sa == nullptr, sb == nullptr) << where;
        // Sequences are compared item by item through recursion, then skipped with continue so
        // that the text comparison at the end applies to plain values.
        if (sa) {
            ASSERT_EQ(sa->card(), sb->card()) << where;
            for (unsigned long k = 0; k < sa->card(); ++k)
                expectSameItem(*sa->getItem(k), *sb->getItem(k), sameVR, where + "/" + std::to_string(k) + "/");
            continue;
        }
        auto *pa = dynamic_cast<KelPixelData *>(ea);
        auto *pb = dynamic_cast<KelPixelData *>(eb);
        // Encapsulated pixel data is compared fragment by fragment. The count is asserted before
        // the loop since k indexes both lists, and the offset table takes part because it is
        // stored as fragment 0.
        if (pa && pa->isEncapsulated()) {
            ASSERT_TRUE(pb && pb->isEncapsulated()) << where;
            ASSERT_EQ(pa->getFragments().size(), pb->getFragments().size()) << where;
            for (std::size_t k = 0; k < pa->getFragments().size(); ++k)
                EXPECT_EQ(hex(pa->getFragments()[k]), hex(pb->getFragments()[k])) << where << " fragment " << k;
            continue;
        }
        // Everything else is compared as text, which also works where the two sides hold the value
        // in different byte orders or with different padding in the file.
        UtString ta, tb;
        ea->getUtStringArray(ta);
        eb->getUtStringArray(tb);
        EXPECT_EQ(ta, tb) << where;
    }
}

// ---------------------------------------------------------------------------------------
// Reading and writing without other tools.

TEST(fileio, BigEndianValuesAreSwappedByTheirWidth)
{
    // The same numbers in both byte orders; 64-bit values are written as two 32-bit halves,
    // most significant first in big endian.
    struct Row {
        // The group is 0x0072 for each row, so the element number is enough to write the value and
        // to find it again.
        unsigned short element;
        const char *vr;
        std::vector<std::uint32_t> halves; ///< 16-bit units for 2-byte VRs, 32-bit otherwise
        // One text for both byte orders: if the reader swapped by the wrong width, the text would
        // differ in one of the two passes.
        const char *expected;
    };
    // The values are asymmetric or have the sign bit set where that matters. SS 0xFFFE reads as -2
    // and 0x8000 as -32768; SL 0xEDCBA988 is the two's complement of 0x12345678, hence -305419896.
    // OW prints as four hex digits per word, whereas US, UL and OL print in decimal.
    const std::vector<Row> rows = {
        {0x007A, "US", {1, 0x1234, 0xFFFF}, "1\\4660\\65535"},
        {0x007E, "SS", {0xFFFE, 0x8000}, "-2\\-32768"},
        {0x0069, "OW", {0x1234, 0xABCD}, "1234\\abcd"},
        {0x0078, "UL", {0x12345678u, 0xFFFFFFFFu}, "305419896\\4294967295"},
        {0x007C, "SL", {0xEDCBA988u}, "-305419896"},
        {0x0076, "FL", {0xBE800000u}, "-0.25"},
        {0x0067, "OF", {0x3FA00000u}, "1.25"},
        {0x0075, "OL", {0x12345678u}, "305419896"},
        {0x0074, "FD", {0x400921FBu, 0x54442D18u}, "3.141592653589793"},
        {0x0073, "OD", {0x40040000u, 0}, "2.5"},
        {0x0082, "SV", {0xFFFFFEE0u, 0x8E04FB35u}, "-1234567890123"},
        {0x0083, "UV", {0x01020304u, 0x05060708u}, "72623859790382856"},
        {0x0081, "OV", {0xFFFFFFFFu, 0xFFFFFFFFu}, "18446744073709551615"},
    };
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big endian" : "little endian");
        // The first argument selects explicit VR, the second the byte order. The us and ul calls
        // on w follow that order, so the same row produces swapped bytes in the second pass.
        Writer w(true, big);
        for (const Row &r : rows) {
            std::string value;
            const std::string vr = r.vr;
            // These two flags sort the VRs by value width: words are 16 bits, wide ones 64 bits,
            // and what is left counts as 32 bits. A new row with another VR has to fit this split,
            // or its halves are written at the wrong width.
            const bool words = vr == "US" || vr == "SS" || vr == "OW";
            const bool wide = vr == "FD" || vr == "OD" || vr == "SV" || vr == "UV" || vr == "OV";
            // A wide value uses up two entries per turn, so its row needs an even number of
            // halves; r.halves[i + 1] would otherwise run past the end.
            for (std::size_t i = 0; i < r.halves.size(); i += wide ? 2 : 1) {
                if (words)
                    value += w.us(r.halves[i]);
                else if (!wide)
                    value += w.ul(r.halves[i]);
                else // a 64-bit value: high half first in big endian
                    value += big ? w.ul(r.halves[i]) + w.ul(r.halves[i + 1]) : w.ul(r.halves[i + 1]) + w.ul(r.halves[i]);
            }
            w.elem(0x0072, r.element, r.vr, value);
        }
        // AT: each half is a 16-bit number; OB and UN are bytes and stay as they are.
        w.elem(0x0072, 0x0060, "AT", w.us(0x0010) + w.us(0x0020) + w.us(0x7FE0) + w.us(0x0010));
        // Four bytes that must come out in the same order in both passes. A reader that treated
        // them as words would turn 01 02 into 02 01 in one of them.
        w.elem(0x0072, 0x0065, "OB", "\x01\x02\x03\x04");
        w.elem(0x0072, 0x006D, "UN", "\x05\x06\x07\x08");
        // Rows are not in tag order: the reader sorts them.
        const std::string bytes = dsbytes::part10(big ? kExplicitBE : kExplicitLE, w.str());
        // bytes is declared before file and so outlives it. Keep that order: loaded values can be
        // views of the loaded bytes, as SavedFilesLoadBackEqual checks.
        KelFileFormat file;
        ASSERT_TRUE(file.loadBuffer(bytes.data(), bytes.size()).good());
        KelDataset &ds = *file.getDataset();
        EXPECT_EQ(ds.getOriginalXfer(), big ? EXS_BigEndianExplicit : EXS_LittleEndianExplicit);
        for (const Row &r : rows)
            EXPECT_EQ(textOf(ds, 0x0072, r.element), r.expected) << r.vr;
        KelTagKey at;
        KelElement *e = nullptr;
        ASSERT_TRUE(ds.findAndGetElement(KelTagKey(0x0072, 0x0060), e).good());
        // The index counts from 0, so this is the second tag, (7FE0,0010). Its group and element
        // are swapped separately: the file holds E0 7F 10 00 in little endian and 7F E0 00 10 in
        // big endian. Swapping all four bytes as one number would exchange group and element.
        ASSERT_TRUE(e->getTagVal(at, 1).good());
        EXPECT_EQ(at, KelTagKey(0x7FE0, 0x0010));
        EXPECT_EQ(textOf(ds, 0x0072, 0x0065), "01\\02\\03\\04");
        EXPECT_EQ(textOf(ds, 0x0072, 0x006D), "05\\06\\07\\08");
        // Strictly less, so the loop proves both the sorting and that no tag occurs twice.
        for (unsigned long i = 1; i < ds.card(); ++i)
            EXPECT_LT(ds.getElement(i - 1)->getTag().getKey(), ds.getElement(i)->getTag().getKey());
    }
}

// Loads a hand-written explicit little endian file, saves it in both writable encodings and
// compares each reread dataset with the first one. After that it looks at the raw bytes of the
// saved file, since a reader and writer that share a mistake would still agree with each other.
TEST(fileio, SavedFilesLoadBackEqual)
{
    Writer w;
    // The text helper pads odd values to even length with the given character. This UID has 29
    // characters and needs the NUL; "RTDOSE" below has six and is passed as it is.
    w.elem(0x0008, 0x0016, "UI", dsbytes::text("1.2.840.10008.5.1.4.1.1.481.2", '\0'));
    w.elem(0x0008, 0x0018, "UI", dsbytes::text("2.25.31415926", '\0'));
    w.elem(0x0008, 0x0060, "CS", "RTDOSE");
    // A sequence of explicit length 0: nothing follows its header, so there is no seqEnd here,
    // unlike for the sequences that are closed by a delimiter.
    w.seq(0x0008, 0x1115, 0);
    // The item is built in its own Writer because its size has to be known before its header is
    // written.
    Writer item;
    item.elem(0x0020, 0x000E, "UI", dsbytes::text("1.2.3", '\0'));
    item.seq(0x0008, 0x1140).item().elem(0x0008, 0x1155, "UI", dsbytes::text("1.2.3.4.5", '\0')).itemEnd().seqEnd();
    // The first item has a defined length and the second is empty with length 0, so the input
    // differs from the undefined lengths that the saved file is checked for below.
    w.seq(0x0008, 0x1199).item(static_cast<std::uint32_t>(item.size())).raw(item.str()).item(0).seqEnd();
    w.elem(0x0010, 0x0010, "PN", "Doe^Jane");
    w.elem(0x0010, 0x0020, "LO", dsbytes::text("PID-7"));
    w.elem(0x0010, 0x4000, "LT", dsbytes::text("Two\r\nlines"));
    w.elem(0x0028, 0x0100, "US", w.us(16));
    w.elem(0x0072, 0x0060, "AT", w.us(0x0010) + w.us(0x0010));
    // The length is passed explicitly because the last byte is NUL; the plain constructor would
    // stop there and give three bytes.
    w.elem(0x0072, 0x0065, "OB", std::string("\x01\x02\x03\x00", 4));
    w.elem(0x0072, 0x0067, "OF", w.ul(0x3FA00000u));
    w.elem(0x0072, 0x0072, "DS", dsbytes::text("1.5\\-2.25\\300"));
    // Low half first, as little endian requires: 0x00000000 and 0x40040000 together are the double
    // 2.5.
    w.elem(0x0072, 0x0073, "OD", w.ul(0) + w.ul(0x40040000u));
    w.elem(0x0072, 0x0074, "FD", w.ul(0x54442D18u) + w.ul(0x400921FBu));
    w.elem(0x0072, 0x0078, "UL", w.ul(0x12345678u));
    w.elem(0x0072, 0x007A, "US", w.us(1) + w.us(0x1234));
    w.elem(0x0072, 0x007E, "SS", w.us(0xFFFE));
    w.elem(0x0072, 0x0082, "SV", w.ul(0x8E04FB35u) + w.ul(0xFFFFFEE0u));
    w.elem(0x0072, 0x0083, "UV", w.ul(0x05060708u) + w.ul(0x01020304u));
    // The private creator for element numbers 0x1000 to 0x10FF of group 0x0073. The UN element
    // that follows lies in that block.
    w.elem(0x0073, 0x0010, "LO", "KORVID  ");
    w.elem(0x0073, 0x1001, "UN", "\x09\x08\x07\x06");
    w.elem(0x7FE0, 0x0010, "OW", w.us(1) + w.us(0x0203) + w.us(0xFFFE) + w.us(0x8000));
    const std::string source = dsbytes::part10(kExplicitLE, w.str());
    KelFileFormat original;
    ASSERT_TRUE(original.loadBuffer(source.data(), source.size()).good());
    // Values are views of the loaded bytes, not copies.
    KelElement *name = nullptr;
    ASSERT_TRUE(original.getDataset()->findAndGetElement(KelTagKey(0x0010, 0x0010), name).good());
    EXPECT_TRUE(name->getValue().isShared());

    for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
        SCOPED_TRACE(KelXfer(xfer).getXferName());
        const std::string path = testutil::tmpPath(xfer == EXS_LittleEndianExplicit ? "saved_explicit.dcm" : "saved_implicit.dcm");
        ASSERT_TRUE(original.saveFile(path, xfer).good());
        KelFileFormat reread;
        ASSERT_TRUE(reread.loadFile(path).good());
        // The reader has to find the syntax from the file itself, as loadFile is given nothing but
        // the path.
        EXPECT_EQ(reread.getDataset()->getOriginalXfer(), xfer);
        EXPECT_EQ(reread.getDataset()->getOriginalXferUID(), KelXfer(xfer).getXferID());
        // Implicit VR leaves the VR to the dictionary: the private UN stays UN, the rest agrees.
        expectSameItem(*original.getDataset(), *reread.getDataset(), true);
        // Padding bytes are not part of text values.
        KelElement *id = nullptr, *uid = nullptr;
        ASSERT_TRUE(reread.getDataset()->findAndGetElement(KelTagKey(0x0010, 0x0020), id).good());
        ASSERT_TRUE(reread.getDataset()->findAndGetElement(KelTagKey(0x0008, 0x0018), uid).good());
        // The file stores six bytes for "PID-7" and fourteen for the UID, but the lengths in
        // memory are 5 and 13 because the padding is removed.
        EXPECT_EQ(id->getLength(), 5u);
        EXPECT_EQ(uid->getLength(), 13u);

        // The meta group: its length, version, SOP references, syntax and implementation.
        KelMetaInfo &meta = *reread.getMetaInfo();
        EXPECT_EQ(textOf(meta, 0x0002, 0x0001), "00\\01");
        EXPECT_EQ(textOf(meta, 0x0002, 0x0002), "1.2.840.10008.5.1.4.1.1.481.2");
        EXPECT_EQ(textOf(meta, 0x0002, 0x0003), "2.25.31415926");
        EXPECT_EQ(textOf(meta, 0x0002, 0x0010), KelXfer(xfer).getXferID());
        EXPECT_EQ(textOf(meta, 0x0002, 0x0012), KELDATA_IMPLEMENTATION_CLASS_UID);
        EXPECT_EQ(textOf(meta, 0x0002, 0x0013), KELDATA_IMPLEMENTATION_VERSION_NAME);
        const std::string bytes = testutil::readFile(path);
        // Guards the calls below: substr throws when its start lies beyond the end, which would
        // hide the real failure.
        ASSERT_GT(bytes.size(), 200u);
        EXPECT_EQ(bytes.substr(0, 128), std::string(128, '\0'));
        EXPECT_EQ(bytes.substr(128, 4), "DICM");
        // The first meta element: tag (0002,0000), VR UL and the 2-byte length 4, all little
        // endian. The meta group has this explicit form even when the dataset is saved as implicit
        // VR.
        EXPECT_EQ(bytes.substr(132, 8), std::string("\x02\x00\x00\x00UL\x04\x00", 8));
        unsigned int groupLength = 0;
        ASSERT_TRUE(meta.findAndGetUint32(KelTagKey(0x0002, 0x0000), groupLength).good());
        // The group length counts the bytes after its own value. That value ends at 128 (preamble)
        // + 4 (DICM) + 8 (header) + 4 (value) = 144, so adding the length gives the offset of the
        // first dataset element.
        const std::size_t metaEnd = 144 + groupLength;
        ASSERT_LT(metaEnd + 2, bytes.size());
        // 18 bytes are the 8-byte SH header and 10 bytes of padded value. If the version name
        // changes to another padded length, this offset has to change with it.
        EXPECT_EQ(bytes.substr(metaEnd - 18, 6), std::string("\x02\x00\x13\x00SH", 6)); // last meta element
        EXPECT_EQ(bytes.substr(metaEnd, 2), std::string("\x08\x00", 2));                    // first of the dataset
        // Odd values padded: UI with NUL, text with a space.
        EXPECT_NE(bytes.find(std::string("2.25.31415926\0", 14)), std::string::npos);
        // The space is the padding byte: it is in the file although the reread value has length 5.
        EXPECT_NE(bytes.find("PID-7 "), std::string::npos);
        // Sequences and items go out with undefined length and delimiters.
        const std::string seqHeader = xfer == EXS_LittleEndianExplicit ? std::string("\x08\x00\x99\x11SQ\0\0\xff\xff\xff\xff", 12)
                                                                       : std::string("\x08\x00\x99\x11\xff\xff\xff\xff", 8);
        // The explicit header takes 12 bytes (tag, SQ, two reserved bytes, 4-byte length), the
        // implicit one 8 (tag, 4-byte length). In both the length is FFFFFFFF, meaning undefined.
        EXPECT_NE(bytes.find(seqHeader), std::string::npos);
        // An item tag with undefined length, followed at once by an item delimiter of length 0. It
        // was read as an item of defined length 0, so the writer replaced the form it came in.
        EXPECT_NE(bytes.find(std::string("\xfe\xff\x00\xe0\xff\xff\xff\xff\xfe\xff\x0d\xe0\0\0\0\0", 16)),
                  std::string::npos); // the empty item
    }
}

// Covers what a loaded file cannot: elements created in code, whose VR is still open or which do
// not belong in the dataset part of a file. They are inserted, saved and then looked up in a fresh
// load.
TEST(fileio, DatasetBuiltInMemorySaves)
{
    KelFileFormat file;
    KelDataset &ds = *file.getDataset();
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.481.3").good());
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0008, 0x0018), "2.25.1234567890").good());
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0010, 0x0010), "Doe^Jo").good());
    ASSERT_TRUE(ds.putAndInsertUint16(KelTagKey(0x0028, 0x0106), 7).good()); // US or SS
    // Pixel data whose VR is still the dictionary's "OB or OW" goes out as OW.
    const unsigned short pixels[] = {1, 2, 3, 0xFFFF};
    // Created from the tag alone, so the VR comes from the dictionary and stays ambiguous until
    // the file is written. px is not deleted here once it has been inserted; the same goes for gl,
    // seq and item.
    KelElement *px = kelNewElement(KelTag(KelTagKey(0x7FE0, 0x0010)));
    KelValue words;
    // The size is in bytes: four 16-bit words, 8 bytes.
    ASSERT_TRUE(words.assign(pixels, sizeof pixels));
    px->setValue(words);
    ASSERT_EQ(px->getVR(), EVR_ox);
    ASSERT_TRUE(ds.insert(px).good());
    // Group lengths and meta elements of the dataset are not written; the meta group is new.
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0002, 0x0010), "1.2.3.4").good());
    // A group length of 999. If the writer let it through, the tag would be found again in the
    // reread dataset.
    auto *gl = kelNewElement(KelTag(KelTagKey(0x0010, 0x0000)));
    ASSERT_TRUE(gl->putUint32(999).good());
    ASSERT_TRUE(ds.insert(gl).good());
    // The nested item is filled before the sequence is inserted, and the test later reads it back
    // through the sequence.
    auto *seq = new KelSequenceOfItems(KelTag(KelTagKey(0x3006, 0x0039)));
    auto *item = new KelItem();
    ASSERT_TRUE(item->putAndInsertString(KelTagKey(0x3006, 0x0084), "1").good());
    ASSERT_TRUE(seq->append(item).good());
    ASSERT_TRUE(ds.insert(seq).good());

    const std::string path = testutil::tmpPath("in_memory.dcm");
    // No syntax is passed; the check of (0002,0010) below shows that explicit little endian is
    // then used.
    ASSERT_TRUE(file.saveFile(path).good());
    KelFileFormat reread;
    ASSERT_TRUE(reread.loadFile(path).good());
    KelDataset &back = *reread.getDataset();
    EXPECT_FALSE(back.tagExists(KelTagKey(0x0010, 0x0000)));
    EXPECT_FALSE(back.tagExists(KelTagKey(0x0002, 0x0010)));
    EXPECT_EQ(textOf(*reread.getMetaInfo(), 0x0002, 0x0010), kExplicitLE);
    // Explicit VR must name a single VR, so "US or SS" is settled on writing. This dataset has no
    // pixel representation element, and the result is US.
    EXPECT_STREQ(vrOf(back, 0x0028, 0x0106), "US");
    EXPECT_EQ(textOf(back, 0x0028, 0x0106), "7");
    EXPECT_STREQ(vrOf(back, 0x7FE0, 0x0010), "OW");
    EXPECT_EQ(textOf(back, 0x7FE0, 0x0010), "0001\\0002\\0003\\ffff");
    EXPECT_EQ(textOf(back, 0x0010, 0x0010), "Doe^Jo");
    ASSERT_NE(seqOf(back, 0x3006, 0x0039), nullptr);
    EXPECT_EQ(textOf(*seqOf(back, 0x3006, 0x0039)->getItem(0), 0x3006, 0x0084), "1");

    // Without SOP class and instance the file is written without their meta elements.
    KelFileFormat bare;
    ASSERT_TRUE(bare.getDataset()->putAndInsertString(KelTagKey(0x0010, 0x0010), "Doe^Jo").good());
    ASSERT_TRUE(bare.saveFile(path).good());
    ASSERT_TRUE(reread.loadFile(path).good());
    EXPECT_FALSE(reread.getMetaInfo()->tagExists(KelTagKey(0x0002, 0x0002)));
    EXPECT_FALSE(reread.getMetaInfo()->tagExists(KelTagKey(0x0002, 0x0003)));
    EXPECT_EQ(textOf(*reread.getDataset(), 0x0010, 0x0010), "Doe^Jo");
}

// A save that is refused must leave the old file and its directory as they were, and report the
// specific condition. The cases cover the pixel data form and the syntax; the end of the test
// covers saves that succeed and paths that cannot be written.
TEST(fileio, FailedSavesLeaveTheTargetAlone)
{
    // A directory of its own, since the listing is compared before and after each save and files
    // of other tests would disturb it.
    const std::string dir = testutil::tmpDir() + "/failed_saves";
    ::mkdir(dir.c_str(), 0755);
    const std::string target = dir + "/target.dcm";

    // Captured by reference in the lambda below, so it has to live as long as the cases are run.
    KelValue fragment;
    ASSERT_TRUE(fragment.assign("\xff\xd8\xff\xd9", 4));
    // The first fragment is the empty offset table, the second holds the data. The ASSERTs return
    // from the lambda alone, not from the test.
    const auto encapsulated = [&](KelFileFormat &f) {
        auto *px = new KelPixelData(KelTag(KelTagKey(0x7FE0, 0x0010)));
        ASSERT_TRUE(px->addFragment(KelValue()).good());
        ASSERT_TRUE(px->addFragment(fragment).good());
        ASSERT_TRUE(f.getDataset()->insert(px).good());
    };
    // 70000 is more than 65535, the largest value of the 2-byte length that LT has in explicit VR.
    const auto longText = [&](KelFileFormat &f) {
        ASSERT_TRUE(f.getDataset()->putAndInsertString(KelTagKey(0x0010, 0x4000), std::string(70000, 'x').c_str()).good());
    };
    const auto plain = [&](KelFileFormat &f) {
        ASSERT_TRUE(f.getDataset()->putAndInsertString(KelTagKey(0x0010, 0x0010), "Doe^Jane").good());
    };
    struct Case {
        const char *name;
        // Fills a new KelFileFormat for each case, so no case sees what another one inserted.
        std::function<void(KelFileFormat &)> fill;
        E_TransferSyntax xfer;
        UtConditionConst expected;
    };
    // The first three share one dataset. For the two native syntaxes the error is about the pixel
    // data; for JPEG baseline it is about the syntax, because this dataset was built in memory and
    // not read in it. The other three have plain content, so the syntax alone causes the refusal.
    const std::vector<Case> cases = {
        {"encapsulated pixel data as explicit", encapsulated, EXS_LittleEndianExplicit, EC_CannotWriteEncapsulated},
        {"encapsulated pixel data as implicit", encapsulated, EXS_LittleEndianImplicit, EC_CannotWriteEncapsulated},
        {"encapsulated syntax the dataset was not read in", encapsulated, EXS_JPEGBaseline, EC_UnsupportedTransferSyntax},
        {"deflated", plain, EXS_DeflatedLittleEndianExplicit, EC_UnsupportedTransferSyntax},
        {"big endian", plain, EXS_BigEndianExplicit, EC_UnsupportedTransferSyntax},
        {"unknown", plain, EXS_Unknown, EC_UnsupportedTransferSyntax},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testutil::writeFile(target, "old content"));
        // Taken after the target is written and before the save, so a temporary file left behind
        // by the failed save shows up as an extra name.
        const std::set<std::string> before = dirEntries(dir);
        KelFileFormat file;
        c.fill(file);
        EXPECT_EQ(file.saveFile(target, c.xfer), UtCondition(c.expected));
        EXPECT_EQ(testutil::readFile(target), "old content");
        EXPECT_EQ(dirEntries(dir), before);
    }
    // A text too long for a 2-byte length saves in both encodings (as UN in explicit VR).
    KelFileFormat file;
    longText(file);
    // The same object is saved twice, which also shows that the UN written for explicit VR does
    // not spoil the value for the implicit save. Here the target is overwritten, as these saves
    // succeed.
    for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
        ASSERT_TRUE(file.saveFile(target, xfer).good());
        KelFileFormat reread;
        ASSERT_TRUE(reread.loadFile(target).good());
        // 70000 is even, so no padding byte enters the count.
        EXPECT_EQ(textOf(*reread.getDataset(), 0x0010, 0x4000).size(), 70000u);
    }

    EXPECT_EQ(file.saveFile(dir + "/no/such/dir/x.dcm"), UtCondition(EC_CouldNotWriteFile));
    EXPECT_EQ(file.saveFile(""), UtCondition(EC_InvalidFilename));
}

// Loads undecoded fragments under a known and a private syntax UID, then saves and rereads them.
// Nothing is decompressed, so the fragment bytes need not be valid compressed data.
TEST(fileio, EncapsulatedPixelDataKeepsItsFragments)
{
    for (const char *uid : {kRLE, "1.2.826.0.1.3680043.99.77"}) {
        SCOPED_TRACE(uid);
        Writer w;
        w.elem(0x0008, 0x0016, "UI", dsbytes::text("1.2.840.10008.5.1.4.1.1.7", '\0'));
        w.elem(0x0028, 0x0100, "US", w.us(8));
        // Undefined length marks the pixel data as encapsulated. The first item is the offset
        // table, here a single 32-bit offset of 0.
        w.header(0x7FE0, 0x0010, "OB", kUndefined).item(4).raw(w.ul(0));
        // Fragments of 4, 6 and 0 bytes. With the offset table that makes four entries, and the
        // empty last one must not be dropped.
        w.item(4).raw("\x01\x02\x03\x04").item(6).raw("\x05\x06\x07\x08\x09\x0a").item(0).seqEnd();
        // Data set trailing padding after the pixel data. Finding it later proves that the reader
        // stopped at the sequence delimiter and went on from there.
        w.elem(0xFFFC, 0xFFFC, "OB", std::string(4, '\0'));
        const std::string bytes = dsbytes::part10(uid, w.str());
        KelFileFormat file;
        ASSERT_TRUE(file.loadBuffer(bytes.data(), bytes.size()).good());
        KelDataset &ds = *file.getDataset();
        EXPECT_EQ(ds.getOriginalXferUID(), uid);
        // For the private UID the expected enum value is whatever KelXfer makes of it; the UID
        // string is what identifies the syntax.
        EXPECT_EQ(ds.getOriginalXfer(), KelXfer(uid).getXfer());
        KelElement *e = nullptr;
        ASSERT_TRUE(ds.findAndGetElement(KelTagKey(0x7FE0, 0x0010), e).good());
        auto *px = dynamic_cast<KelPixelData *>(e);
        ASSERT_NE(px, nullptr);
        ASSERT_TRUE(px->isEncapsulated());
        ASSERT_EQ(px->getFragments().size(), 4u);
        EXPECT_EQ(hex(px->getFragments()[0]), "00000000");
        EXPECT_EQ(hex(px->getFragments()[1]), "01020304");
        EXPECT_EQ(hex(px->getFragments()[2]), "05060708090a");
        EXPECT_EQ(px->getFragments()[3].length(), 0u);
        EXPECT_TRUE(ds.tagExists(KelTagKey(0xFFFC, 0xFFFC)));

        const std::string path = testutil::tmpPath("encapsulated.dcm");
        // saveFile is passed the enum, while the check after rereading is on the UID. The private
        // UID can thus survive only if it is taken from the dataset.
        ASSERT_TRUE(file.saveFile(path, ds.getOriginalXfer()).good());
        KelFileFormat reread;
        ASSERT_TRUE(reread.loadFile(path).good());
        EXPECT_EQ(reread.getDataset()->getOriginalXferUID(), uid);
        expectSameItem(ds, *reread.getDataset(), true);
    }
}

// Loads datasets with no preamble, where the encoding has to be detected or is given by the
// caller. Each case carries the same content, so the same checks apply to each encoding.
TEST(fileio, BareDatasetsAreDetected)
{
    // The US value 0x1234 reveals the byte order: it reads as 4660, but would be 13330 (0x3412) if
    // the bytes were taken the wrong way round.
    const auto dataset = [](bool explicitVR, bool big) {
        Writer w(explicitVR, big);
        w.elem(0x0008, 0x0060, "CS", "RTPLAN");
        w.elem(0x0010, 0x0010, "PN", "Doe^Jane");
        w.elem(0x0028, 0x0010, "US", w.us(0x1234));
        w.seq(0x300A, 0x00B0).item().elem(0x300A, 0x00C0, "IS", "12").itemEnd().seqEnd();
        return w.str();
    };
    // A meta group holding just the transfer syntax, with no group length. It is written in
    // explicit VR although the dataset that follows it is implicit, so the reader has to switch
    // after the group.
    Writer meta;
    meta.elem(0x0002, 0x0010, "UI", dsbytes::text(kImplicitLE, '\0'));
    struct Case {
        const char *name;
        std::string bytes;
        // readXfer is what the caller passes in and expected is what the dataset must report. They
        // differ where the syntax is detected or where the file names its own.
        E_TransferSyntax readXfer;
        E_FileReadMode mode;
        E_TransferSyntax expected;
    };
    // In the last case the caller names implicit little endian, but the file's meta group says
    // explicit big endian, and the meta group wins.
    const std::vector<Case> cases = {
        {"implicit little endian", dataset(false, false), EXS_Unknown, ERM_autoDetect, EXS_LittleEndianImplicit},
        {"explicit little endian", dataset(true, false), EXS_Unknown, ERM_autoDetect, EXS_LittleEndianExplicit},
        {"explicit big endian", dataset(true, true), EXS_Unknown, ERM_dataset, EXS_BigEndianExplicit},
        {"syntax given by the caller", dataset(false, false), EXS_LittleEndianImplicit, ERM_dataset, EXS_LittleEndianImplicit},
        {"meta group without preamble", meta.str() + dataset(false, false), EXS_Unknown, ERM_autoDetect, EXS_LittleEndianImplicit},
        {"file read as required", dsbytes::part10(kExplicitBE, dataset(true, true)), EXS_LittleEndianImplicit, ERM_fileOnly, EXS_BigEndianExplicit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KelFileFormat file;
        const UtCondition result = file.loadBuffer(c.bytes.data(), c.bytes.size(), c.readXfer, EGL_noChange, c.mode);
        // The condition's text is added because a failed detection would otherwise show up just as
        // a false value.
        ASSERT_TRUE(result.good()) << result.text();
        KelDataset &ds = *file.getDataset();
        EXPECT_EQ(ds.getOriginalXfer(), c.expected);
        EXPECT_EQ(ds.getOriginalXferUID(), KelXfer(c.expected).getXferID());
        EXPECT_EQ(textOf(ds, 0x0008, 0x0060), "RTPLAN");
        EXPECT_EQ(textOf(ds, 0x0010, 0x0010), "Doe^Jane");
        EXPECT_EQ(textOf(ds, 0x0028, 0x0010), "4660");
        KelSequenceOfItems *beams = seqOf(ds, 0x300A, 0x00B0);
        ASSERT_NE(beams, nullptr);
        ASSERT_EQ(beams->card(), 1u);
        EXPECT_EQ(textOf(*beams->getItem(0), 0x300A, 0x00C0), "12");
    }
}

// Implicit VR has no VR in the file, so the reader takes it from the dictionary and settles the
// ambiguous entries from context. BitsAllocated is run with 8 and 16 because it decides between OB
// and OW for the pixel data.
TEST(fileio, ImplicitVRTakesTheDictionaryVR)
{
    for (unsigned bits : {8u, 16u}) {
        SCOPED_TRACE(bits);
        // The VR arguments below are left empty, as an implicit VR element is written without one.
        Writer w(false);
        // BitsAllocated precedes the pixel data in tag order, so its value is known by the time
        // the pixel data's VR is chosen.
        w.elem(0x0028, 0x0100, "", w.us(bits));
        w.elem(0x0028, 0x0106, "", w.us(5));                  // US or SS
        w.elem(0x0029, 0x0010, "", "KORVID  ");               // private creator
        w.elem(0x0029, 0x1001, "", "\x01\x02");               // private, unknown
        // A private tag that the dictionary does not know would be UN, but its undefined length
        // makes the reader treat it as a sequence.
        w.header(0x0029, 0x1002, "", kUndefined).item().elem(0x0010, 0x0010, "", "Doe^").itemEnd().seqEnd();
        w.elem(0x7FE0, 0x0010, "", "\x01\x02\x03\x04");       // OB or OW
        // Explicit VR UN of undefined length: a sequence whose items are implicit VR.
        Writer x;
        x.elem(0x0028, 0x0100, "US", x.us(bits));
        // The header is written by the explicit writer x, the contents by a separate implicit one.
        // Writing the item with x would put VRs inside it and no longer test the switch.
        x.header(0x0029, 0x1002, "UN", kUndefined).raw(Writer(false).item().elem(0x0010, 0x0010, "", "Doe^").itemEnd().seqEnd().str());
        // The same private sequence arrives once in an implicit file and once as UN in an explicit
        // file; both must give one item with the same name.
        for (const std::string &bytes : {dsbytes::part10(kImplicitLE, w.str()), dsbytes::part10(kExplicitLE, x.str())}) {
            KelFileFormat file;
            ASSERT_TRUE(file.loadBuffer(bytes.data(), bytes.size()).good());
            KelDataset &ds = *file.getDataset();
            KelSequenceOfItems *priv = seqOf(ds, 0x0029, 0x1002);
            ASSERT_NE(priv, nullptr);
            ASSERT_EQ(priv->card(), 1u);
            EXPECT_EQ(textOf(*priv->getItem(0), 0x0010, 0x0010), "Doe^");
        }
        // Loaded again outside the loop, because the VR checks below apply to the implicit file:
        // the explicit one lacks most of these elements.
        KelFileFormat file;
        const std::string bytes = dsbytes::part10(kImplicitLE, w.str());
        ASSERT_TRUE(file.loadBuffer(bytes.data(), bytes.size()).good());
        KelDataset &ds = *file.getDataset();
        EXPECT_STREQ(vrOf(ds, 0x0028, 0x0106), "US");
        EXPECT_STREQ(vrOf(ds, 0x0029, 0x0010), "LO");
        EXPECT_STREQ(vrOf(ds, 0x0029, 0x1001), "UN");
        EXPECT_STREQ(vrOf(ds, 0x7FE0, 0x0010), bits == 8 ? "OB" : "OW");
        // The same four bytes 01 02 03 04: as OB they print one by one, as OW they form the little
        // endian words 0x0201 and 0x0403.
        EXPECT_EQ(textOf(ds, 0x7FE0, 0x0010), bits == 8 ? "01\\02\\03\\04" : "0201\\0403");
    }
}

// Loads one file under each group length option. The input also has tags out of order and one
// repeated, so the count and the order of the result are checked along with the group lengths.
TEST(fileio, GroupLengthsAndRepeatedTags)
{
    Writer item;
    item.elem(0x0020, 0x0000, "UL", item.ul(10)).elem(0x0020, 0x000E, "UI", dsbytes::text("1.2", '\0'));
    Writer w;
    w.elem(0x0008, 0x0000, "UL", w.ul(14));
    w.elem(0x0008, 0x0060, "CS", "RTDOSE");
    w.elem(0x0010, 0x0020, "LO", "second");
    w.elem(0x0010, 0x0010, "PN", "Doe^Jane"); // out of order
    w.elem(0x0010, 0x0020, "LO", "repeat");   // the same tag again: the first one stays
    // Group 0x0008 again after group 0x0010, so the sequence has to be sorted forward. Its item
    // carries a group length of its own, which shows that the option reaches nested items.
    w.seq(0x0008, 0x1115).item(static_cast<std::uint32_t>(item.size())).raw(item.str()).seqEnd();
    const std::string bytes = dsbytes::part10(kExplicitLE, w.str());
    for (E_GrpLenEncoding gl : {EGL_noChange, EGL_withGL, EGL_withoutGL, EGL_recalcGL}) {
        SCOPED_TRACE(gl);
        KelFileFormat file;
        ASSERT_TRUE(file.loadBuffer(bytes.data(), bytes.size(), EXS_Unknown, gl).good());
        KelDataset &ds = *file.getDataset();
        // On loading, noChange and withGL keep the group lengths of the dataset, while withoutGL
        // and recalcGL drop them.
        const bool kept = gl == EGL_noChange || gl == EGL_withGL;
        EXPECT_EQ(ds.tagExists(KelTagKey(0x0008, 0x0000)), kept);
        EXPECT_EQ(seqOf(ds, 0x0008, 0x1115)->getItem(0)->tagExists(KelTagKey(0x0020, 0x0000)), kept);
        // The meta group keeps its length whatever the option says.
        EXPECT_TRUE(file.getMetaInfo()->tagExists(KelTagKey(0x0002, 0x0000)));
        EXPECT_EQ(textOf(ds, 0x0010, 0x0020), "second");
        // The five are (0008,0000), (0008,0060), (0008,1115), (0010,0010) and (0010,0020).
        // Dropping the group length leaves four; a repeated tag that was kept would add one.
        EXPECT_EQ(ds.card(), kept ? 5u : 4u);
        for (unsigned long i = 1; i < ds.card(); ++i)
            EXPECT_LT(ds.getElement(i - 1)->getTag().getKey(), ds.getElement(i)->getTag().getKey());
    }
}

TEST(fileio, DeflatedStoredBlocks)
{
    // A deflate stream of stored blocks (no compression), spanning several blocks.
    Writer w;
    w.elem(0x0008, 0x0060, "CS", "RTDOSE");
    // A stored block holds at most 65535 bytes, so this value alone needs at least three and
    // crosses block boundaries.
    w.elem(0x0072, 0x0065, "OB", std::string(150000, 'q'));
    w.elem(0x0072, 0x007A, "US", w.us(0x1234));
    // The extra bytes follow the end of the deflate stream. The reader has to stop at the final
    // block and not parse them as elements.
    const std::string bytes = dsbytes::part10(kDeflated, dsbytes::storedDeflate(w.str()) + "trailing");
    KelFileFormat file;
    ASSERT_TRUE(file.loadBuffer(bytes.data(), bytes.size()).good());
    KelDataset &ds = *file.getDataset();
    EXPECT_EQ(ds.getOriginalXfer(), EXS_DeflatedLittleEndianExplicit);
    EXPECT_EQ(textOf(ds, 0x0008, 0x0060), "RTDOSE");
    // This element comes after the large one, so it reads correctly only if no bytes were lost or
    // added where the blocks were joined.
    EXPECT_EQ(textOf(ds, 0x0072, 0x007A), "4660");
    KelElement *ob = nullptr;
    ASSERT_TRUE(ds.findAndGetElement(KelTagKey(0x0072, 0x0065), ob).good());
    EXPECT_EQ(ob->getLength(), 150000u);
}

// ---------------------------------------------------------------------------------------
// Agreement with pydicom.

/// A value pydicom writes (as a Python expression; o is '<' or '>' for the file's byte order)
/// and the text keldata reads.
struct InteropValue {
    unsigned short group, element;
    const char *vr;
    // Pasted into the script unchanged, so strings carry their own Python quotes and a backslash
    // meant for Python is doubled in C++.
    const char *python;
    const char *expected;
};

// The VRs must be the dictionary's for their tags, because they are also expected from the
// implicit file. Byte-valued VRs such as OF and OW are packed with o since pydicom writes those
// bytes as given, but it orders numbers such as US and FD itself. The three OB bytes come back as
// four: the padding zero cannot be told from data. The SOP class and instance rows are needed by
// save() in the script.
const InteropValue kInteropValues[] = {
    {0x0008, 0x0016, "UI", "'1.2.840.10008.5.1.4.1.1.481.2'", "1.2.840.10008.5.1.4.1.1.481.2"},
    {0x0008, 0x0018, "UI", "'2.25.31415926'", "2.25.31415926"},
    {0x0008, 0x0020, "DA", "'20240131'", "20240131"},
    {0x0008, 0x002A, "DT", "'20240131101530.5'", "20240131101530.5"},
    {0x0008, 0x0030, "TM", "'101530.25'", "101530.25"},
    {0x0008, 0x0054, "AE", "'KORVID_AE'", "KORVID_AE"},
    {0x0008, 0x0060, "CS", "'RTDOSE'", "RTDOSE"},
    {0x0008, 0x0081, "ST", "'Main Street 1'", "Main Street 1"},
    {0x0008, 0x010E, "UR", "'http://example.com/scheme'", "http://example.com/scheme"},
    {0x0008, 0x0119, "UC", "'a long code value'", "a long code value"},
    {0x0010, 0x0010, "PN", "'Doe^Jane'", "Doe^Jane"},
    {0x0010, 0x0020, "LO", "'PID-7'", "PID-7"},
    {0x0010, 0x1010, "AS", "'045Y'", "045Y"},
    {0x0010, 0x4000, "LT", "'Two\\r\\nlines'", "Two\r\nlines"},
    {0x0018, 0x1020, "LO", "['v1', 'v2.0']", "v1\\v2.0"},
    {0x0028, 0x0010, "US", "2", "2"},
    {0x0028, 0x0011, "US", "2", "2"},
    {0x0028, 0x0100, "US", "16", "16"},
    {0x0072, 0x0060, "AT", "[0x00100010, 0x00200013]", "(0010,0010)\\(0020,0013)"},
    {0x0072, 0x0064, "IS", "['42', '-7']", "42\\-7"},
    {0x0072, 0x0065, "OB", "b'\\x01\\x02\\x03'", "01\\02\\03\\00"},
    {0x0072, 0x0067, "OF", "struct.pack(o + '2f', 1.25, -3.0)", "1.25\\-3"},
    {0x0072, 0x0069, "OW", "struct.pack(o + '3H', 0x1234, 0xabcd, 1)", "1234\\abcd\\0001"},
    {0x0072, 0x0070, "UT", "'unlimited text'", "unlimited text"},
    {0x0072, 0x0072, "DS", "['1.5', '-2.25', '300']", "1.5\\-2.25\\300"},
    {0x0072, 0x0073, "OD", "struct.pack(o + '2d', 2.5, -8.0)", "2.5\\-8"},
    {0x0072, 0x0074, "FD", "[3.141592653589793, -1e-300]", "3.141592653589793\\-1e-300"},
    {0x0072, 0x0075, "OL", "struct.pack(o + '2L', 0x12345678, 1)", "305419896\\1"},
    {0x0072, 0x0076, "FL", "[1.5, -0.25]", "1.5\\-0.25"},
    {0x0072, 0x0078, "UL", "[0x12345678, 4294967295]", "305419896\\4294967295"},
    {0x0072, 0x007A, "US", "[1, 0x1234, 65535]", "1\\4660\\65535"},
    {0x0072, 0x007C, "SL", "[-305419896, 7]", "-305419896\\7"},
    {0x0072, 0x007E, "SS", "[-2, 0x1234, -32768]", "-2\\4660\\-32768"},
    {0x0072, 0x007F, "UI", "['1.2.3', '1.2.840.10008.1.2']", "1.2.3\\1.2.840.10008.1.2"},
    {0x0072, 0x0081, "OV", "struct.pack(o + '2Q', 1, 0x0102030405060708)", "1\\72623859790382856"},
    {0x0072, 0x0082, "SV", "[-1234567890123, 5]", "-1234567890123\\5"},
    {0x0072, 0x0083, "UV", "[18446744073709551615, 0x0102030405060708]", "18446744073709551615\\72623859790382856"},
    {0x7FE0, 0x0010, "OW", "struct.pack(o + '4H', 1, 0x0203, 0xfffe, 0x8000)", "0001\\0203\\fffe\\8000"},
};

struct InteropFile {
    // A plain file name; both the script and the tests turn it into a path with testutil::tmpPath.
    const char *name;
    const char *uid;
    E_TransferSyntax xfer;
};

// Tests below pick entries by index (0 implicit, 1 explicit little endian, 3 deflated), so add new
// files at the end.
const InteropFile kInteropFiles[] = {
    {"py_implicit_le.dcm", kImplicitLE, EXS_LittleEndianImplicit},
    {"py_explicit_le.dcm", kExplicitLE, EXS_LittleEndianExplicit},
    {"py_explicit_be.dcm", kExplicitBE, EXS_BigEndianExplicit},
    {"py_deflated.dcm", kDeflated, EXS_DeflatedLittleEndianExplicit},
};

// Kept apart from kInteropFiles because it holds a different dataset, which expectInteropDataset
// would reject.
const char *const kFragmentsFile = "py_rle.dcm";

/// The pydicom script writing the files of kInteropFiles and the encapsulated one.
std::string fixtureScript()
{
    // The script has two functions, make(o), which builds the dataset for one byte order, and
    // save(), which adds the meta group and writes it. Calls to them are appended for each file.
    std::ostringstream py;
    py << "import os, struct\n"
          "from pydicom.dataset import Dataset, FileMetaDataset\n"
          "from pydicom.sequence import Sequence\n"
          "from pydicom.encaps import encapsulate\n"
          "def make(o):\n"
          "    ds = Dataset()\n";
    for (const InteropValue &v : kInteropValues) {
        // "0x", eight digits and the NUL take 11 of the 16 bytes.
        char tag[16];
        std::snprintf(tag, sizeof tag, "0x%04X%04X", v.group, v.element);
        // The four leading spaces keep the line inside the body of make(); without them the Python
        // would not parse.
        py << "    ds.add_new(" << tag << ", '" << v.vr << "', " << v.python << ")\n";
    }
    // Adds the sequence forms a reader must tell apart: defined lengths with a nested sequence and
    // an empty item, undefined lengths at two levels, and a sequence without items.
    // expectInteropDataset checks each of them.
    py << "    inner = Dataset()\n"
          "    inner.ReferencedSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'\n"
          "    inner.ReferencedSOPInstanceUID = '1.2.3.4.5.6'\n"
          "    series = Dataset()\n"
          "    series.SeriesInstanceUID = '1.2.3.4'\n"
          "    series.ReferencedImageSequence = Sequence([inner])\n"
          "    ds.ReferencedSeriesSequence = Sequence([series, Dataset()])\n"
          "    code = Dataset()\n"
          "    code.CodeValue = 'C1'\n"
          "    code.is_undefined_length_sequence_item = True\n"
          "    request = Dataset()\n"
          "    request.RequestedProcedureID = 'RP1'\n"
          "    request.ScheduledProtocolCodeSequence = Sequence([code])\n"
          "    request['ScheduledProtocolCodeSequence'].is_undefined_length = True\n"
          "    request.is_undefined_length_sequence_item = True\n"
          "    ds.RequestAttributesSequence = Sequence([request])\n"
          "    ds['RequestAttributesSequence'].is_undefined_length = True\n"
          "    ds.ReferencedSOPSequence = Sequence([])\n"
          "    return ds\n"
          "def save(ds, path, uid, little, implicit):\n"
          "    ds.file_meta = FileMetaDataset()\n"
          "    ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID\n"
          "    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID\n"
          "    ds.file_meta.TransferSyntaxUID = uid\n"
          "    ds.is_little_endian = little\n"
          "    ds.is_implicit_VR = implicit\n"
          "    part = path + '.' + str(os.getpid())\n"
          "    ds.save_as(part, write_like_original=False)\n"
          "    os.replace(part, path)\n"; // test processes running side by side write the same files
    for (const InteropFile &f : kInteropFiles) {
        // Of the four files just the big endian one is not little endian, and just the implicit
        // one is not explicit, so the deflated file gets the flags of explicit little endian.
        const bool little = f.xfer != EXS_BigEndianExplicit;
        py << "save(make('" << (little ? '<' : '>') << "'), '" << testutil::tmpPath(f.name) << "', '" << f.uid
           << "', " << (little ? "True" : "False") << ", " << (f.xfer == EXS_LittleEndianImplicit ? "True" : "False")
           << ")\n";
    }
    // Two frames of 4 and 6 bytes. They are arbitrary bytes under the RLE syntax, which works
    // because the tests compare fragments and do not decode them.
    py << "ds = Dataset()\n"
          "ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'\n"
          "ds.SOPInstanceUID = '2.25.5'\n"
          "ds.Rows = 1\n"
          "ds.Columns = 4\n"
          "ds.BitsAllocated = 8\n"
          "ds.PixelData = encapsulate([b'\\x01\\x02\\x03\\x04', b'\\x05\\x06\\x07\\x08\\x09\\x0a'])\n"
          "ds['PixelData'].VR = 'OB'\n"
          "ds['PixelData'].is_undefined_length = True\n"
       << "save(ds, '" << testutil::tmpPath(kFragmentsFile) << "', '" << kRLE << "', True, False)\n";
    return py.str();
}

// The fixture files are written once for the whole suite and then read by its tests. Without
// pydicom the tests are skipped; with pydicom but a failing script they fail.
class fileioWithPydicom : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Just returns, leaving theFixturesWritten false. The skip itself happens in SetUp.
        if (!testutil::havePydicom())
            return;
        std::string out;
        // The script counts as successful when it exits with 0.
        theFixturesWritten = testutil::runPython(fixtureScript(), &out) == 0;
    }
    void SetUp() override
    {
        // Must come before the assertion below: without pydicom the flag is false too, and the
        // test would fail instead of being skipped.
        if (!testutil::havePydicom())
            GTEST_SKIP() << "pydicom is not importable";
        ASSERT_TRUE(theFixturesWritten) << "the pydicom fixture script failed";
    }
    static bool theFixturesWritten;
};

bool fileioWithPydicom::theFixturesWritten = false;

// Checks one loaded file against the table and the sequences that make() adds. The same
// expectations hold for each syntax. An ASSERT here returns to the caller, which then goes on with
// its next file.
void expectInteropDataset(KelDataset &ds)
{
    for (const InteropValue &v : kInteropValues) {
        SCOPED_TRACE(KelTagKey(v.group, v.element).toString());
        EXPECT_STREQ(vrOf(ds, v.group, v.element), v.vr);
        EXPECT_EQ(textOf(ds, v.group, v.element), v.expected);
    }
    KelSequenceOfItems *series = seqOf(ds, 0x0008, 0x1115);
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->card(), 2u);
    EXPECT_EQ(textOf(*series->getItem(0), 0x0020, 0x000E), "1.2.3.4");
    // The empty item must still be there; a reader that dropped it would already fail on the count
    // of 2.
    EXPECT_EQ(series->getItem(1)->card(), 0u);
    KelSequenceOfItems *images = seqOf(*series->getItem(0), 0x0008, 0x1140);
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->card(), 1u);
    EXPECT_EQ(textOf(*images->getItem(0), 0x0008, 0x1150), "1.2.840.10008.5.1.4.1.1.2");
    EXPECT_EQ(textOf(*images->getItem(0), 0x0008, 0x1155), "1.2.3.4.5.6");
    // This sequence, its item and the code sequence within it were given undefined lengths, so the
    // reader has to match the delimiters level by level.
    KelSequenceOfItems *requests = seqOf(ds, 0x0040, 0x0275);
    ASSERT_NE(requests, nullptr);
    ASSERT_EQ(requests->card(), 1u);
    EXPECT_EQ(textOf(*requests->getItem(0), 0x0040, 0x1001), "RP1");
    KelSequenceOfItems *codes = seqOf(*requests->getItem(0), 0x0040, 0x0008);
    ASSERT_NE(codes, nullptr);
    ASSERT_EQ(codes->card(), 1u);
    EXPECT_EQ(textOf(*codes->getItem(0), 0x0008, 0x0100), "C1");
    // An empty sequence is present with no items, which is different from a missing one: that
    // would give null.
    KelSequenceOfItems *empty = seqOf(ds, 0x0008, 0x1199);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->card(), 0u);
}

TEST_F(fileioWithPydicom, ReadsEveryTransferSyntax)
{
    for (const InteropFile &f : kInteropFiles) {
        SCOPED_TRACE(f.name);
        KelFileFormat file;
        const UtCondition result = file.loadFile(testutil::tmpPath(f.name));
        ASSERT_TRUE(result.good()) << result.text();
        EXPECT_EQ(file.getDataset()->getOriginalXfer(), f.xfer);
        EXPECT_EQ(file.getDataset()->getOriginalXferUID(), f.uid);
        EXPECT_EQ(textOf(*file.getMetaInfo(), 0x0002, 0x0010), f.uid);
        expectInteropDataset(*file.getDataset());
    }
}

// Reads the fragments pydicom wrote, saves them under the same syntax and lets a pydicom script
// compare both files. It ends with a native syntax, for which the save must be refused.
TEST_F(fileioWithPydicom, EncapsulatedPixelDataReadsAndSavesUnderItsSyntax)
{
    KelFileFormat file;
    ASSERT_TRUE(file.loadFile(testutil::tmpPath(kFragmentsFile)).good());
    KelDataset &ds = *file.getDataset();
    EXPECT_EQ(ds.getOriginalXfer(), EXS_RLELossless);
    KelElement *e = nullptr;
    ASSERT_TRUE(ds.findAndGetElement(KelTagKey(0x7FE0, 0x0010), e).good());
    auto *px = dynamic_cast<KelPixelData *>(e);
    ASSERT_TRUE(px && px->isEncapsulated());
    // The offset table and one fragment for each of the two frames.
    ASSERT_EQ(px->getFragments().size(), 3u);
    // Two little endian 32-bit offsets, 0 and 12: the second frame starts after the first one's
    // 8-byte item header and 4 data bytes.
    EXPECT_EQ(hex(px->getFragments()[0]), "000000000c000000"); // offsets of the two frames
    EXPECT_EQ(hex(px->getFragments()[1]), "01020304");
    EXPECT_EQ(hex(px->getFragments()[2]), "05060708090a");

    const std::string saved = testutil::tmpPath("kel_rle.dcm");
    ASSERT_TRUE(file.saveFile(saved, EXS_RLELossless).good());
    std::string out;
    // An exit status of 0 means that the comparison ran, not that the files agree. Differences are
    // printed as lines beginning with "value" or "missing", so the output has to be searched as
    // well.
    ASSERT_EQ(testutil::runPython(testutil::compareScript(testutil::tmpPath(kFragmentsFile), saved), &out), 0) << out;
    EXPECT_NE(out.find("syntax " + std::string(kRLE)), std::string::npos) << out;
    EXPECT_EQ(out.find("value"), std::string::npos) << out;
    EXPECT_EQ(out.find("missing"), std::string::npos) << out;
    EXPECT_EQ(file.saveFile(saved, EXS_LittleEndianExplicit), UtCondition(EC_CannotWriteEncapsulated));
}

TEST_F(fileioWithPydicom, SavedFilesReadBackEqual)
{
    // The explicit little endian and the deflated file, each saved in both writable encodings, so
    // the deflated one also covers saving in another syntax than it was read in.
    for (const InteropFile &source : {kInteropFiles[1], kInteropFiles[3]}) {
        KelFileFormat file;
        ASSERT_TRUE(file.loadFile(testutil::tmpPath(source.name)).good());
        for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
            SCOPED_TRACE(std::string(source.name) + " saved as " + KelXfer(xfer).getXferName());
            // Named after the target syntax alone: the second source overwrites the files of the
            // first, which have been compared by then.
            const std::string saved = testutil::tmpPath(std::string("kel_") + KelXfer(xfer).getXferID() + ".dcm");
            ASSERT_TRUE(file.saveFile(saved, xfer).good());
            std::string out;
            ASSERT_EQ(testutil::runPython(testutil::compareScript(testutil::tmpPath(source.name), saved), &out), 0) << out;
            std::istringstream lines(out);
            std::string line, last;
            while (std::getline(lines, line)) {
                // Besides the syntax line, just a "compared" line is acceptable; anything else
                // describes a difference and fails with its own text.
                if (line.rfind("syntax ", 0) == 0)
                    EXPECT_EQ(line, std::string("syntax ") + KelXfer(xfer).getXferID());
                else if (line.rfind("compared ", 0) != 0)
                    ADD_FAILURE() << line;
                last = line;
            }
            // substr(9) skips "compared " and leaves the count, so that line has to be the last.
            // The table has 38 values; a count above 40 shows that sequences or their contents
            // were compared too, and that the script did not pass by looking at little or nothing.
            EXPECT_GT(std::atoi(last.substr(9).c_str()), 40) << out;
        }
    }
}

// pydicom writes a file of zeros (US, IS, DS and FL) beside an empty SH under a sequence's tag,
// and the same with the zeros emptied and the SH an empty sequence.
const char *const kZerosAndEmpties = R"(
from pydicom.sequence import Sequence
for name, zero in (('zeros.dcm', True), ('emptied.dcm', False)):
    ds = Dataset()
    ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.2'
    ds.SOPInstanceUID = '2.25.61'
    ds.Rows = 0 if zero else None
    ds.InstanceNumber = '0' if zero else ''
    ds.SliceThickness = '0' if zero else ''
    ds.add_new(0x00180013, 'FL', 0.0 if zero else None)
    if zero:
        ds.add_new(0x00081115, 'SH', '')
    else:
        ds.ReferencedSeriesSequence = Sequence()
    save(ds, PREFIX + name, ExplicitVRLittleEndian)
)";

// Tests the comparison script itself, on which the tests of saved files rely. Two files are
// written that differ in four zeros against empty values, and in an empty SH against an empty
// sequence.
TEST_F(fileioWithPydicom, TheComparisonTellsALostZeroFromAnEmptyValue)
{
    // Only an empty value against an empty sequence compares alike: a save that lost a zero
    // must be seen.
    const std::string prefix = testutil::tmpPath("cmp_");
    std::string out;
    // The script is put together from the shared save helper, the PREFIX definition and the loop
    // above, in that order, since the loop uses both.
    ASSERT_EQ(testutil::runPython(std::string(testutil::PydicomSave) + "PREFIX = '" + prefix + "'\n" + kZerosAndEmpties, &out),
              0)
        << out;
    ASSERT_EQ(testutil::runPython(testutil::compareScript(prefix + "zeros.dcm", prefix + "emptied.dcm"), &out), 0) << out;
    std::istringstream lines(out);
    std::set<std::string> differing;
    // Collects the tags of the "value" lines. A tag such as "(0028, 0010)" is 12 characters long,
    // counted from its opening parenthesis.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("value ", 0) == 0)
            differing.insert(line.substr(line.find('('), 12));
        else if (line.rfind("syntax ", 0) != 0 && line.rfind("compared ", 0) != 0)
            ADD_FAILURE() << line;
    // An exact set: a missing tag would mean that a lost zero goes unnoticed, and (0008,1115) must
    // be absent because its two empty forms count as equal.
    EXPECT_EQ(differing, (std::set<std::string>{"(0018, 0013)", "(0018, 0050)", "(0020, 0013)", "(0028, 0010)"})) << out;
}

// An independent check of saved files by the external program dciodvfy. Its text output is
// searched for words that point to the encoding, while complaints about missing attributes are
// accepted.
TEST_F(fileioWithPydicom, DciodvfyFindsNoEncodingErrors)
{
    // Needs the program at this fixed path and executable; otherwise the test is skipped, not
    // failed.
    if (::access("/usr/bin/dciodvfy", X_OK) != 0)
        GTEST_SKIP() << "dciodvfy is not installed";
    struct Save {
        const char *source;
        E_TransferSyntax xfer;
    };
    // One save for each form the writer produces: explicit, implicit and encapsulated. Each source
    // is already in the syntax it is saved in.
    for (const Save &s : {Save{kInteropFiles[1].name, EXS_LittleEndianExplicit},
                          Save{kInteropFiles[0].name, EXS_LittleEndianImplicit},
                          Save{kFragmentsFile, EXS_RLELossless}}) {
        SCOPED_TRACE(std::string(s.source) + " saved as " + KelXfer(s.xfer).getXferName());
        KelFileFormat file;
        ASSERT_TRUE(file.loadFile(testutil::tmpPath(s.source)).good());
        const std::string saved = testutil::tmpPath("kel_for_dciodvfy.dcm");
        ASSERT_TRUE(file.saveFile(saved, s.xfer).good());
        // popen reads standard output alone, so 2>&1 is needed to see the messages printed to
        // standard error. The quotes keep a path with spaces in one piece.
        const std::string cmd = "/usr/bin/dciodvfy '" + saved + "' 2>&1";
        FILE *p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[4096];
        std::size_t n;
        // Reads until the program closes its output; pclose afterwards waits for it to end. The
        // verdict comes from the text, not from the exit status.
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
        ASSERT_NE(out.find("Missing attribute"), std::string::npos) << out; // it did check the object
        // The objects are not complete, so missing module attributes are reported. Nothing may
        // be about the encoding: dciodvfy reports a wrong group length as a warning ("Bad group
        // length"), a wrong value length or VR as an error ("Bad Value Length", "read failed").
        std::istringstream lines(out);
        // The words are matched as substrings and with case, hence both "length" and "Length",
        // while "ncoding" covers either spelling of its first letter. A line with several of them
        // is reported once for each.
        std::string line;
        while (std::getline(lines, line))
            for (const char *word : {"Bad", "read failed", "length", "Length", "VR", "meta", "Meta", "ncoding", "Transfer"})
                EXPECT_EQ(line.find(word), std::string::npos) << line;
    }
}

} // namespace
