// LumIonPlanIOD, the RT Ion Plan object class: its modules in the ion plan's order, the SOP Class
// UID check and the read gates (the ion beams and ion tolerance tables among them), the frame of
// reference read and written always, the write rules by type, the first failure and what precedes
// it, the presence tests, and its life cycle.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "schematables.h"

namespace {

using namespace plexratest;
using Iod = LumIonPlanIOD;

// The UID a new object holds and a write puts into the dataset. PlanUID below is a well-formed UID
// of another class: the read test feeds it in to be refused, and the write tests set it on the
// object to see whether it is replaced or left alone.
const char *const IonPlanUID = "1.2.840.10008.5.1.4.1.1.481.8";
const char *const PlanUID = "1.2.840.10008.5.1.4.1.1.481.5";
const KelTagKey SOPClassTag(0x0008, 0x0016);
const KelTagKey IonBeamTag(0x300A, 0x03A2);

// The seven values an ion plan needs to be written: the type-1 members of the modules written
// always (the SOP Class UID aside, which the object puts in itself).
void setRequired(Iod &object)
{
    // The failure tests call this first and then blank one of these values, so each value must be
    // enough on its own to let the write get past its member. Dropping a line here would make
    // those cases stop at a different member from the one they name.
    check(object.setStudyInstanceUID(uid(1)));
    check(object.setModality("RTPLAN"));
    check(object.setSeriesInstanceUID(uid(2)));
    check(object.setFrameOfReferenceUID(uid(3)));
    check(object.setRTPlanLabel("Proton plan"));
    check(object.setRTPlanGeometry("TREATMENT_DEVICE"));
    check(object.setSOPInstanceUID(uid(4)));
}

std::string items(std::size_t n)
{
    // There is no singular form: one item gives "1 items", and the expected texts in the gate
    // table are spelled that way.
    return std::to_string(n) + " items";
}

// ---------------------------------------------------------------------------------------------
// The members as the ion plan holds them

TEST(IonPlanMembers, TheNineteenModulesStandInTheIonPlansOrderWithTheirMembers)
{
    // The lookup can give null for an unknown class name, so the assertion ends the test before
    // the description is dereferenced.
    const schematables::ObjectDesc *desc = schematables::findObjectClass("LumIonPlanIOD");
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->uid, IonPlanUID);
    // The numbers are rows per module and add up to the 190 checked below. A member added to a
    // module changes its number here, the total, and the fixed row index further down if the
    // module stands before SOPCommonModule.
    const std::vector<std::pair<std::string, int>> modules = {
        {"PatientModule", 36}, {"ClinicalTrialSubjectModule", 9}, {"GeneralStudyModule", 19},
        {"PatientStudyModule", 23}, {"ClinicalTrialStudyModule", 5}, {"RTSeriesModule", 19},
        {"ClinicalTrialSeriesModule", 3}, {"FrameOfReferenceModule", 2}, {"GeneralEquipmentModule", 14},
        {"RTGeneralPlanModule", 14}, {"RTPrescriptionModule", 2}, {"RTIonToleranceTablesModule", 1},
        {"RTPatientSetupModule", 1}, {"RTFractionSchemeModule", 1}, {"RTIonBeamsModule", 1},
        {"ApprovalModule", 4}, {"GeneralReferenceModule", 6}, {"SOPCommonModule", 28},
        {"CommonInstanceReferenceModule", 2}};
    // Consecutive rows with the same module name are folded into one entry with a count. The fold
    // compares only with the last entry, so a module whose rows were split by another module would
    // appear twice and the comparison would fail, which checks order and grouping at once.
    std::vector<std::pair<std::string, int>> held;
    int sequences = 0;
    for (const schematables::RowDesc &row : desc->rows) {
        if (held.empty() || held.back().first != row.module)
            held.push_back({row.module, 0});
        ++held.back().second;
        sequences += row.isSequence();
    }
    EXPECT_EQ(held, modules);
    EXPECT_EQ(desc->rows.size(), 190u);
    EXPECT_EQ(sequences, 59);
    EXPECT_STREQ(desc->rows.begin()[0].keyword, "PatientName");
    // The seventeen modules before SOPCommonModule hold 160 rows (36 + 9 + 19 and so on up to the
    // 6 of GeneralReferenceModule), so index 160 is the first row of SOPCommonModule. The row at
    // end()[-1] is index 189, the second of the two in CommonInstanceReferenceModule.
    EXPECT_STREQ(desc->rows.begin()[160].keyword, "SOPClassUID");
    EXPECT_STREQ(desc->rows.end()[-1].keyword, "StudiesContainingOtherReferencedInstancesSequence");
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(IonPlanRead, ADatasetOfAnotherSOPClassOrWithoutAValidOneFailsAndLeavesTheObjectCleared)
{
    struct Case {
        const char *name;
        const char *sopClass; // null: absent
        const char *warning;  // null: the error message instead
    };
    // Two kinds of refusal are covered. A single well-formed UID of another class gives an error,
    // while a value that is absent, empty or of the wrong multiplicity gives a warning. In the
    // last case the first of the two values is the right UID, and the read must still fail because
    // the backslash makes it two values.
    const std::vector<Case> cases = {
        {"an RT Plan", PlanUID, nullptr},
        {"absent", nullptr, "SOPClassUID (0008,0016) absent in SOPCommonModule (type 1)"},
        {"empty", "", "SOPClassUID (0008,0016) empty in SOPCommonModule (type 1)"},
        {"the ion plan UID with a second value", "1.2.840.10008.5.1.4.1.1.481.8\\1.2.3",
         "SOPClassUID (0008,0016) VM != 1 in SOPCommonModule"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KelDataset dataset;
        // A null pointer leaves the attribute out of the dataset, while "" adds it without a
        // value. The two must stay apart because the expected warnings differ, "absent" against
        // "empty".
        if (c.sopClass)
            put(dataset, 0x0008, 0x0016, c.sopClass);
        // The dataset gets a label and a beam, so a read that went on after the failed UID check
        // would leave them in the object and the getters at the end would show it.
        put(dataset, 0x300A, 0x0002, "Other");
        put(*addDatasetItem(*addSequence(dataset, IonBeamTag)), 0x300A, 0x00C0, "1");
        Iod object;
        // The object is filled before the read as well. Without this, the empty values checked
        // afterwards would only show that nothing was read, not that the failing read cleared what
        // was held before.
        setRequired(object);
        add(object.getIonBeamSequence());
        // The capture starts after the setup, so the single message asserted below can only come
        // from the read. It has to start at the warning level because three of the four cases
        // report a warning and no error.
        LogCapture log(WarningLevel);
        EXPECT_EQ(object.read(dataset), RT_EC_InvalidValue);
        ASSERT_EQ(log.messages().size(), 1u) << ::testing::PrintToString(log.texts());
        const CapturedMessage &message = log.messages().front();
        if (c.warning) {
            EXPECT_EQ(message.level, WarningLevel);
            EXPECT_EQ(message.text, c.warning);
        } else {
            EXPECT_EQ(message.level, ErrorLevel);
            EXPECT_EQ(message.text, "Invalid value for attribute SOPClassUID (0008,0016)");
            // The file and the function are searched for a part instead of being compared whole,
            // so a directory before the file name or a full signature around the function name
            // does not matter. The line only has to be positive, since its number moves with each
            // edit of the source.
            EXPECT_NE(message.file.find("lumionpl.cc"), std::string::npos) << message.file;
            EXPECT_GT(message.line, 0);
            EXPECT_NE(message.function.find("LumIonPlanIOD::checkDatasetForReading"), std::string::npos)
                << message.function;
        }
        // A new object already holds the ion plan UID, so an empty value here means that the
        // failed read removed that one too.
        EXPECT_EQ(textOf(object, &Iod::getSOPClassUID), "");
        EXPECT_EQ(textOf(object, &Iod::getRTPlanLabel), "");
        EXPECT_EQ(textOf(object, &Iod::getFrameOfReferenceUID), "");
        EXPECT_TRUE(object.getIonBeamSequence().isEmpty());
    }
}

TEST(IonPlanRead, OnlyTheSOPClassUIDReadsWithWarningsForTheModulesReadAlwaysTheFrameOfReferenceAmongThem)
{
    // The second list is not a list of skipped modules. RTPrescriptionModule and
    // GeneralReferenceModule are in it although the gate cases below read a member of each with no
    // gate tag; here they simply have nothing to report. "ClinicalTrial" is the common start of
    // three module names.
    Iod object;
    expectBareRead(object, IonPlanUID,
                   {"PatientName (0010,0010) absent in PatientModule (type 2)",
                    "StudyInstanceUID (0020,000D) absent in GeneralStudyModule (type 1)",
                    "Modality (0008,0060) absent in RTSeriesModule (type 1)",
                    "FrameOfReferenceUID (0020,0052) absent in FrameOfReferenceModule (type 1)",
                    "PositionReferenceIndicator (0020,1040) absent in FrameOfReferenceModule (type 2)",
                    "Manufacturer (0008,0070) absent in GeneralEquipmentModule (type 2)",
                    "RTPlanLabel (300A,0002) absent in RTGeneralPlanModule (type 1)",
                    "RTPlanGeometry (300A,000C) absent in RTGeneralPlanModule (type 1)",
                    "RTPlanTime (300A,0007) absent in RTGeneralPlanModule (type 2)",
                    "SOPInstanceUID (0008,0018) absent in SOPCommonModule (type 1)"},
                   {"ClinicalTrial", "PatientStudyModule", "RTPrescriptionModule", "RTIonToleranceTablesModule",
                    "RTPatientSetupModule", "RTFractionSchemeModule", "RTIonBeamsModule", "ApprovalModule",
                    "GeneralReferenceModule", "CommonInstanceReferenceModule"});
    EXPECT_EQ(textOf(object, &Iod::getSOPClassUID), IonPlanUID);
}

// One row of the gate table. The result is reduced to a text, so a string member and the item
// count of a sequence can be compared in the same way; an empty text or "0 items" stands for a
// module that was not read.
struct GateCase {
    const char *name;
    std::function<void(KelItem &)> put;
    std::function<std::string(Iod &)> value; // what the object holds after the read
    const char *expected;
};

TEST(IonPlanRead, AGatedModuleIsReadOnlyWhenTheDatasetItselfHoldsOneOfItsGateTags)
{
    // Several cases come in pairs, one that opens a gate and a near miss that must not. The site
    // name (0012,0031) opens the clinical trial subject module, but the subject ID (0012,0040)
    // alone is ignored although it belongs to that module. The ion tolerance tables (300A,03A0)
    // open theirs, while the plain RT Plan sequence (300A,0040) does not.
    const std::vector<GateCase> cases = {
        {"an ion beam sequence", [](KelItem &d) { put(*addDatasetItem(*addSequence(d, IonBeamTag)), 0x300A, 0x00C0, "3"); },
         [](Iod &o) { return items(o.getIonBeamSequence().getNumberOfItems()); }, "1 items"},
        {"an ion beam sequence only inside a referenced series item",
         [](KelItem &d) { addDatasetItem(*addSequence(*addDatasetItem(*addSequence(d, {0x0008, 0x1115})), IonBeamTag)); },
         [](Iod &o) {
             // Both counts are returned because the zero alone would prove little. "0 items 1
             // items" shows that the referenced series was read, and that the ion beam tag inside
             // its item still did not open the gate for the ion beams.
             return items(o.getIonBeamSequence().getNumberOfItems()) + " " +
                    items(o.getReferencedSeriesSequence().getNumberOfItems());
         },
         "0 items 1 items"},
        {"an ion tolerance table sequence",
         [](KelItem &d) { put(*addDatasetItem(*addSequence(d, {0x300A, 0x03A0})), 0x300A, 0x0042, "1"); },
         [](Iod &o) { return items(o.getIonToleranceTableSequence().getNumberOfItems()); }, "1 items"},
        {"an RT Plan's tolerance table sequence", [](KelItem &d) { addDatasetItem(*addSequence(d, {0x300A, 0x0040})); },
         [](Iod &o) { return items(o.getIonToleranceTableSequence().getNumberOfItems()); }, "0 items"},
        {"a patient setup sequence", [](KelItem &d) { addDatasetItem(*addSequence(d, {0x300A, 0x0180})); },
         [](Iod &o) { return items(o.getPatientSetupSequence().getNumberOfItems()); }, "1 items"},
        {"a fraction group sequence", [](KelItem &d) { addDatasetItem(*addSequence(d, {0x300A, 0x0070})); },
         [](Iod &o) { return items(o.getFractionGroupSequence().getNumberOfItems()); }, "1 items"},
        {"a clinical trial site name alone", [](KelItem &d) { put(d, 0x0012, 0x0031, "Site"); },
         [](Iod &o) { return textOf(o, &Iod::getClinicalTrialSiteName); }, "Site"},
        {"a clinical trial subject ID alone", [](KelItem &d) { put(d, 0x0012, 0x0040, "Subject"); },
         [](Iod &o) { return textOf(o, &Iod::getClinicalTrialSubjectID); }, ""},
        {"a review date without the approval status",
         [](KelItem &d) {
             // Neither member may arrive, so the two texts are joined and the result must be
             // empty. The next case adds the approval status to the same date and the date is then
             // read, which shows that the status is the gate.
             put(d, 0x300E, 0x0004, "20240101");
             put(d, 0x300E, 0x0008, "Reviewer^Ann");
         },
         [](Iod &o) { return textOf(o, &Iod::getReviewDate) + textOf(o, &Iod::getReviewerName); }, ""},
        {"a review date with the approval status",
         [](KelItem &d) {
             put(d, 0x300E, 0x0004, "20240101");
             put(d, 0x300E, 0x0002, "APPROVED");
         },
         [](Iod &o) { return textOf(o, &Iod::getReviewDate); }, "20240101"},
        {"a prescription description, read always", [](KelItem &d) { put(d, 0x300A, 0x000E, "70 GyRBE"); },
         [](Iod &o) { return textOf(o, &Iod::getPrescriptionDescription); }, "70 GyRBE"},
        {"a position reference indicator, read always", [](KelItem &d) { put(d, 0x0020, 0x1040, "XY"); },
         [](Iod &o) { return textOf(o, &Iod::getPositionReferenceIndicator); }, "XY"},
        {"a derivation description, read always", [](KelItem &d) { put(d, 0x0008, 0x2111, "Replanned"); },
         [](Iod &o) { return textOf(o, &Iod::getDerivationDescription); }, "Replanned"},
    };
    // The comparison does not end the test on a mismatch, so all rows run and the case name tells
    // which of them failed.
    for (const GateCase &c : cases)
        EXPECT_EQ(afterRead<Iod>(IonPlanUID, c.put, c.value), c.expected) << c.name;
}

TEST(IonPlanRead, ASecondReadLeavesNothingOfTheFirst)
{
    // The first dataset has an approval status, a frame of reference UID and three beams. The
    // second has only the SOP Class UID and one beam with a different number, so anything carried
    // over shows up as an extra value or item.
    KelDataset first;
    put(first, 0x0008, 0x0016, IonPlanUID);
    put(first, 0x300E, 0x0002, "APPROVED");
    put(first, 0x0020, 0x0052, uid(9).c_str());
    // The sequence is kept by reference so that the three items go into the same one.
    KelSequenceOfItems &beams = *addSequence(first, IonBeamTag);
    for (const char *number : {"1", "2", "3"})
        put(*addDatasetItem(beams), 0x300A, 0x00C0, number);
    KelDataset second;
    put(second, 0x0008, 0x0016, IonPlanUID);
    put(*addDatasetItem(*addSequence(second, IonBeamTag)), 0x300A, 0x00C0, "7");

    Iod object;
    // Both datasets lack type-1 attributes such as the Study Instance UID, and both reads are
    // still expected to succeed: a missing member is a warning when reading but a failure when
    // writing.
    check(object.read(first));
    ASSERT_EQ(object.getIonBeamSequence().getNumberOfItems(), 3u);
    // This item comes from neither dataset. The second read has to drop what the caller added to
    // the object as well as what the first read left.
    add(object.getIonToleranceTableSequence());
    check(object.read(second));
    // A read that appended would give four items here. The assertion also guards the access to
    // item 0 that follows.
    ASSERT_EQ(object.getIonBeamSequence().getNumberOfItems(), 1u);
    // The start value differs from the expected 7, so a getter that left the variable alone could
    // not pass.
    int number = 0;
    check(object.getIonBeamSequence().getItem(0).getBeamNumber(number, 0));
    EXPECT_EQ(number, 7);
    EXPECT_TRUE(object.getIonToleranceTableSequence().isEmpty());
    EXPECT_EQ(textOf(object, &Iod::getApprovalStatus), "");
    // The frame of reference module has no gate, so the second read does visit it. With the
    // attribute absent there, the UID of the first dataset must be gone and not stay as a default.
    EXPECT_EQ(textOf(object, &Iod::getFrameOfReferenceUID), "");
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(IonPlanWrite, ANewObjectWritesThePatientsTypeTwoMembersAndFailsAtTheStudyUID)
{
    // The Study Instance UID is the first type-1 member met among the modules written always. The
    // patient module comes before it and has only type-2 members to put out, which are written
    // empty when they hold nothing.
    expectNewObjectWriteFailsAtTheStudyUID<Iod>();
}

TEST(IonPlanWrite, TheRequiredValuesWriteTheModulesWrittenAlwaysWithTheirTypeTwoMembersEmpty)
{
    Iod object;
    setRequired(object);
    // The setter accepts the UID of another class. The write must replace it with the ion plan UID
    // both in the dataset and in the object itself, which the last two checks of this block look
    // at.
    check(object.setSOPClassUID(PlanUID));
    check(object.setModality("RTDOSE")); // written as held
    KelDataset dataset;
    // Kept: an attribute the object leaves out (type 3, empty). Replaced: a type-2 one it writes.
    put(dataset, 0x0008, 0x0080, "Old institution");
    put(dataset, 0x0020, 0x1040, "Old reference");
    check(object.write(dataset));
    // The list has 24 tags: 23 that the object writes and (0008,0080), which was in the dataset
    // before. No tag of an optional module is among them, because none of those modules holds a
    // value.
    EXPECT_EQ(writtenTags(dataset),
              (std::vector<KelTagKey>{{0x0008, 0x0016}, {0x0008, 0x0018}, {0x0008, 0x0020}, {0x0008, 0x0030},
                                      {0x0008, 0x0050}, {0x0008, 0x0060}, {0x0008, 0x0070}, {0x0008, 0x0080},
                                      {0x0008, 0x0090}, {0x0008, 0x1070}, {0x0010, 0x0010}, {0x0010, 0x0020},
                                      {0x0010, 0x0030}, {0x0010, 0x0040}, {0x0020, 0x000D}, {0x0020, 0x000E},
                                      {0x0020, 0x0010}, {0x0020, 0x0011}, {0x0020, 0x0052}, {0x0020, 0x1040},
                                      {0x300A, 0x0002}, {0x300A, 0x0006}, {0x300A, 0x0007}, {0x300A, 0x000C}}));
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0008, 0x0080)), "Old institution");
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0020, 0x1040)), "");
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0008, 0x0060)), "RTDOSE");
    EXPECT_EQ(stringIn(dataset, SOPClassTag), IonPlanUID);
    EXPECT_EQ(textOf(object, &Iod::getSOPClassUID), IonPlanUID);

    // Writing again into an empty dataset gives the same 23 elements; a value beyond its VM is
    // written unchanged.
    check(object.setPatientName("One^Name\\Two^Name", false));
    KelDataset again;
    check(object.write(again));
    // One fewer than the 24 above, since the old institution name came from the caller's dataset
    // and the object adds nothing for an empty type-3 member.
    EXPECT_EQ(again.card(), 23u);
    EXPECT_EQ(stringIn(again, KelTagKey(0x0010, 0x0010)), "One^Name\\Two^Name");
}

