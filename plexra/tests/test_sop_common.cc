// The accessors of the SOP common, request and structure set sequences that are not plain text:
// bytes (certificates, signatures, timestamps, encrypted content), unsigned shorts, attribute
// tags handled as text and the numeric getters; and the modified attributes item, which keeps
// whatever attributes its dataset item holds and writes them back unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "testutil.h"

// Stops the test (or the helper it stands in) when the call fails.
#define CHECK_GOOD(call)                                                                            \
    do {                                                                                            \
        const UtCondition result_ = (call);                                                         \
        ASSERT_TRUE(result_.good()) << #call << ": " << result_.text();                             \
    } while (false)

namespace {

using namespace plexratest;

// ---------------------------------------------------------------------------------------------
// Byte accessors

using SignatureItem = LumDigitalSignaturesSequence::Item;
using EncryptedItem = LumEncryptedAttributesSequence::Item;

// Sets every type 1 attribute, so that the item writes whole.
void fillRequired(SignatureItem &item)
{
    // Two bytes are enough for the required byte attributes. The loaded-file test further down
    // relies on this exact value: it expects a count of 2 and a first byte of 0x30 in the
    // signature.
    const unsigned char bytes[] = {0x30, 0x82};
    CHECK_GOOD(item.setMACIDNumber(1));
    CHECK_GOOD(item.setDigitalSignatureUID("1.2.826.0.1.3680043.2.1125.7"));
    CHECK_GOOD(item.setDigitalSignatureDateTime("20240102030405"));
    CHECK_GOOD(item.setCertificateType("X509_1993_SIG"));
    CHECK_GOOD(item.setCertificateOfSigner(bytes, sizeof bytes));
    CHECK_GOOD(item.setSignature(bytes, sizeof bytes));
}

// Overload resolution on the item type lets the templates below call fillRequired(item) without
// knowing which sequence they work on. It stands above them so that ordinary name lookup finds it.
void fillRequired(EncryptedItem &item)
{
    const unsigned char bytes[] = {0x01, 0x02};
    CHECK_GOOD(item.setEncryptedContentTransferSyntaxUID("1.2.840.10008.1.2.1"));
    CHECK_GOOD(item.setEncryptedContent(bytes, sizeof bytes));
}

// One row per byte attribute. The getter and setter are held as pointers to members of the item
// class, so a single check can run over every row of a table through (item.*a.get) and
// (item.*a.set).
template <class Seq>
struct ByteAccessor {
    using Item = typename Seq::Item;
    // Used only for SCOPED_TRACE, which puts it into the message of a failing assertion, so that
    // the log tells which row failed.
    const char *keyword;
    KelTagKey tag;
    UtCondition (Item::*get)(unsigned char *&, unsigned long *) const;
    UtCondition (Item::*set)(const unsigned char *, unsigned long);
};

// The first two rows are also set by fillRequired, the third is not. In the checks that call
// fillRequired, CertifiedTimestamp therefore gets its only value from the row's own setter.
const ByteAccessor<LumDigitalSignaturesSequence> SignatureBytes[] = {
    {"CertificateOfSigner", {0x0400, 0x0115}, &SignatureItem::getCertificateOfSigner,
     &SignatureItem::setCertificateOfSigner},
    {"Signature", {0x0400, 0x0120}, &SignatureItem::getSignature, &SignatureItem::setSignature},
    {"CertifiedTimestamp", {0x0400, 0x0310}, &SignatureItem::getCertifiedTimestamp,
     &SignatureItem::setCertifiedTimestamp},
};

// A table of its own, because the member pointers of another item class make this a different row
// type.
const ByteAccessor<LumEncryptedAttributesSequence> EncryptedBytes[] = {
    {"EncryptedContent", {0x0400, 0x0520}, &EncryptedItem::getEncryptedContent,
     &EncryptedItem::setEncryptedContent},
};

// The tags under which the written sequences are looked up in a dataset. The ByteAccessor rows
// don't carry them, since all rows of one table share the same sequence.
const KelTagKey SignaturesTag(0xFFFA, 0xFFFA);
const KelTagKey EncryptedTag(0x0400, 0x0500);

// An odd number of bytes, a zero byte among them: stored, handed out, written and read back
// with its own length; the caller's buffer is not kept.
template <class Seq>
void checkOddLength(const ByteAccessor<Seq> &a, const KelTagKey &sequenceTag)
{
    SCOPED_TRACE(a.keyword);
    Seq seq;
    typename Seq::Item &item = add(seq);
    // This has to come before the row's setter: for CertificateOfSigner, Signature and
    // EncryptedContent it stores a two-byte value, which would otherwise replace the three bytes
    // under test.
    fillRequired(item);
    // Handling the value as a C string would cut it to one byte at the zero, and padding it to an
    // even length would make it four bytes. A count of 3 rules out both.
    unsigned char source[] = {0x01, 0x00, 0xFF};
    CHECK_GOOD((item.*a.set)(source, sizeof source));
    // Changed after the setter has returned. If the item had kept the pointer instead of copying
    // the bytes, the comparison below would find 0x7F in place of 0x01.
    source[0] = 0x7F;

    // Both outputs start with values that the assertions reject, null and 99, so a getter that
    // reported success without filling them would be noticed.
    unsigned char *data = nullptr;
    unsigned long count = 99;
    CHECK_GOOD((item.*a.get)(data, &count));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(count, 3u);
    // The length is passed explicitly because the literal holds a zero byte; a string comparison
    // would stop after the first byte.
    EXPECT_EQ(std::memcmp(data, "\x01\x00\xFF", 3), 0);

    KelItem dataset;
    CHECK_GOOD(seq.write(dataset, "1-n", "3", "SOPCommonModule"));
    KelSequenceOfItems *written = findSequence(dataset, sequenceTag);
    ASSERT_NE(written, nullptr);
    KelElement *element = nullptr;
    CHECK_GOOD(written->getItem(0)->findAndGetElement(a.tag, element));
    EXPECT_EQ(element->getVR(), EVR_OB);
    // The element in memory keeps the odd length. Padding appears only once a file is encoded, as
    // the pydicom test at the end shows, where three bytes come back as four.
    EXPECT_EQ(element->getLength(), 3u);

    Seq back;
    CHECK_GOOD(back.read(dataset, "1-n", "3", "SOPCommonModule"));
    ASSERT_EQ(back.getNumberOfItems(), 1u);
    // Cleared so that the results below can only come from the item that was read, not from the
    // earlier call on the item that was set.
    data = nullptr;
    count = 0;
    CHECK_GOOD((back.getItem(0).*a.get)(data, &count));
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(std::memcmp(data, "\x01\x00\xFF", 3), 0);
}

// A null count hands out the pointer and the status alone; an empty element hands out no bytes.
template <class Seq>
void checkNullCount(const ByteAccessor<Seq> &a)
{
    SCOPED_TRACE(a.keyword);
    typename Seq::Item item;
    // Any non-null address will do here. It is never dereferenced; it only makes the null found
    // after the call proof that the getter assigned the pointer.
    unsigned char *data = reinterpret_cast<unsigned char *>(&item);
    unsigned long count = 99;
    // An attribute without a value is no error for the getter: the status is good, with a null
    // pointer and a count of 0. Callers have to look at the count or the pointer, not only at the
    // status.
    CHECK_GOOD((item.*a.get)(data, &count));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(count, 0u);

    const unsigned char bytes[] = {0xAB, 0xCD, 0xEF, 0x01, 0x02};
    CHECK_GOOD((item.*a.set)(bytes, sizeof bytes));
    data = nullptr;
    // The count is optional. A caller that leaves it out must know the length from elsewhere, as
    // this test does from sizeof bytes.
    CHECK_GOOD((item.*a.get)(data, nullptr));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, bytes, sizeof bytes), 0);
    // The element's own buffer: handed out again, the same bytes at the same place.
    unsigned char *again = nullptr;
    // Equal addresses show that the getter does not allocate a copy per call, so the caller has
    // nothing to free. The count goes from 0, left by the first call, to 5.
    CHECK_GOOD((item.*a.get)(again, &count));
    EXPECT_EQ(again, data);
    EXPECT_EQ(count, 5u);
}

