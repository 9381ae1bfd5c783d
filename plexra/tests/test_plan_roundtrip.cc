// A plan's sequences through a file that pydicom writes: an external beam with every modifier and
// control points with leaf and jaw positions, wedge positions and referenced dose references; a
// brachy application setup with channels, shields and control points, its sources and treatment
// machine; and the patient setups, fraction groups, dose references, tolerance tables and
// referenced plans. Every attribute is filled (a value of its VR and standard VM that no other
// attribute holds). The classes read the file without a warning and write a dataset in which
// pydicom finds every attribute and item unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "testutil.h"

namespace {

using namespace plexratest;

// Python source for the helper that runs pydicom. It uses item, REF and Dataset without defining
// them, so they must exist before it runs. The raw literal keeps the backslash line continuations
// and starts Python lines at column 0; the text must not contain a closing parenthesis followed by
// a double quote, which would end it. An item takes a space-separated keyword list plus nested
// sequences as named arguments. For leaves('MLCX', 120), value k is 0.5 * k - 30, so it runs from
// -30 to 29.5. The explicit 60 pairs match those 120 positions and the 61 boundaries from -150 to
// 150.
const char *const WritePlan = R"(
def leaves(device, count):
    d = item('RTBeamLimitingDeviceType')
    d.RTBeamLimitingDeviceType = device
    d.LeafJawPositions = ['%g' % (0.5 * k - count / 4.0) for k in range(count)]
    return d
verification = item('CumulativeMetersetWeight ReferencedControlPointIndex BeamDosePointDepth '
                    'BeamDosePointEquivalentDepth BeamDosePointSSD')
def dose_reference():
    return item('ReferencedDoseReferenceNumber DepthValueAveragingFlag',
                BeamDoseVerificationControlPointSequence=[verification, item('CumulativeMetersetWeight')])
first_point = item(
    'ControlPointIndex CumulativeMetersetWeight NominalBeamEnergy DoseRateSet GantryAngle GantryRotationDirection '
    'GantryPitchAngle GantryPitchRotationDirection BeamLimitingDeviceAngle BeamLimitingDeviceRotationDirection '
    'PatientSupportAngle PatientSupportRotationDirection TableTopEccentricAxisDistance TableTopEccentricAngle '
    'TableTopEccentricRotationDirection TableTopPitchAngle TableTopPitchRotationDirection TableTopRollAngle '
    'TableTopRollRotationDirection TableTopVerticalPosition TableTopLongitudinalPosition TableTopLateralPosition '
    'IsocenterPosition SurfaceEntryPoint ExternalContourEntryPoint SourceToSurfaceDistance '
    'SourceToExternalContourDistance',
    ReferencedDoseReferenceSequence=[item('ReferencedDoseReferenceNumber CumulativeDoseReferenceCoefficient')],
    ReferencedDoseSequence=[item(REF)],
    WedgePositionSequence=[item('ReferencedWedgeNumber WedgePosition')],
    BeamLimitingDevicePositionSequence=[leaves('ASYMX', 2), leaves('ASYMY', 2), leaves('MLCX', 120)])
last_point = item('ControlPointIndex CumulativeMetersetWeight GantryAngle',
                  BeamLimitingDevicePositionSequence=[leaves('MLCX', 120)])
devices = [item('RTBeamLimitingDeviceType SourceToBeamLimitingDeviceDistance NumberOfLeafJawPairs') for _ in range(2)]
mlc = item('RTBeamLimitingDeviceType SourceToBeamLimitingDeviceDistance NumberOfLeafJawPairs')
mlc.NumberOfLeafJawPairs = 60
mlc.LeafPositionBoundaries = ['%d' % (5 * k - 150) for k in range(61)]
beam = item(
    'BeamNumber BeamName BeamDescription BeamType RadiationType HighDoseTechniqueType TreatmentMachineName '
    'Manufacturer InstitutionName InstitutionAddress InstitutionalDepartmentName ManufacturerModelName '
    'DeviceSerialNumber PrimaryDosimeterUnit ReferencedToleranceTableNumber SourceAxisDistance '
    'ReferencedPatientSetupNumber TreatmentDeliveryType NumberOfWedges NumberOfCompensators '
    'TotalCompensatorTrayFactor NumberOfBoli NumberOfBlocks TotalBlockTrayFactor FinalCumulativeMetersetWeight '
    'NumberOfControlPoints',
    PrimaryFluenceModeSequence=[item('FluenceMode FluenceModeID')],
    BeamLimitingDeviceSequence=devices + [mlc],
    ReferencedReferenceImageSequence=[item(REF + ' ReferenceImageNumber StartCumulativeMetersetWeight '
                                           'EndCumulativeMetersetWeight')],
    PlannedVerificationImageSequence=[item(
        'StartCumulativeMetersetWeight MetersetExposure EndCumulativeMetersetWeight RTImagePlane '
        'XRayImageReceptorAngle RTImageOrientation RTImagePosition RTImageSID '
        'ImagingDeviceSpecificAcquisitionParameters ReferencedReferenceImageNumber')],
    ReferencedDoseSequence=[item(REF)],
    WedgeSequence=[item('WedgeNumber WedgeType WedgeID AccessoryCode WedgeAngle WedgeFactor WedgeOrientation '
                        'SourceToWedgeTrayDistance EffectiveWedgeAngle')],
    CompensatorSequence=[item(
        'CompensatorDescription CompensatorNumber CompensatorType MaterialID CompensatorID AccessoryCode '
        'CompensatorTrayID TrayAccessoryCode SourceToCompensatorTrayDistance CompensatorDivergence '
        'CompensatorMountingPosition CompensatorRows CompensatorColumns CompensatorPixelSpacing '
        'CompensatorPosition CompensatorTransmissionData CompensatorThicknessData SourceToCompensatorDistance')],
    ReferencedBolusSequence=[item('ReferencedROINumber BolusID BolusDescription AccessoryCode')],
    BlockSequence=[item(
        'BlockTrayID TrayAccessoryCode AccessoryCode SourceToBlockTrayDistance BlockType BlockDivergence '
        'BlockMountingPosition BlockNumber BlockName MaterialID BlockThickness BlockTransmission '
        'BlockNumberOfPoints BlockData')],
    ApplicatorSequence=[item(
        'ApplicatorID AccessoryCode ApplicatorType SourceToApplicatorMountingPositionDistance ApplicatorDescription',
        ApplicatorGeometrySequence=[item('ApplicatorApertureShape ApplicatorOpening ApplicatorOpeningX '
                                         'ApplicatorOpeningY')])],
    GeneralAccessorySequence=[item('GeneralAccessoryNumber GeneralAccessoryID GeneralAccessoryDescription '
                                   'GeneralAccessoryType AccessoryCode SourceToGeneralAccessoryDistance')],
    ReferencedDoseReferenceSequence=[dose_reference()],
    ControlPointSequence=[first_point, last_point])
shield = 'ChannelShieldNumber ChannelShieldID ChannelShieldName MaterialID ChannelShieldNominalThickness ' \
         'ChannelShieldNominalTransmission ReferencedROINumber'
brachy_point = 'ControlPointIndex CumulativeTimeWeight ControlPointRelativePosition ControlPoint3DPosition ' \
               'ControlPointOrientation'
channel = item(
    'ChannelNumber ChannelLength ChannelTotalTime SourceMovementType NumberOfPulses PulseRepetitionInterval '
    'SourceApplicatorNumber SourceApplicatorID SourceApplicatorType SourceApplicatorName SourceApplicatorLength '
    'SourceApplicatorTipLength SourceApplicatorManufacturer MaterialID SourceApplicatorWallNominalThickness '
    'SourceApplicatorWallNominalTransmission SourceApplicatorStepSize ReferencedROINumber TransferTubeNumber '
    'TransferTubeLength ChannelEffectiveLength ChannelInnerLength AfterloaderChannelID ReferencedSourceNumber '
    'NumberOfControlPoints FinalCumulativeTimeWeight',
    ChannelShieldSequence=[item(shield), item(shield)],
    BrachyControlPointSequence=[
        item(brachy_point, BrachyReferencedDoseReferenceSequence=[
            item('ReferencedDoseReferenceNumber CumulativeDoseReferenceCoefficient')]),
        item(brachy_point)])
setup = item(
    'ApplicationSetupType ApplicationSetupNumber ApplicationSetupName ApplicationSetupManufacturer TemplateNumber '
    'TemplateType TemplateName TotalReferenceAirKerma',
    ReferencedReferenceImageSequence=[item(REF)],
    BrachyAccessoryDeviceSequence=[item(
        'BrachyAccessoryDeviceNumber BrachyAccessoryDeviceID BrachyAccessoryDeviceType BrachyAccessoryDeviceName '
        'MaterialID BrachyAccessoryDeviceNominalThickness BrachyAccessoryDeviceNominalTransmission '
        'ReferencedROINumber')],
    ChannelSequence=[channel, item('ChannelNumber ChannelLength ChannelTotalTime SourceMovementType '
                                   'TransferTubeNumber ReferencedSourceNumber NumberOfControlPoints',
                                   BrachyControlPointSequence=[item(brachy_point)])])
ds = Dataset()
ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.5'
ds.SOPInstanceUID = '1.2.826.0.1.3680043.2.1125.500'
ds.ReferencedRTPlanSequence = [item(REF + ' RTPlanRelationship')]
ds.DoseReferenceSequence = [item(
    'DoseReferenceNumber DoseReferenceUID DoseReferenceStructureType DoseReferenceDescription ReferencedROINumber '
    'DoseReferencePointCoordinates NominalPriorDose DoseReferenceType ConstraintWeight DeliveryWarningDose '
    'DeliveryMaximumDose TargetMinimumDose TargetPrescriptionDose TargetMaximumDose TargetUnderdoseVolumeFraction '
    'OrganAtRiskFullVolumeDose OrganAtRiskLimitDose OrganAtRiskMaximumDose OrganAtRiskOverdoseVolumeFraction')]
ds.ToleranceTableSequence = [item(
    'ToleranceTableNumber ToleranceTableLabel GantryAngleTolerance GantryPitchAngleTolerance '
    'BeamLimitingDeviceAngleTolerance PatientSupportAngleTolerance TableTopEccentricAngleTolerance '
    'TableTopPitchAngleTolerance TableTopRollAngleTolerance TableTopVerticalPositionTolerance '
    'TableTopLongitudinalPositionTolerance TableTopLateralPositionTolerance',
    BeamLimitingDeviceToleranceSequence=[item('RTBeamLimitingDeviceType BeamLimitingDevicePositionTolerance')])]
ds.PatientSetupSequence = [item(
    'PatientSetupNumber PatientSetupLabel PatientPosition PatientAdditionalPosition SetupTechnique '
    'SetupTechniqueDescription TableTopVerticalSetupDisplacement TableTopLongitudinalSetupDisplacement '
    'TableTopLateralSetupDisplacement',
    ReferencedSetupImageSequence=[item('SetupImageComment ' + REF + ' ReferencedFrameNumber ReferencedSegmentNumber')],
    FixationDeviceSequence=[item('FixationDeviceType FixationDeviceLabel FixationDeviceDescription '
                                 'FixationDevicePosition FixationDevicePitchAngle FixationDeviceRollAngle '
                                 'AccessoryCode')],
    ShieldingDeviceSequence=[item('ShieldingDeviceType ShieldingDeviceLabel ShieldingDeviceDescription '
                                  'ShieldingDevicePosition AccessoryCode')],
    SetupDeviceSequence=[item('SetupDeviceType SetupDeviceLabel SetupDeviceDescription SetupDeviceParameter '
                              'SetupReferenceDescription AccessoryCode')],
    MotionSynchronizationSequence=[item('RespiratoryMotionCompensationTechnique RespiratorySignalSource '
                                        'RespiratoryMotionCompensationTechniqueDescription '
                                        'RespiratorySignalSourceID')])]
constraints = 'ConstraintWeight DeliveryWarningDose DeliveryMaximumDose TargetMinimumDose TargetPrescriptionDose ' \
              'TargetMaximumDose TargetUnderdoseVolumeFraction OrganAtRiskFullVolumeDose OrganAtRiskLimitDose ' \
              'OrganAtRiskMaximumDose OrganAtRiskOverdoseVolumeFraction'
ds.FractionGroupSequence = [item(
    'FractionGroupNumber FractionGroupDescription NumberOfFractionsPlanned NumberOfFractionPatternDigitsPerDay '
    'RepeatFractionCycleLength FractionPattern BeamDoseMeaning NumberOfBeams NumberOfBrachyApplicationSetups',
    ReferencedDoseSequence=[item(REF)],
    ReferencedDoseReferenceSequence=[item('ReferencedDoseReferenceNumber ' + constraints)],
    ReferencedBeamSequence=[item('ReferencedBeamNumber BeamDoseSpecificationPoint ReferencedDoseReferenceUID '
                                 'BeamDose BeamDoseType AlternateBeamDose AlternateBeamDoseType BeamMeterset '
                                 'BeamDeliveryDurationLimit')],
    ReferencedBrachyApplicationSetupSequence=[item('ReferencedBrachyApplicationSetupNumber '
                                                   'BrachyApplicationSetupDoseSpecificationPoint '
                                                   'BrachyApplicationSetupDose')])]
ds.BeamSequence = [beam]
ds.TreatmentMachineSequence = [item('TreatmentMachineName Manufacturer InstitutionName InstitutionAddress '
                                    'InstitutionalDepartmentName ManufacturerModelName DeviceSerialNumber')]
ds.SourceSequence = [item(
    'SourceNumber SourceSerialNumber SourceModelID SourceDescription SourceType SourceManufacturer '
    'ActiveSourceDiameter ActiveSourceLength MaterialID SourceEncapsulationNominalThickness '
    'SourceEncapsulationNominalTransmission SourceIsotopeName SourceIsotopeHalfLife SourceStrengthUnits '
    'ReferenceAirKermaRate SourceStrength SourceStrengthReferenceDate SourceStrengthReferenceTime')]
ds.ApplicationSetupSequence = [setup]
)";

