// Treatment record sequences where the tables alone do not show the behaviour: the fraction
// status summaries nested in a fraction group summary item (with the item's placeholder flag, its
// copy, emptiness and failure), the two treatment machine classes of one tag that write different
// empty attributes, an item write that stops at its first empty type-1 attribute, and the
// delivered depth dose parameters, whose pairs of floats are read and written one position at a
// time and kept as read when they hold one value.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"

namespace {

using namespace plexratest;

// Checks treatment record items for what they hold, copy and write, working mostly on the item
// objects and then on the tags found in a raw item. Placeholder items must refuse access, copies
// must own their nested items, and a failed write must leave its earlier rows in the item but
// nothing in the enclosing dataset. Fixtures come from addFractionGroup, from setters or from raw
// elements, and tagsOf lists what was written. Log messages are captured around the calls under
// test and compared as complete lists or expected to be empty.
const KelTagKey FractionGroupSummarySequenceTag(0x3008, 0x0220);
const KelTagKey FractionStatusSummarySequenceTag(0x3008, 0x0240);
const KelTagKey ReferencedFractionGroupNumberTag(0x300C, 0x0022);
const KelTagKey FractionGroupTypeTag(0x3008, 0x0224);
const KelTagKey NumberOfFractionsPlannedTag(0x300A, 0x0078);
const KelTagKey NumberOfFractionsDeliveredTag(0x3008, 0x005A);
const KelTagKey ReferencedFractionNumberTag(0x3008, 0x0223);
const KelTagKey DeliveredDepthDoseParametersSequenceTag(0x300A, 0x0506);
const KelTagKey DeliveredNominalRangeModulationFractionsTag(0x300A, 0x0509);

// The tags an item holds, in dataset (ascending) order.
std::vector<KelTagKey> tagsOf(KelItem &item)
{
    // A vector keeps the order and would show a repeated tag. Expected lists must therefore be
    // given in ascending tag order, which can differ from the order in which an item writes its
    // rows.
    std::vector<KelTagKey> tags;
    for (unsigned long n = 0; n < item.card(); ++n)
        tags.push_back(item.getElement(n)->getTag());
    return tags;
}

// A fraction group summary with one fraction delivered, or two.
void addFractionGroup(LumFractionGroupSummarySequence &groups, const char *number, int fractions)
{
    LumFractionGroupSummarySequence::Item &group = add(groups);
    check(group.setReferencedFractionGroupNumber(number));
    check(group.setFractionGroupType("EXTERNAL_BEAM"));
    check(group.setNumberOfFractionsPlanned("30"));
    check(group.setNumberOfFractionsDelivered(std::to_string(fractions).c_str()));
    // Fraction numbers start at 1 while item positions start at 0, so the status at position 1
    // carries number 2. The first fraction has a date of its own, which lets a test tell the first
    // two statuses apart.
    for (int n = 1; n <= fractions; ++n) {
        LumFractionStatusSummarySequence::Item &status = add(group.getFractionStatusSummarySequence());
        check(status.setReferencedFractionNumber(std::to_string(n).c_str()));
        check(status.setTreatmentDate(n == 1 ? "20260105" : "20260106"));
        check(status.setTreatmentTime("081500"));
        check(status.setTreatmentTerminationStatus("NORMAL"));
    }
}

// Both indices are item positions, not the numbers stored in the items. With a first group of two
// fractions, (0, 1) gives \"2\". The getter's condition is not looked at, so callers compare the
// text.
std::string fractionNumber(const LumFractionGroupSummarySequence &groups, std::size_t group, std::size_t fraction)
{
    UtString value;
    groups.getItem(group).getFractionStatusSummarySequence().getItem(fraction).getReferencedFractionNumber(value, 0);
    return value;
}

// ---------------------------------------------------------------------------------------------
// Fraction group summaries with their fraction statuses

TEST(FractionGroupSummary, ThePlaceholderItemHoldsAPlaceholderStatusSequenceAndAnAddedItemAnOrdinaryOne)
{
    LumFractionGroupSummarySequence groups;
    // The sequence has no items yet, so asking for the current one gives its placeholder.
    LumFractionGroupSummarySequence::Item &placeholder = groups.getCurrentItem();
    ASSERT_FALSE(placeholder.isValid());
    LumFractionStatusSummarySequence &nested = placeholder.getFractionStatusSummarySequence();
    EXPECT_FALSE(nested.isValid());
    // Starts as null, so that the check after the two refused calls shows that neither of them
    // handed out an item.
    LumFractionStatusSummarySequence::Item *status = nullptr;
    EXPECT_EQ(nested.addItem(status), EC_IllegalCall);
    EXPECT_EQ(nested.insertItem(0, status), EC_IllegalCall);
    EXPECT_EQ(status, nullptr);
    EXPECT_EQ(nested.getNumberOfItems(), 0u);
    // A value no fixture uses. It must still be 7 after the refused getter, which shows that the
    // output argument is not touched.
    int planned = 7;
    EXPECT_EQ(placeholder.getNumberOfFractionsPlanned(planned, 0), EC_IllegalCall);
    EXPECT_EQ(planned, 7);

    // A copy of the placeholder item is a placeholder too, down to its nested sequence.
    LumFractionGroupSummarySequence::Item copy(placeholder);
    EXPECT_FALSE(copy.isValid());
    EXPECT_EQ(copy.getFractionStatusSummarySequence().addItem(status), EC_IllegalCall);

    // An item the sequence adds, or one built as it is, takes fraction statuses.
    LumFractionGroupSummarySequence::Item &group = add(groups);
    EXPECT_TRUE(group.getFractionStatusSummarySequence().isValid());
    // Would fail if the nested sequence had taken over the placeholder state that its neighbour
    // above has.
    add(group.getFractionStatusSummarySequence());
    EXPECT_EQ(group.getFractionStatusSummarySequence().getNumberOfItems(), 1u);
    LumFractionGroupSummarySequence::Item alone;
    add(alone.getFractionStatusSummarySequence());
    // A copy of an ordinary item is ordinary at both levels.
    LumFractionGroupSummarySequence::Item second(alone);
    EXPECT_TRUE(second.isValid());
    add(second.getFractionStatusSummarySequence());
    // One status came with the copy and one was added to it. A count of 1 would mean that the
    // nested items were not copied.
    EXPECT_EQ(second.getFractionStatusSummarySequence().getNumberOfItems(), 2u);
}

// The group has no attribute of its own set at any point, so isEmpty() can change its answer just
// because of the nested status. clear() has to reach down to that status too.
TEST(FractionGroupSummary, ANestedStatusMakesTheItemNotEmptyUntilItIsCleared)
{
    LumFractionGroupSummarySequence::Item group;
    EXPECT_TRUE(group.isEmpty());
    add(group.getFractionStatusSummarySequence());
    EXPECT_FALSE(group.isEmpty());
    group.clear();
    EXPECT_TRUE(group.isEmpty());
    EXPECT_EQ(group.getFractionStatusSummarySequence().getNumberOfItems(), 0u);
}

TEST(FractionGroupSummary, CopiesAndAssignmentsOwnTheirNestedStatuses)
{
    // Held by pointer so that the source can be destroyed before the last checks. Copies that
    // still shared its nested items would then be reading freed memory.
    auto source = std::make_unique<LumFractionGroupSummarySequence>();
    addFractionGroup(*source, "1", 2);
    addFractionGroup(*source, "2", 1);

    LumFractionGroupSummarySequence copy(*source);
    LumFractionGroupSummarySequence assigned;
    // The target already has a group, so the count of 2 checked below shows that assignment
    // replaces the content and does not append to it.
    addFractionGroup(assigned, "9", 1);
    assigned = *source;
    for (LumFractionGroupSummarySequence *target : {&copy, &assigned}) {
        ASSERT_EQ(target->getNumberOfItems(), 2u);
        // Changes one nested status and removes another in each target. The source must keep its
        // number \"2\" and its single status in the second group.
        check(target->getItem(0).getFractionStatusSummarySequence().getItem(1).setReferencedFractionNumber("5"));
        check(target->getItem(1).getFractionStatusSummarySequence().removeItem(0));
    }
    EXPECT_EQ(fractionNumber(*source, 0, 1), "2");
    EXPECT_EQ(source->getItem(1).getFractionStatusSummarySequence().getNumberOfItems(), 1u);

    // From here on the targets have to stand on their own: the changed number \"5\" and the
    // emptied second group must still be there.
    source.reset();
    for (LumFractionGroupSummarySequence *target : {&copy, &assigned}) {
        EXPECT_EQ(fractionNumber(*target, 0, 0), "1");
        EXPECT_EQ(fractionNumber(*target, 0, 1), "5");
        EXPECT_EQ(target->getItem(1).getFractionStatusSummarySequence().getNumberOfItems(), 0u);
    }
}

// The two groups have two and one statuses. With different counts, statuses that ended up in the
// wrong group would be noticed both in the dataset and after reading.
TEST(FractionGroupSummary, ReadsTheStatusesOfEachGroupFromItsOwnItem)
{
    LumFractionGroupSummarySequence groups;
    addFractionGroup(groups, "1", 2);
    addFractionGroup(groups, "2", 1);
    KelDataset record;
    {
        LogCapture log(WarningLevel);
        check(groups.write(record, "1-n", "3", "RTTreatmentSummaryRecordModule"));
        EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    }
    KelSequenceOfItems *written = findSequence(record, FractionGroupSummarySequenceTag);
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(written->card(), 2u);
    EXPECT_EQ(findSequence(*written->getItem(0), FractionStatusSummarySequenceTag)->card(), 2u);
    EXPECT_EQ(findSequence(*written->getItem(1), FractionStatusSummarySequenceTag)->card(), 1u);

    LumFractionGroupSummarySequence again;
    {
        LogCapture log(WarningLevel);
        check(again.read(record, "1-n", "3", "RTTreatmentSummaryRecordModule"));
        EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    }
    ASSERT_EQ(again.getNumberOfItems(), 2u);
    EXPECT_EQ(again.getItem(0).getFractionStatusSummarySequence().getNumberOfItems(), 2u);
    EXPECT_EQ(fractionNumber(again, 0, 1), "2");
    UtString date;
    check(again.getItem(0).getFractionStatusSummarySequence().getItem(1).getTreatmentDate(date, 0));
    EXPECT_EQ(std::string(date), "20260106");
    EXPECT_EQ(again.getItem(1).getFractionStatusSummarySequence().getNumberOfItems(), 1u);
}

TEST(FractionGroupSummary, AnEmptyItemWritesItsThreeTypeTwoAttributesEmpty)
{
    LumFractionGroupSummarySequence::Item group;
    KelItem item;
    LogCapture log(WarningLevel);
    check(group.write(item));
    EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    // The order is by tag, so group 3008 comes before 300A. The group number is empty as well but
    // does not appear, and its absence causes no message.
    EXPECT_EQ(tagsOf(item), (std::vector<KelTagKey>{NumberOfFractionsDeliveredTag, FractionGroupTypeTag,
                                                    NumberOfFractionsPlannedTag}));
    for (unsigned long n = 0; n < item.card(); ++n)
        EXPECT_TRUE(item.getElement(n)->isEmpty()) << n;
}

TEST(FractionGroupSummary, AStatusWithoutItsFractionNumberFailsTheWholeSummary)
{
    LumFractionGroupSummarySequence groups;
    addFractionGroup(groups, "1", 1);
    addFractionGroup(groups, "2", 2);
    // The last status of the last group is spoiled, so everything before it is valid and could
    // have been written. The first group is complete and still must not get into the record.
    check(groups.getItem(1).getFractionStatusSummarySequence().getItem(1).setReferencedFractionNumber("", false));

    // The group's own write puts its attributes in, but no status sequence.
    KelItem item;
    {
        LogCapture log(WarningLevel);
        EXPECT_EQ(groups.getItem(1).write(item), RT_EC_InvalidValue);
        EXPECT_EQ(log.texts(), std::vector<std::string>{
                                   "ReferencedFractionNumber (3008,0223) absent in FractionStatusSummarySequence (type 1)"});
    }
    // The rows before the nested sequence are all there, including the group number. The status
    // sequence is missing entirely, though its first item was valid.
    EXPECT_EQ(tagsOf(item), (std::vector<KelTagKey>{NumberOfFractionsDeliveredTag, FractionGroupTypeTag,
                                                    NumberOfFractionsPlannedTag, ReferencedFractionGroupNumberTag}));

    // Through the holder nothing of the summary goes in; one already there stays as it was.
    KelDataset record;
    // Placed in the record beforehand, so that a failed write can be seen to neither replace,
    // extend nor remove what is there.
    KelItem &older = *addDatasetItem(*addSequence(record, FractionGroupSummarySequenceTag));
    older.putAndInsertString(ReferencedFractionGroupNumberTag, "7");
    {
        LogCapture log(WarningLevel);
        EXPECT_EQ(groups.write(record, "1-n", "3", "RTTreatmentSummaryRecordModule"), RT_EC_InvalidValue);
    }
    ASSERT_EQ(findSequence(record, FractionGroupSummarySequenceTag)->card(), 1u);
    EXPECT_EQ(stringIn(*findSequence(record, FractionGroupSummarySequenceTag)->getItem(0),
                       ReferencedFractionGroupNumberTag),
              "7");
}

// ---------------------------------------------------------------------------------------------
// One tag, two treatment machine classes

TEST(TreatmentMachine, TheRecordClassWritesFiveEmptyAttributesWhereTheBrachyClassWritesNone)
{
    LumTreatmentMachineSequenceInRTTreatmentMachineRecordModule::Item recorded;
    LumTreatmentMachineSequenceInRTBrachyApplicationSetupsModule::Item planned;
    KelItem recordedItem;
    KelItem plannedItem;
    check(recorded.write(recordedItem));
    check(planned.write(plannedItem));
    // Both items are untouched, so each tag listed is a row that its class writes even when empty.
    // The two classes share (300A,00B2) and differ in the other four.
    EXPECT_EQ(tagsOf(recordedItem),
              (std::vector<KelTagKey>{KelTagKey(0x0008, 0x0070), KelTagKey(0x0008, 0x0080), KelTagKey(0x0008, 0x1090),
                                      KelTagKey(0x0018, 0x1000), KelTagKey(0x300A, 0x00B2)}));
    EXPECT_EQ(tagsOf(plannedItem), std::vector<KelTagKey>{KelTagKey(0x300A, 0x00B2)});
}

// ---------------------------------------------------------------------------------------------
// An item write stops at its first empty type-1 attribute

struct PartialWriteCase {
    const char *name;
    // Builds its own item, sets part of its attributes and returns the condition of the write, so
    // items of different classes fit into one table.
    std::function<UtCondition(KelItem &)> write;
    std::vector<KelTagKey> written;
    const char *warning;
};

TEST(RecordedItems, AWriteKeepsWhatPrecedesTheFirstEmptyTypeOneAttributeAndNothingAfterIt)
{
    // The rows go by write order, not by tag order. The range shifter shows this: its accessory
    // code is set and has a lower tag than its number, yet it is missing from the output because
    // its row follows the empty identifier. Each case sets something after the gap, so that
    // stopping can be told from skipping.
    const std::vector<PartialWriteCase> cases = {
        {"block without its number",
         [](KelItem &item) {
             LumRecordedBlockSequence::Item block;
             check(block.setBlockTrayID("TRAY1"));
             check(block.setAccessoryCode("A-17"));
             check(block.setBlockName("Cerrobend"));
             return block.write(item);
         },
         {KelTagKey(0x300A, 0x00F5), KelTagKey(0x300A, 0x00F9)},
         "ReferencedBlockNumber (300C,00E0) absent in RecordedBlockSequence (type 1)"},
        {"range shifter without its identifier",
         [](KelItem &item) {
             LumRecordedRangeShifterSequence::Item shifter;
             check(shifter.setReferencedRangeShifterNumber("2"));
             check(shifter.setAccessoryCode("RS-2"));
             return shifter.write(item);
         },
         {KelTagKey(0x300C, 0x0100)},
         "RangeShifterID (300A,0318) absent in RecordedRangeShifterSequence (type 1)"},
        {"wedge without its number",
         [](KelItem &item) {
             // The number is the first row, so nothing is written although type and angle are set.
             LumRecordedWedgeSequence::Item wedge;
             check(wedge.setWedgeType("STANDARD"));
             check(wedge.setWedgeAngle("30"));
             return wedge.write(item);
         },
         {},
         "WedgeNumber (300A,00D2) absent in RecordedWedgeSequence (type 1)"},
        {"range modulator without its type",
         [](KelItem &item) {
             LumRecordedRangeModulatorSequence::Item modulator;
             check(modulator.setReferencedRangeModulatorNumber("1"));
             check(modulator.setRangeModulatorID("RM1"));
             check(modulator.setBeamCurrentModulationID("BCM"));
             return modulator.write(item);
         },
         {KelTagKey(0x300A, 0x0346), KelTagKey(0x300C, 0x0104)},
         "RangeModulatorType (300A,0348) absent in RecordedRangeModulatorSequence (type 1)"},
        {"summary dose reference without its cumulative dose",
         [](KelItem &item) {
             LumTreatmentSummaryCalculatedDoseReferenceSequence::Item dose;
             check(dose.setReferencedDoseReferenceNumber("3"));
             check(dose.setDoseReferenceDescription("PTV"));
             return dose.write(item);
         },
         {KelTagKey(0x300A, 0x0016), KelTagKey(0x300C, 0x0051)},
         "CumulativeDoseToDoseReference (3008,0052) absent in TreatmentSummaryCalculatedDoseReferenceSequence "
         "(type 1)"},
        {"delivered depth dose without its distal depth",
         [](KelItem &item) {
             // The fraction and both values of the pair are set, but their rows follow the empty
             // distal depth. Just the dose definition gets through.
             LumDeliveredDepthDoseParametersSequence::Item depthDose;
             check(depthDose.setDeliveredReferenceDoseDefinition("NOMINAL"));
             check(depthDose.setDeliveredDistalDepthFraction(0.9f, 0));
             check(depthDose.setDeliveredNominalRangeModulationFractions(0.1f, 0));
             check(depthDose.setDeliveredNominalRangeModulationFractions(0.9f, 1));
             return depthDose.write(item);
         },
         {KelTagKey(0x300A, 0x0511)},
         "DeliveredDistalDepth (300A,0508) absent in DeliveredDepthDoseParametersSequence (type 1)"},
    };
    for (const PartialWriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        KelItem item;
        // A fresh item and capture for each case, so neither tags nor messages carry over from the
        // one before.
        LogCapture log(WarningLevel);
        EXPECT_EQ(c.write(item), RT_EC_InvalidValue);
        EXPECT_EQ(tagsOf(item), c.written);
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.warning});
    }
}