// The placeholder item refuses both accessors and leaves pointer and count as they were.
template <class Seq>
void checkPlaceholder(const ByteAccessor<Seq> &a)
{
    SCOPED_TRACE(a.keyword);
    Seq seq;
    // The sequence has no items, so index 2 is out of range. getItem still returns a reference, to
    // an item whose isValid() is false, which is how a caller can tell it from a real one.
    typename Seq::Item &placeholder = seq.getItem(2);
    ASSERT_FALSE(placeholder.isValid());
    unsigned char marker = 0;
    // Pointing at a known local variable makes an untouched output recognisable: a getter that
    // reset the pointer to null before refusing would fail the comparison.
    unsigned char *data = &marker;
    unsigned long count = 42;
    EXPECT_EQ((placeholder.*a.get)(data, &count), EC_IllegalCall);
    EXPECT_EQ(data, &marker);
    EXPECT_EQ(count, 42u);
    EXPECT_EQ((placeholder.*a.get)(data, nullptr), EC_IllegalCall);
    EXPECT_EQ(data, &marker);
    const unsigned char bytes[] = {1, 2, 3};
    EXPECT_EQ((placeholder.*a.set)(bytes, sizeof bytes), EC_IllegalCall);
    // The same refusal with a null pointer going in: together with the marker case above, this
    // shows that the pointer is left alone whatever it held.
    data = nullptr;
    EXPECT_EQ((placeholder.*a.get)(data, &count), EC_IllegalCall);
    EXPECT_EQ(data, nullptr);
}

TEST(ByteAccessors, OddLengthValuesKeepTheirLengthThroughWriteAndRead)
{
    // The template argument is deduced from the row type, so each table needs its own loop.
    for (const auto &a : SignatureBytes)
        checkOddLength(a, SignaturesTag);
    for (const auto &a : EncryptedBytes)
        checkOddLength(a, EncryptedTag);
}

TEST(ByteAccessors, NullCountHandsOutOnlyThePointer)
{
    for (const auto &a : SignatureBytes)
        checkNullCount(a);
    for (const auto &a : EncryptedBytes)
        checkNullCount(a);
}

