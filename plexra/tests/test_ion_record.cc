// LumIonBeamsTreatmentRecordIOD: the SOP Class UID check, the read gates (the treatment summary
// opened by its status or either of its dates, gates only at the top level), the module order
// (clinical trial study before patient study, the record modules between the equipment and the
// general reference); the write rules by type, what a default record and a record without
// session beams leave in the dataset, the presence tests deciding what is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"

namespace {

using namespace plexratest;
using Iod = LumIonBeamsTreatmentRecordIOD;
using Beam = LumTreatmentSessionIonBeamSequence::Item;

const char *const RecordUID = "1.2.840.10008.5.1.4.1.1.481.9";
const char *const IonPlanUID = "1.2.840.10008.5.1.4.1.1.481.8";

const KelTagKey SOPClassTag(0x0008, 0x0016);
const KelTagKey SOPInstanceTag(0x0008, 0x0018);
const KelTagKey SessionBeamTag(0x3008, 0x0021);
const KelTagKey TreatmentMachineTag(0x300A, 0x0206);
const KelTagKey PatientSetupTag(0x300A, 0x0180);
const KelTagKey MeasuredDoseReferenceTag(0x3008, 0x0010);
const KelTagKey CalculatedDoseReferenceTag(0x3008, 0x0070);
// These three tags each open the treatment summary when reading. The fraction group summary below
// belongs to the same module but is no gate: a dataset that has only that sequence reads as having
// no summary, whereas an item added to it in the record does make the module present for writing.
const KelTagKey CurrentTreatmentStatusTag(0x3008, 0x0200);
const KelTagKey FirstTreatmentDateTag(0x3008, 0x0054);
const KelTagKey MostRecentTreatmentDateTag(0x3008, 0x0056);
const KelTagKey FractionGroupSummaryTag(0x3008, 0x0220);

std::vector<std::string> warnings(const LogCapture &log)
{
    // The position of a text in the returned list matters, since two of the read tests take it as
    // the order in which the modules were read.
    return log.texts(WarningLevel);
}

bool saw(const std::vector<std::string> &texts, const std::string &text)
{
    // The whole message has to match, including the module name and the type at its end, so a
    // similar warning from another module does not count.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void addSessionBeam(Iod &record, int number)
{
    // The copy test at the end relies on what the helper fills in: the beam made with number 1 is
    // named "Field 1" and holds one item in its control point delivery sequence.
    fillSessionBeam(add(record.getTreatmentSessionIonBeamSequence()), number);
}

// What a record needs to write: the type-1 members of the modules written always.
void setRequired(Iod &record)
{
    // The machine and the beam are appended to their sequences, so calling this twice on one
    // record would leave two of each. The life cycle test clears the record before it calls this
    // again. The SOP Class UID is not set here because the write supplies it.
    check(record.setStudyInstanceUID(uid(1)));
    check(record.setModality("RTRECORD"));
    check(record.setSeriesInstanceUID(uid(2)));
    check(record.setInstanceNumber("1"));
    check(add(record.getTreatmentMachineSequence()).setTreatmentMachineName("Gantry 1"));
    check(record.setPrimaryDosimeterUnit("NP"));
    addSessionBeam(record, 1);
    check(record.setSOPInstanceUID(uid(3)));
}

// The record's dataset with the required values, for the read cases.
void writeRequired(KelItem &dataset)
{
    // The dataset comes from the record's own write, so the read cases below also depend on
    // writing. If that breaks, they fail in their setup and not in the read they are about.
    Iod required;
    setRequired(required);
    check(required.write(dataset));
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(IonRecordRead, AWrongOrMissingSOPClassUIDFailsAndLeavesTheRecordCleared)
{
    // The record holds values and two beams before the read is refused, so that the emptiness
    // checked afterwards is the work of the read and not the state of a new record.
    const auto prepare = [](Iod &record) {
        setRequired(record);
        addSessionBeam(record, 2);
    };
    const auto cleared = [](Iod &record) {
        // A new record starts with its own UID, so an empty one shows that the failed read clears
        // even what the constructor put in.
        EXPECT_EQ(textOf(record, &Iod::getSOPClassUID), "");
        EXPECT_EQ(textOf(record, &Iod::getStudyInstanceUID), "");
        EXPECT_EQ(textOf(record, &Iod::getPrimaryDosimeterUnit), "");
        EXPECT_TRUE(record.getTreatmentSessionIonBeamSequence().isEmpty());
        EXPECT_TRUE(record.getTreatmentMachineSequence().isEmpty());
    };
    expectSOPClassRefused<Iod>(RecordUID, IonPlanUID, prepare, cleared);
}

TEST(IonRecordRead, TheWrongUIDIsReportedFromTheGeneratedCheckWithTheCompilersLocation)
{
    KelDataset dataset;
    // The dataset is complete and only the UID is then replaced, which leaves the class check as
    // the one reason for the read to fail.
    writeRequired(dataset);
    put(dataset, 0x0008, 0x0016, IonPlanUID);
    Iod record;
    // Capturing errors only keeps warnings out of the count, so the assertion of exactly one
    // message is about the UID error alone.
    LogCapture log(ErrorLevel);
    EXPECT_EQ(record.read(dataset), RT_EC_InvalidValue);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].text, "Invalid value for attribute SOPClassUID (0008,0016)");
    expectLoggedFromGeneratedSource(log.messages()[0], "LumIonBeamsTreatmentRecordIOD::checkDatasetForReading",
                                    "lumiontr.cc");
}

TEST(IonRecordRead, TheSOPClassAloneReportsTheModulesReadAlwaysInTheirOrderAndNoGatedOne)
{
    KelDataset dataset;
    put(dataset, 0x0008, 0x0016, RecordUID);
    Iod record;
    LogCapture log(WarningLevel);
    // The dataset has none of the required values and the read still succeeds. Missing type-1 and
    // type-2 attributes are only reported, and a wrong or missing SOP Class UID is what makes a
    // read fail.
    EXPECT_TRUE(record.read(dataset).good());
    const std::vector<std::string> texts = warnings(log);
    // In read order: the equipment, then the record modules, then the SOP common module.
    const std::vector<std::string> inOrder = {
        "PatientName (0010,0010) absent in PatientModule (type 2)",
        "StudyInstanceUID (0020,000D) absent in GeneralStudyModule (type 1)",
        "Modality (0008,0060) absent in RTSeriesModule (type 1)",
        "Manufacturer (0008,0070) absent in GeneralEquipmentModule (type 2)",
        "InstanceNumber (0020,0013) absent in RTGeneralTreatmentRecordModule (type 1)",
        "TreatmentDate (3008,0250) absent in RTGeneralTreatmentRecordModule (type 2)",
        "ReferencedRTPlanSequence (300C,0002) absent in RTGeneralTreatmentRecordModule (type 2)",
        "TreatmentMachineSequence (300A,0206) absent in RTTreatmentMachineRecordModule (type 1)",
        "NumberOfFractionsPlanned (300A,0078) absent in RTIonBeamsSessionRecordModule (type 2)",
        "PrimaryDosimeterUnit (300A,00B3) absent in RTIonBeamsSessionRecordModule (type 1)",
        "TreatmentSessionIonBeamSequence (3008,0021) absent in RTIonBeamsSessionRecordModule (type 1)",
        "SOPInstanceUID (0008,0018) absent in SOPCommonModule (type 1)"};
    // Starting at -1 lets the first warning be at index 0 and still count as later than its
    // predecessor.
    long last = -1;
    for (const std::string &warning : inOrder) {
        // A text that is not found gives the distance to the end, which equals the size. The
        // assertion after it catches that case, so a missing warning cannot pass as one that
        // merely comes late.
        const long at = std::find(texts.begin(), texts.end(), warning) - texts.begin();
        ASSERT_LT(at, static_cast<long>(texts.size())) << warning << " in " << ::testing::PrintToString(texts);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), warning), 1) << warning;
        EXPECT_GT(at, last) << warning;
        last = at;
    }
    // The search is for a part of the text, so "ClinicalTrial" covers the subject, study and
    // series modules together. The type does not matter: a module behind a closed gate may not
    // report even its type-1 members.
    for (const std::string &text : texts) {
        for (const char *module : {"ClinicalTrial", "FrameOfReferenceModule", "ApprovalModule", "RTPatientSetupModule",
                                   "MeasuredDoseReferenceRecordModule", "CalculatedDoseReferenceRecordModule",
                                   "RTTreatmentSummaryRecordModule"})
            EXPECT_EQ(text.find(module), std::string::npos) << text;
    }
    EXPECT_EQ(textOf(record, &Iod::getSOPClassUID), RecordUID);
    // After reading no sequence has a current item.
    EXPECT_FALSE(record.getTreatmentSessionIonBeamSequence().getCurrentItem().isValid());
}

