// LumStructureSetIOD, the first object class generated from module tables: the SOP Class UID
// check and the read gates, the levels and the virtual dispatch a derived class relies on, the
// write rules by type and the presence tests, life cycle and accessors; a file with every
// attribute, written by pydicom, through read, write and save unchanged; and a complete structure
// set that dciodvfy accepts.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "logcapture.h"
#include "objectfiles.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "schematables.h"
#include "testutil.h"

namespace {

using namespace plexratest;
using Iod = LumStructureSetIOD;
using TextGetter = UtCondition (Iod::*)(UtString &, signed long) const;

// The storage UID is what the constructor sets, what a read demands and what a write puts back.
// PlanUID is a well-formed UID of another object class, so a dataset holding it fails on the
// comparison and not on the form of the value.
const char *const StructureSetUID = "1.2.840.10008.5.1.4.1.1.481.3";
const char *const PlanUID = "1.2.840.10008.5.1.4.1.1.481.5";
const char *const CTImageStorage = "1.2.840.10008.5.1.4.1.1.2";
const KelTagKey SOPClassUIDTag(0x0008, 0x0016);
// Logged at error level for a single value that differs from the storage UID. An absent, empty or
// multi-valued UID also fails the read, but through the value check, which logs a warning and not
// this text.
const char *const SOPClassMessage = "Invalid value for attribute SOPClassUID (0008,0016)";


// Every value a write requires and one type-3 value after the last required one.
void setRequired(Iod &object)
{
    check(object.setStudyInstanceUID(uid(1)));
    check(object.setModality("RTSTRUCT"));
    check(object.setSeriesInstanceUID(uid(2)));
    check(object.setStructureSetLabel("Plan A"));
    check(object.setSOPInstanceUID(uid(3)));
    // The optional value comes after every required one in write order. A write that fails at a
    // required member therefore leaves this date out, and the failure cases look for that.
    check(object.setInstanceCreationDate("20240105"));
    // The three sequences are joined by ROI number: the contour item and the observation both
    // refer to ROI 1 defined here. The SOP Class UID is not set, because the constructor supplies
    // it and write refreshes it.
    LumStructureSetROISequence::Item &roi = add(object.getStructureSetROISequence());
    check(roi.setROINumber("1"));
    check(roi.setReferencedFrameOfReferenceUID(uid(4)));
    check(add(object.getROIContourSequence()).setReferencedROINumber("1"));
    LumRTROIObservationsSequence::Item &observation = add(object.getRTROIObservationsSequence());
    check(observation.setObservationNumber("1"));
    check(observation.setReferencedROINumber("1"));
}

bool holds(KelItem &dataset, unsigned short group, unsigned short element)
{
    return dataset.tagExists(KelTagKey(group, element), false);
}

// ---------------------------------------------------------------------------------------------
// Reading: the SOP Class UID check

struct SOPClassCase {
    const char *name;
    std::function<void(KelItem &)> put; // what the dataset holds under (0008,0016)
    const char *warning;                // the value check's warning, or null
    // In the table a case has either a warning or this error, not both, because the test demands
    // exactly one message from each read.
    bool error;                         // the error of a wrong UID
};

// A read clears the object before the UID check can refuse the dataset, so a failed read leaves
// neither old nor new values. Both kinds are planted to show it: Former^Value in the object,
// Doe^John and Label in the dataset.
TEST(StructureSetRead, AWrongOrMissingSOPClassUIDFailsAndLeavesTheObjectCleared)
{
    // The value check (presence, emptiness, multiplicity) runs first and the comparison follows
    // only if it passes. PlanUID is one proper value, so it gets through to the error. The storage
    // UID followed by PlanUID stops at VM != 1, although its first value would match.
    const std::vector<SOPClassCase> cases = {
        {"absent", [](KelItem &) {}, "SOPClassUID (0008,0016) absent in SOPCommonModule (type 1)", false},
        {"empty",
         [](KelItem &d) { ASSERT_TRUE(d.insert(new KelUniqueIdentifier(KelTag(SOPClassUIDTag), 0)).good()); },
         "SOPClassUID (0008,0016) empty in SOPCommonModule (type 1)", false},
        {"another object's UID", [](KelItem &d) { put(d, 0x0008, 0x0016, PlanUID); }, nullptr, true},
        {"two values, the first one right",
         [](KelItem &d) { put(d, 0x0008, 0x0016, (std::string(StructureSetUID) + "\\" + PlanUID).c_str()); },
         "SOPClassUID (0008,0016) VM != 1 in SOPCommonModule", false},
    };
    for (const SOPClassCase &c : cases) {
        SCOPED_TRACE(c.name);
        KelDataset dataset;
        c.put(dataset);
        put(dataset, 0x0010, 0x0010, "Doe^John");
        put(dataset, 0x3006, 0x0002, "Label");
        Iod object;
        setRequired(object);
        check(object.setPatientName("Former^Value"));
        // The capture starts after the object and dataset are filled, so it holds what the read
        // logs and nothing from the setup. At warning level it records errors as well, which lets
        // one capture serve both kinds of case.
        LogCapture log(WarningLevel);
        EXPECT_EQ(object.read(dataset), RT_EC_InvalidValue);
        EXPECT_EQ(log.count(ErrorLevel, SOPClassMessage), c.error ? 1 : 0);
        if (c.warning) {
            EXPECT_EQ(log.count(WarningLevel, c.warning), 1) << ::testing::PrintToString(log.texts());
        }
        // One message in total also shows that the read stopped at the UID. Had the modules been
        // read, the missing StudyInstanceUID and the other required members would have added their
        // own warnings.
        EXPECT_EQ(log.messages().size(), 1u) << ::testing::PrintToString(log.texts());
        // Cleared, and nothing read.
        EXPECT_EQ(textOf(object, &Iod::getSOPClassUID), "");
        EXPECT_EQ(textOf(object, &Iod::getPatientName), "");
        EXPECT_EQ(textOf(object, &Iod::getStructureSetLabel), "");
        EXPECT_TRUE(object.getStructureSetROISequence().isEmpty());
        EXPECT_TRUE(object.getRTROIObservationsSequence().isEmpty());
    }
}

// Besides the text, the origin of the message is fixed: the method checkDatasetForReading in
// lumstrct.cc. Moving the log statement out of that method into a shared helper would change the
// recorded location and fail this test.
TEST(StructureSetRead, TheWrongUIDIsReportedFromTheGeneratedCheckWithTheCompilersLocation)
{
    KelDataset dataset;
    put(dataset, 0x0008, 0x0016, PlanUID);
    Iod object;
    LogCapture log(ErrorLevel);
    EXPECT_EQ(object.read(dataset), RT_EC_InvalidValue);
    // This must stop the test on failure, because the lines below index the first message.
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].text, SOPClassMessage);
    // The file and line are those of the statement in the generated source that logs.
    expectLoggedFromGeneratedSource(log.messages()[0], "LumStructureSetIOD::checkDatasetForReading", "lumstrct.cc");

    // Without the error level enabled nothing is logged, and the read still fails.
    LogCapture quiet(ErrorLevel + 1);
    EXPECT_EQ(object.read(dataset), RT_EC_InvalidValue);
    EXPECT_TRUE(quiet.messages().empty());
}