// The plan's sequences with the strings the plan object passes to them.
struct PlanSequences {
    // Holds ds.ReferencedRTPlanSequence from the script: one flat item made of the REF keywords
    // and RTPlanRelationship.
    LumReferencedRTPlanSequenceInRTGeneralPlanModule plans;
    LumDoseReferenceSequence doseReferences;
    // One table whose nested sequence gives a tolerance per limiting device, so this member covers
    // one level of nesting besides the plain angle and position tolerances.
    LumToleranceTableSequence tolerances;
    // One setup with five nested sequences: setup images, fixation, shielding and setup devices,
    // and motion synchronization. The segment number of the setup image is one of the attributes
    // the test searches for by path at the end.
    LumPatientSetupSequence patientSetups;
    // One group that nests references to doses, dose references, beams and brachy setups. The dose
    // reference item here carries the constraint values as well, unlike the items of the same name
    // below a beam or a control point.
    LumFractionGroupSequence fractionGroups;
    // The deepest external beam data: beam, control point, device position, leaf positions. The
    // test reads the leaf positions back through this member, so it has to keep its content after
    // the round trip.
    LumBeamSequence beams;
    LumTreatmentMachineSequenceInRTBrachyApplicationSetupsModule machines;
    // One source described by plain attributes only, with no nested sequence. The script writes it
    // at the top level of the dataset, beside the application setups and not inside them.
    LumSourceSequence sources;
    // The brachy counterpart of the beams: setup, channel, then shields and control points. The
    // test counts items through this member after the round trip.
    LumApplicationSetupSequence setups;