// Which warnings a dataset with the required values gives beside what the case adds, and what
// the record holds afterwards.
TEST(IonRecordRead, TheGatesOpenOnTheirTagsAtTheTopLevelWhateverTheirValues)
{
    // Each case adds to a dataset that already has the required values. The reported texts must be
    // all the warnings that name a module, as their number is compared too; an empty list
    // therefore means that nothing of that kind may be logged.
    struct Case {
        const char *name;
        std::function<void(KelItem &)> put;
        std::vector<std::string> reported;
        std::function<void(Iod &)> expect;
    };
    // A gate looks for the tag and not for a value. The empty time point ID and the patient setup
    // sequence without items both open theirs. The first gives no warning because a type-2 member
    // may be empty, the second gives "empty" because the sequence is type 1, and neither makes its
    // module present in the record.
    const std::vector<Case> cases = {
        {"a subject ID without a gate tag", [](KelItem &d) { put(d, 0x0012, 0x0040, "S-1"); }, {},
         [](Iod &r) {
             // The ID was in the dataset but is not a gate tag, so it is dropped without a warning
             // and the record looks as if it had never been there.
             EXPECT_EQ(textOf(r, &Iod::getClinicalTrialSubjectID), "");
             EXPECT_FALSE(r.isClinicalTrialSubjectModulePresent(false));
         }},
        {"a clinical trial site name",
         [](KelItem &d) {
             // The site name opens the gate and the subject ID beside it is now read, unlike in
             // the case before. Once the module is open, its four other type-1 and type-2 members
             // are missed and reported.
             put(d, 0x0012, 0x0031, "Site");
             put(d, 0x0012, 0x0040, "S-1");
         },
         {"ClinicalTrialSponsorName (0012,0010) absent in ClinicalTrialSubjectModule (type 1)",
          "ClinicalTrialProtocolID (0012,0020) absent in ClinicalTrialSubjectModule (type 1)",
          "ClinicalTrialProtocolName (0012,0021) absent in ClinicalTrialSubjectModule (type 2)",
          "ClinicalTrialSiteID (0012,0030) absent in ClinicalTrialSubjectModule (type 2)"},
         [](Iod &r) {
             EXPECT_EQ(textOf(r, &Iod::getClinicalTrialSubjectID), "S-1");
             // The same module is present in the loose sense, because it holds a value, and not in
             // the strict sense, because the sponsor name and the protocol ID are missing.
             EXPECT_TRUE(r.isClinicalTrialSubjectModulePresent(false));
             EXPECT_FALSE(r.isClinicalTrialSubjectModulePresent(true));
         }},
        {"an empty time point ID", [](KelItem &d) { put(d, 0x0012, 0x0050, ""); }, {},
         [](Iod &r) { EXPECT_FALSE(r.isClinicalTrialStudyModulePresent(false)); }},
        {"a summary comment and fraction group summary without status or dates",
         [](KelItem &d) {
             // Both belong to the summary module, yet neither opens it. The comment is used again
             // below beside a treatment date, and there it is read.
             put(d, 0x3008, 0x0202, "Comment");
             addDatasetItem(*addSequence(d, FractionGroupSummaryTag));
         },
         {},
         [](Iod &r) {
             EXPECT_EQ(textOf(r, &Iod::getTreatmentStatusComment), "");
             EXPECT_TRUE(r.getFractionGroupSummarySequence().isEmpty());
         }},
        {"a first treatment date", [](KelItem &d) { put(d, 0x3008, 0x0054, "20260101"); },
         {"CurrentTreatmentStatus (3008,0200) absent in RTTreatmentSummaryRecordModule (type 1)",
          "MostRecentTreatmentDate (3008,0056) absent in RTTreatmentSummaryRecordModule (type 2)"},
         [](Iod &r) {
             // A date alone opens the summary and makes it present, but the strict test also asks
             // for the type-1 treatment status. The warnings name that status and the other date.
             EXPECT_TRUE(r.isRTTreatmentSummaryRecordModulePresent(false));
             EXPECT_FALSE(r.isRTTreatmentSummaryRecordModulePresent(true));
         }},
        {"a most recent treatment date and a comment",
         [](KelItem &d) {
             put(d, 0x3008, 0x0056, "20260202");
             put(d, 0x3008, 0x0202, "Comment");
         },
         {"CurrentTreatmentStatus (3008,0200) absent in RTTreatmentSummaryRecordModule (type 1)",
          "FirstTreatmentDate (3008,0054) absent in RTTreatmentSummaryRecordModule (type 2)"},
         [](Iod &r) { EXPECT_EQ(textOf(r, &Iod::getTreatmentStatusComment), "Comment"); }},
        {"a current treatment status only inside a nested item",
         [](KelItem &d) {
             // The session beam item is already there from the required values. A status and a
             // measured dose reference inside it carry the right tags at the wrong level, so
             // neither the summary nor the dose reference module may be read from them.
             KelItem &beam = *findSequence(d, SessionBeamTag)->getItem(0);
             put(beam, 0x3008, 0x0200, "ONGOING");
             addDatasetItem(*addSequence(beam, MeasuredDoseReferenceTag));
         },
         {}, [](Iod &r) { EXPECT_FALSE(r.isRTTreatmentSummaryRecordModulePresent(false)); }},
        {"a patient setup sequence without items", [](KelItem &d) { addSequence(d, PatientSetupTag); },
         {"PatientSetupSequence (300A,0180) empty in RTPatientSetupModule (type 1)"},
         [](Iod &r) { EXPECT_FALSE(r.isRTPatientSetupModulePresent(false)); }},
        {"measured and calculated dose references",
         [](KelItem &d) {
             // The added items are empty, so anything reported for them would name their sequence
             // and not a module. The count below leaves such texts out, which is why this case
             // expects none.
             addDatasetItem(*addSequence(d, MeasuredDoseReferenceTag));
             addDatasetItem(*addSequence(d, CalculatedDoseReferenceTag));
         },
         {},
         [](Iod &r) {
             EXPECT_EQ(r.getMeasuredDoseReferenceSequence().getNumberOfItems(), 1u);
             EXPECT_EQ(r.getCalculatedDoseReferenceSequence().getNumberOfItems(), 1u);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KelDataset dataset;
        writeRequired(dataset);
        c.put(dataset);
        Iod record;
        // The capture starts after the dataset has been made, so that what writing the required
        // values may log is not counted with the messages of the read.
        LogCapture log(WarningLevel);
        EXPECT_TRUE(record.read(dataset).good());
        // Every warning of a record member concerns what the case adds: the required values are
        // there, and the items the cases add report nothing of their own modules.
        const std::vector<std::string> texts = warnings(log);
        // A text such as "absent in PatientModule (type 2)" is counted and one such as "absent in
        // IonBeamSequence (type 1)" is not. A multiplicity warning is not counted either, since it
        // ends with the module name and gives no type.
        const long ofModules = std::count_if(texts.begin(), texts.end(), [](const std::string &text) {
            return text.find("Module (type") != std::string::npos;
        });
        // Finding each expected text and then comparing the numbers together rule out both a
        // missing warning and an extra one.
        for (const std::string &text : c.reported)
            EXPECT_TRUE(saw(texts, text)) << text << " in " << ::testing::PrintToString(texts);
        EXPECT_EQ(ofModules, static_cast<long>(c.reported.size())) << ::testing::PrintToString(texts);
        c.expect(record);
    }
}

TEST(IonRecordRead, TheClinicalTrialStudyIsReadBeforeThePatientStudyAndASecondReadReplacesEverything)
{
    KelDataset dataset;
    writeRequired(dataset);
    // Both attributes take one value and get two, which gives one warning from each module without
    // failing the read. The positions of these two warnings in the log then show which module was
    // read first.
    put(dataset, 0x0012, 0x0050, "T1\\T2");      // clinical trial study, VM 1
    put(dataset, 0x0010, 0x1010, "030Y\\031Y");  // patient study, VM 1
    KelSequenceOfItems &beams = *findSequence(dataset, SessionBeamTag);
    // The second beam is a copy of the first, so it is complete and only its number has to be
    // changed. There is no delete after the insert because the item is left to the sequence.
    KelItem *second = new KelItem(*beams.getItem(0));
    put(*second, 0x300C, 0x0006, "2");
    ASSERT_TRUE(beams.insert(second, 1).good());
    Iod record;
    // The record starts with three beams and a status that the dataset does not have. A read that
    // appended would end with five beams, and one that only overwrote what it found would keep the
    // status.
    addSessionBeam(record, 7);
    addSessionBeam(record, 8);
    addSessionBeam(record, 9);
    check(record.setCurrentTreatmentStatus("ONGOING"));
    LogCapture log(WarningLevel);
    ASSERT_TRUE(record.read(dataset).good());
    const std::vector<std::string> texts = warnings(log);
    // A text that is missing gives the size of the list. Since the trial position must be below
    // the patient position and that one below the size, the two comparisons also prove that both
    // warnings were logged.
    const auto at = [&texts](const char *text) { return std::find(texts.begin(), texts.end(), text) - texts.begin(); };
    const long trial = at("ClinicalTrialTimePointID (0012,0050) VM != 1 in ClinicalTrialStudyModule");
    const long patient = at("PatientAge (0010,1010) VM != 1 in PatientStudyModule");
    EXPECT_LT(trial, patient) << ::testing::PrintToString(texts);
    EXPECT_LT(patient, static_cast<long>(texts.size())) << ::testing::PrintToString(texts);
    ASSERT_EQ(record.getTreatmentSessionIonBeamSequence().getNumberOfItems(), 2u);
    int number = 0;
    // Item 1 is the inserted copy. The number 2 read here shows that the items keep the order of
    // the dataset, and that nothing of the beams 7, 8 and 9 is left.
    check(record.getTreatmentSessionIonBeamSequence().getItem(1).getReferencedBeamNumber(number, 0));
    EXPECT_EQ(number, 2);
    EXPECT_EQ(textOf(record, &Iod::getCurrentTreatmentStatus), "");
    // The value with too many parts is kept whole: the warning does not cut it down to the first
    // value or drop it.
    EXPECT_EQ(textOf(record, &Iod::getClinicalTrialTimePointID), "T1\\T2");
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(IonRecordWrite, ADefaultRecordWritesThePatientsTypeTwoMembersAndFailsAtTheStudyUID)
{
    expectNewObjectWriteFailsAtTheStudyUID<Iod>();
}

TEST(IonRecordWrite, TheRequiredValuesAloneWriteTheModulesWrittenAlwaysWithTheirTypeTwoMembersEmpty)
{
    Iod record;
    setRequired(record);
    // The UID of another class is set to show that the write replaces it in the dataset and in the
    // record, which the two UID checks below confirm.
    check(record.setSOPClassUID(IonPlanUID));
    KelDataset dataset;
    // Kept: an attribute the record leaves out (type 3, empty). Replaced: a type-2 one it writes.
    put(dataset, 0x0008, 0x0080, "Old institution");
    put(dataset, 0x3008, 0x0250, "20000101");
    ASSERT_TRUE(record.write(dataset).good());
    // There are 26 tags in ascending order, 25 from the record and the old (0008,0080) that it
    // leaves alone. The beams and the machine appear as one tag each, since only the top level is
    // listed.
    const std::vector<KelTagKey> written = {
        {0x0008, 0x0016}, {0x0008, 0x0018}, {0x0008, 0x0020}, {0x0008, 0x0030}, {0x0008, 0x0050},
        {0x0008, 0x0060}, {0x0008, 0x0070}, {0x0008, 0x0080}, {0x0008, 0x0090}, {0x0008, 0x1070},
        {0x0010, 0x0010}, {0x0010, 0x0020}, {0x0010, 0x0030}, {0x0010, 0x0040}, {0x0020, 0x000D},
        {0x0020, 0x000E}, {0x0020, 0x0010}, {0x0020, 0x0011}, {0x0020, 0x0013}, {0x3008, 0x0021},
        {0x3008, 0x0250}, {0x3008, 0x0251}, {0x300A, 0x0078}, {0x300A, 0x00B3}, {0x300A, 0x0206},
        {0x300C, 0x0002}};
    // The count is asserted before the loop because the loop runs over the dataset and indexes
    // this list; with more elements than expected it would read past the end.
    ASSERT_EQ(dataset.card(), written.size());
    for (unsigned long i = 0; i < dataset.card(); ++i)
        EXPECT_EQ(dataset.getElement(i)->getTag().getKey(), written[i]) << i;
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0008, 0x0080)), "Old institution");
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x3008, 0x0250)), "");
    // A type-2 sequence without items is still written, as an empty sequence, in the same way as
    // an empty type-2 value.
    EXPECT_EQ(findSequence(dataset, KelTagKey(0x300C, 0x0002))->card(), 0u);
    EXPECT_EQ(stringIn(dataset, SOPClassTag), RecordUID);
    EXPECT_EQ(textOf(record, &Iod::getSOPClassUID), RecordUID);

    // A second write into the same dataset changes nothing.
    KelDataset again(dataset);
    ASSERT_TRUE(record.write(again).good());
    expectAlike(dataset, again, "");
}