// Apart from the SOP Class UID, a missing required member does not fail a read. It is reported as
// a warning and left empty, so a caller that needs a complete object cannot rely on the result of
// read alone.
TEST(StructureSetRead, ADatasetWithOnlyTheSOPClassUIDReadsAndReportsTheAbsentRequiredMembers)
{
    Iod object;
    // The object is filled first so that the empty StudyInstanceUID and ROI sequence checked below
    // prove that the read removed uid(1) and the ROI, and not merely that they were never set.
    setRequired(object);
    // The last list names gated modules. The dataset holds none of their gate tags, so they are
    // not read, and their type-1 members, such as ApprovalStatus, must not be reported as absent.
    expectBareRead(object, StructureSetUID,
                   {"PatientName (0010,0010) absent in PatientModule (type 2)",
                    "StudyInstanceUID (0020,000D) absent in GeneralStudyModule (type 1)",
                    "StructureSetLabel (3006,0002) absent in StructureSetModule (type 1)",
                    "StructureSetROISequence (3006,0020) absent in StructureSetModule (type 1)",
                    "ROIContourSequence (3006,0039) absent in ROIContourModule (type 1)",
                    "SOPInstanceUID (0008,0018) absent in SOPCommonModule (type 1)"},
                   {"ClinicalTrial", "ApprovalModule"});
    EXPECT_EQ(textOf(object, &Iod::getSOPClassUID), StructureSetUID);
    EXPECT_EQ(textOf(object, &Iod::getStudyInstanceUID), "");
    EXPECT_TRUE(object.getStructureSetROISequence().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Reading: gates and levels

struct GateCase {
    const char *name;
    // Adds the attributes under test. The SOP Class UID is handed to afterRead separately, so a
    // case need not supply it.
    std::function<void(KelItem &)> put;
    TextGetter getter;
    const char *expected; // what the getter yields after the read
};

// Some modules are read only if the dataset has one of their gate tags; other attributes of the
// module do not open it. Subject ID (0012,0040) alone is ignored, but with the site name
// (0012,0031) beside it the same ID is read. The last two rows belong to modules without a gate,
// where a single attribute is enough.
TEST(StructureSetRead, AGatedModuleIsReadOnlyWhenTheDatasetItselfHoldsAGateTag)
{
    const std::vector<GateCase> cases = {
        {"subject ID alone", [](KelItem &d) { put(d, 0x0012, 0x0040, "S1"); }, &Iod::getClinicalTrialSubjectID, ""},
        {"subject ID with the site name",
         [](KelItem &d) {
             put(d, 0x0012, 0x0040, "S1");
             // The site name opens the gate even though the required sponsor name is absent. A
             // gate decides whether the module is read, not whether it is complete.
             put(d, 0x0012, 0x0031, "Site");
         },
         &Iod::getClinicalTrialSubjectID, "S1"},
        {"sponsor only inside a nested item",
         [](KelItem &d) {
             put(d, 0x0012, 0x0040, "S1");
             // The sponsor name would open the gate at the top level of the dataset. Here it sits
             // in an item of a sequence, so a gate test that searched nested items would wrongly
             // read S1.
             KelItem *item = addDatasetItem(*addSequence(d, KelTagKey(0x0010, 0x1002)));
             put(*item, 0x0012, 0x0010, "Sponsor");
         },
         &Iod::getClinicalTrialSubjectID, ""},
        {"time point description alone", [](KelItem &d) { put(d, 0x0012, 0x0051, "Week 1"); },
         &Iod::getClinicalTrialTimePointDescription, ""},
        {"time point description with its ID",
         [](KelItem &d) {
             put(d, 0x0012, 0x0051, "Week 1");
             // The time point ID (0012,0050) is the gate here; the description read through it is
             // not.
             put(d, 0x0012, 0x0050, "TP1");
         },
         &Iod::getClinicalTrialTimePointDescription, "Week 1"},
        {"series ID alone", [](KelItem &d) { put(d, 0x0012, 0x0071, "CTS"); }, &Iod::getClinicalTrialSeriesID, ""},
        {"series ID with the coordinating centre",
         [](KelItem &d) {
             put(d, 0x0012, 0x0071, "CTS");
             // The coordinating centre (0012,0060) opens the series module in the same way, while
             // the series ID does not.
             put(d, 0x0012, 0x0060, "Centre");
         },
         &Iod::getClinicalTrialSeriesID, "CTS"},
        {"position reference indicator alone", [](KelItem &d) { put(d, 0x0020, 0x1040, "XY"); },
         &Iod::getPositionReferenceIndicator, "XY"},
        {"reviewer alone", [](KelItem &d) { put(d, 0x300E, 0x0008, "Doe^Ann"); }, &Iod::getReviewerName, ""},
        {"reviewer with the approval status",
         [](KelItem &d) {
             put(d, 0x300E, 0x0008, "Doe^Ann");
             // Reading and writing differ here. A reviewer name without the approval status is
             // skipped by a read, but the same name set in an object makes the Approval module
             // present for a write, which then fails for want of ApprovalStatus.
             put(d, 0x300E, 0x0002, "APPROVED");
         },
         &Iod::getReviewerName, "Doe^Ann"},
        {"patient study, ungated", [](KelItem &d) { put(d, 0x0010, 0x1010, "045Y"); }, &Iod::getPatientAge, "045Y"},
        {"general reference, ungated", [](KelItem &d) { put(d, 0x0008, 0x2111, "Derived"); },
         &Iod::getDerivationDescription, "Derived"},
    };
    for (const GateCase &c : cases) {
        // The row's member pointer is applied to the object after the read, so one loop can
        // compare any text attribute.
        const auto value = [&c](Iod &object) { return textOf(object, c.getter); };
        EXPECT_EQ(afterRead<Iod>(StructureSetUID, c.put, value), c.expected) << c.name;
    }
}

// Once a gate is open the module is treated like a mandatory one: all its members are read and
// absent type-1 members are reported. Two gates are opened by a member that is not type 1, so the
// required members beside them are missing, yet the read succeeds.
TEST(StructureSetRead, AnOpenGateReadsTheWholeModuleWithItsAbsentRequiredMembersReported)
{
    KelDataset dataset;
    put(dataset, 0x0008, 0x0016, StructureSetUID);
    // The position reference indicator is itself a gate tag, so it opens the Frame of Reference
    // module without the FrameOfReferenceUID, which is then reported.
    put(dataset, 0x0020, 0x1040, "XY");
    put(dataset, 0x0012, 0x0031, "Site");
    Iod object;
    LogCapture log(WarningLevel);
    EXPECT_TRUE(object.read(dataset).good());
    EXPECT_EQ(log.count(WarningLevel, "FrameOfReferenceUID (0020,0052) absent in FrameOfReferenceModule (type 1)"), 1);
    EXPECT_EQ(log.count(WarningLevel,
                      "ClinicalTrialSponsorName (0012,0010) absent in ClinicalTrialSubjectModule (type 1)"), 1);
    EXPECT_EQ(log.count(WarningLevel,
                      "ClinicalTrialProtocolID (0012,0020) absent in ClinicalTrialSubjectModule (type 1)"), 1);
    EXPECT_EQ(textOf(object, &Iod::getClinicalTrialSiteName), "Site");
}

// A dataset whose gated modules all hold a value, gate tags included, or (without gates) every
// value but the gate tags.
void putGatedModules(KelItem &dataset, bool gates)
{
    put(dataset, 0x0008, 0x0016, StructureSetUID);
    // The name belongs to a module without a gate and differs between the two forms, which lets a
    // test see that the second dataset really was read.
    put(dataset, 0x0010, 0x0010, gates ? "First^Patient" : "Second^Patient");
    put(dataset, 0x0012, 0x0040, "S1");
    put(dataset, 0x0012, 0x0051, "Week 1");
    put(dataset, 0x0012, 0x0071, "CTS");
    put(dataset, 0x300E, 0x0008, "Doe^Ann");
    // Without gates the clinical trial and approval values above are still in the dataset but
    // cannot be reached. The frame of reference gets nothing at all then, because its UID is a
    // gate tag.
    if (gates) {
        put(dataset, 0x0012, 0x0010, "Sponsor");
        put(dataset, 0x0012, 0x0050, "TP1");
        put(dataset, 0x0012, 0x0060, "Centre");
        put(dataset, 0x0020, 0x0052, uid(9).c_str());
        put(dataset, 0x300E, 0x0002, "APPROVED");
    }
}

// Getters with the text each yields after reading putGatedModules(dataset, true). The frame of
// reference literal is the text of uid(9), stored there, so the two must be changed together.
const std::vector<std::pair<TextGetter, const char *>> GatedValues = {
    {&Iod::getClinicalTrialSubjectID, "S1"},
    {&Iod::getClinicalTrialSponsorName, "Sponsor"},
    {&Iod::getClinicalTrialTimePointDescription, "Week 1"},
    {&Iod::getClinicalTrialSeriesID, "CTS"},
    {&Iod::getFrameOfReferenceUID, "1.2.826.0.1.3680043.2.1125.7.9"},
    {&Iod::getReviewerName, "Doe^Ann"},
};

// A closed gate makes the read skip the module, so it is the clearing at the start of read that
// removes the old values. Without it, Sponsor and APPROVED from the first dataset would stay in an
// object that now describes another patient.
TEST(StructureSetRead, ASecondReadEmptiesTheGatedModulesWhoseGatesStayClosed)
{
    KelDataset open, closed;
    putGatedModules(open, true);
    putGatedModules(closed, false);
    Iod object;
    ASSERT_TRUE(object.read(open).good());
    // Confirms that the first read filled these members; otherwise finding them empty after the
    // second would prove nothing.
    for (const auto &[getter, value] : GatedValues)
        EXPECT_EQ(textOf(object, getter), value);
    ASSERT_TRUE(object.read(closed).good());
    for (const auto &[getter, value] : GatedValues)
        EXPECT_EQ(textOf(object, getter), "") << value;
    EXPECT_EQ(textOf(object, &Iod::getPatientName), "Second^Patient");
}

// Unlike read, the level methods neither clear the object nor compare the SOP Class UID, so the
// plan dataset is accepted. A module with a closed gate keeps what it had. Calling a level on a
// used object can therefore mix values of two datasets, and a caller who does not want that has to
// clear first.
TEST(StructureSetRead, TheLevelsReadDirectlyNeitherClearNorCheckAndKeepClosedModules)
{
    KelDataset open;
    putGatedModules(open, true);
    put(open, 0x0020, 0x000D, uid(1).c_str());
    put(open, 0x3006, 0x0002, "Label");
    // Another object's dataset without the gate tags.
    KelDataset plan;
    put(plan, 0x0008, 0x0016, PlanUID);
    put(plan, 0x0010, 0x0010, "Plan^Patient");
    put(plan, 0x0020, 0x000D, uid(5).c_str());
    put(plan, 0x0020, 0x000E, uid(6).c_str());

    Iod object;
    ASSERT_TRUE(object.read(open).good());
    // Set by hand because neither dataset holds a patient ID. The patient level then empties it: a
    // module that is read replaces all its members, also those the dataset lacks.
    check(object.setPatientID("ID-1"));
    EXPECT_TRUE(object.readPatientData(plan).good());
    EXPECT_EQ(textOf(object, &Iod::getPatientName), "Plan^Patient");
    EXPECT_EQ(textOf(object, &Iod::getPatientID), ""); // absent in the dataset: emptied
    for (const auto &[getter, value] : GatedValues)
        EXPECT_EQ(textOf(object, getter), value);
    // The plan dataset holds another SOP Class UID and another study UID. Neither is taken over,
    // since both lie outside the patient level.
    EXPECT_EQ(textOf(object, &Iod::getSOPClassUID), StructureSetUID);
    EXPECT_EQ(textOf(object, &Iod::getStudyInstanceUID), uid(1));

    // The study level reads the patient level first; the series level both.
    Iod study;
    EXPECT_TRUE(study.readStudyData(plan).good());
    EXPECT_EQ(textOf(study, &Iod::getPatientName), "Plan^Patient");
    EXPECT_EQ(textOf(study, &Iod::getStudyInstanceUID), uid(5));
    // The dataset does hold uid(6) as its series UID, so finding none here shows that the study
    // level stops before the series.
    EXPECT_EQ(textOf(study, &Iod::getSeriesInstanceUID), "");
    Iod series;
    EXPECT_TRUE(series.readSeriesData(plan).good());
    EXPECT_EQ(textOf(series, &Iod::getPatientName), "Plan^Patient");
    // The series level passes through patient and study on its way, so one call fills all three.
    EXPECT_EQ(textOf(series, &Iod::getSeriesInstanceUID), uid(6));
    EXPECT_EQ(textOf(series, &Iod::getSOPClassUID), StructureSetUID); // from the constructor
}

// ---------------------------------------------------------------------------------------------
// A derived class changes every read and write through the virtual operations.

class Derived : public LumStructureSetIOD {
public:
    // Counts calls of clear that arrive through the virtual call. A read must make exactly one,
    // whether it succeeds or fails later on.
    int clears = 0;
    // The answer of isValid, which lets a test have write refuse an object that is otherwise
    // complete.
    bool valid = true;
    bool failPatientLevel = false;
    // Makes the Approval module count as present although the object holds no approval value, a
    // state the base class test would not report.
    bool approvalPresent = false;

    void clear() override
    {
        ++clears;
        // The override has to pass the call on. If it only counted, the members would keep their
        // old values and the emptiness checks after the failing read would break.
        LumStructureSetIOD::clear();
    }
    bool isValid() override { return valid; }
    UtCondition readPatientData(KelItem &dataset) override
    {
        // On failure the base method is not called, so no patient attribute is read and the code
        // goes back to read as it is.
        return failPatientLevel ? UtCondition(EC_IllegalParameter) : LumStructureSetIOD::readPatientData(dataset);
    }
    bool isApprovalModulePresent(bool complete) override
    {
        // With the flag set the answer is true for both forms of the test, and the base class is
        // not asked.
        return approvalPresent || LumStructureSetIOD::isApprovalModulePresent(complete);
    }
};

TEST(StructureSetDerived, OverridesAreCalledByReadAndWrite)
{
    KelDataset dataset;
    putGatedModules(dataset, true);
    // The study UID and the label below are in the dataset on purpose. When they are empty after
    // the failing read, the cause is that the later levels were not reached.
    put(dataset, 0x0020, 0x000D, uid(1).c_str());
    put(dataset, 0x3006, 0x0002, "Label");

    Derived object;
    EXPECT_TRUE(object.read(dataset).good());
    EXPECT_EQ(object.clears, 1);

    // A failing patient level stops the read there: no level above it, no module of the object.
    object.failPatientLevel = true;
    // The dataset passes the SOP Class UID check, so the error can only come from the override,
    // and read returns that code unchanged. Clearing has already happened by then, which is why
    // the values of the first read are gone too.
    EXPECT_EQ(object.read(dataset), EC_IllegalParameter);
    EXPECT_EQ(object.clears, 2);
    EXPECT_EQ(textOf(object, &Iod::getStudyInstanceUID), "");
    EXPECT_EQ(textOf(object, &Iod::getStructureSetLabel), "");
    EXPECT_EQ(textOf(object, &Iod::getSOPClassUID), "");

    // An invalid object is refused: nothing written, the SOP Class UID not refreshed.
    Derived refused;
    setRequired(refused);
    // A foreign UID makes a refresh visible. The validity test comes before the refresh, so a
    // refused write leaves both the object and the dataset untouched.
    check(refused.setSOPClassUID(PlanUID));
    refused.valid = false;
    KelDataset out;
    EXPECT_EQ(refused.write(out), RT_EC_InvalidObject);
    EXPECT_EQ(out.card(), 0u);
    EXPECT_EQ(textOf(refused, &Iod::getSOPClassUID), PlanUID);

    // A presence test that answers true writes its module: here an empty Approval module, whose
    // type-1 ApprovalStatus then fails the write.
    Derived approved;
    setRequired(approved);
    approved.approvalPresent = true;
    KelDataset approvedOut;
    // The write gets through the RT observations (3006,0080), fails in the Approval module and
    // never reaches the SOP Common module with (0008,0016). What was written before the failure
    // stays in the dataset.
    EXPECT_EQ(approved.write(approvedOut), RT_EC_InvalidValue);
    EXPECT_TRUE(holds(approvedOut, 0x3006, 0x0080));
    EXPECT_FALSE(holds(approvedOut, 0x0008, 0x0016));
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(StructureSetWrite, AFreshObjectWritesThePatientsTypeTwoMembersAndFailsAtTheStudyUID)
{
    Iod object;
    KelDataset dataset;
    LogCapture log(WarningLevel);
    EXPECT_EQ(object.write(dataset), RT_EC_InvalidValue);
    // The four elements are name, ID, birth date and sex. Type-2 members are written empty when
    // they have no value, while the type-1 study UID stops the write. The dataset is not rolled
    // back, so a caller must discard it after a failed write.
    ASSERT_EQ(dataset.card(), 4u);
    for (const KelTagKey tag : {KelTagKey(0x0010, 0x0010), KelTagKey(0x0010, 0x0020), KelTagKey(0x0010, 0x0030),
                                KelTagKey(0x0010, 0x0040)}) {
        KelElement *element = nullptr;
        ASSERT_TRUE(dataset.findAndGetElement(tag, element).good()) << tag;
        EXPECT_TRUE(element->isEmpty(true)) << tag;
    }
    EXPECT_EQ(log.count(WarningLevel, "StudyInstanceUID (0020,000D) absent in GeneralStudyModule (type 1)"), 1);
    // The object keeps its storage UID although the write failed long before the module that holds
    // it.
    EXPECT_EQ(textOf(object, &Iod::getSOPClassUID), StructureSetUID);
}

TEST(StructureSetWrite, TheRequiredValuesAloneWriteTheMandatoryModulesWithTheirTypeTwoMembersEmpty)
{
    Iod object;
    setRequired(object);
    KelDataset dataset;
    // Kept: an attribute the object leaves out (type 3, empty). Replaced: one it writes.
    put(dataset, 0x0008, 0x1030, "Old study description");
    put(dataset, 0x0010, 0x0010, "Old^Name");
    // Write merges into the dataset it is given and does not empty it first. A type-3 member
    // without value is left out, so an older element under its tag survives; a type-2 member is
    // written empty and so replaces the old one.
    ASSERT_TRUE(object.write(dataset).good());
    // Of the 25 tags, 24 come from the write and one, (0008,1030), was there before. The list is
    // in ascending tag order, the order in which the dataset holds its elements, and not in the
    // order of writing, which starts with the patient.
    const std::vector<KelTagKey> written = {
        {0x0008, 0x0012}, {0x0008, 0x0016}, {0x0008, 0x0018}, {0x0008, 0x0020}, {0x0008, 0x0030},
        {0x0008, 0x0050}, {0x0008, 0x0060}, {0x0008, 0x0070}, {0x0008, 0x0090}, {0x0008, 0x1030},
        {0x0008, 0x1070}, {0x0010, 0x0010}, {0x0010, 0x0020}, {0x0010, 0x0030}, {0x0010, 0x0040},
        {0x0020, 0x000D}, {0x0020, 0x000E}, {0x0020, 0x0010}, {0x0020, 0x0011}, {0x3006, 0x0002},
        {0x3006, 0x0008}, {0x3006, 0x0009}, {0x3006, 0x0020}, {0x3006, 0x0039}, {0x3006, 0x0080}};
    // The sizes must agree before the loop, which indexes both by the same position.
    ASSERT_EQ(dataset.card(), written.size());
    for (unsigned long i = 0; i < dataset.card(); ++i)
        EXPECT_EQ(dataset.getElement(i)->getTag().getKey(), written[i]);
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0008, 0x1030)), "Old study description");
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0010, 0x0010)), "");
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0008, 0x0016)), StructureSetUID);
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x3006, 0x0002)), "Plan A");
}