    // Hands every member to the call once, with its type and module strings, so that one generic
    // callable can treat sequences of unrelated classes alike. The callable must accept each of
    // these classes, for example as a generic lambda. Members are passed as lvalues, so it can
    // fill them in place. The callable itself is taken by value, so results it gathers must live
    // in something it captures by reference. A sequence added to the struct needs a line here too,
    // or the call will not see it.
    template <class Call>
    void each(Call call)
    {
        // In DICOM, type 3 marks an optional attribute and type 1 one that must be present with a
        // value. The third argument names the module the sequence belongs to.
        call(plans, "3", "RTGeneralPlanModule");
        call(doseReferences, "3", "RTPrescriptionModule");
        call(tolerances, "3", "RTToleranceTablesModule");
        // Type 1 from here on, so an absent or empty sequence breaks the rule for its module. This
        // is why the script gives each of the remaining sequences at least one item.
        call(patientSetups, "1", "RTPatientSetupModule");
        call(fractionGroups, "1", "RTFractionSchemeModule");
        call(beams, "1", "RTBeamsModule");
        // The last three sequences share one module string because they belong to the same brachy
        // module. A real plan seldom holds beams and brachy setups together; this one does so that
        // a single file covers both.
        call(machines, "1", "RTBrachyApplicationSetupsModule");
        call(sources, "1", "RTBrachyApplicationSetupsModule");
        call(setups, "1", "RTBrachyApplicationSetupsModule");
    }
};