TEST(IonPlanWrite, TheFirstEmptyTypeOneMemberOfAWrittenModuleFailsTheWriteAfterWhatPrecedesIt)
{
    // Writing follows the module order and not the tag order. These three mark how far a write
    // got, and SOPClassTag, although the lowest tag of all, is used as one that is still missing
    // after a failure at the plan geometry.
    const KelTagKey patientSex(0x0010, 0x0040), planTime(0x300A, 0x0007), geometry(0x300A, 0x000C);
    // Each row gives the change that breaks the object, the warning expected, a tag that must have
    // been written before the failure and one that must not be there. With the frame of reference
    // UID blanked, (0020,0011) of the preceding series data is written and (0020,1040), which
    // follows the UID, is not.
    const std::vector<WriteFailureCase<Iod>> cases = {
        {"a clinical trial site name alone", [](Iod &o) { check(o.setClinicalTrialSiteName("Site")); },
         "ClinicalTrialSponsorName (0012,0010) absent in ClinicalTrialSubjectModule (type 1)", patientSex,
         KelTagKey(0x0012, 0x0031)},
        {"the frame of reference UID", [](Iod &o) { check(o.setFrameOfReferenceUID("", false)); },
         "FrameOfReferenceUID (0020,0052) absent in FrameOfReferenceModule (type 1)", KelTagKey(0x0020, 0x0011),
         KelTagKey(0x0020, 0x1040)},
        {"the plan label", [](Iod &o) { check(o.setRTPlanLabel("", false)); },
         "RTPlanLabel (300A,0002) absent in RTGeneralPlanModule (type 1)", KelTagKey(0x0008, 0x0070),
         KelTagKey(0x300A, 0x0006)},
        {"the plan geometry", [](Iod &o) { check(o.setRTPlanGeometry("", false)); },
         "RTPlanGeometry (300A,000C) absent in RTGeneralPlanModule (type 1)", planTime, SOPClassTag},
        {"a review date alone", [](Iod &o) { check(o.setReviewDate("20240101")); },
         "ApprovalStatus (300E,0002) absent in ApprovalModule (type 1)", geometry, KelTagKey(0x300E, 0x0004)},
        {"an ion tolerance table without its number", [](Iod &o) { add(o.getIonToleranceTableSequence()); },
         "ToleranceTableNumber (300A,0042) absent in IonToleranceTableSequence (type 1)", geometry,
         KelTagKey(0x300A, 0x03A0)},
        {"an ion beam whose attributes are all empty",
         [](Iod &o) {
             // The approval status and derivation description belong to modules written after the
             // ion beams. They are set so that a write that carried on past the failing beam would
             // have something to leave in the dataset.
             add(o.getIonBeamSequence());
             check(o.setApprovalStatus("APPROVED"));
             check(o.setDerivationDescription("Replanned"));
         },
         "BeamNumber (300A,00C0) absent in IonBeamSequence (type 1)", geometry, IonBeamTag},
        {"the SOP instance UID", [](Iod &o) { check(o.setSOPInstanceUID("", false)); },
         "SOPInstanceUID (0008,0018) absent in SOPCommonModule (type 1)", SOPClassTag, KelTagKey(0x0008, 0x0018)},
    };
    // Nothing after the failing ion beam: neither approval, reference nor SOP common data.
    expectWriteFailures(cases, setRequired);
    Iod object;
    setRequired(object);
    // Index 6 is the ion beam case, counted from 0. Inserting or removing a row above it in the
    // table would make this block run another case, so the index has to move with it.
    cases[6].change(object);
    // One item is enough for the module to count as present, in the loose and in the strict form,
    // even if the item itself is empty. The write therefore enters the module and fails at the
    // beam number instead of leaving the module out.
    EXPECT_TRUE(object.isRTIonBeamsModulePresent(false));
    EXPECT_TRUE(object.isRTIonBeamsModulePresent(true));
    KelDataset dataset;
    EXPECT_EQ(object.write(dataset), RT_EC_InvalidValue);
    for (const KelTagKey tag : {KelTagKey(0x300E, 0x0002), KelTagKey(0x0008, 0x2111), SOPClassTag})
        EXPECT_FALSE(dataset.tagExists(tag)) << tag;
}

