// The number accessors of the patient-level sequences: the subject's relative position in the
// image of a group-of-patients item is read and set one unsigned 16-bit value at a time, by
// position, with no VM check of its own; a wrong value count is kept on read and on write.
#include <gtest/gtest.h>

#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"

namespace {

using GroupSeq = LumGroupOfPatientsIdentificationSequence;

const KelTagKey GroupSeqTag(0x0010, 0x0027);
const KelTagKey PatientIDTag(0x0010, 0x0020);
const KelTagKey PositionTag(0x0010, 0x0028);

// A dataset holding (0010,0027) with one item: a patient ID and the given position values.
void addGroupItem(KelItem &dataset, const std::vector<unsigned short> &position)
{
    auto *sequence = new KelSequenceOfItems(KelTag(GroupSeqTag, KelVR(EVR_SQ)));
    ASSERT_TRUE(dataset.insert(sequence, true).good());
    auto *item = new KelItem();
    ASSERT_TRUE(sequence->append(item).good());
    item->putAndInsertString(PatientIDTag, "P1");
    auto *values = new KelUnsignedShort(KelTag(0x0010, 0x0028, EVR_US));
    for (unsigned long pos = 0; pos < position.size(); ++pos)
        ASSERT_TRUE(values->putUint16(position[pos], pos).good());
    ASSERT_TRUE(item->insert(values, true).good());
}

// The position values of the first item of (0010,0027) in a dataset.
std::vector<unsigned short> writtenPosition(KelItem &dataset)
{
    KelSequenceOfItems *sequence = nullptr;
    dataset.findAndGetSequence(GroupSeqTag, sequence);
    std::vector<unsigned short> out;
    if (sequence == nullptr || sequence->card() == 0)
        return out;
    unsigned short value = 0;
    for (unsigned long pos = 0; sequence->getItem(0)->findAndGetUint16(PositionTag, value, pos).good(); ++pos)
        out.push_back(value);
    return out;
}

std::vector<unsigned short> itemPosition(const GroupSeq::Item &item)
{
    std::vector<unsigned short> out;
    unsigned short value = 0;
    for (unsigned long pos = 0; item.getSubjectRelativePositionInImage(value, pos).good(); ++pos)
        out.push_back(value);
    return out;
}

TEST(SubjectRelativePosition, ThreeValuesSetByPositionRoundTripThroughADataset)
{
    GroupSeq written;
    GroupSeq::Item *item = nullptr;
    ASSERT_EQ(written.addItem(item), EC_Normal);
    ASSERT_EQ(item->setPatientID("P1"), EC_Normal);
    // Set out of order: a position after the last value extends the element.
    EXPECT_EQ(item->setSubjectRelativePositionInImage(3, 2), EC_Normal);
    EXPECT_EQ(item->setSubjectRelativePositionInImage(1, 0), EC_Normal);
    EXPECT_EQ(item->setSubjectRelativePositionInImage(65535, 1), EC_Normal);
    EXPECT_EQ(itemPosition(*item), (std::vector<unsigned short>{1, 65535, 3}));

    KelDataset dataset;
    LogCapture capture;
    ASSERT_EQ(written.write(dataset, "1-n", "3", "PatientModule"), EC_Normal);
    EXPECT_EQ(writtenPosition(dataset), (std::vector<unsigned short>{1, 65535, 3}));

    GroupSeq read;
    ASSERT_EQ(read.read(dataset, "1-n", "3", "PatientModule"), EC_Normal);
    ASSERT_EQ(read.getNumberOfItems(), 1u);
    EXPECT_EQ(itemPosition(read.getItem(0)), (std::vector<unsigned short>{1, 65535, 3}));
    EXPECT_TRUE(capture.texts().empty());

    // A position past the values is the element's failure, not a value.
    unsigned short value = 7;
    EXPECT_TRUE(read.getItem(0).getSubjectRelativePositionInImage(value, 3).bad());
}

TEST(SubjectRelativePosition, AWrongValueCountIsKeptAndWrittenBack)
{
    // Two values instead of three: read and kept, and written back as they are.
    KelDataset source;
    addGroupItem(source, {4, 5});
    GroupSeq seq;
    ASSERT_EQ(seq.read(source, "1-n", "3", "PatientModule"), EC_Normal);
    GroupSeq::Item &item = seq.getItem(0);
    EXPECT_EQ(itemPosition(item), (std::vector<unsigned short>{4, 5}));
    KelDataset target;
    ASSERT_EQ(seq.write(target, "1-n", "3", "PatientModule"), EC_Normal);
    EXPECT_EQ(writtenPosition(target), (std::vector<unsigned short>{4, 5}));

    // The setter refuses no position: a fourth value is stored and written.
    EXPECT_EQ(item.setSubjectRelativePositionInImage(6, 2), EC_Normal);
    EXPECT_EQ(item.setSubjectRelativePositionInImage(9, 3), EC_Normal);
    KelDataset four;
    ASSERT_EQ(seq.write(four, "1-n", "3", "PatientModule"), EC_Normal);
    EXPECT_EQ(writtenPosition(four), (std::vector<unsigned short>{4, 5, 6, 9}));
}

TEST(SubjectRelativePosition, PlaceholderItemRefusesBothAccessors)
{
    GroupSeq seq;
    GroupSeq::Item &placeholder = seq.getCurrentItem();
    unsigned short value = 42;
    EXPECT_EQ(placeholder.getSubjectRelativePositionInImage(value, 0), EC_IllegalCall);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(placeholder.setSubjectRelativePositionInImage(1, 0), EC_IllegalCall);
    EXPECT_TRUE(placeholder.isEmpty());
}

} // namespace
