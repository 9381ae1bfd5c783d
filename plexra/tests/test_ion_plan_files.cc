// RT Ion Plans in files, checked by independent tools. An ion plan built through the setters (one
// scanned proton beam with a range shifter, two control points with scan spot maps of a few
// hundred spots and the range shifter's setting), saved: dciodvfy finds no error in it and pydicom
// reads the same spot positions and weights. A file that pydicom writes with every attribute of
// every module, down to the innermost nested sequence (every ion beam modifier and every control
// point setting): it reads without a warning, writes, and saves to a file in which pydicom finds
// every attribute and item unchanged.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "objectfiles.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "testutil.h"

namespace {

using namespace plexratest;

// The spot at a position of a map: positions on a grid, weights all different.
float spotPosition(unsigned long value)
{
    // The division is between integers, so the last term grows by 1 only after each 80 values,
    // which is 40 spots. Value 0 gives -50, value 79 gives 97.5 - 50 + 0 = 47.5, and value 80
    // gives -50 + 1 = -49. The results are multiples of 0.5, exact as floats and short enough to
    // print in full.
    return 2.5f * static_cast<float>(value % 40) - 50.0f + static_cast<float>(value / 80);
}

float spotWeight(unsigned long spot)
{
    // Runs from 0.125 to 0.125 + 15 x 0.0625 = 1.0625 in exact steps. It is never 0, so these
    // weights cannot be confused with the zeros of the last control point.
    return 0.125f + 0.0625f * static_cast<float>(spot % 16);
}

// Appends one control point. Values that each point repeats come first, and those given once, at
// index 0, come after the early return.
void addControlPoint(LumIonControlPointSequence &points, int index, unsigned long spots, const char *cumulative)
{
    LumIonControlPointSequence::Item &point = add(points);
    check(point.setControlPointIndex(std::to_string(index).c_str()));
    check(point.setCumulativeMetersetWeight(cumulative));
    check(point.setNominalBeamEnergy("150"));
    check(point.setScanSpotTuneID("3.0"));
    check(point.setNumberOfScanSpotPositions(std::to_string(spots).c_str()));
    for (unsigned long spot = 0; spot < spots; ++spot) {
        // A spot takes two neighbouring positions of the map: spot 0 uses 0 and 1, spot 299 uses
        // 598 and 599.
        check(point.setScanSpotPositionMap(spotPosition(2 * spot), 2 * spot));
        check(point.setScanSpotPositionMap(spotPosition(2 * spot + 1), 2 * spot + 1));
        // The weights belong to the first point, and the later one gets zeros, as no delivery
        // follows it. It still needs one weight per spot, because spots() and the Python script
        // find the spots by walking the weights.
        check(point.setScanSpotMetersetWeights(index ? 0.0f : spotWeight(spot), spot));
    }
    check(point.setScanningSpotSize(4.5f, 0));
    check(point.setScanningSpotSize(4.5f, 1));
    check(point.setNumberOfPaintings("1"));
    LumRangeShifterSettingsSequenceInRTIonBeamsModule::Item &setting = add(point.getRangeShifterSettingsSequence());
    check(setting.setReferencedRangeShifterNumber("1"));
    check(setting.setRangeShifterSetting("IN"));
    check(setting.setIsocenterToRangeShifterDistance(300.0f, 0));
    check(setting.setRangeShifterWaterEquivalentThickness(40.0f, 0));
    // Everything below is set for index 0 only and stays the same for the rest of the beam. A
    // value that has to be in each control point must go above this line.
    if (index)
        return;
    check(point.setGantryAngle("90"));
    check(point.setGantryRotationDirection("NONE"));
    check(point.setGantryPitchAngle(0.0f, 0));
    check(point.setGantryPitchRotationDirection("NONE"));
    check(point.setBeamLimitingDeviceAngle("0"));
    check(point.setBeamLimitingDeviceRotationDirection("NONE"));
    check(point.setPatientSupportAngle("0"));
    check(point.setPatientSupportRotationDirection("NONE"));
    check(point.setTableTopPitchAngle(0.0f, 0));
    check(point.setTableTopPitchRotationDirection("NONE"));
    check(point.setTableTopRollAngle(0.0f, 0));
    check(point.setTableTopRollRotationDirection("NONE"));
    check(point.setTableTopVerticalPosition("0"));
    check(point.setTableTopLongitudinalPosition("0"));
    check(point.setTableTopLateralPosition("0"));
    check(point.setSnoutPosition(350.0f, 0));
    // One string carries all three coordinates, separated by backslashes, unlike the float setters
    // above, which take one value and its position.
    check(point.setIsocenterPosition("0\\0\\0"));
}

// One scanned proton beam with a range shifter and two control points of spots spots each.
void buildIonPlan(LumIonPlanIOD &plan, unsigned long spots)
{
    check(plan.setPatientName("Proton^Patient"));
    check(plan.setPatientID("P-1"));
    check(plan.setPatientBirthDate("19700101"));
    check(plan.setPatientSex("O"));
    check(plan.setStudyInstanceUID(uid(1)));
    check(plan.setStudyDate("20240105"));
    check(plan.setStudyTime("101500"));
    check(plan.setStudyID("S1"));
    check(plan.setModality("RTPLAN"));
    check(plan.setSeriesInstanceUID(uid(2)));
    check(plan.setSeriesNumber("1"));
    check(plan.setFrameOfReferenceUID(uid(3)));
    check(plan.setManufacturer("korvid"));
    check(plan.setRTPlanLabel("Proton"));
    check(plan.setRTPlanDate("20240105"));
    check(plan.setRTPlanTime("101500"));
    // With this geometry the plan is not based on a structure set, so it needs no reference to
    // one.
    check(plan.setRTPlanGeometry("TREATMENT_DEVICE"));
    check(plan.setSOPInstanceUID(uid(4)));
    check(plan.setInstanceCreationDate("20240105"));

    LumIonBeamSequence::Item &beam = add(plan.getIonBeamSequence());
    check(beam.setBeamNumber("1"));
    check(beam.setBeamName("Field 1"));
    check(beam.setBeamType("STATIC"));
    check(beam.setRadiationType("PROTON"));
    check(beam.setScanMode("MODULATED"));
    check(beam.setModulatedScanModeType("STATIONARY"));
    check(beam.setTreatmentMachineName("Gantry 1"));
    check(beam.setPrimaryDosimeterUnit("MU"));
    check(beam.setVirtualSourceAxisDistances(2000.0f, 0));
    check(beam.setVirtualSourceAxisDistances(1800.0f, 1));
    check(beam.setTreatmentDeliveryType("TREATMENT"));
    // The six counts are 0 to match the sequences, which stay empty. The second argument is
    // written out because a call through a pointer to member cannot use default arguments.
    for (auto set : {&LumIonBeamSequence::Item::setNumberOfWedges, &LumIonBeamSequence::Item::setNumberOfCompensators,
                     &LumIonBeamSequence::Item::setNumberOfBoli, &LumIonBeamSequence::Item::setNumberOfBlocks,
                     &LumIonBeamSequence::Item::setNumberOfLateralSpreadingDevices,
                     &LumIonBeamSequence::Item::setNumberOfRangeModulators})
        check((beam.*set)("0", true));
    // Has to agree with the number of items added to the range shifter sequence, here one. The
    // same holds for the control point count of 2 further down.
    check(beam.setNumberOfRangeShifters("1"));
    LumRangeShifterSequence::Item &shifter = add(beam.getRangeShifterSequence());
    // The number by which the range shifter setting in each control point refers to this item, so
    // the two must stay equal.
    check(shifter.setRangeShifterNumber("1"));
    check(shifter.setRangeShifterID("RS40"));
    check(shifter.setRangeShifterType("BINARY"));
    check(beam.setPatientSupportType("TABLE"));
    // Equals the cumulative weight passed for the last control point below, so the beam ends at
    // its full weight.
    check(beam.setFinalCumulativeMetersetWeight("1"));
    check(beam.setNumberOfControlPoints("2"));
    addControlPoint(beam.getIonControlPointSequence(), 0, spots, "0");
    addControlPoint(beam.getIonControlPointSequence(), 1, spots, "1");
}

// Every spot of every control point, one line each: "point I spot K X Y W".
const char *const SpotsPython = R"(
import pydicom
ds = pydicom.dcmread(PATH)
for point in ds.IonBeamSequence[0].IonControlPointSequence:
    positions = point.ScanSpotPositionMap
    for k, weight in enumerate(point.ScanSpotMetersetWeights):
        print('point %d spot %d %g %g %g' % (point.ControlPointIndex, k, positions[2 * k], positions[2 * k + 1],
                                             weight))
)";