// Bytes handed out by a getter of a sequence read from a loaded file may be written: they are
// the member's own, not the file's read-only mapping nor the loaded dataset's value.
TEST(ByteAccessors, WritingThroughTheHandedOutBytesOfALoadedFileChangesOnlyTheMember)
{
    // The sequence goes through a real file because only a loaded file can show whether the item
    // shares memory with it. Writing to a dataset in memory and reading that would not exercise
    // this.
    LumDigitalSignaturesSequence built;
    fillRequired(add(built));
    KelFileFormat out;
    CHECK_GOOD(built.write(*out.getDataset(), "1-n", "3", "SOPCommonModule"));
    const std::string path = testutil::tmpPath("signature_bytes.dcm");
    CHECK_GOOD(out.saveFile(path.c_str()));

    KelFileFormat file;
    CHECK_GOOD(file.loadFile(path.c_str()));
    LumDigitalSignaturesSequence seq;
    CHECK_GOOD(seq.read(*file.getDataset(), "1-n", "3", "SOPCommonModule"));
    const SignatureItem &item = seq.getItem(0);
    unsigned char *data = nullptr;
    unsigned long count = 0;
    CHECK_GOOD(item.getSignature(data, &count));
    ASSERT_EQ(count, 2u);
    // The first signature byte goes from 0x30 to 0x55. The getter is const, yet it hands out a
    // pointer that allows writing, so this changes the value held by the item.
    data[0] = 0x55;

    // Asking the same item again gives 0x55, so the write went to the item's stored value and not
    // to a temporary copy.
    unsigned char *again = nullptr;
    CHECK_GOOD(item.getSignature(again, &count));
    EXPECT_EQ(again[0], 0x55);
    // A second sequence read from the same loaded dataset still gets 0x30. Reading must therefore
    // copy the value: if the item shared the dataset's buffer, 0x55 would turn up here.
    LumDigitalSignaturesSequence fresh;
    CHECK_GOOD(fresh.read(*file.getDataset(), "1-n", "3", "SOPCommonModule"));
    CHECK_GOOD(fresh.getItem(0).getSignature(again, &count));
    EXPECT_EQ(again[0], 0x30);
}

TEST(ByteAccessors, PlaceholderItemRefusesAndLeavesTheOutputsUntouched)
{
    for (const auto &a : SignatureBytes)
        checkPlaceholder(a);
    for (const auto &a : EncryptedBytes)
        checkPlaceholder(a);
}

TEST(ByteAccessors, SignatureItemWithoutTheOptionalTimestampWritesTheSixRequiredAttributes)
{
    LumDigitalSignaturesSequence seq;
    fillRequired(add(seq));
    KelItem dataset;
    CHECK_GOOD(seq.write(dataset, "1-n", "3", "SOPCommonModule"));
    KelItem *item = findSequence(dataset, SignaturesTag)->getItem(0);
    // Six is the number of setters called in the SignatureItem overload of fillRequired. An unset
    // optional attribute is left out altogether, not written as an empty element, as the three
    // checks below confirm.
    EXPECT_EQ(item->card(), 6u);
    EXPECT_FALSE(item->tagExists(KelTagKey(0x0400, 0x0305)));
    EXPECT_FALSE(item->tagExists(KelTagKey(0x0400, 0x0310)));
    EXPECT_FALSE(item->tagExists(KelTagKey(0x0400, 0x0401)));
}

// ---------------------------------------------------------------------------------------------
// Unsigned short accessors: no check, one value per position.

template <class Seq>
struct UShortAccessor {
    using Item = typename Seq::Item;
    const char *keyword;
    // Held in the row, unlike in ByteAccessor, because each row used here belongs to a different
    // sequence. The check needs it to build a dataset by hand.
    KelTagKey sequenceTag;
    KelTagKey tag;
    // Selects the test values: three for an attribute that takes several, one otherwise.
    bool multiple; // VM 1-n
    UtCondition (Item::*get)(unsigned short &, unsigned long) const;
    UtCondition (Item::*set)(unsigned short, unsigned long);
};

using MACItem = LumMACParametersSequence::Item;
using ActionItem = LumDeidentificationActionSequence::Item;
using SourceItem = LumConversionSourceAttributesSequence::Item;

