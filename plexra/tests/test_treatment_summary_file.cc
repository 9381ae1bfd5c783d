// Treatment summary records in files, checked by the independent tools: one that an application
// builds through the setters, saved, which dciodvfy accepts and in which pydicom reads the values
// set; and one that pydicom writes with every attribute of every module, down to the nested
// fraction statuses, which reads, writes and saves to a file in which pydicom finds every
// attribute and item unchanged.
#include <gtest/gtest.h>

#include <string>

#include "logcapture.h"
#include "objectfiles.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "schematables.h"
#include "testutil.h"

namespace {

using namespace plexratest;
using Iod = LumTreatmentSummaryRecordIOD;

// The class given for the referenced plan. ReadPython prints it from the first item of
// ReferencedRTPlanSequence, so the same UID appears again in the expected output below.
const char *const PlanUID = "1.2.840.10008.5.1.4.1.1.481.5";
const char *const IonRecordUID = "1.2.840.10008.5.1.4.1.1.481.9";

// A summary of a course of two fraction groups as a treatment system writes one after a week:
// the plan delivered, the session records summed, the fractions delivered so far and the
// cumulative doses to one measured and two calculated dose references.
void buildRecord(Iod &r)
{
    // Each setter call goes through check, so a refused value shows up at its own line instead of
    // later as a difference in the file. SOPClassUID is not among the values set: the 481.7 UID
    // that pydicom prints has to come from the record itself.
    check(r.setSpecificCharacterSet("ISO_IR 100"));
    check(r.setPatientName("Doe^Jane"));
    check(r.setPatientID("PID-001"));
    check(r.setPatientBirthDate("19700101"));
    check(r.setPatientSex("F"));
    check(r.setStudyInstanceUID(uid(200)));
    check(r.setStudyDate("20260105"));
    check(r.setStudyTime("080000"));
    check(r.setReferringPhysicianName("Roe^Richard"));
    check(r.setStudyID("S-1"));
    check(r.setAccessionNumber("A-1"));
    check(r.setModality("RTRECORD"));
    check(r.setSeriesInstanceUID(uid(201)));
    check(r.setSeriesNumber("4"));
    check(r.setManufacturer("korvid"));
    check(r.setInstitutionName("Hospital"));
    check(r.setInstanceNumber("1"));
    check(r.setTreatmentDate("20260109"));
    check(r.setTreatmentTime("170000"));
    // add returns a reference to the item inside the record's sequence, so the setters that follow
    // fill the record in place and nothing has to be put back afterwards.
    LumReferencedRTPlanSequenceInRTGeneralTreatmentRecordModule::Item &plan = add(r.getReferencedRTPlanSequence());
    check(plan.setReferencedSOPClassUID(PlanUID));
    check(plan.setReferencedSOPInstanceUID(uid(202)));
    // The sessions get uid(210) and uid(211), apart from the 200 to 203 used for the study,
    // series, plan and the record itself. ReadPython prints the length of this sequence, hence the
    // 2 after the plan's class UID.
    for (int session = 0; session < 2; ++session) {
        LumReferencedTreatmentRecordSequenceInRTGeneralTreatmentRecordModule::Item &record =
            add(r.getReferencedTreatmentRecordSequence());
        check(record.setReferencedSOPClassUID(IonRecordUID));
        check(record.setReferencedSOPInstanceUID(uid(210 + session)));
    }
    check(r.setCurrentTreatmentStatus("ON_TREATMENT"));
    check(r.setTreatmentStatusComment("Second week starts on Monday"));
    check(r.setFirstTreatmentDate("20260105"));
    check(r.setMostRecentTreatmentDate("20260109"));
    // The two groups differ in every number so that mixed-up items would show: group 1 has 5 of 25
    // fractions delivered, group 2 has 0 of 5.
    for (int group = 1; group <= 2; ++group) {
        LumFractionGroupSummarySequence::Item &summary = add(r.getFractionGroupSummarySequence());
        check(summary.setReferencedFractionGroupNumber(std::to_string(group)));
        check(summary.setFractionGroupType("EXTERNAL_BEAM"));
        check(summary.setNumberOfFractionsPlanned(group == 1 ? "25" : "5"));
        check(summary.setNumberOfFractionsDelivered(group == 1 ? "5" : "0"));
        // The test on group is part of the loop condition, so group 2 gets no status item at all.
        // ReadPython therefore asks for the status sequence with an empty list as default.
        for (int fraction = 1; group == 1 && fraction <= 5; ++fraction) {
            LumFractionStatusSummarySequence::Item &status = add(summary.getFractionStatusSummarySequence());
            check(status.setReferencedFractionNumber(std::to_string(fraction)));
            // Appends one digit to "2026010": fraction 1 gives 20260105 and fraction 5 gives
            // 20260109, the first and most recent treatment dates set above. A sixth fraction
            // would append "10" and make a date of nine digits.
            check(status.setTreatmentDate("2026010" + std::to_string(4 + fraction)));
            check(status.setTreatmentTime("081500"));
            // One status out of five differs, so the expected line shows that each termination
            // status stays with its own fraction: 3:20260107:MACHINE between NORMAL neighbours.
            check(status.setTreatmentTerminationStatus(fraction == 3 ? "MACHINE" : "NORMAL"));
        }
    }
    LumTreatmentSummaryMeasuredDoseReferenceSequence::Item &measured =
        add(r.getTreatmentSummaryMeasuredDoseReferenceSequence());
    check(measured.setReferencedDoseReferenceNumber("1"));
    check(measured.setDoseReferenceDescription("Diode at the entry point"));
    check(measured.setCumulativeDoseToDoseReference("9.87"));
    // The first character picks the reference number: "10" begins with '1' and becomes reference
    // 2, "2.5" becomes reference 3. Another dose added here needs a number of its own, since it
    // would also fall to 3 or 2. Neither item has a description, which ReadPython prints as '-'.
    for (const char *dose : {"10", "2.5"}) {
        LumTreatmentSummaryCalculatedDoseReferenceSequence::Item &calculated =
            add(r.getTreatmentSummaryCalculatedDoseReferenceSequence());
        check(calculated.setReferencedDoseReferenceNumber(dose[0] == '1' ? "2" : "3"));
        check(calculated.setCumulativeDoseToDoseReference(dose));
    }
    check(r.setSOPInstanceUID(uid(203)));
    check(r.setInstanceCreationDate("20260109"));
    check(r.setInstanceCreationTime("170500"));
}

// What pydicom reads of the record, one line per value set.
const char *const ReadPython = R"(
import pydicom
ds = pydicom.dcmread(PATH)
print(ds.SOPClassUID, ds.Modality, ds.InstanceNumber, ds.CurrentTreatmentStatus)
print(ds.TreatmentStatusComment)
print(ds.FirstTreatmentDate, ds.MostRecentTreatmentDate, ds.TreatmentDate, ds.TreatmentTime)
print(ds.ReferencedRTPlanSequence[0].ReferencedSOPClassUID, len(ds.ReferencedTreatmentRecordSequence))
for group in ds.FractionGroupSummarySequence:
    statuses = group.get('FractionStatusSummarySequence', [])
    print('group', group.ReferencedFractionGroupNumber, group.FractionGroupType, group.NumberOfFractionsPlanned,
          group.NumberOfFractionsDelivered, ' '.join('%s:%s:%s' % (s.ReferencedFractionNumber, s.TreatmentDate,
                                                                  s.TreatmentTerminationStatus) for s in statuses))
for label in ('Measured', 'Calculated'):
    for dose in ds['TreatmentSummary%sDoseReferenceSequence' % label].value:
        print(label, dose.ReferencedDoseReferenceNumber, dose.get('DoseReferenceDescription', '-'),
              dose.CumulativeDoseToDoseReference)
)";

