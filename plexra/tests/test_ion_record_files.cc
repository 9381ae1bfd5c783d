// Ion beams treatment records checked by independent tools. A record built through the setters
// (two session beams of scanned protons with delivered spots, settings, a correction and an
// override, a treatment summary) and saved: dciodvfy finds no error in it, and pydicom reads the
// values set. A record that pydicom writes with every attribute of every module, down to the
// innermost nested sequence: it reads without a warning, writes, and saves to a file in which
// pydicom finds every attribute and item unchanged.
#include <gtest/gtest.h>

#include <string>

#include "objectfiles.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "schematables.h"
#include "testutil.h"

namespace {

using namespace plexratest;
using Iod = LumIonBeamsTreatmentRecordIOD;
using Beam = LumTreatmentSessionIonBeamSequence::Item;
using Point = LumIonControlPointDeliverySequence::Item;

// Expected class UID of the saved record. buildRecord sets only the instance UID, so a match with
// what pydicom prints shows that the library supplied the class UID itself.
const char *const RecordUID = "1.2.840.10008.5.1.4.1.1.481.9";
const char *const IonPlanUID = "1.2.840.10008.5.1.4.1.1.481.8";

// The scan spots and a range shifter setting of a delivered control point, with a correction and
// an override when asked.
void fillDeliveredSpots(Point &point, bool corrected)
{
    check(point.setSpecifiedMeterset("1.5"));
    check(point.setNominalBeamEnergy("150"));
    check(point.setGantryAngle("90"));
    check(point.setGantryRotationDirection("NONE"));
    check(point.setBeamLimitingDeviceAngle("0"));
    check(point.setBeamLimitingDeviceRotationDirection("NONE"));
    check(point.setPatientSupportAngle("0"));
    check(point.setPatientSupportRotationDirection("NONE"));
    check(point.setScanSpotTuneID("3.0"));
    // States the number of spots for the loop below and must stay in step with it: 4 spots need 8
    // map values, two per spot, and 4 metersets.
    check(point.setNumberOfScanSpotPositions("4"));
    for (unsigned long pos = 0; pos < 4; ++pos) {
        // A spot takes two neighbouring places, the even index and the odd one after it, so the
        // indexes run from 0 to 7 without a gap. Spot 0 gets (-5, 0), spot 1 (-2.5, 1) and spot 3
        // (2.5, 3).
        check(point.setScanSpotPositionMap(static_cast<float>(pos) * 2.5f - 5.0f, 2 * pos));
        check(point.setScanSpotPositionMap(static_cast<float>(pos), 2 * pos + 1));
        // Gives 0.25, 0.5, 0.75 and 1.0. Quarters are exact in a float, so pydicom prints them
        // without rounding digits and the first test can compare the text literally.
        check(point.setScanSpotMetersetsDelivered(0.25f * static_cast<float>(pos + 1), pos));
    }
    check(point.setNumberOfPaintings("1"));
    check(point.setSnoutPosition(300.0f, 0));
    LumRangeShifterSettingsSequenceInRTIonBeamsSessionRecordModule::Item &shifter =
        add(point.getRangeShifterSettingsSequence());
    check(shifter.setReferencedRangeShifterNumber("1"));
    check(shifter.setRangeShifterSetting("IN"));
    // Points passed with false end here, without the two sequences. ReadPython looks for them in
    // the first control point only, which is the one filled with true.
    if (!corrected)
        return;
    LumCorrectedParameterSequence::Item &correction = add(point.getCorrectedParameterSequence());
    // Parameters are named by attribute tag, given as text. pydicom returns a tag as a number,
    // which ReadPython prints as eight hex digits: the parameter pointer (300A,0114) below comes
    // back as 300A0114.
    check(correction.setParameterSequencePointer("(300A,03A8)"));
    check(correction.setParameterItemIndex("0"));
    check(correction.setParameterPointer("(300A,0114)"));
    check(correction.setCorrectionValue(0.5f, 0));
    LumOverrideSequence::Item &override = add(point.getOverrideSequence());
    check(override.setParameterSequencePointer("(300A,03A8)"));
    check(override.setOverrideParameterPointer("(300A,011E)"));
    check(override.setParameterItemIndex("0"));
    check(override.setOperatorsName("Smith^Ann"));
    check(override.setOverrideReason("Couch clearance"));
}

// A beam of two delivered control points, the first with its spots, with a range shifter.
void addBeam(Iod &record, int number)
{
    Beam &beam = add(record.getTreatmentSessionIonBeamSequence());
    // Must come before the control points are touched: it creates control point 0, which is
    // fetched below with getItem(0) and not added. The beam's name and radiation type and that
    // point's meterset of 1.0, which the first test expects, also come from here.
    fillSessionBeam(beam, number);
    check(beam.setModulatedScanModeType("STATIONARY"));
    check(beam.setNumberOfRangeShifters("1"));
    LumRecordedRangeShifterSequence::Item &shifter = add(beam.getRecordedRangeShifterSequence());
    check(shifter.setReferencedRangeShifterNumber("1"));
    check(shifter.setRangeShifterID("RS1"));
    LumBeamLimitingDeviceLeafPairsSequence::Item &pairs = add(beam.getBeamLimitingDeviceLeafPairsSequence());
    check(pairs.setRTBeamLimitingDeviceType("X"));
    check(pairs.setNumberOfLeafJawPairs("1"));
    check(beam.setCurrentFractionNumber("3"));
    check(beam.setTreatmentDeliveryType("TREATMENT"));
    check(beam.setTreatmentVerificationStatus("VERIFIED_OVR"));
    check(beam.setDeliveredPrimaryMeterset("2.25"));
    check(beam.setNumberOfControlPoints("2"));
    LumIonControlPointDeliverySequence &points = beam.getIonControlPointDeliverySequence();
    fillDeliveredSpots(points.getItem(0), true);
    Point &last = add(points);
    check(last.setReferencedControlPointIndex("1"));
    check(last.setTreatmentControlPointDate("20261226"));
    check(last.setTreatmentControlPointTime("101530"));
    check(last.setDeliveredMeterset("2.25"));
    fillDeliveredSpots(last, false);
}

// Fills an empty record from the patient down to the beams and the treatment summary. The calls to
// uid take different numbers to keep the study, series, plan and record apart.
void buildRecord(Iod &record)
{
    check(record.setPatientName("Doe^Jane"));
    check(record.setPatientID("P-17"));
    check(record.setPatientBirthDate("19700101"));
    check(record.setPatientSex("F"));
    check(record.setStudyInstanceUID(uid(11)));
    check(record.setStudyDate("20261201"));
    check(record.setStudyTime("090000"));
    check(record.setStudyID("S1"));
    check(record.setAccessionNumber("A1"));
    check(record.setModality("RTRECORD"));
    check(record.setSeriesInstanceUID(uid(12)));
    check(record.setSeriesNumber("1"));
    check(record.setOperatorsName("Smith^Ann"));
    check(record.setManufacturer("korvid"));
    check(record.setInstanceNumber("1"));
    check(record.setTreatmentDate("20261226"));
    check(record.setTreatmentTime("101500"));
    LumReferencedRTPlanSequenceInRTGeneralTreatmentRecordModule::Item &plan = add(record.getReferencedRTPlanSequence());
    check(plan.setReferencedSOPClassUID(IonPlanUID));
    check(plan.setReferencedSOPInstanceUID(uid(13)));
    LumTreatmentMachineSequenceInRTTreatmentMachineRecordModule::Item &machine =
        add(record.getTreatmentMachineSequence());
    check(machine.setTreatmentMachineName("Gantry 1"));
    check(machine.setManufacturer("korvid"));
    check(machine.setInstitutionName("Clinic"));
    check(machine.setManufacturerModelName("G1"));
    check(machine.setDeviceSerialNumber("0001"));
    check(record.setReferencedFractionGroupNumber("1"));
    check(record.setNumberOfFractionsPlanned("30"));
    check(record.setPrimaryDosimeterUnit("NP"));
    addBeam(record, 1);
    addBeam(record, 2);
    check(record.setCurrentTreatmentStatus("ON_TREATMENT"));
    check(record.setFirstTreatmentDate("20261224"));
    check(record.setMostRecentTreatmentDate("20261226"));
    check(record.setSOPInstanceUID(uid(14)));
}

// What pydicom reads of the values set, one line each.
const char *const ReadPython = R"(
import pydicom
ds = pydicom.dcmread(PATH)
print(ds.SOPClassUID, ds.Modality, ds.PatientName, ds.PrimaryDosimeterUnit, ds.NumberOfFractionsPlanned,
      ds.CurrentTreatmentStatus, ds.TreatmentMachineSequence[0].TreatmentMachineName)
for beam in ds.TreatmentSessionIonBeamSequence:
    print('beam', beam.ReferencedBeamNumber, beam.BeamName, beam.RadiationType,
          beam.RecordedRangeShifterSequence[0].RangeShifterID, len(beam.IonControlPointDeliverySequence))
    for point in beam.IonControlPointDeliverySequence:
        print(' point', point.ReferencedControlPointIndex, float(point.DeliveredMeterset),
              list(point.get('ScanSpotMetersetsDelivered', [])))
    first = beam.IonControlPointDeliverySequence[0]
    print(' corrected', '%08X' % first.CorrectedParameterSequence[0].ParameterPointer,
          first.CorrectedParameterSequence[0].CorrectionValue)
    print(' override', '%08X' % first.OverrideSequence[0].OverrideParameterPointer,
          first.OverrideSequence[0].OperatorsName,
          first.OverrideSequence[0].OverrideReason)
)";