// Produces the same text as the Python script, so the two can be compared as strings. A stream
// prints floats with six significant digits by default, just as %g does, so changing the format on
// one side means changing it on the other.
std::string spots(const LumIonPlanIOD &plan)
{
    std::ostringstream out;
    const LumIonControlPointSequence &points = plan.getIonBeamSequence().getItem(0).getIonControlPointSequence();
    for (std::size_t p = 0; p < points.getNumberOfItems(); ++p) {
        const LumIonControlPointSequence::Item &point = points.getItem(p);
        int index = 0;
        check(point.getControlPointIndex(index, 0));
        float weight = 0, x = 0, y = 0;
        // The getter's failure past the last weight ends the loop, so no spot count is needed. A
        // control point without weights adds no lines.
        for (unsigned long k = 0; point.getScanSpotMetersetWeights(weight, k).good(); ++k) {
            check(point.getScanSpotPositionMap(x, 2 * k));
            check(point.getScanSpotPositionMap(y, 2 * k + 1));
            out << "point " << index << " spot " << k << ' ' << x << ' ' << y << ' ' << weight << '\n';
        }
    }
    return out.str();
}

TEST(IonPlanFile, AnIonPlanBuiltThroughTheSettersPassesTheValidatorAndPydicomReadsItsSpots)
{
    LumIonPlanIOD plan;
    // 300 spots give 600 position values and 300 weights in each of the two control points.
    buildIonPlan(plan, 300);
    KelFileFormat file;
    {
        // Captures the messages of the write alone. A write that succeeded but logged a warning
        // would still fail the test.
        LogCapture log(WarningLevel);
        check(plan.write(*file.getDataset()));
        EXPECT_TRUE(log.texts().empty()) << ::testing::PrintToString(log.texts());
    }
    const std::string path = testutil::tmpPath("built_ion_plan.dcm");
    check(file.saveFile(path.c_str()));

    // What the library reads back from the saved file.
    KelFileFormat loaded;
    check(loaded.loadFile(path.c_str()));
    LumIonPlanIOD again;
    check(again.read(*loaded.getDataset()));
    const std::string ours = spots(again);
    EXPECT_EQ(ours, spots(plan));
    // The equality above would also hold for two empty texts, so this makes sure the last spot is
    // there. Spots count from 0, so 300 of them end at 299, and the trailing space keeps a longer
    // number from matching.
    EXPECT_NE(ours.find("point 1 spot 299 "), std::string::npos);
    EXPECT_EQ(ours.find("point 1 spot 300 "), std::string::npos);

    // The outside tools are optional: without them the test still covers the library's own round
    // trip.
    if (objectfiles::haveValidator())
        objectfiles::expectValidObject(path, "RTIonPlan");
    if (testutil::havePydicom()) {
        std::string theirs;
        // The script expects PATH to be defined, so the assignment is put in front of it. Its
        // output is shown when the run fails, and the assertion then stops the test before that
        // output is compared as spots.
        ASSERT_EQ(testutil::runPython("PATH = '" + path + "'\n" + SpotsPython, &theirs), 0) << theirs;
        EXPECT_EQ(theirs, ours);
    }
}