// Write goes module by module and stops at the first type-1 member without a value. Most rows
// remove one required value. The last three instead add an optional one, which makes its module
// present and so demands that module's type-1 member.
TEST(StructureSetWrite, TheFirstEmptyTypeOneMemberFailsTheWriteAfterWhatPrecedesIt)
{
    const KelTagKey study(0x0020, 0x000D), modality(0x0008, 0x0060), series(0x0020, 0x000E);
    const KelTagKey label(0x3006, 0x0002), rois(0x3006, 0x0020), contours(0x3006, 0x0039);
    const KelTagKey observations(0x3006, 0x0080), sopClass(0x0008, 0x0016), creationDate(0x0008, 0x0012);
    // The two tags of a row bracket the point of failure: the first is the last one written before
    // it, the second the next one, which must be missing. For Modality these are the accession
    // number (0008,0050) and the series UID (0020,000E). They follow write order, not tag order,
    // so reordering the modules means changing these rows.
    const std::vector<WriteFailureCase<Iod>> cases = {
        {"StudyInstanceUID", [](Iod &o) { check(o.setStudyInstanceUID("", false)); },
         "StudyInstanceUID (0020,000D) absent in GeneralStudyModule (type 1)", KelTagKey(0x0010, 0x0040),
         KelTagKey(0x0008, 0x0020)},
        {"Modality", [](Iod &o) { check(o.setModality("", false)); },
         "Modality (0008,0060) absent in RTSeriesModule (type 1)", KelTagKey(0x0008, 0x0050), series},
        {"SeriesInstanceUID", [](Iod &o) { check(o.setSeriesInstanceUID("", false)); },
         "SeriesInstanceUID (0020,000E) absent in RTSeriesModule (type 1)", modality, KelTagKey(0x0020, 0x0011)},
        {"StructureSetLabel", [](Iod &o) { check(o.setStructureSetLabel("", false)); },
         "StructureSetLabel (3006,0002) absent in StructureSetModule (type 1)", KelTagKey(0x0008, 0x0070),
         KelTagKey(0x3006, 0x0008)},
        {"StructureSetROISequence", [](Iod &o) { o.getStructureSetROISequence().clear(); },
         "StructureSetROISequence (3006,0020) absent in StructureSetModule (type 1)", KelTagKey(0x3006, 0x0009),
         contours},
        {"ROIContourSequence", [](Iod &o) { o.getROIContourSequence().clear(); },
         "ROIContourSequence (3006,0039) absent in ROIContourModule (type 1)", rois, observations},
        {"RTROIObservationsSequence", [](Iod &o) { o.getRTROIObservationsSequence().clear(); },
         "RTROIObservationsSequence (3006,0080) absent in RTROIObservationsModule (type 1)", contours, sopClass},
        {"SOPInstanceUID", [](Iod &o) { check(o.setSOPInstanceUID("", false)); },
         "SOPInstanceUID (0008,0018) absent in SOPCommonModule (type 1)", sopClass, creationDate},
        {"ApprovalStatus of a reviewed object", [](Iod &o) { check(o.setReviewerName("Doe^Ann")); },
         "ApprovalStatus (300E,0002) absent in ApprovalModule (type 1)", observations, KelTagKey(0x300E, 0x0008)},
        {"FrameOfReferenceUID beside a position reference",
         [](Iod &o) { check(o.setPositionReferenceIndicator("XY")); },
         "FrameOfReferenceUID (0020,0052) absent in FrameOfReferenceModule (type 1)", KelTagKey(0x0008, 0x0070),
         KelTagKey(0x0020, 0x1040)},
        {"ClinicalTrialSponsorName beside a site name", [](Iod &o) { check(o.setClinicalTrialSiteName("Site")); },
         "ClinicalTrialSponsorName (0012,0010) absent in ClinicalTrialSubjectModule (type 1)",
         KelTagKey(0x0010, 0x0040), KelTagKey(0x0012, 0x0031)},
    };
    // Each row changes an object that setRequired has filled, so the row's own change is the sole
    // reason for failing. The creation date is written after all the required members and must be
    // missing in every case.
    expectWriteFailures(cases, setRequired, {creationDate});
}