template <class Seq>
void checkUShort(const UShortAccessor<Seq> &a)
{
    SCOPED_TRACE(a.keyword);
    Seq seq;
    typename Seq::Item &item = add(seq);
    // 0 and 65535 are the ends of the unsigned short range, so a getter or setter that went
    // through a signed or narrower type would alter one of them.
    const std::vector<unsigned short> values = a.multiple ? std::vector<unsigned short>{0, 65535, 17}
                                                          : std::vector<unsigned short>{65535};
    // Positions are filled in ascending order from 0, so each call adds the value right behind
    // those already there.
    for (unsigned long pos = 0; pos < values.size(); ++pos)
        CHECK_GOOD((item.*a.set)(values[pos], pos));
    for (unsigned long pos = 0; pos < values.size(); ++pos) {
        // 1 is not among the expected values, so an output that the getter left untouched cannot
        // pass for a correct result.
        unsigned short value = 1;
        CHECK_GOOD((item.*a.get)(value, pos));
        EXPECT_EQ(value, values[pos]) << pos;
    }
    unsigned short value = 1;
    // One past the last value: position 3 when three values were set, position 1 when there is
    // only one. The getter has to fail there rather than return a neighbouring value.
    EXPECT_TRUE((item.*a.get)(value, values.size()).bad());

    // Read from a dataset item, the values come out at their positions.
    KelItem dataset;
    // Built without the sequence's own write, so that read is tested independently of it. The item
    // holds this one attribute and lacks the others that fillRequired would set; read still
    // succeeds and keeps the item.
    KelItem *datasetItem = addDatasetItem(*addSequence(dataset, a.sequenceTag));
    auto *element = new KelUnsignedShort(KelTag(a.tag, KelVR(EVR_US)));
    for (unsigned long pos = 0; pos < values.size(); ++pos)
        CHECK_GOOD(element->putUint16(values[pos], pos));
    // insert hands the element over to the dataset item, which is why nothing here deletes it.
    CHECK_GOOD(datasetItem->insert(element));
    Seq back;
    CHECK_GOOD(back.read(dataset, "1-n", "3", "SOPCommonModule"));
    ASSERT_EQ(back.getNumberOfItems(), 1u);
    for (unsigned long pos = 0; pos < values.size(); ++pos) {
        CHECK_GOOD((back.getItem(0).*a.get)(value, pos));
        EXPECT_EQ(value, values[pos]) << pos;
    }

    // One item was read, so index 1 is already out of range and yields the placeholder. The getter
    // must leave the 1 assigned next as it is.
    typename Seq::Item &placeholder = back.getItem(1);
    value = 1;
    EXPECT_EQ((placeholder.*a.get)(value, 0), EC_IllegalCall);
    EXPECT_EQ(value, 1);
    EXPECT_EQ((placeholder.*a.set)(5, 0), EC_IllegalCall);
}

TEST(UShortAccessors, ValuesAtTheirPositionsFromSettersAndFromADatasetItem)
{
    // The same attribute tag occurs in the next row under another sequence, hence the additions in
    // brackets that keep the two apart in a failure message.
    const UShortAccessor<LumDigitalSignaturesSequence> signature = {
        "MACIDNumber (signature)", SignaturesTag, {0x0400, 0x0005}, false, &SignatureItem::getMACIDNumber,
        &SignatureItem::setMACIDNumber};
    const UShortAccessor<LumMACParametersSequence> mac = {
        "MACIDNumber (MAC parameters)", {0x4FFE, 0x0001}, {0x0400, 0x0005}, false, &MACItem::getMACIDNumber,
        &MACItem::setMACIDNumber};
    const UShortAccessor<LumDeidentificationActionSequence> action = {
        "IdentifyingPrivateElements", {0x0008, 0x0305}, {0x0008, 0x0306}, true,
        &ActionItem::getIdentifyingPrivateElements, &ActionItem::setIdentifyingPrivateElements};
    const UShortAccessor<LumConversionSourceAttributesSequence> source = {
        "ReferencedSegmentNumber", {0x0020, 0x9172}, {0x0062, 0x000B}, true,
        &SourceItem::getReferencedSegmentNumber, &SourceItem::setReferencedSegmentNumber};
    checkUShort(signature);
    checkUShort(mac);
    checkUShort(action);
    checkUShort(source);
}

TEST(UShortAccessors, PrivateElementsWrittenInOrderBeforeTheAction)
{
    LumDeidentificationActionSequence seq;
    ActionItem &item = add(seq);
    CHECK_GOOD(item.setIdentifyingPrivateElements(0x0010, 0));
    CHECK_GOOD(item.setIdentifyingPrivateElements(0x1001, 1));
    CHECK_GOOD(item.setDeidentificationAction("X"));
    KelItem dataset;
    CHECK_GOOD(seq.write(dataset, "1-n", "3", "PrivateDataElementCharacteristicsSequence"));
    KelItem *written = findSequence(dataset, KelTagKey(0x0008, 0x0305))->getItem(0);
    // Both private element numbers go into a single element with two values, so the item counts
    // two elements: that one and the action.
    ASSERT_EQ(written->card(), 2u);
    unsigned short value = 0;
    CHECK_GOOD(written->findAndGetUint16(KelTagKey(0x0008, 0x0306), value, 1));
    EXPECT_EQ(value, 0x1001);
    // Element 0 is the one with VR US, which shows that the private elements come first, ahead of
    // the action.
    EXPECT_EQ(written->getElement(0)->getVR(), EVR_US);

    // Without private elements the item fails before the action is added.
    ActionItem &bare = add(seq);
    CHECK_GOOD(bare.setDeidentificationAction("D"));
    KelItem other;
    // The first item is still complete, but one incomplete item makes the write of the whole
    // sequence fail. No sequence with only the good item is left in the dataset.
    EXPECT_EQ(seq.write(other, "1-n", "3", "PrivateDataElementCharacteristicsSequence"), RT_EC_InvalidValue);
    EXPECT_FALSE(other.tagExists(KelTagKey(0x0008, 0x0305)));
}

// ---------------------------------------------------------------------------------------------
// Attribute tags as text

const KelTagKey MACTag(0x4FFE, 0x0001);
const KelTagKey DataElementsSignedTag(0x0400, 0x0020);

// Leaves the signed tags unset on purpose. The tests set them themselves, and the last test of
// this group relies on their absence to make the write fail.
void fillRequired(MACItem &item)
{
    CHECK_GOOD(item.setMACIDNumber(1));
    CHECK_GOOD(item.setMACCalculationTransferSyntaxUID("1.2.840.10008.1.2.1"));
    CHECK_GOOD(item.setMACAlgorithm("SHA256"));
}

