// Element values, items, sequences and the walks over them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "keldata/keldata.h"

namespace {
// Exercises element values, items and sequences entirely in memory. The first tests cover one
// value at a time: when its bytes are shared, how it splits into positions, how it converts
// between types and byte orders. The later ones put elements into items and sequences and check
// order, ownership, searching and walking. Tests build their own objects and share nothing but
// these constant keys, so they can run in any order.
const KelTagKey kPatientName(0x0010, 0x0010);
const KelTagKey kContourData(0x3006, 0x0050);
const KelTagKey kRows(0x0028, 0x0010);
const KelTagKey kRoiContours(0x3006, 0x0039);
} // namespace

TEST(KelValue, CopiesShareBytesUntilAPutChangesThem)
{
    KelLongString a(KelTag(KelTagKey(0x0008, 0x103E)));
    EXPECT_EQ(a.getValue().data(), nullptr) << "an empty element allocates nothing";
    ASSERT_TRUE(a.putUtStringArray("first").good());

    KelLongString b(a);
    KelLongString c(KelTag(KelTagKey(0x0008, 0x103E)));
    ASSERT_TRUE(c.copyFrom(a).good());
    // Equal pointers prove sharing, which comparing the text could not, since a separate copy
    // would read the same.
    EXPECT_EQ(a.getValue().data(), b.getValue().data());
    EXPECT_EQ(a.getValue().data(), c.getValue().data());

    // The put has to detach b alone: a and c go on reading "first".
    ASSERT_TRUE(b.putUtStringArray("second").good());
    UtString text;
    a.getUtString(text, 0);
    EXPECT_EQ(text, "first");
    b.getUtString(text, 0);
    EXPECT_EQ(text, "second");
    c.getUtString(text, 0);
    EXPECT_EQ(text, "first");
}

TEST(KelValue, PointerGetterMakesTheValueUniqueFirst)
{
    KelOtherByteOtherWord ob(KelTag(KelTagKey(0x0028, 0x2000), KelVR(EVR_OB)));
    const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(ob.putUint8Array(bytes, 6).good());
    KelOtherByteOtherWord copy(ob);

    unsigned char *p = nullptr;
    ASSERT_TRUE(copy.getUint8Array(p).good());
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, ob.getValue().data()) << "a shared value is copied before it is handed out";
    // The getter's pointer is writable, so this write would show up in ob if copy still shared its
    // bytes.
    p[0] = 99;
    unsigned char *q = nullptr;
    ob.getUint8Array(q);
    EXPECT_EQ(q[0], 1);
    unsigned char *again = nullptr;
    copy.getUint8Array(again);
    EXPECT_EQ(again, p) << "a value that is already unique is not copied again";
    // Only the six value bytes count here, not the tag and length field that precede them in a
    // stream.
    EXPECT_EQ(copy.getLength(EXS_LittleEndianImplicit, EET_UndefinedLength), 6u);
}

TEST(KelByteString, ValuesByPositionAndNormalisation)
{
    // The braces matter: with parentheses this would declare a function taking a KelTag named
    // kContourData. Tags built from literals don't have that problem.
    KelDecimalString ds{KelTag(kContourData)};
    // Each escaped pair is one backslash, which separates values, so the three parts are " 1.5",
    // "2.5 " and "-3 ".
    ASSERT_TRUE(ds.putUtStringArray(" 1.5\\2.5 \\-3 ").good());
    EXPECT_EQ(ds.card(), 3u);
    struct Case {
        long pos;
        bool good;
        const char *text;
    } cases[] = {{0, true, "1.5"}, {1, true, "2.5"}, {2, true, "-3"}, {3, false, ""}};
    for (const Case &c : cases) {
        // Seeding the text shows that a failed get clears it: position 3 is one past the last
        // value and must leave "".
        UtString text = "unchanged";
        EXPECT_EQ(ds.getUtString(text, static_cast<unsigned long>(c.pos), true).good(), c.good) << c.pos;
        EXPECT_EQ(text, c.text) << c.pos;
    }
    UtString all;
    ASSERT_TRUE(ds.getUtStringArray(all, true).good());
    EXPECT_EQ(all, "1.5\\2.5\\-3");

    KelShortText st(KelTag(KelTagKey(0x3006, 0x0006)));
    st.putUtStringArray("a\\b  ");
    EXPECT_EQ(st.card(), 1u) << "a backslash is an ordinary character in ST";
    st.getUtString(all, 0);
    EXPECT_EQ(all, "a\\b");

    KelUniqueIdentifier ui(KelTag(KelTagKey(0x0008, 0x0016)));
    // The explicit length 6 carries the trailing NUL into the string; without it the text would
    // end at "1.2.3" and no padding would be tested.
    ui.putUtStringArray(UtString("1.2.3\0", 6));
    ui.getUtString(all, 0);
    EXPECT_EQ(all, "1.2.3");
    EXPECT_EQ(ui.paddingChar(), '\0');

    KelCodeString blank(KelTag(KelTagKey(0x0008, 0x0060)));
    blank.putUtStringArray("  ");
    // Two spaces are empty once normalised, but still count as content when taken as stored.
    EXPECT_TRUE(blank.isEmpty(true));
    EXPECT_FALSE(blank.isEmpty(false));
}