TEST(PlanRoundTrip, PydicomFindsEveryAttributeItWroteAfterTheClassesReadAndWroteThePlan)
{
    // The skip macro returns from the test, so a machine without pydicom reports it as skipped and
    // neither runs the script nor counts a failure.
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    PlanSequences plan;
    std::string expected;
    // Fills plan and returns the attribute listing. A fatal failure inside a called function only
    // leaves that function, so the macro is needed to end the test here; otherwise the getItem
    // calls below could work on sequences that were never filled. The string is declared outside
    // because the macro runs its statement in an inner scope.
    ASSERT_NO_FATAL_FAILURE(expected = expectRoundTripThroughPydicom("plan", WritePlan, plan));
    // Guards against a script that writes hardly anything, where a comparison would succeed with
    // little to compare. The listing must have at least 401 newlines; exactly 400 fails. Removing
    // many keywords from the script can therefore trip this check.
    EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 400) << expected;

    // The leaf positions of the MLC at the first control point, as doubles.
    const LumControlPointSequence &points = plan.beams.getItem(0).getControlPointSequence();
    // The full first point and the sparse last point. Like the other size assertions here, this
    // one is fatal because the next step indexes into the sequence.
    ASSERT_EQ(points.getNumberOfItems(), 2u);
    const auto &devices = points.getItem(0).getBeamLimitingDevicePositionSequence();
    // The script lists ASYMX, ASYMY and MLCX in that order, which makes index 2 the MLC.
    // Reordering them there would change what is read below.
    ASSERT_EQ(devices.getNumberOfItems(), 3u);
    UtVector<double> leaves;
    check(devices.getItem(2).getLeafJawPositions(leaves));
    // Two positions for each of the 60 leaf pairs. The size has to be settled before element 119
    // is read.
    ASSERT_EQ(leaves.size(), 120u);
    // 0.5 * 0 - 120 / 4 = -30. Exact comparison works because multiples of 0.5 have an exact
    // binary form and the script's %g format writes them in full.
    EXPECT_EQ(leaves[0], -30.0);
    // 0.5 * 119 - 30 = 29.5, the last value, so a list cut short or shifted would show here.
    EXPECT_EQ(leaves[119], 29.5);
    const LumChannelSequence &channels = plan.setups.getItem(0).getChannelSequence();
    // The first channel is complete; the second has a few attributes, one control point and no
    // shields, which exercises absent optional content.
    ASSERT_EQ(channels.getNumberOfItems(), 2u);
    EXPECT_EQ(channels.getItem(0).getChannelShieldSequence().getNumberOfItems(), 2u);
    EXPECT_EQ(channels.getItem(0).getBrachyControlPointSequence().getNumberOfItems(), 2u);

    // Each entry is the start of a listing line: item path with zero-based indexes, keyword, VR
    // and a space. Only the first goes on into the values: the escaped backslash is the DICOM
    // value separator, and the trailing one shows that more values follow -29.5. The others prove
    // that deeply nested attributes of several VRs were really listed, whatever their values. The
    // check is not fatal, so one run reports every path that is missing.
    for (const char *line : {"BeamSequence[0].ControlPointSequence[0].BeamLimitingDevicePositionSequence[2]."
                             "LeafJawPositions DS -30\\-29.5\\",
                             "BeamSequence[0].ControlPointSequence[0].ExternalContourEntryPoint FL ",
                             "BeamSequence[0].ControlPointSequence[0].ReferencedDoseReferenceSequence[0]."
                             "CumulativeDoseReferenceCoefficient DS ",
                             "BeamSequence[0].ReferencedDoseReferenceSequence[0]."
                             "BeamDoseVerificationControlPointSequence[0].BeamDosePointSSD FL ",
                             "ApplicationSetupSequence[0].ChannelSequence[0].BrachyControlPointSequence[0]."
                             "BrachyReferencedDoseReferenceSequence[0].CumulativeDoseReferenceCoefficient DS ",
                             "FractionGroupSequence[0].ReferencedBeamSequence[0].BeamDeliveryDurationLimit FD ",
                             "PatientSetupSequence[0].ReferencedSetupImageSequence[0].ReferencedSegmentNumber US "})
        EXPECT_NE(expected.find(line), std::string::npos) << line;
}

} // namespace