// Write sets the UID in the object itself before it writes any module, so the object is changed by
// being written, even if a later member fails. Only a refusal by isValid comes earlier and leaves
// the UID alone.
TEST(StructureSetWrite, ASOPClassUIDIsAlwaysTheStorageUIDOnceWritten)
{
    // Set to another UID: written, and left in the object, as the storage UID.
    Iod other;
    setRequired(other);
    check(other.setSOPClassUID(PlanUID));
    EXPECT_EQ(textOf(other, &Iod::getSOPClassUID), PlanUID);
    KelDataset dataset;
    ASSERT_TRUE(other.write(dataset).good());
    EXPECT_EQ(stringIn(dataset, SOPClassUIDTag), StructureSetUID);
    EXPECT_EQ(textOf(other, &Iod::getSOPClassUID), StructureSetUID);

    // Cleared: empty until the next write puts it back, also when that write fails.
    Iod cleared;
    cleared.clear();
    EXPECT_EQ(textOf(cleared, &Iod::getSOPClassUID), "");
    // A copy takes over the cleared state. If the copy constructor set the default UID as the
    // ordinary constructor does, the copy would differ from its source.
    Iod copy(cleared);
    EXPECT_EQ(textOf(copy, &Iod::getSOPClassUID), "");
    KelDataset failed;
    // This write stops at the missing study UID, yet the UID is back in the object afterwards.
    EXPECT_EQ(cleared.write(failed), RT_EC_InvalidValue);
    EXPECT_EQ(textOf(cleared, &Iod::getSOPClassUID), StructureSetUID);
    // The failed write has already restored the UID, so the object is cleared again to show that a
    // successful write starting from an empty UID also puts it in the dataset.
    cleared.clear();
    setRequired(cleared);
    KelDataset good;
    ASSERT_TRUE(cleared.write(good).good());
    EXPECT_EQ(stringIn(good, SOPClassUIDTag), StructureSetUID);
}