TEST(KelNumberElement, PutsGetsAndExtends)
{
    KelUnsignedShort us{KelTag(kRows)};
    // Unlike the string getter above, a failed numeric get leaves its output alone, so v keeps 7.
    unsigned short v = 7;
    EXPECT_TRUE(us.getUint16(v, 0).bad());
    EXPECT_EQ(v, 7);
    ASSERT_TRUE(us.putUint16(512, 0).good());
    // With one value present, a put at position 2 also creates position 1 as zero, giving 512, 0,
    // 9.
    ASSERT_TRUE(us.putUint16(9, 2).good()) << "a put beyond the end extends with zeros";
    EXPECT_EQ(us.card(), 3u);
    us.getUint16(v, 1);
    EXPECT_EQ(v, 0);
    UtString text;
    us.getUtStringArray(text);
    EXPECT_EQ(text, "512\\0\\9");

    KelFloatingPointDouble fd(KelTag(KelTagKey(0x300A, 0x0084)));
    ASSERT_TRUE(fd.putFloat64(1.25, 0).good());
    double d = 0;
    ASSERT_TRUE(fd.getFloat64(d, 0).good());
    EXPECT_EQ(d, 1.25);
    float f;
    // A double is not narrowed to float; the call is refused, and f is never read.
    EXPECT_TRUE(fd.getFloat32(f, 0).condition() == EC_IllegalCall);
    // One part that is no number fails the whole put, even though "1" parses.
    EXPECT_TRUE(fd.putUtStringArray("1\\x").bad());
}

TEST(KelElement, PartialValueInEitherByteOrder)
{
    KelOtherByteOtherWord ow(KelTag(KelTagKey(0x7FE1, 0x0010), KelVR(EVR_OW)));
    const unsigned short words[3] = {0x0102, 0x0304, 0x0506};
    ow.putUint16Array(words, 3);
    unsigned short out[2] = {0, 0};
    // Offset and count are in bytes: offset 2 skips the first word and 4 bytes fill both entries
    // of out.
    ASSERT_TRUE(ow.getPartialValue(out, 2, 4, nullptr, gLocalByteOrder).good());
    EXPECT_EQ(out[0], 0x0304);
    EXPECT_EQ(out[1], 0x0506);
    // Taking the order opposite to the machine's forces a swap on any host, so 0x0102 comes out as
    // 0x0201.
    const E_ByteOrder other = gLocalByteOrder == EBO_LittleEndian ? EBO_BigEndian : EBO_LittleEndian;
    ASSERT_TRUE(ow.getPartialValue(out, 0, 2, nullptr, other).good());
    EXPECT_EQ(out[0], 0x0201);
    // Offset 4 plus 4 bytes reaches 8, but the value has only 6.
    EXPECT_TRUE(ow.getPartialValue(out, 4, 4).bad()) << "beyond the value";
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would seem to lie inside the value.
    EXPECT_TRUE(ow.getPartialValue(out, 0xFFFFFFFFu, 2).bad()) << "offset overflow";
}

TEST(KelElement, CopyFromConvertsCompatibleEncodings)
{
    KelUnknown un{KelTag(kRows)};
    // Little endian bytes 00 02 make 0x0200, or 512; read in the other order they would give 2.
    const unsigned char le512[2] = {0x00, 0x02};
    un.putUint8Array(le512, 2);
    KelUnsignedShort us{KelTag(kRows)};
    ASSERT_TRUE(us.copyFrom(un).good());
    unsigned short v = 0;
    us.getUint16(v, 0);
    EXPECT_EQ(v, 512);

    KelSequenceOfItems sq{KelTag(kRoiContours)};
    KelCodeString cs(KelTag(KelTagKey(0x0008, 0x0060)));
    // A sequence holds items rather than a byte value, so copying fails in both directions, while
    // LO to CS below is text to text.
    EXPECT_TRUE(cs.copyFrom(sq).bad());
    EXPECT_TRUE(sq.copyFrom(cs).bad());
    KelLongString lo(KelTag(KelTagKey(0x0008, 0x0060)));
    lo.putUtStringArray("RTSTRUCT");
    ASSERT_TRUE(cs.copyFrom(lo).good());
}