// ---------------------------------------------------------------------------------------------
// Delivered depth dose parameters

TEST(DeliveredDepthDose, PairsAreSetAndReadOnePositionAtATime)
{
    LumDeliveredDepthDoseParametersSequence parameters;
    LumDeliveredDepthDoseParametersSequence::Item &item = add(parameters);
    check(item.setDeliveredReferenceDoseDefinition("NOMINAL"));
    check(item.setDeliveredDistalDepth(152.5f, 0));
    check(item.setDeliveredDistalDepthFraction(0.8f, 0));
    // The two calls fill one attribute, position 0 and then position 1. Together they make up the
    // two values it needs, and the write has nothing to report.
    check(item.setDeliveredNominalRangeModulatedRegionDepths(120.25f, 0));
    check(item.setDeliveredNominalRangeModulatedRegionDepths(150.75f, 1));

    KelItem session;
    {
        LogCapture log(WarningLevel);
        check(parameters.write(session, "1-n", "3", "TreatmentSessionIonBeamSequence"));
        EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    }
    LumDeliveredDepthDoseParametersSequence again;
    check(again.read(session, "1-n", "3", "TreatmentSessionIonBeamSequence"));
    const LumDeliveredDepthDoseParametersSequence::Item &read = again.getItem(0);
    float value = 0;
    check(read.getDeliveredNominalRangeModulatedRegionDepths(value, 0));
    // The depths that are compared, such as 120.25 and 152.5, have exact binary forms, so exact
    // equality holds after the round trip.
    EXPECT_EQ(value, 120.25f);
    check(read.getDeliveredNominalRangeModulatedRegionDepths(value, 1));
    EXPECT_EQ(value, 150.75f);
    check(read.getDeliveredDistalDepth(value, 0));
    EXPECT_EQ(value, 152.5f);
    // The empty pair of type 1C was left out.
    KelItem &written = *findSequence(session, DeliveredDepthDoseParametersSequenceTag)->getItem(0);
    EXPECT_FALSE(written.tagExists(DeliveredNominalRangeModulationFractionsTag));

    // The placeholder item keeps nothing and hands out nothing.
    LumDeliveredDepthDoseParametersSequence::Item &placeholder = again.getItem(5);
    // Position 5 is beyond the single item that was read. getItem() answers with the placeholder
    // there, so a caller has to ask isValid() before relying on the result.
    ASSERT_FALSE(placeholder.isValid());
    // Set to a value that is in none of the fixtures, so that a refused getter writing to its
    // output would be noticed.
    value = 3;
    EXPECT_EQ(placeholder.getDeliveredDistalDepth(value, 0), EC_IllegalCall);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(placeholder.setDeliveredNominalRangeModulationFractions(0.5f, 0), EC_IllegalCall);
    EXPECT_EQ(placeholder.getDeliveredNominalRangeModulationFractions(value, 0), EC_IllegalCall);
    EXPECT_TRUE(placeholder.isEmpty());
}