TEST(IonRecordWrite, WithoutSessionBeamsTheWriteStopsAfterTheSessionAttributesBeforeTheSequence)
{
    Iod record;
    setRequired(record);
    // The rest of the record stays complete, so the missing beams are the only reason for the
    // failure.
    record.getTreatmentSessionIonBeamSequence().clear();
    // The next values are chosen from both sides of the point of failure. The fraction group
    // number and the trial data are written before the beams and must reach the dataset; the
    // treatment summary and the referenced series come after them and must not.
    check(record.setReferencedFractionGroupNumber("1"));
    check(record.setClinicalTrialSponsorName("Sponsor"));
    check(record.setClinicalTrialProtocolID("P-1"));
    check(record.setFirstTreatmentDate("20260101"));
    check(record.setCurrentTreatmentStatus("ONGOING"));
    // The item is left empty on purpose: the write stops before it gets here, so nothing about it
    // may be reported.
    add(record.getReferencedSeriesSequence());
    KelDataset dataset;
    LogCapture log(WarningLevel);
    EXPECT_EQ(record.write(dataset), RT_EC_InvalidValue);
    // The whole list is compared and not searched, because the write has to stop at the first
    // failure and report nothing further.
    EXPECT_EQ(warnings(log), std::vector<std::string>{"TreatmentSessionIonBeamSequence (3008,0021) absent in "
                                                      "RTIonBeamsSessionRecordModule (type 1)"});
    // A failed write does not undo what it has done. These elements stay in the dataset, so a
    // caller cannot take it as unchanged after an error.
    for (const KelTagKey &tag : {KelTagKey(0x0012, 0x0010), KelTagKey(0x0020, 0x0013), TreatmentMachineTag,
                                 KelTagKey(0x300C, 0x0022), KelTagKey(0x300A, 0x0078), KelTagKey(0x300A, 0x00B3)})
        EXPECT_TRUE(dataset.tagExists(tag)) << tag;
    for (const KelTagKey &tag : {SessionBeamTag, CurrentTreatmentStatusTag, FirstTreatmentDateTag,
                                 MostRecentTreatmentDateTag, SOPClassTag, SOPInstanceTag, KelTagKey(0x0008, 0x1115)})
        EXPECT_FALSE(dataset.tagExists(tag)) << tag;
}