TEST(AttributeTagText, TagsSetInAnyTextFormReadBackInTheLibraryForm)
{
    LumMACParametersSequence seq;
    MACItem &item = add(seq);
    fillRequired(item);
    // Three spellings in one value: with brackets and comma, with the comma alone, and eight plain
    // hex digits in lower case. All of them read back with brackets, a comma and upper-case
    // digits.
    CHECK_GOOD(item.setDataElementsSigned("(0010,0010)\\0010,0020\\7fe00010", true));

    UtString value;
    // Position -1 asks for all values joined by backslashes; a position from 0 upwards picks a
    // single one.
    CHECK_GOOD(item.getDataElementsSigned(value, -1));
    EXPECT_EQ(value, "(0010,0010)\\(0010,0020)\\(7FE0,0010)");
    CHECK_GOOD(item.getDataElementsSigned(value, 1));
    EXPECT_EQ(value, "(0010,0020)");
    // Only positions 0 to 2 exist. The failing getter empties the string, whereas a getter called
    // on a placeholder item leaves the caller's string as it was.
    EXPECT_TRUE(item.getDataElementsSigned(value, 3).bad());
    EXPECT_EQ(value, "");

    // Written as tag values, and read back from them.
    KelItem dataset;
    CHECK_GOOD(seq.write(dataset, "1-n", "3", "SOPCommonModule"));
    KelElement *element = nullptr;
    CHECK_GOOD(findSequence(dataset, MACTag)->getItem(0)->findAndGetElement(DataElementsSignedTag, element));
    EXPECT_EQ(element->getVR(), EVR_AT);
    EXPECT_EQ(element->card(), 3u);
    KelTagKey tag;
    CHECK_GOOD(element->getTagVal(tag, 2));
    EXPECT_EQ(tag, KelTagKey(0x7FE0, 0x0010));
    // The second tag is changed in the dataset after writing. That it shows up in the text read
    // below proves that read takes the values from the element.
    CHECK_GOOD(element->putTagVal(KelTagKey(0x0008, 0x0018), 1));

    LumMACParametersSequence back;
    CHECK_GOOD(back.read(dataset, "1-n", "3", "SOPCommonModule"));
    CHECK_GOOD(back.getItem(0).getDataElementsSigned(value, -1));
    EXPECT_EQ(value, "(0010,0010)\\(0008,0018)\\(7FE0,0010)");
}

TEST(AttributeTagText, RefusedTextLeavesTheTagsAsTheyWere)
{
    // An item constructed on its own, outside a sequence, is usable, unlike the placeholder that
    // getItem returns for an index out of range.
    MACItem item;
    CHECK_GOOD(item.setDataElementsSigned("(0010,0010)", true));
    struct Case {
        const char *text;
        bool check;
    };
    const Case cases[] = {
        {"(0010,0010)\\PatientID", true},  // a keyword is no tag
        {"(0010,00100)", true},            // five digits
        {"(0010,0010)\\PatientID", false}, // refused by the element itself
    };
    // All cases run on the same item, so each refusal also has to leave the starting value in
    // place for the next one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(item.setDataElementsSigned(c.text, c.check).bad());
        UtString value;
        CHECK_GOOD(item.getDataElementsSigned(value, -1));
        EXPECT_EQ(value, "(0010,0010)");
    }

    LumMACParametersSequence seq;
    MACItem &placeholder = seq.getItem(0);
    UtString value = "unchanged";
    EXPECT_EQ(placeholder.getDataElementsSigned(value, 0), EC_IllegalCall);
    EXPECT_EQ(value, "unchanged");
    EXPECT_EQ(placeholder.setDataElementsSigned("(0010,0010)", false), EC_IllegalCall);
}

TEST(AttributeTagText, MACParametersWithoutSignedTagsAreNotWritten)
{
    LumMACParametersSequence seq;
    // Everything in fillRequired is set and only the signed tags are missing, so the failure below
    // can have no other cause among the required attributes.
    fillRequired(add(seq));
    KelItem dataset;
    EXPECT_EQ(seq.write(dataset, "1-n", "3", "SOPCommonModule"), RT_EC_InvalidValue);
    EXPECT_FALSE(dataset.tagExists(MACTag));
}

// ---------------------------------------------------------------------------------------------
// Numeric getters of integer and decimal strings