// Builds the item from raw elements, where a pair with one value can be stored without a setter in
// the way. Reading reports the count but keeps the value, and writing puts it back as it was.
TEST(DeliveredDepthDose, APairHoldingOneValueIsReportedAndWrittenBackAsRead)
{
    KelItem session;
    KelItem &stored = *addDatasetItem(*addSequence(session, DeliveredDepthDoseParametersSequenceTag));
    stored.putAndInsertString(KelTagKey(0x300A, 0x0511), "NOMINAL");
    auto *depth = new KelFloatingPointSingle(KelTag(KelTagKey(0x300A, 0x0508)));
    check(depth->putFloat32(152.5f, 0));
    check(stored.insert(depth, true));
    auto *fraction = new KelFloatingPointSingle(KelTag(KelTagKey(0x300A, 0x0507)));
    check(fraction->putFloat32(0.8f, 0));
    check(stored.insert(fraction, true));
    // Gets a value at position 0 and none at position 1. The other attributes of the item are
    // complete, so this count is the one thing the read has to report.
    auto *single = new KelFloatingPointSingle(KelTag(DeliveredNominalRangeModulationFractionsTag));
    check(single->putFloat32(0.25f, 0));
    check(stored.insert(single, true));

    LumDeliveredDepthDoseParametersSequence parameters;
    {
        LogCapture log(WarningLevel);
        check(parameters.read(session, "1-n", "3", "TreatmentSessionIonBeamSequence"));
        EXPECT_EQ(log.texts(), std::vector<std::string>{"DeliveredNominalRangeModulationFractions (300A,0509) VM != 2 "
                                                        "in DeliveredDepthDoseParametersSequence"});
    }
    float value = 0;
    check(parameters.getItem(0).getDeliveredNominalRangeModulationFractions(value, 0));
    EXPECT_EQ(value, 0.25f);
    // The missing second value is answered with a failure, not with a made-up number, so callers
    // have to check the condition for each position.
    EXPECT_FALSE(parameters.getItem(0).getDeliveredNominalRangeModulationFractions(value, 1).good());

    KelItem again;
    {
        // Messages of the write are captured but not compared; the test asks just that the write
        // succeeds and that its output matches the input.
        LogCapture log(WarningLevel);
        check(parameters.write(again, "1-n", "3", "TreatmentSessionIonBeamSequence"));
    }
    expectAlike(session, again, "session");
}

} // namespace