TEST(IonRecordWrite, TheFirstEmptyTypeOneMemberFailsTheWriteAfterWhatPrecedesIt)
{
    // Both are used as marks of progress: the dosimeter unit is written directly before the
    // session beams, and the instance number comes with the general record data before the
    // machine.
    const KelTagKey unit(0x300A, 0x00B3), instance(0x0020, 0x0013);
    // The last two columns are a tag that must be in the dataset after the failure and one that
    // must not. With the instance number blanked, (0008,0070) of the equipment is there and the
    // treatment date (3008,0250), which follows in the same module, is not.
    const std::vector<WriteFailureCase<Iod>> cases = {
        {"InstanceNumber", [](Iod &r) { check(r.setInstanceNumber("", false)); },
         "InstanceNumber (0020,0013) absent in RTGeneralTreatmentRecordModule (type 1)", KelTagKey(0x0008, 0x0070),
         KelTagKey(0x3008, 0x0250)},
        {"TreatmentMachineSequence", [](Iod &r) { r.getTreatmentMachineSequence().clear(); },
         "TreatmentMachineSequence (300A,0206) absent in RTTreatmentMachineRecordModule (type 1)", instance, unit},
        {"PrimaryDosimeterUnit", [](Iod &r) { check(r.setPrimaryDosimeterUnit("", false)); },
         "PrimaryDosimeterUnit (300A,00B3) absent in RTIonBeamsSessionRecordModule (type 1)",
         KelTagKey(0x300A, 0x0078), SessionBeamTag},
        {"NumberOfControlPoints of a session beam",
         [](Iod &r) {
             // The failure is inside an item, and the tag expected to be missing is that of the
             // whole sequence: a sequence with an incomplete item does not reach the dataset, not
             // even in part.
             check(r.getTreatmentSessionIonBeamSequence().getItem(0).setNumberOfControlPoints("", false));
         },
         "NumberOfControlPoints (300A,0110) absent in TreatmentSessionIonBeamSequence (type 1)", unit,
         SessionBeamTag},
        {"CurrentTreatmentStatus beside a first treatment date",
         [](Iod &r) { check(r.setFirstTreatmentDate("20260101")); },
         "CurrentTreatmentStatus (3008,0200) absent in RTTreatmentSummaryRecordModule (type 1)", SessionBeamTag,
         FirstTreatmentDateTag},
        {"ClinicalTrialProtocolID beside a sponsor", [](Iod &r) { check(r.setClinicalTrialSponsorName("Sponsor")); },
         "ClinicalTrialProtocolID (0012,0020) absent in ClinicalTrialSubjectModule (type 1)",
         KelTagKey(0x0012, 0x0010), KelTagKey(0x0020, 0x000D)},
        {"SOPInstanceUID", [](Iod &r) { check(r.setSOPInstanceUID("", false)); },
         "SOPInstanceUID (0008,0018) absent in SOPCommonModule (type 1)", SOPClassTag, KelTagKey(0x0008, 0x1115)},
    };
    expectWriteFailures<Iod>(cases, &setRequired);
}