TEST(NumericGetters, IntegerAndDecimalStringsAtAPosition)
{
    LumConversionSourceAttributesSequence sources;
    SourceItem &source = add(sources);
    CHECK_GOOD(source.setReferencedFrameNumber("1\\3\\5", true));
    int frame = 0;
    // Positions count from 0, so position 1 of 1\3\5 is the number 3, and the text getter below
    // finds 5 at position 2.
    CHECK_GOOD(source.getReferencedFrameNumber(frame, 1));
    EXPECT_EQ(frame, 3);
    UtString text;
    CHECK_GOOD(source.getReferencedFrameNumber(text, 2));
    EXPECT_EQ(text, "5");
    CHECK_GOOD(source.getReferencedFrameNumber(text, -1));
    EXPECT_EQ(text, "1\\3\\5");
    EXPECT_TRUE(source.setReferencedFrameNumber("1\\x", true).bad());

    LumContributingEquipmentSequence equipment;
    LumContributingEquipmentSequence::Item &device = add(equipment);
    // 0.5, like 12.25 further down, has an exact binary representation, so the double can be
    // compared with EXPECT_EQ without a tolerance.
    CHECK_GOOD(device.setSpatialResolution("0.5", true));
    double resolution = 0;
    CHECK_GOOD(device.getSpatialResolution(resolution, 0));
    EXPECT_EQ(resolution, 0.5);
    CHECK_GOOD(device.getSpatialResolution(text, 0));
    EXPECT_EQ(text, "0.5");

    LumStructureSetROISequence rois;
    LumStructureSetROISequence::Item &roi = add(rois);
    CHECK_GOOD(roi.setROINumber("7", true));
    CHECK_GOOD(roi.setROIVolume("12.25", true));
    int number = 0;
    CHECK_GOOD(roi.getROINumber(number, 0));
    EXPECT_EQ(number, 7);
    double volume = 0;
    CHECK_GOOD(roi.getROIVolume(volume, 0));
    EXPECT_EQ(volume, 12.25);
    // ROINumber takes a single value, so with the check switched on two values are refused, and
    // the 7 set earlier stays in place.
    EXPECT_TRUE(roi.setROINumber("1\\2", true).bad());
    CHECK_GOOD(roi.getROINumber(text, -1));
    EXPECT_EQ(text, "7");

    // A value that differs from the 7 read before, so the comparison after the refused call shows
    // that the output was not touched.
    number = -1;
    EXPECT_EQ(rois.getItem(4).getROINumber(number, 0), EC_IllegalCall);
    EXPECT_EQ(number, -1);
    volume = -1;
    EXPECT_EQ(rois.getItem(4).getROIVolume(volume, 0), EC_IllegalCall);
    EXPECT_EQ(volume, -1);
}

// ---------------------------------------------------------------------------------------------
// Modified attributes: the attributes as they were, kept whole

const KelTagKey OriginalTag(0x0400, 0x0561);
const KelTagKey ModifiedTag(0x0400, 0x0550);

// Sets the text attributes only. The modified attributes sequence stays without items, which the
// test of items made by addItem needs for its first, failing write.
void fillRequired(LumOriginalAttributesSequence::Item &item)
{
    CHECK_GOOD(item.setSourceOfPreviousValues("Source"));
    CHECK_GOOD(item.setAttributeModificationDateTime("20240102030405"));
    CHECK_GOOD(item.setModifyingSystem("Anonymizer"));
    CHECK_GOOD(item.setReasonForTheAttributeModification("COERCE"));
}

// A dataset with an Original Attributes item whose Modified Attributes Sequence holds one item
// with attributes of several VRs (one of them breaking its VM, one private), a nested sequence
// with a sequence of its own, and a second, empty item.
void buildOriginalAttributes(KelItem &dataset)
{
    KelItem *original = addDatasetItem(*addSequence(dataset, OriginalTag));
    original->putAndInsertString(KelTagKey(0x0400, 0x0564), "Source");
    original->putAndInsertString(KelTagKey(0x0400, 0x0562), "20240102030405");
    original->putAndInsertString(KelTagKey(0x0400, 0x0563), "Anonymizer");
    original->putAndInsertString(KelTagKey(0x0400, 0x0565), "COERCE");
    KelSequenceOfItems *modified = addSequence(*original, ModifiedTag);
    KelItem *old = addDatasetItem(*modified);
    // An item without any attributes still counts: reading has to give two items, and writing has
    // to put the empty one back.
    addDatasetItem(*modified);

    old->putAndInsertString(KelTagKey(0x0010, 0x0010), "Doe^John");
    old->putAndInsertString(KelTagKey(0x0010, 0x0020), "ID1\\ID2"); // VM 1 broken: kept as it is
    old->putAndInsertString(KelTagKey(0x0010, 0x0030), "19700101");
    old->putAndInsertUint16(KelTagKey(0x0028, 0x0010), 512);
    const unsigned char bytes[] = {9, 8, 7};
    old->putAndInsertUint8Array(KelTagKey(0x0400, 0x0520), bytes, sizeof bytes);
    // The VR is given explicitly because the tag lies in a private group. With this element the
    // first modified item holds seven at its top level: 0009,0010; 0010,0010; 0010,0020;
    // 0010,0030; 0010,1002; 0028,0010 and 0400,0520. The copy test counts on that number.
    auto *creator = new KelLongString(KelTag(0x0009, 0x0010, KelVR(EVR_LO)));
    CHECK_GOOD(creator->putUtStringArray("ACME"));
    CHECK_GOOD(old->insert(creator));
    KelItem *other = addDatasetItem(*addSequence(*old, KelTagKey(0x0010, 0x1002)));
    other->putAndInsertString(KelTagKey(0x0010, 0x0020), "OTHER");
    KelItem *qualifier = addDatasetItem(*addSequence(*other, KelTagKey(0x0010, 0x0024)));
    qualifier->putAndInsertString(KelTagKey(0x0040, 0x0032), "1.2.3.4");
    qualifier->putAndInsertString(KelTagKey(0x0040, 0x0033), "ISO");
}