TEST(StructureSetWrite, PresenceTestsDecideWhichOptionalModulesAreWritten)
{
    // A row holds the presence test, a change that makes the module present, a second one that
    // completes it, and a tag to look for in the written dataset. The second is null where the
    // first already satisfies the complete test. The tag need not be the one that was set: the
    // trial study row sets an event type and looks for the time point ID (0012,0050), which is
    // written along with it.
    const std::vector<PresenceCase<Iod>> cases = {
        {"ClinicalTrialSubject", &Iod::isClinicalTrialSubjectModulePresent,
         [](Iod &o) { check(o.setClinicalTrialProtocolEthicsCommitteeApprovalNumber("E1")); },
         [](Iod &o) {
             // The sponsor name and the protocol ID are the type-1 members of this module. The
             // approval number alone makes it present but not complete.
             check(o.setClinicalTrialSponsorName("Sponsor"));
             check(o.setClinicalTrialProtocolID("P1"));
         },
         KelTagKey(0x0012, 0x0021)},
        {"PatientStudy", &Iod::isPatientStudyModulePresent, [](Iod &o) { check(o.setPregnancyStatus(4, 0)); },
         nullptr, KelTagKey(0x0010, 0x21C0)},
        {"ClinicalTrialStudy", &Iod::isClinicalTrialStudyModulePresent,
         [](Iod &o) { check(o.setLongitudinalTemporalEventType("ENROLLMENT")); }, nullptr,
         KelTagKey(0x0012, 0x0050)},
        {"ClinicalTrialSeries", &Iod::isClinicalTrialSeriesModulePresent,
         [](Iod &o) { check(o.setClinicalTrialSeriesID("CTS")); }, nullptr, KelTagKey(0x0012, 0x0060)},
        {"FrameOfReference", &Iod::isFrameOfReferenceModulePresent,
         [](Iod &o) { check(o.setPositionReferenceIndicator("XY")); },
         [](Iod &o) { check(o.setFrameOfReferenceUID(uid(8))); }, KelTagKey(0x0020, 0x1040)},
        {"Approval", &Iod::isApprovalModulePresent, [](Iod &o) { check(o.setReviewTime("101112")); },
         [](Iod &o) { check(o.setApprovalStatus("APPROVED")); }, KelTagKey(0x300E, 0x0002)},
        {"GeneralReference", &Iod::isGeneralReferenceModulePresent,
         [](Iod &o) {
             LumSourceInstanceSequence::Item &source = add(o.getSourceInstanceSequence());
             // Both references are filled in because the item is not only counted by the presence
             // test but also written.
             check(source.setReferencedSOPClassUID(CTImageStorage));
             check(source.setReferencedSOPInstanceUID(uid(12)));
         },
         nullptr, KelTagKey(0x0042, 0x0013)},
        {"CommonInstanceReference", &Iod::isCommonInstanceReferenceModulePresent,
         [](Iod &o) {
             // The series item needs an instance item of its own, so the references are filled at
             // both depths before the module is written.
             LumReferencedSeriesSequence::Item &series = add(o.getReferencedSeriesSequence());
             check(series.setSeriesInstanceUID(uid(10)));
             LumReferencedInstanceSequence::Item &instance = add(series.getReferencedInstanceSequence());
             check(instance.setReferencedSOPClassUID(CTImageStorage));
             check(instance.setReferencedSOPInstanceUID(uid(11)));
         },
         nullptr, KelTagKey(0x0008, 0x1115)},
    };
    // setRequired supplies the mandatory values, so whether an optional module appears depends on
    // the row alone.
    expectPresenceDecidesWrite(cases, setRequired);

    // An item counts as a value, whatever it holds.
    Iod item;
    add(item.getSourceImageSequence());
    EXPECT_TRUE(item.isGeneralReferenceModulePresent(false));
    EXPECT_TRUE(item.isGeneralReferenceModulePresent(true));
    // Whatever the other seven hold, the complete test of a module asks its type-1 members only.
    Iod subject;
    check(subject.setClinicalTrialSponsorName("Sponsor"));
    check(subject.setClinicalTrialProtocolID("P1"));
    EXPECT_TRUE(subject.isClinicalTrialSubjectModulePresent(true));
    // A present Frame of Reference module with only its UID writes both members.
    Iod frame;
    setRequired(frame);
    // The UID is enough to make the module present and complete. The position reference indicator
    // is type 2, so it must then exist in the dataset without a value.
    check(frame.setFrameOfReferenceUID(uid(8)));
    KelDataset dataset;
    ASSERT_TRUE(frame.write(dataset).good());
    ASSERT_TRUE(dataset.tagExists(KelTagKey(0x0020, 0x1040)));
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0020, 0x1040)), "");
}