TEST(TreatmentSummaryFile, ARecordBuiltThroughTheSettersPassesTheValidatorAndPydicomReadsItsValues)
{
    Iod record;
    buildRecord(record);
    KelFileFormat file;
    {
        // The capture covers the write alone; its block ends before the file is saved. The message
        // after EXPECT_TRUE is evaluated only on failure, so front() is not called on an empty
        // list.
        LogCapture log(WarningLevel);
        check(record.write(*file.getDataset()));
        EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    }
    const std::string path = testutil::tmpPath("built_treatment_summary.dcm");
    check(file.saveFile(path.c_str()));
    if (objectfiles::haveValidator())
        objectfiles::expectValidObject(path, "RTTreatmentSummaryRecord");
    // The skip comes after the validator check, so that check still counts on a machine without
    // pydicom.
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    std::string printed;
    // ReadPython reads a variable PATH that it does not define; the line put in front of it
    // supplies the file's path.
    ASSERT_EQ(testutil::runPython("PATH = " + objectfiles::py(path) + "\n" + ReadPython, &printed), 0) << printed;
    // The whole output is compared, spaces included. The line for group 2 ends in a space because
    // print puts one before its last argument, which is an empty string when there are no
    // statuses.
    EXPECT_EQ(printed, "1.2.840.10008.5.1.4.1.1.481.7 RTRECORD 1 ON_TREATMENT\n"
                       "Second week starts on Monday\n"
                       "20260105 20260109 20260109 170000\n"
                       "1.2.840.10008.5.1.4.1.1.481.5 2\n"
                       "group 1 EXTERNAL_BEAM 25 5 1:20260105:NORMAL 2:20260106:NORMAL 3:20260107:MACHINE "
                       "4:20260108:NORMAL 5:20260109:NORMAL\n"
                       "group 2 EXTERNAL_BEAM 5 0 \n"
                       "Measured 1 Diode at the entry point 9.87\n"
                       "Calculated 2 - 10\n"
                       "Calculated 3 - 2.5\n");
}