TEST(IonPlanFile, AnIonPlanWithEveryAttributeReadsWritesAndSavesUnchanged)
{
    // Nothing of this test can run without pydicom, which supplies the input file as well as the
    // comparison, so it is skipped as a whole.
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    LumIonPlanIOD plan;
    // A fatal failure inside the helper only returns from the helper. This wrapper ends the test
    // as well, so the checks below do not run on a plan that was not filled.
    ASSERT_NO_FATAL_FAILURE(
        objectfiles::expectEveryAttributeUnchanged(plan, "LumIonPlanIOD", "every_ion_plan_attribute", 1000u));
    EXPECT_TRUE(plan.isRTIonBeamsModulePresent(true));
    EXPECT_TRUE(plan.isClinicalTrialSubjectModulePresent(true));

    // Every modifier of the beam and every setting of its control point held an item.
    const LumIonBeamSequence::Item &beam = plan.getIonBeamSequence().getItem(0);
    // Guards against a file that passes because a sequence was missing from it altogether: a
    // comparison of unchanged contents would not notice that. The block slabs are counted one
    // level deeper, inside the first ion block.
    for (const std::size_t count :
         {beam.getSnoutSequence().getNumberOfItems(), beam.getRangeShifterSequence().getNumberOfItems(),
          beam.getLateralSpreadingDeviceSequence().getNumberOfItems(),
          beam.getRangeModulatorSequence().getNumberOfItems(), beam.getIonWedgeSequence().getNumberOfItems(),
          beam.getIonBlockSequence().getItem(0).getBlockSlabSequence().getNumberOfItems(),
          beam.getIonRangeCompensatorSequence().getNumberOfItems(), beam.getReferencedBolusSequence().getNumberOfItems(),
          beam.getApplicatorSequence().getNumberOfItems(), beam.getDepthDoseParametersSequence().getNumberOfItems(),
          beam.getIonBeamLimitingDeviceSequence().getNumberOfItems(),
          beam.getReferencedReferenceImageSequence().getNumberOfItems()})
        EXPECT_EQ(count, 1u);
    // The same check one level down, for the sequences nested in the first control point.
    const LumIonControlPointSequence::Item &point = beam.getIonControlPointSequence().getItem(0);
    for (const std::size_t count :
         {point.getIonWedgePositionSequence().getNumberOfItems(), point.getRangeShifterSettingsSequence().getNumberOfItems(),
          point.getLateralSpreadingDeviceSettingsSequence().getNumberOfItems(),
          point.getRangeModulatorSettingsSequence().getNumberOfItems(),
          point.getReferencedDoseReferenceSequence().getNumberOfItems(),
          point.getBeamLimitingDevicePositionSequence().getNumberOfItems()})
        EXPECT_EQ(count, 1u);
}

} // namespace