TEST(ModifiedAttributes, ReadKeepsEveryAttributeAndWritesThemBackUnchanged)
{
    KelItem dataset;
    buildOriginalAttributes(dataset);
    // Has to exist before the read, so that the messages logged during it are captured.
    LogCapture capture;
    LumOriginalAttributesSequence seq;
    CHECK_GOOD(seq.read(dataset, "1-n", "3", "SOPCommonModule"));
    ASSERT_EQ(seq.getNumberOfItems(), 1u);
    LumOriginalAttributesSequence::Item &original = seq.getItem(0);
    LumModifiedAttributesSequence &modified = original.getModifiedAttributesSequence();
    ASSERT_EQ(modified.getNumberOfItems(), 2u);
    EXPECT_FALSE(modified.getItem(0).isEmpty());
    EXPECT_TRUE(modified.getItem(1).isEmpty());
    // Points into the dataset that was read, so the kept attributes are compared with the original
    // elements, not with a second copy.
    KelItem *source = findSequence(*findSequence(dataset, OriginalTag)->getItem(0), ModifiedTag)->getItem(0);
    expectAlike(modified.getItem(0).getAttributes(), *source, "modified[0]");
    // The kept values are not checked: nothing is said about the broken Patient ID.
    for (const std::string &text : capture.texts())
        EXPECT_EQ(text.find("0010,0020"), std::string::npos) << text;

    // An object that read Original Attributes writes them again, the same.
    KelItem out;
    CHECK_GOOD(seq.write(out, "1-n", "3", "SOPCommonModule"));
    // Compares the whole datasets, which covers the nested sequences, the private element and the
    // empty second item in one go.
    expectAlike(out, dataset, "");
}

TEST(ModifiedAttributes, ItemsMadeByAddItemWriteAnEmptyDatasetItem)
{
    LumOriginalAttributesSequence seq;
    LumOriginalAttributesSequence::Item &original = add(seq);
    fillRequired(original);
    KelItem none;
    EXPECT_EQ(seq.write(none, "1-n", "3", "SOPCommonModule"), RT_EC_InvalidValue); // type 1, no item
    EXPECT_FALSE(none.tagExists(OriginalTag));

    LumModifiedAttributesSequence::Item &modified = add(original.getModifiedAttributesSequence());
    EXPECT_TRUE(modified.isEmpty());
    // An item without attributes is empty itself, but the sequence holding it is not. That
    // difference lets the write below succeed where the one without any item failed.
    EXPECT_FALSE(original.getModifiedAttributesSequence().isEmpty());
    EXPECT_FALSE(original.isEmpty());
    KelItem out;
    CHECK_GOOD(seq.write(out, "1-n", "3", "SOPCommonModule"));
    KelSequenceOfItems *written = findSequence(*findSequence(out, OriginalTag)->getItem(0), ModifiedTag);
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(written->card(), 1u);
    EXPECT_EQ(written->getItem(0)->card(), 0u);

    // Attributes set by the caller are written as given.
    KelItem attributes;
    attributes.putAndInsertString(KelTagKey(0x0010, 0x0010), "Before^Change");
    // Acts on the item inside seq through the reference taken above, so the next write of seq
    // picks up the new attributes.
    CHECK_GOOD(modified.setAttributes(attributes));
    EXPECT_FALSE(modified.isEmpty());
    KelItem again;
    CHECK_GOOD(seq.write(again, "1-n", "3", "SOPCommonModule"));
    expectAlike(*findSequence(*findSequence(again, OriginalTag)->getItem(0), ModifiedTag)->getItem(0),
                attributes, "set");
    modified.clear();
    EXPECT_TRUE(modified.isEmpty());
}

TEST(ModifiedAttributes, CopiesAreDeepAndPlaceholdersRefuse)
{
    KelItem dataset;
    buildOriginalAttributes(dataset);
    LumOriginalAttributesSequence seq;
    CHECK_GOOD(seq.read(dataset, "1-n", "3", "SOPCommonModule"));
    LumModifiedAttributesSequence &modified = seq.getItem(0).getModifiedAttributesSequence();
    LumOriginalAttributesSequence copy(seq);
    LumModifiedAttributesSequence::Item &copied = copy.getItem(0).getModifiedAttributesSequence().getItem(0);
    expectAlike(copied.getAttributes(), modified.getItem(0).getAttributes(), "copy");
    // The argument is a temporary that is gone after this statement, so the item must hold its own
    // copy. Emptying the copied item must not reach the one it was copied from.
    CHECK_GOOD(copied.setAttributes(KelItem()));
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_FALSE(modified.getItem(0).isEmpty());

    LumModifiedAttributesSequence::Item assigned;
    assigned = modified.getItem(0);
    // Seven top-level elements, as built by buildOriginalAttributes; a nested sequence counts as
    // one, whatever it contains.
    EXPECT_EQ(assigned.getAttributes().card(), 7u);

    // The placeholder item of an original attributes sequence holds a placeholder sequence.
    LumModifiedAttributesSequence &placeholderSequence = seq.getItem(3).getModifiedAttributesSequence();
    LumModifiedAttributesSequence::Item *item = nullptr;
    // Being a placeholder passes down: the sequence inside a placeholder item refuses changes as
    // well, so nothing can be stored by accident in an object that belongs to no dataset.
    EXPECT_EQ(placeholderSequence.addItem(item), EC_IllegalCall);
    EXPECT_EQ(placeholderSequence.read(dataset, "1-n", "1", "OriginalAttributesSequence"), EC_IllegalCall);

    // The sequence holds two items, so index 9 is out of range. Reading, writing and setting are
    // all refused, and neither the placeholder nor the target dataset gains an element.
    LumModifiedAttributesSequence::Item &placeholder = modified.getItem(9);
    EXPECT_FALSE(placeholder.isValid());
    EXPECT_TRUE(placeholder.isEmpty());
    KelItem target;
    EXPECT_EQ(placeholder.read(*findSequence(dataset, OriginalTag)->getItem(0)), EC_IllegalCall);
    EXPECT_EQ(placeholder.write(target), EC_IllegalCall);
    EXPECT_EQ(placeholder.setAttributes(dataset), EC_IllegalCall);
    EXPECT_TRUE(placeholder.isEmpty());
    EXPECT_EQ(target.card(), 0u);
}