// ---------------------------------------------------------------------------------------------
// Life cycle and accessors

TEST(StructureSetObject, CopiesAreDeepAndAssignmentReplacesTheItems)
{
    Iod fresh;
    EXPECT_TRUE(fresh.isValid());
    EXPECT_EQ(textOf(fresh, &Iod::getSOPClassUID), StructureSetUID);
    EXPECT_EQ(textOf(fresh, &Iod::getPatientName), "");
    EXPECT_TRUE(fresh.getStructureSetROISequence().isValid());
    EXPECT_EQ(fresh.getStructureSetROISequence().getNumberOfItems(), 0u);

    Iod source;
    setRequired(source);
    check(source.setPatientName("Source^Name"));
    Iod copy(source);
    // The copy is changed after copying while the source is compared with its old state. Sequences
    // need this check as much as texts, since shared items would show up as two ROIs in the
    // source.
    check(copy.setPatientName("Copy^Name"));
    check(add(copy.getStructureSetROISequence()).setROINumber("2"));
    EXPECT_EQ(textOf(source, &Iod::getPatientName), "Source^Name");
    EXPECT_EQ(source.getStructureSetROISequence().getNumberOfItems(), 1u);
    EXPECT_EQ(copy.getStructureSetROISequence().getNumberOfItems(), 2u);

    copy = source;
    EXPECT_EQ(textOf(copy, &Iod::getPatientName), "Source^Name");
    // The copy had two ROIs before the assignment. One afterwards means that the items were
    // replaced; appending would give three.
    ASSERT_EQ(copy.getStructureSetROISequence().getNumberOfItems(), 1u);
    // Equal content is not enough. Different addresses show that each object has items of its own,
    // so changing or clearing one cannot affect the other.
    EXPECT_NE(&copy.getStructureSetROISequence().getItem(0), &source.getStructureSetROISequence().getItem(0));
    Iod &self = copy;
    // An assignment that emptied its target before copying would lose both the name and the ROI
    // here, because target and source are the same object.
    copy = self;
    EXPECT_EQ(textOf(copy, &Iod::getPatientName), "Source^Name");
    EXPECT_EQ(copy.getStructureSetROISequence().getNumberOfItems(), 1u);

    copy.clear();
    // isValid does not ask whether required values are present: a cleared object is valid, and it
    // is write that reports what is missing.
    EXPECT_TRUE(copy.isValid());
    EXPECT_EQ(textOf(copy, &Iod::getPatientName), "");
    EXPECT_TRUE(copy.getStructureSetROISequence().isEmpty());
    const Iod &constant = copy;
    // The const and the non-const accessor must return the same sequence and not a copy, or
    // changes made through one would not be seen through the other.
    EXPECT_EQ(&constant.getStructureSetROISequence(), &copy.getStructureSetROISequence());
}