TEST(KelItem, KeepsTagOrderAndReplacesOnRequest)
{
    KelItem item;
    ASSERT_TRUE(item.putAndInsertString(kRows, "12").good()) << "text put into a US element parses";
    ASSERT_TRUE(item.putAndInsertString(kPatientName, "Doe^Jane").good());
    ASSERT_TRUE(item.putAndInsertString(KelTagKey(0x0008, 0x0060), "RTSTRUCT").good());
    ASSERT_EQ(item.card(), 3u);
    // The elements went in as 0028, 0010, 0008, so these positions show sorting by tag, not
    // insertion order.
    EXPECT_EQ(item.getElement(0)->getTag().getKey(), KelTagKey(0x0008, 0x0060));
    EXPECT_EQ(item.getElement(2)->getTag().getKey(), kRows);

    auto *other = new KelPersonName(KelTag(kPatientName));
    other->putUtStringArray("Roe^Richard");
    // A refused insert leaves the caller owning the element, which is why the same pointer can be
    // offered again below.
    EXPECT_TRUE(item.insert(other, false).condition() == EC_DoubledTag);
    ASSERT_TRUE(item.insert(other, true).good());
    UtString name;
    ASSERT_TRUE(item.findAndGetUtString(kPatientName, name).good());
    EXPECT_EQ(name, "Roe^Richard");
    EXPECT_EQ(item.card(), 3u);

    EXPECT_TRUE(item.tagExists(kRows));
    // Removing hands ownership back to the caller, so the pointer needs an owner here.
    std::unique_ptr<KelElement> removed(item.remove(kRows));
    ASSERT_NE(removed, nullptr);
    EXPECT_FALSE(item.tagExists(kRows));
    EXPECT_TRUE(item.findAndGetUtString(kRows, name).bad());
    EXPECT_TRUE(name.empty());
}

TEST(KelItem, SearchFindsOwnElementsOrNestedOnesOnRequest)
{
    KelItem dataset;
    auto *sq = new KelSequenceOfItems(KelTag(kRoiContours));
    auto *inner = new KelItem();
    inner->putAndInsertString(KelTagKey(0x3006, 0x0084), "7");
    // Ownership passes upwards, inner to sq and sq to dataset, while the raw pointers stay usable
    // for the comparisons below.
    sq->append(inner);
    dataset.insert(sq);

    KelStack stack;
    EXPECT_TRUE(dataset.search(KelTagKey(0x3006, 0x0084), stack, ESM_fromHere, false).bad());
    EXPECT_TRUE(stack.empty());
    ASSERT_TRUE(dataset.search(KelTagKey(0x3006, 0x0084), stack, ESM_fromHere, true).good());
    EXPECT_EQ(stack.card(), 3u) << "sequence, item and element";
    EXPECT_EQ(stack.top()->getTag().getKey(), KelTagKey(0x3006, 0x0084));

    KelSequenceOfItems *found = nullptr;
    ASSERT_TRUE(dataset.findAndGetSequence(kRoiContours, found).good());
    EXPECT_EQ(found, sq);
    // The failed lookup must also reset found, which still points at sq from the call before.
    EXPECT_TRUE(dataset.findAndGetSequence(kPatientName, found).bad());
    EXPECT_EQ(found, nullptr);

    KelItem copy(dataset);
    KelSequenceOfItems *copied = nullptr;
    ASSERT_TRUE(copy.findAndGetSequence(kRoiContours, copied).good());
    EXPECT_NE(copied, sq) << "an item copy is deep";
    EXPECT_EQ(copied->card(), 1u);
}

TEST(KelSequenceOfItems, WalksEveryItemOnceThenEnds)
{
    KelSequenceOfItems sq{KelTag(kRoiContours)};
    KelStack stack;
    EXPECT_TRUE(sq.nextObject(stack, true).bad()) << "no items";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sq.append(new KelItem()).good());
    std::vector<KelObject *> seen;
    bool first = true;
    while (sq.nextObject(stack, first).good()) {
        // The flag is true only for the call that starts the walk; later calls pass false to move
        // on to the next item.
        first = false;
        seen.push_back(stack.top());
    }
    ASSERT_EQ(seen.size(), 3u);
    for (unsigned long i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i], sq.getItem(i));
    // This is checked after the call that ended the loop, so running out of items leaves the
    // stack's single entry in place.
    EXPECT_EQ(stack.card(), 1u) << "each item replaces the previous one on top";

    // Three items break a multiplicity of exactly one but fit one or more.
    EXPECT_TRUE(sq.checkValue("1").condition() == EC_ValueMultiplicityViolated);
    EXPECT_TRUE(sq.checkValue("1-n").good());
    std::unique_ptr<KelItem> taken(sq.remove(0));
    EXPECT_EQ(sq.card(), 2u);
    sq.clear();
    EXPECT_TRUE(sq.isEmpty(true));
}