// pydicom writes a file whose Original Attributes item holds modified attributes with a nested
// sequence; the library reads it, writes the sequence into a new file, and pydicom finds the
// two Original Attributes Sequences equal.
const char *const WriteOriginal = R"(
import sys
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian
ds = Dataset()
ds.file_meta = FileMetaDataset()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.481.3'
ds.file_meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.2.1125.50'
ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.3'
ds.SOPInstanceUID = '1.2.826.0.1.3680043.2.1125.50'
old = Dataset()
old.PatientName = 'Doe^John'
old.PatientID = 'ID1'
old.PatientBirthDate = '19700101'
old.add_new(0x00091001, 'LO', 'private value')
old.add_new(0x00090010, 'LO', 'ACME')
issuer = Dataset()
issuer.UniversalEntityID = '1.2.3.4'
issuer.UniversalEntityIDType = 'ISO'
other = Dataset()
other.PatientID = 'OTHER'
other.IssuerOfPatientIDQualifiersSequence = Sequence([issuer])
old.OtherPatientIDsSequence = Sequence([other])
old.add_new(0x04000520, 'OB', b'\x09\x08\x07')
original = Dataset()
original.SourceOfPreviousValues = ''
original.AttributeModificationDateTime = '20240102030405'
original.ModifyingSystem = 'Anonymizer'
original.ReasonForTheAttributeModification = 'COERCE'
original.ModifiedAttributesSequence = Sequence([old])
ds.OriginalAttributesSequence = Sequence([original])
ds.save_as(PATH, write_like_original=False)
)";

// Prints one key=value line per finding, which the test below parses. PATH and COPY are not
// defined here; the test puts their assignments in front of the script.
const char *const CompareOriginal = R"(
import pydicom
a = pydicom.dcmread(PATH)
b = pydicom.dcmread(COPY)
old = b.OriginalAttributesSequence[0].ModifiedAttributesSequence[0]
print('same=%s' % (a.OriginalAttributesSequence == b.OriginalAttributesSequence))
print('nested=%s' % old.OtherPatientIDsSequence[0].IssuerOfPatientIDQualifiersSequence[0].UniversalEntityID)
print('private=%s' % old[0x00091001].value)
print('bytes=%s' % old[0x04000520].value.hex())
)";

TEST(ModifiedAttributes, FileWrittenByPydicomReadsAndWritesBackUnchanged)
{
    // Without pydicom the test is reported as skipped, not as failed, so the suite can also run
    // where the Python package is absent.
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const std::string path = testutil::tmpPath("original_attributes.dcm");
    const std::string copyPath = testutil::tmpPath("original_attributes_copy.dcm");
    std::string printed;
    ASSERT_EQ(testutil::runPython("PATH = '" + path + "'\n" + WriteOriginal, &printed), 0) << printed;

    KelFileFormat loaded;
    CHECK_GOOD(loaded.loadFile(path));
    LumOriginalAttributesSequence seq;
    CHECK_GOOD(seq.read(*loaded.getDataset(), "1-n", "3", "SOPCommonModule"));
    ASSERT_EQ(seq.getNumberOfItems(), 1u);
    ASSERT_EQ(seq.getItem(0).getModifiedAttributesSequence().getNumberOfItems(), 1u);

    KelFileFormat file;
    KelDataset &dataset = *file.getDataset();
    dataset.putAndInsertString(KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.481.3");
    // Another instance UID than the source file has (.51 instead of .50), since the copy is a new
    // object that takes over only the sequence.
    dataset.putAndInsertString(KelTagKey(0x0008, 0x0018), "1.2.826.0.1.3680043.2.1125.51");
    CHECK_GOOD(seq.write(dataset, "1-n", "3", "SOPCommonModule"));
    CHECK_GOOD(file.saveFile(copyPath));

    const std::string paths = "PATH = '" + path + "'\nCOPY = '" + copyPath + "'\n";
    ASSERT_EQ(testutil::runPython(paths + CompareOriginal, &printed), 0) << printed;
    std::map<std::string, std::string> values;
    std::istringstream in(printed);
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // Comparing whole maps also catches a key that is missing or was not expected, not only a
    // wrong value.
    const std::map<std::string, std::string> expected = {
        {"same", "True"}, {"nested", "1.2.3.4"}, {"private", "private value"},
        {"bytes", "09080700"}}; // padded to even length in the file, as in the original
    EXPECT_EQ(values, expected);
}

} // namespace