TEST(TreatmentSummaryFile, AFileWithEveryAttributeReadsWritesAndSavesUnchanged)
{
    // Tested before anything else, unlike in the test above, because here pydicom also has to
    // write the input file.
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const schematables::ObjectDesc *desc = schematables::findObjectClass("LumTreatmentSummaryRecordIOD");
    ASSERT_NE(desc, nullptr);
    // Pins the size of the table the input is made from. If rows are added or lost, the test stops
    // here instead of comparing a file with a different number of attributes unnoticed.
    ASSERT_EQ(desc->rows.size(), 176u);
    // Two separate files, so that saving does not overwrite the input that the last step compares
    // with.
    const std::string input = testutil::tmpPath("every_treatment_summary_attribute.dcm");
    const std::string output = testutil::tmpPath("every_treatment_summary_attribute_saved.dcm");
    objectfiles::writeEveryAttribute(*desc, input);
    Iod record;
    objectfiles::readWriteSave(record, input, output);
    for (bool (Iod::*present)(bool) :
         {&Iod::isClinicalTrialSubjectModulePresent, &Iod::isPatientStudyModulePresent,
          &Iod::isClinicalTrialStudyModulePresent, &Iod::isClinicalTrialSeriesModulePresent,
          &Iod::isGeneralReferenceModulePresent, &Iod::isCommonInstanceReferenceModulePresent})
        EXPECT_TRUE((record.*present)(true));
    const LumFractionGroupSummarySequence &groups = record.getFractionGroupSummarySequence();
    // Stops the test if the group is absent, since the next line takes item 0 and the nested
    // status sequence can be reached only through it.
    ASSERT_EQ(groups.getNumberOfItems(), 1u);
    EXPECT_EQ(groups.getItem(0).getFractionStatusSummarySequence().getNumberOfItems(), 1u);
    EXPECT_EQ(record.getTreatmentSummaryCalculatedDoseReferenceSequence().getNumberOfItems(), 1u);
    // Every attribute and item of the input was looked at: the 176 members and what they hold.
    objectfiles::expectSameFiles(input, output, 2000);
}

} // namespace