// The record goes one way, from the setters through a dataset to a file. Two outside programs
// judge the result, and either may be absent, so each is asked for separately.
TEST(IonRecordFile, ARecordBuiltThroughTheSettersPassesTheValidatorAndPydicomReadsItsValues)
{
    Iod record;
    buildRecord(record);
    KelFileFormat file;
    check(record.write(*file.getDataset()));
    const std::string path = testutil::tmpPath("ion_record_built.dcm");
    check(file.saveFile(path.c_str()));
    // Has to stay ahead of the pydicom check, because GTEST_SKIP returns from the test and would
    // take the validation with it.
    if (objectfiles::haveValidator())
        objectfiles::expectValidObject(path, "RTIonBeamsTreatmentRecord");
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    std::string printed;
    // ReadPython uses PATH without defining it, so the assignment is put in front of the script.
    // The assertion is fatal because a failed script leaves no output worth comparing.
    ASSERT_EQ(testutil::runPython("PATH = '" + path + "'\n" + ReadPython, &printed), 0) << printed;
    // Expected lines for one beam, with {n} for its number, which also appears in its name. The 2
    // ending the first line is the number of control points and stays the same for both beams.
    const std::string beam = "beam {n} Field {n} PROTON RS1 2\n"
                             " point 0 1.0 [0.25, 0.5, 0.75, 1.0]\n"
                             " point 1 2.25 [0.25, 0.5, 0.75, 1.0]\n"
                             " corrected 300A0114 0.5\n"
                             " override 300A011E Smith^Ann Couch clearance\n";
    auto numbered = [&beam](const char *n) {
        std::string out = beam;
        // Searches from the start after each replacement, and ends because the numbers put in do
        // not contain {n} themselves. The 3 is the length of that mark.
        for (std::size_t at; (at = out.find("{n}")) != std::string::npos;)
            out.replace(at, 3, n);
        return out;
    };
    EXPECT_EQ(printed, std::string(RecordUID) + " RTRECORD Doe^Jane NP 30 ON_TREATMENT Gantry 1\n" + numbered("1") +
                           numbered("2"));
}