TEST(StructureSetObject, AccessorsFollowTheVROfEachMember)
{
    Iod object;
    // Text setters check against the row's VR and VM when asked to.
    check(object.setPatientName("Doe^John"));
    // A person name of this row may hold one value, so the backslash, which separates values,
    // makes the text invalid. The refused call must leave the former name in place.
    EXPECT_EQ(object.setPatientName("Doe^John\\Roe^Jim", true), EC_ValueMultiplicityViolated);
    EXPECT_EQ(textOf(object, &Iod::getPatientName), "Doe^John");
    // With the check off the same text is stored, so a caller can put in values that the row does
    // not allow.
    check(object.setPatientName("Doe^John\\Roe^Jim", false));
    UtString value;
    // Positions count from zero, so 1 selects the second name of the pair.
    check(object.getPatientName(value, 1));
    EXPECT_EQ(value, "Roe^Jim");
    // This row allows several values, so the kind of text refused for the patient name is accepted
    // here.
    check(object.setOtherPatientNames("A^B\\C^D"));
    check(object.setDateOfLastCalibration("20240101\\20240202"));
    EXPECT_EQ(textOf(object, &Iod::getDateOfLastCalibration), "20240101\\20240202");
    check(object.setStructureSetDescription("a \\ backslash")); // ST: no VM check
    EXPECT_TRUE(object.setInstanceNumber("x7", true).bad());
    // Numeric forms: IS and DS beside their text, US and FD only as numbers.
    check(object.setInstanceNumber("7"));
    int number = 0;
    // The number is parsed from the stored text, which is why the text form below still gives the
    // same 7.
    check(object.getInstanceNumber(number, 0));
    EXPECT_EQ(number, 7);
    EXPECT_EQ(textOf(object, &Iod::getInstanceNumber), "7");
    check(object.setPatientWeight("72.5"));
    double weight = 0;
    check(object.getPatientWeight(weight, 0));
    // Exact comparison is sound because 72.5 has an exact binary form; the same holds for -2.5
    // below. A value such as 0.1 would need more care.
    EXPECT_EQ(weight, 72.5);
    // The largest 16-bit unsigned value. If it passed through a signed 16-bit type on the way it
    // would come back as -1.
    check(object.setPixelPaddingValue(65535, 0));
    unsigned short padding = 0;
    check(object.getPixelPaddingValue(padding, 0));
    EXPECT_EQ(padding, 65535);
    check(object.setLongitudinalTemporalOffsetFromEvent(-2.5, 0));
    double offset = 0;
    check(object.getLongitudinalTemporalOffsetFromEvent(offset, 0));
    EXPECT_EQ(offset, -2.5);
    // An attribute without value yields an empty text whatever the result.
    value = "stale";
    // The buffer holds an old text on purpose: the getter has to overwrite it even when there is
    // nothing to return, so callers may reuse one string for several calls.
    object.getStudyDescription(value, 0);
    EXPECT_EQ(value, "");
}

// ---------------------------------------------------------------------------------------------
// A file with every attribute of the object, written by pydicom

TEST(StructureSetFile, AFileWithEveryAttributeReadsWritesAndSavesUnchanged)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const schematables::ObjectDesc *desc = schematables::findObjectClass("LumStructureSetIOD");
    ASSERT_NE(desc, nullptr);
    // Fixes the size of the attribute table. Without it a table that had lost rows would give a
    // smaller input file, and the round trip would still pass.
    ASSERT_EQ(desc->rows.size(), 181u);
    const std::string input = testutil::tmpPath("every_attribute.dcm");
    const std::string output = testutil::tmpPath("every_attribute_saved.dcm");
    // The input is made from the same table that describes the class, but written by pydicom, so
    // the reader is tested against an encoder other than the library's own.
    objectfiles::writeEveryAttribute(*desc, input);
    Iod object;
    objectfiles::readWriteSave(object, input, output);
    // The complete tests show that optional modules were really read with their required members,
    // which would not follow from comparing two files alone.
    EXPECT_TRUE(object.isClinicalTrialSubjectModulePresent(true));
    EXPECT_TRUE(object.isCommonInstanceReferenceModulePresent(true));
    // Every attribute and item of the input was looked at: the 181 members and what they hold.
    objectfiles::expectSameFiles(input, output, 1000);
}

// ---------------------------------------------------------------------------------------------
// An independent validation