// A tolerance table, patient setup and fraction group that write: their type-1 members.
void addToleranceTable(Iod &o)
{
    // The new item is returned by reference, so the number can be set in the same expression. It
    // is the one member whose absence made the tolerance table case above fail.
    check(add(o.getIonToleranceTableSequence()).setToleranceTableNumber("1"));
}

void addPatientSetup(Iod &o)
{
    // Both values must go to the same item. Calling add for each would append two setups, each
    // lacking one of the values.
    LumPatientSetupSequence::Item &setup = add(o.getPatientSetupSequence());
    check(setup.setPatientSetupNumber("1"));
    check(setup.setPatientPosition("HFS"));
}

void addFractionGroup(Iod &o)
{
    // Both counts are zero, so the group needs no references to beams or brachytherapy setups;
    // DICOM asks for those only when the counts are above zero.
    LumFractionGroupSequence::Item &group = add(o.getFractionGroupSequence());
    check(group.setFractionGroupNumber("1"));
    check(group.setNumberOfFractionsPlanned("30"));
    check(group.setNumberOfBeams("0"));
    check(group.setNumberOfBrachyApplicationSetups("0"));
}

TEST(IonPlanWrite, ThePresenceTestsDecideWhichOptionalModulesAreWritten)
{
    // The third column makes the module present and the fourth supplies what it still needs before
    // it can be written, or is null when nothing is missing. A reviewer name alone makes the
    // approval module present, but writing also needs the status. The last column is a tag that
    // shows the module was written; for the trial subject it is the protocol name, which no step
    // sets, so it comes out empty.
    const std::vector<PresenceCase<Iod>> cases = {
        {"ClinicalTrialSubject", &Iod::isClinicalTrialSubjectModulePresent,
         [](Iod &o) { check(o.setClinicalTrialSponsorName("Sponsor")); },
         [](Iod &o) { check(o.setClinicalTrialProtocolID("Protocol")); }, KelTagKey(0x0012, 0x0021)},
        {"Approval", &Iod::isApprovalModulePresent, [](Iod &o) { check(o.setReviewerName("Reviewer^Ann")); },
         [](Iod &o) { check(o.setApprovalStatus("APPROVED")); }, KelTagKey(0x300E, 0x0008)},
        {"RTPrescription", &Iod::isRTPrescriptionModulePresent,
         [](Iod &o) { check(o.setPrescriptionDescription("70 GyRBE")); }, nullptr, KelTagKey(0x300A, 0x000E)},
        {"RTIonToleranceTables", &Iod::isRTIonToleranceTablesModulePresent, addToleranceTable, nullptr,
         KelTagKey(0x300A, 0x03A0)},
        {"RTPatientSetup", &Iod::isRTPatientSetupModulePresent, addPatientSetup, nullptr, KelTagKey(0x300A, 0x0180)},
        {"RTFractionScheme", &Iod::isRTFractionSchemeModulePresent, addFractionGroup, nullptr,
         KelTagKey(0x300A, 0x0070)},
        {"ClinicalTrialSeries", &Iod::isClinicalTrialSeriesModulePresent,
         [](Iod &o) { check(o.setClinicalTrialSeriesID("Series")); }, nullptr, KelTagKey(0x0012, 0x0060)},
        {"GeneralReference", &Iod::isGeneralReferenceModulePresent,
         [](Iod &o) { check(o.setDerivationDescription("Replanned")); }, nullptr, KelTagKey(0x0008, 0x2111)},
    };
    expectPresenceDecidesWrite(cases, setRequired);

    // What a written module leaves out: the empty type-2C review members, the prescription's
    // dose references without items; an empty type-2 member of a written module is written empty.
    Iod object;
    setRequired(object);
    check(object.setApprovalStatus("APPROVED"));
    check(object.setPrescriptionDescription("70 GyRBE"));
    check(object.setClinicalTrialTimePointDescription("Baseline"));
    KelDataset dataset;
    check(object.write(dataset));
    // The status is APPROVED and there are no review data, and the write still succeeds: an empty
    // type-2C member is left out silently, where an empty type-1 member would stop the write.
    for (const KelTagKey tag : {KelTagKey(0x300E, 0x0004), KelTagKey(0x300E, 0x0005), KelTagKey(0x300E, 0x0008),
                                KelTagKey(0x300A, 0x0010)})
        EXPECT_FALSE(dataset.tagExists(tag)) << tag;
    // The time point ID was never set. Only the description beside it made the module present, and
    // the ID then appears as an empty element. Checking existence as well as the text tells an
    // empty element from a missing one.
    EXPECT_TRUE(dataset.tagExists(KelTagKey(0x0012, 0x0050)));
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0012, 0x0050)), "");
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0012, 0x0051)), "Baseline");
}

