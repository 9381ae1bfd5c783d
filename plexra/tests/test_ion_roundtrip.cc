// An RT Ion Plan's sequences through a file that pydicom writes: an ion beam with every modifier
// (snout, range shifter, two lateral spreading devices, range modulator, ion wedge, ion block with
// two slabs, range compensator, bolus, applicator, general accessory, depth dose parameters, ion
// beam limiting device, reference image, referenced dose) and two ion control points with scan
// spot maps of different lengths and every device setting; an ion tolerance table; and the
// module's beam limiting device sequence with leaf and jaw positions. Every attribute is filled.
// The classes read the file without a warning and write a dataset in which pydicom finds every
// attribute and item unchanged.
#include <gtest/gtest.h>

#include <string>

#include "plexra/plexra.h"
#include "plexratest.h"
#include "testutil.h"

namespace {

using namespace plexratest;

// Builds the plan in ds. It uses item, Dataset and REF without defining them, so they must exist
// before it runs. For a given count, spots writes 2 * count map values of k / 2 - count / 2 and
// count weights of k / 4: with 240 spots the map has 480 values and starts -120.0, -119.5. The
// test below repeats these formulas and the counts 240 and 37, so both must change together. A raw
// string keeps the backslashes at line ends, and Python takes them as line continuations.
const char *const WriteIonPlan = R"(
def spots(point, count):
    point.NumberOfScanSpotPositions = count
    point.ScanSpotPositionMap = [0.5 * k - count / 2.0 for k in range(2 * count)]
    point.ScanSpotMetersetWeights = [0.25 * k for k in range(count)]
    return point
shifter_setting = 'ReferencedRangeShifterNumber RangeShifterSetting IsocenterToRangeShifterDistance ' \
                  'RangeShifterWaterEquivalentThickness'
spreader_setting = 'ReferencedLateralSpreadingDeviceNumber LateralSpreadingDeviceSetting ' \
                   'IsocenterToLateralSpreadingDeviceDistance LateralSpreadingDeviceWaterEquivalentThickness'
first_point = spots(item(
    'ControlPointIndex CumulativeMetersetWeight NominalBeamEnergy KVP MetersetRate GantryAngle '
    'GantryRotationDirection GantryPitchAngle GantryPitchRotationDirection BeamLimitingDeviceAngle '
    'BeamLimitingDeviceRotationDirection ScanSpotTuneID ScanSpotReorderingAllowed ScanningSpotSize '
    'NumberOfPaintings PatientSupportAngle PatientSupportRotationDirection TableTopPitchAngle '
    'TableTopPitchRotationDirection TableTopRollAngle TableTopRollRotationDirection HeadFixationAngle '
    'ChairHeadFramePosition TableTopVerticalPosition TableTopLongitudinalPosition TableTopLateralPosition '
    'SnoutPosition IsocenterPosition SurfaceEntryPoint ExternalContourEntryPoint',
    ReferencedDoseReferenceSequence=[item('ReferencedDoseReferenceNumber CumulativeDoseReferenceCoefficient')],
    IonWedgePositionSequence=[item('ReferencedWedgeNumber WedgePosition WedgeThinEdgePosition')],
    RangeShifterSettingsSequence=[item(shifter_setting)],
    LateralSpreadingDeviceSettingsSequence=[item(spreader_setting), item(spreader_setting)],
    RangeModulatorSettingsSequence=[item(
        'ReferencedRangeModulatorNumber RangeModulatorGatingStartValue RangeModulatorGatingStopValue '
        'RangeModulatorGatingStartWaterEquivalentThickness RangeModulatorGatingStopWaterEquivalentThickness '
        'IsocenterToRangeModulatorDistance')],
    BeamLimitingDevicePositionSequence=[item('RTBeamLimitingDeviceType LeafJawPositions')]), 240)
last_point = spots(item('ControlPointIndex CumulativeMetersetWeight NominalBeamEnergy ScanSpotTuneID',
                        RangeShifterSettingsSequence=[item('ReferencedRangeShifterNumber RangeShifterSetting')],
                        LateralSpreadingDeviceSettingsSequence=[item(spreader_setting)]), 37)
spreader = 'LateralSpreadingDeviceNumber LateralSpreadingDeviceID AccessoryCode LateralSpreadingDeviceType ' \
           'LateralSpreadingDeviceDescription'
beam = item(
    'BeamNumber BeamName BeamDescription BeamType RadiationType RadiationMassNumber RadiationAtomicNumber '
    'RadiationChargeState ScanMode ModulatedScanModeType TreatmentMachineName Manufacturer InstitutionName '
    'InstitutionAddress InstitutionalDepartmentName ManufacturerModelName DeviceSerialNumber '
    'PrimaryDosimeterUnit ReferencedToleranceTableNumber VirtualSourceAxisDistances '
    'ReferencedPatientSetupNumber TreatmentDeliveryType NumberOfWedges TotalWedgeTrayWaterEquivalentThickness '
    'NumberOfCompensators TotalCompensatorTrayWaterEquivalentThickness NumberOfBoli NumberOfBlocks '
    'TotalBlockTrayWaterEquivalentThickness NumberOfRangeShifters NumberOfLateralSpreadingDevices '
    'NumberOfRangeModulators PatientSupportType PatientSupportID PatientSupportAccessoryCode '
    'FixationLightAzimuthalAngle FixationLightPolarAngle FixationEye FinalCumulativeMetersetWeight '
    'NumberOfControlPoints',
    DepthDoseParametersSequence=[item('ReferenceDoseDefinition DistalDepth DistalDepthFraction '
                                      'NominalRangeModulatedRegionDepths NominalRangeModulationFractions')],
    IonBeamLimitingDeviceSequence=[item('RTBeamLimitingDeviceType IsocenterToBeamLimitingDeviceDistance '
                                        'NumberOfLeafJawPairs LeafPositionBoundaries')],
    ReferencedReferenceImageSequence=[item(REF + ' ReferenceImageNumber')],
    ReferencedDoseSequence=[item(REF)],
    IonWedgeSequence=[item('WedgeNumber WedgeType WedgeID AccessoryCode WedgeAngle WedgeOrientation '
                           'IsocenterToWedgeTrayDistance')],
    IonRangeCompensatorSequence=[item(
        'CompensatorDescription CompensatorNumber MaterialID CompensatorID AccessoryCode '
        'IsocenterToCompensatorTrayDistance CompensatorDivergence CompensatorMountingPosition CompensatorRows '
        'CompensatorColumns CompensatorPixelSpacing CompensatorPosition CompensatorColumnOffset '
        'CompensatorThicknessData IsocenterToCompensatorDistances CompensatorRelativeStoppingPowerRatio '
        'CompensatorMillingToolDiameter')],
    ReferencedBolusSequence=[item('ReferencedROINumber AccessoryCode')],
    IonBlockSequence=[item(
        'BlockTrayID AccessoryCode IsocenterToBlockTrayDistance BlockType BlockDivergence BlockMountingPosition '
        'BlockNumber BlockName MaterialID BlockThickness BlockNumberOfPoints BlockData NumberOfBlockSlabItems',
        BlockSlabSequence=[item('BlockSlabNumber BlockSlabThickness AccessoryCode'), item('BlockSlabNumber')])],
    SnoutSequence=[item('SnoutID AccessoryCode')],
    ApplicatorSequence=[item('ApplicatorID AccessoryCode ApplicatorType ApplicatorDescription')],
    GeneralAccessorySequence=[item('GeneralAccessoryNumber GeneralAccessoryID GeneralAccessoryDescription '
                                   'GeneralAccessoryType AccessoryCode SourceToGeneralAccessoryDistance')],
    RangeShifterSequence=[item('RangeShifterNumber RangeShifterID AccessoryCode RangeShifterType '
                               'RangeShifterDescription')],
    LateralSpreadingDeviceSequence=[item(spreader), item(spreader)],
    RangeModulatorSequence=[item('RangeModulatorNumber RangeModulatorID AccessoryCode RangeModulatorType '
                                 'RangeModulatorDescription BeamCurrentModulationID')],
    IonControlPointSequence=[first_point, last_point])
ds = Dataset()
ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.8'
ds.SOPInstanceUID = '1.2.826.0.1.3680043.2.1125.800'
ds.IonBeamSequence = [beam]
ds.IonToleranceTableSequence = [item(
    'ToleranceTableNumber ToleranceTableLabel GantryAngleTolerance BeamLimitingDeviceAngleTolerance '
    'PatientSupportAngleTolerance TableTopVerticalPositionTolerance TableTopLongitudinalPositionTolerance '
    'TableTopLateralPositionTolerance TableTopPitchAngleTolerance TableTopRollAngleTolerance '
    'SnoutPositionTolerance HeadFixationAngleTolerance ChairHeadFramePositionTolerance '
    'FixationLightAzimuthalAngleTolerance FixationLightPolarAngleTolerance',
    BeamLimitingDeviceToleranceSequence=[item('RTBeamLimitingDeviceType BeamLimitingDevicePositionTolerance')])]
ds.BeamLimitingDeviceSequence = [item('RTBeamLimitingDeviceType SourceToBeamLimitingDeviceDistance '
                                      'NumberOfLeafJawPairs LeafPositionBoundaries LeafJawPositions')]
)";