TEST(IonRecordWrite, AnInvalidRecordIsRefusedUntouched)
{
    // A write that succeeds would replace the foreign UID, so finding it unchanged afterwards
    // shows that the refusal comes before the write touches the record.
    expectInvalidObjectRefused<Iod>(setRequired, IonPlanUID);
}

TEST(IonRecordWrite, ThePresenceTestsDecideWhichOptionalModulesAreWritten)
{
    // A new record holds its SOP Class UID and nothing else. It is valid, but no optional module
    // may count as present on that basis, in the loose or in the strict form.
    Iod fresh;
    EXPECT_TRUE(fresh.isValid());
    for (bool complete : {false, true}) {
        // The tests share one signature, so pointers to them can stand in one list and be called
        // on the same record. A new optional module has to be added here as well as to the table
        // below.
        for (auto test : {&Iod::isClinicalTrialSubjectModulePresent, &Iod::isClinicalTrialStudyModulePresent,
                          &Iod::isPatientStudyModulePresent, &Iod::isClinicalTrialSeriesModulePresent,
                          &Iod::isRTPatientSetupModulePresent, &Iod::isMeasuredDoseReferenceRecordModulePresent,
                          &Iod::isCalculatedDoseReferenceRecordModulePresent,
                          &Iod::isRTTreatmentSummaryRecordModulePresent, &Iod::isGeneralReferenceModulePresent,
                          &Iod::isCommonInstanceReferenceModulePresent})
            EXPECT_FALSE((fresh.*test)(complete));
    }
    // The tag in the last column need not be the one that was set. The consent item makes the
    // trial study module present and the tag looked for is the time point ID, and the treatment
    // summary is recognized by its most recent date; both are type-2 members that are then written
    // empty.
    const std::vector<PresenceCase<Iod>> cases = {
        {"clinical trial subject", &Iod::isClinicalTrialSubjectModulePresent,
         [](Iod &r) { check(r.setClinicalTrialSiteName("Site")); },
         [](Iod &r) {
             // The site name already makes the module present, but these two type-1 values have to
             // follow before the record can be written.
             check(r.setClinicalTrialSponsorName("Sponsor"));
             check(r.setClinicalTrialProtocolID("P-1"));
         },
         KelTagKey(0x0012, 0x0031)},
        {"clinical trial study", &Iod::isClinicalTrialStudyModulePresent,
         [](Iod &r) { check(add(r.getConsentForClinicalTrialUseSequence()).setConsentForDistributionFlag("NO")); }, nullptr, KelTagKey(0x0012, 0x0050)},
        {"patient study", &Iod::isPatientStudyModulePresent, [](Iod &r) { check(r.setPatientSexNeutered("ALTERED")); },
         nullptr, KelTagKey(0x0010, 0x2203)},
        {"clinical trial series", &Iod::isClinicalTrialSeriesModulePresent,
         [](Iod &r) { check(r.setClinicalTrialSeriesID("Series")); }, nullptr, KelTagKey(0x0012, 0x0060)},
        {"patient setup", &Iod::isRTPatientSetupModulePresent,
         [](Iod &r) { check(add(r.getPatientSetupSequence()).setPatientSetupNumber("1")); }, nullptr, PatientSetupTag},
        {"measured dose references", &Iod::isMeasuredDoseReferenceRecordModulePresent,
         [](Iod &r) { check(add(r.getMeasuredDoseReferenceSequence()).setDoseUnits("GY")); }, nullptr,
         MeasuredDoseReferenceTag},
        {"calculated dose references", &Iod::isCalculatedDoseReferenceRecordModulePresent,
         [](Iod &r) { add(r.getCalculatedDoseReferenceSequence()); }, nullptr, CalculatedDoseReferenceTag},
        {"treatment summary", &Iod::isRTTreatmentSummaryRecordModulePresent,
         [](Iod &r) { add(r.getFractionGroupSummarySequence()); },
         [](Iod &r) { check(r.setCurrentTreatmentStatus("ONGOING")); }, MostRecentTreatmentDateTag},
        {"general reference", &Iod::isGeneralReferenceModulePresent,
         [](Iod &r) { check(r.setDerivationDescription("Merged")); }, nullptr, KelTagKey(0x0008, 0x2111)},
        {"common instance reference", &Iod::isCommonInstanceReferenceModulePresent,
         [](Iod &r) {
             // The series item and the instance item inside it are both given their UIDs. The
             // module needs a reference that can really be written, since an item lacking a type-1
             // member would stop the write.
             LumReferencedSeriesSequence::Item &series = add(r.getReferencedSeriesSequence());
             check(series.setSeriesInstanceUID(uid(4)));
             LumReferencedInstanceSequence::Item &instance = add(series.getReferencedInstanceSequence());
             check(instance.setReferencedSOPClassUID(IonPlanUID));
             check(instance.setReferencedSOPInstanceUID(uid(5)));
         },
         nullptr, KelTagKey(0x0008, 0x1115)},
    };
    expectPresenceDecidesWrite<Iod>(cases, &setRequired);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

TEST(IonRecordObject, CopiesAreDeepAndClearEmptiesTheSOPClassUIDUntilTheNextWrite)
{
    // The source gets two beams so that the assignment further down can be checked by a count that
    // differs from the single beam of the required values.
    Iod source;
    setRequired(source);
    addSessionBeam(source, 2);
    Iod copy(source);
    // The copy is changed in a beam and in a sequence nested in that beam. The source must keep
    // its name and its one control point item, which it would lose if the two records shared items
    // at either level.
    check(copy.getTreatmentSessionIonBeamSequence().getItem(0).setBeamName("Changed"));
    copy.getTreatmentSessionIonBeamSequence().getItem(0).getIonControlPointDeliverySequence().clear();
    EXPECT_EQ(textOf(source.getTreatmentSessionIonBeamSequence().getItem(0), &Beam::getBeamName), "Field 1");
    EXPECT_EQ(source.getTreatmentSessionIonBeamSequence()
                  .getItem(0)
                  .getIonControlPointDeliverySequence()
                  .getNumberOfItems(),
              1u);
    Iod assigned;
    assigned = source;
    EXPECT_EQ(assigned.getTreatmentSessionIonBeamSequence().getNumberOfItems(), 2u);
    // Clearing takes away the required values along with the UID, so they are all set again before
    // the write. The UID is the one thing not set here, and the last check shows that the write
    // puts it back.
    assigned.clear();
    EXPECT_EQ(textOf(assigned, &Iod::getSOPClassUID), "");
    setRequired(assigned);
    KelDataset dataset;
    check(assigned.write(dataset));
    EXPECT_EQ(stringIn(dataset, SOPClassTag), RecordUID);
}

} // namespace