// The schema table decides what the input contains, so the attributes are not listed here. The
// same table entry, found by class name, must exist before anything can be written.
TEST(IonRecordFile, ARecordWithEveryAttributeReadsWritesAndSavesUnchanged)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const schematables::ObjectDesc *desc = schematables::findObjectClass("LumIonBeamsTreatmentRecordIOD");
    ASSERT_NE(desc, nullptr);
    // The input is written from this same table, so a row missing from it would go unnoticed when
    // the files are compared. The fixed count reveals it, and has to be updated when the table
    // changes on purpose.
    EXPECT_EQ(desc->rows.size(), 184u);
    const std::string input = testutil::tmpPath("every_ion_record_attribute.dcm");
    const std::string output = testutil::tmpPath("every_ion_record_attribute_saved.dcm");
    objectfiles::writeEveryAttribute(*desc, input);
    Iod record;
    objectfiles::readWriteSave(record, input, output);
    // The member functions share one signature, which lets them stand in one list. The input holds
    // every module, so each must be reported present after reading. The brackets around
    // record.*test are needed because a call binds tighter than the .* operator.
    for (auto test : {&Iod::isClinicalTrialSubjectModulePresent, &Iod::isRTTreatmentSummaryRecordModulePresent,
                      &Iod::isMeasuredDoseReferenceRecordModulePresent, &Iod::isRTPatientSetupModulePresent})
        EXPECT_TRUE((record.*test)(true));
    const Point &point =
        record.getTreatmentSessionIonBeamSequence().getItem(0).getIonControlPointDeliverySequence().getItem(0);
    // Lies four sequences deep: beam, control point, override, operator identification. Finding
    // its item through the getters shows that reading reached this level.
    EXPECT_EQ(point.getOverrideSequence().getItem(0).getOperatorIdentificationSequence().getNumberOfItems(), 1u);
    objectfiles::expectSameFiles(input, output, 1500u);
}

} // namespace