// The ion plan's sequences with the strings the ion plan object passes to them; the beam limiting
// device sequence, which no class holds, with strings of the test's own.
struct IonPlanSequences {
    LumIonBeamSequence beams;
    LumIonToleranceTableSequence tolerances;
    // Belongs to the top level of the dataset, where the script puts it beside the beams and not
    // inside one.
    LumBeamLimitingDeviceSequenceInRTIonBeamsModule devices;

    // Hands over the sequences one by one, so that a caller needs no knowledge of the member
    // names. The members have different classes, so call must accept each of them, as a generic
    // lambda does. It receives the members themselves, and a callable taking a reference works on
    // these very objects.
    template <class Call>
    void each(Call call)
    {
        call(beams, "1", "RTIonBeamsModule");
        call(tolerances, "1", "RTIonToleranceTablesModule");
        call(devices, "3", "RTIonBeamsModule");
    }
};

// Looks at the data in three ways: the helper takes it through the file and the classes, the
// getters then read single values from the filled plan, and a search of the returned listing
// confirms that chosen attributes were there at all.
TEST(IonPlanRoundTrip, PydicomFindsEveryAttributeItWroteAfterTheClassesReadAndWroteTheIonSequences)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    IonPlanSequences plan;
    std::string expected;
    // A fatal failure inside the helper only leaves the helper. The macro ends the test as well,
    // so that the getItem calls below do not run on a plan that was not filled.
    ASSERT_NO_FATAL_FAILURE(expected = expectRoundTripThroughPydicom("ion_plan", WriteIonPlan, plan));

    // The scan spots of both control points through the per-position getters.
    const LumIonBeamSequence::Item &beam = plan.beams.getItem(0);
    const LumIonControlPointSequence &points = beam.getIonControlPointSequence();
    // Fatal, because the loop below fetches items 0 and 1.
    ASSERT_EQ(points.getNumberOfItems(), 2u);
    for (unsigned long n = 0; n < 2; ++n) {
        const LumIonControlPointSequence::Item &point = points.getItem(n);
        // The counts given to spots in the script, 240 for the first point and 37 for the last.
        // With different lengths, a mix-up of the two points' arrays cannot pass.
        const unsigned long count = n ? 37 : 240;
        int stated = 0;
        check(point.getNumberOfScanSpotPositions(stated));
        EXPECT_EQ(stated, static_cast<int>(count));
        float value = 0;
        for (unsigned long k = 0; k < 2 * count; ++k) {
            check(point.getScanSpotPositionMap(value, k));
            // The script's formula in float arithmetic. The results are multiples of 0.5, from
            // -120 to 119.5 for the first point and from -18.5 to 18 for the second, which a float
            // holds exactly, so the comparison needs no tolerance.
            EXPECT_EQ(value, 0.5f * k - count / 2.0f) << n << " " << k;
        }
        // Valid indexes end at 2 * count - 1, so this one, 480 or 74, must be refused; otherwise
        // the map would hold more values than the stated number of spots allows.
        EXPECT_FALSE(point.getScanSpotPositionMap(value, 2 * count).good());
        // Looks at the last weight only: 0.25 * 239 = 59.75 for the first point and 0.25 * 36 = 9
        // for the second.
        check(point.getScanSpotMetersetWeights(value, count - 1));
        EXPECT_EQ(value, 0.25f * (count - 1));
    }
    // The script gives the first control point two items built from the same keywords, so the
    // count shows that neither was dropped.
    EXPECT_EQ(points.getItem(0).getLateralSpreadingDeviceSettingsSequence().getNumberOfItems(), 2u);
    // The second slab holds nothing but its number, and still has to count as an item.
    EXPECT_EQ(beam.getIonBlockSequence().getItem(0).getBlockSlabSequence().getNumberOfItems(), 2u);
    // The attribute is a signed 16-bit value (SS). The script leaves the number to item, so only
    // the sign is checked, and the listing below is searched for the minus as well.
    short charge = 0;
    check(beam.getRadiationChargeState(charge));
    EXPECT_LT(charge, 0);

    // Each entry is a piece of a listing line made of path, VR and value. The doubled backslash is
    // the single one that separates values in DICOM, and ending on it means that more values
    // follow. The third entry is two adjacent literals that C++ joins. The last could also match
    // inside the name IonBeamLimitingDeviceSequence, but the script gives that item no
    // LeafJawPositions, so only the top-level sequence fits.
    for (const char *line :
         {"IonBeamSequence[0].IonControlPointSequence[0].ScanSpotPositionMap FL -120.0\\-119.5\\",
          "IonBeamSequence[0].IonControlPointSequence[1].ScanSpotMetersetWeights FL 0.0\\0.25\\",
          "IonBeamSequence[0].IonControlPointSequence[0].RangeModulatorSettingsSequence[0]."
          "IsocenterToRangeModulatorDistance FL ",
          "IonBeamSequence[0].IonBlockSequence[0].BlockSlabSequence[1].BlockSlabNumber US ",
          "IonBeamSequence[0].RadiationChargeState SS -",
          "IonToleranceTableSequence[0].BeamLimitingDeviceToleranceSequence[0].",
          "BeamLimitingDeviceSequence[0].LeafJawPositions DS "})
        EXPECT_NE(expected.find(line), std::string::npos) << line;
}

} // namespace