// A structure set as an application makes one: two ROIs on a CT series, with contours and
// observations, every mandatory module and the common optional ones.
void buildComplete(Iod &o)
{
    check(o.setSpecificCharacterSet("ISO_IR 100"));
    check(o.setPatientName("Doe^Jane"));
    check(o.setPatientID("PID-001"));
    check(o.setPatientBirthDate("19700101"));
    check(o.setPatientSex("F"));
    // Several UIDs are used twice and must stay equal: uid(100) is the study here and in the
    // referenced study item, and uid(102) is the frame of reference of the object, of the
    // referenced frame and of each ROI.
    check(o.setStudyInstanceUID(uid(100)));
    check(o.setStudyDate("20240105"));
    check(o.setStudyTime("101112"));
    check(o.setReferringPhysicianName("Roe^Richard"));
    check(o.setStudyID("S-1"));
    check(o.setAccessionNumber("A-1"));
    check(o.setStudyDescription("Planning CT"));
    check(o.setPatientAge("054Y"));
    check(o.setPatientWeight("72.5"));
    check(o.setModality("RTSTRUCT"));
    check(o.setSeriesInstanceUID(uid(101)));
    check(o.setSeriesNumber("3"));
    check(o.setSeriesDescription("Structures"));
    check(o.setOperatorsName("Smith^Al"));
    check(o.setManufacturer("korvid"));
    check(o.setInstitutionName("Hospital"));
    check(o.setStationName("TPS1"));
    check(o.setManufacturerModelName("Planner"));
    check(o.setSoftwareVersions("0.1"));
    check(o.setFrameOfReferenceUID(uid(102)));
    // Set without a value: the member is type 2, so it may be empty but has to be in the file once
    // the module is present.
    check(o.setPositionReferenceIndicator(""));
    check(o.setStructureSetLabel("Plan A"));
    check(o.setStructureSetName("Prostate"));
    check(o.setInstanceNumber("1"));
    check(o.setStructureSetDate("20240105"));
    check(o.setStructureSetTime("101500"));

    LumReferencedFrameOfReferenceSequence::Item &frame = add(o.getReferencedFrameOfReferenceSequence());
    check(frame.setFrameOfReferenceUID(uid(102)));
    LumRTReferencedStudySequence::Item &study = add(frame.getRTReferencedStudySequence());
    check(study.setReferencedSOPClassUID("1.2.840.10008.3.1.2.3.1"));
    check(study.setReferencedSOPInstanceUID(uid(100)));
    LumRTReferencedSeriesSequence::Item &series = add(study.getRTReferencedSeriesSequence());
    // The CT series that the contours were drawn on, and not uid(101), which is the series of the
    // structure set itself.
    check(series.setSeriesInstanceUID(uid(103)));
    for (int slice = 0; slice < 2; ++slice) {
        LumContourImageSequence::Item &image = add(series.getContourImageSequence());
        check(image.setReferencedSOPClassUID(CTImageStorage));
        // The two CT images are uid(110) and uid(111). The contours below refer to the same pair,
        // so both loops must use the same numbering.
        check(image.setReferencedSOPInstanceUID(uid(110 + slice)));
    }

    const char *const names[] = {"PTV", "Rectum"};
    const char *const types[] = {"PTV", "ORGAN"};
    // ROI numbers start at 1 and the arrays at 0, hence roi - 1. The same number goes into the
    // ROI, its contours and its observation, which is what links the three items.
    for (int roi = 1; roi <= 2; ++roi) {
        const std::string number = std::to_string(roi);
        LumStructureSetROISequence::Item &item = add(o.getStructureSetROISequence());
        check(item.setROINumber(number));
        check(item.setReferencedFrameOfReferenceUID(uid(102)));
        check(item.setROIName(names[roi - 1]));
        check(item.setROIGenerationAlgorithm("MANUAL"));

        LumROIContourSequence::Item &contours = add(o.getROIContourSequence());
        check(contours.setReferencedROINumber(number));
        check(contours.setROIDisplayColor(roi == 1 ? "255\\0\\0" : "0\\0\\255"));
        for (int slice = 0; slice < 2; ++slice) {
            LumContourSequence::Item &contour = add(contours.getContourSequence());
            check(contour.setContourNumber(std::to_string(slice + 1)));
            LumContourImageSequence::Item &image = add(contour.getContourImageSequence());
            check(image.setReferencedSOPClassUID(CTImageStorage));
            check(image.setReferencedSOPInstanceUID(uid(110 + slice)));
            check(contour.setContourGeometricType("CLOSED_PLANAR"));
            check(contour.setNumberOfContourPoints("3"));
            // std::to_string prints six decimals, so the slices give 0.000000 and 2.500000. At
            // eight characters each stays within the 16 that a decimal string may have.
            const std::string z = std::to_string(slice * 2.5);
            // Three points as x, y, z, nine numbers in all, in line with the three contour points
            // declared above. For slice 1 they are (0, 0, 2.5), (10, 0, 2.5) and (0, 10, 2.5). All
            // points of a contour share one z, as a planar contour requires.
            check(contour.setContourData("0\\0\\" + z + "\\10\\0\\" + z + "\\0\\10\\" + z));
        }

        LumRTROIObservationsSequence::Item &observation = add(o.getRTROIObservationsSequence());
        check(observation.setObservationNumber(number));
        check(observation.setReferencedROINumber(number));
        check(observation.setROIObservationLabel(names[roi - 1]));
        check(observation.setRTROIInterpretedType(types[roi - 1]));
        check(observation.setROIInterpreter("Smith^Al"));
    }

    // The status is what lets the Approval module be written. The reviewer and the review date and
    // time below would make the module present by themselves, and the write would fail without it.
    check(o.setApprovalStatus("APPROVED"));
    check(o.setReviewDate("20240106"));
    check(o.setReviewTime("090000"));
    check(o.setReviewerName("Doe^Ann"));
    check(o.setSOPInstanceUID(uid(104)));
    check(o.setInstanceCreationDate("20240105"));
    check(o.setInstanceCreationTime("101500"));
}

TEST(StructureSetFile, ACompleteStructureSetPassesTheIndependentValidator)
{
    if (!objectfiles::haveValidator())
        GTEST_SKIP() << "dciodvfy is not installed";
    Iod object;
    buildComplete(object);
    KelFileFormat file;
    // A failed write leaves a partly filled dataset, so the result is checked before anything is
    // saved.
    check(object.write(*file.getDataset()));
    const std::string path = testutil::tmpPath("complete_structure_set.dcm");
    check(file.saveFile(path.c_str()));
    // The validator is a separate program and reads the object from disk. It applies its own rules
    // for the structure set, so an error in the module tables that reading and writing share can
    // still be found here.
    objectfiles::expectValidObject(path, "RTStructureSet");
}

} // namespace