TEST(IonPlanWrite, AnInvalidObjectIsRefusedWithoutTouchingTheDatasetOrTheSOPClassUID)
{
    // A write that goes through replaces PlanUID in the object, as shown above. A refused one must
    // stop before that step, so the foreign UID has to be still there afterwards.
    expectInvalidObjectRefused<Iod>(setRequired, PlanUID);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

TEST(IonPlanObject, ClearEmptiesTheSOPClassUIDAndCopiesAreDeepStartingAtTheFirstItem)
{
    Iod fresh;
    EXPECT_EQ(textOf(fresh, &Iod::getSOPClassUID), IonPlanUID);
    // A new object counts as valid with none of its required values set. Validity is not
    // completeness, and the missing values only come out when the object is written.
    EXPECT_TRUE(fresh.isValid());
    EXPECT_TRUE(fresh.getIonBeamSequence().isValid());
    fresh.clear();
    EXPECT_EQ(textOf(fresh, &Iod::getSOPClassUID), "");
    // Copying takes the empty UID over as it is; the copy does not get the class's own UID back
    // the way a newly made object does.
    const Iod clearedCopy(fresh);
    EXPECT_EQ(textOf(clearedCopy, &Iod::getSOPClassUID), "");

    Iod source;
    for (const char *number : {"1", "2"})
        check(add(source.getIonBeamSequence()).setBeamNumber(number));
    check(source.setRTPlanLabel("Source"));
    Iod copy(source);
    EXPECT_EQ(&copy.getIonBeamSequence().getCurrentItem(), &copy.getIonBeamSequence().getItem(0));
    // The copy is changed at three depths: a member of a beam, a sequence nested in that beam, and
    // a member of the object. A sequence shared at any of these levels would let the change show
    // in the source.
    check(copy.getIonBeamSequence().getItem(0).setBeamName("Changed"));
    add(copy.getIonBeamSequence().getItem(0).getIonControlPointSequence());
    check(copy.setRTPlanLabel("Copy"));
    EXPECT_EQ(textOf(source.getIonBeamSequence().getItem(0), &LumIonBeamSequence::Item::getBeamName), "");
    EXPECT_TRUE(source.getIonBeamSequence().getItem(0).getIonControlPointSequence().isEmpty());
    EXPECT_EQ(textOf(source, &Iod::getRTPlanLabel), "Source");

    Iod assigned;
    // The source has no tolerance tables, so this item shows whether assignment replaces the
    // contents or merges them.
    add(assigned.getIonToleranceTableSequence());
    assigned = source;
    ASSERT_EQ(assigned.getIonBeamSequence().getNumberOfItems(), 2u);
    EXPECT_TRUE(assigned.getIonToleranceTableSequence().isEmpty());
    EXPECT_NE(&assigned.getIonBeamSequence().getItem(0), &source.getIonBeamSequence().getItem(0));
    // The position is moved off the first item before the self-assignment. An assignment that
    // rebuilt the items, or went back to the first as a copy does, would leave a different current
    // item from the one remembered here.
    assigned.getIonBeamSequence().gotoItem(1);
    const LumIonBeamSequence::Item *current = &assigned.getIonBeamSequence().getCurrentItem();
    Iod &self = assigned;
    assigned = self;
    EXPECT_EQ(&assigned.getIonBeamSequence().getCurrentItem(), current);

    // After clear a write puts the ion plan UID back.
    assigned.clear();
    setRequired(assigned);
    KelDataset dataset;
    check(assigned.write(dataset));
    EXPECT_EQ(stringIn(dataset, SOPClassTag), IonPlanUID);
    const Iod &constant = assigned;
    // The addresses are compared because the const accessor must hand out the object's own
    // sequence. A copy with equal contents would pass a comparison by value.
    EXPECT_EQ(&constant.getIonBeamSequence(), &assigned.getIonBeamSequence());
    EXPECT_EQ(&constant.getIonToleranceTableSequence(), &assigned.getIonToleranceTableSequence());
}

} // namespace
