// Plans checked by independent tools. The plan example's saved plan (the example runs as it does
// for a user, without an argument): dciodvfy finds no error in it, and pydicom reads the same
// beams, control points, gantry angles and leaf and jaw positions that LumPlan reads. A plan that
// pydicom writes with every attribute of every module, down to the innermost nested sequence
// (external beams with every modifier, brachy application setups with channels, sources and
// control points): it reads without a warning, writes, and saves to a file in which pydicom finds
// every attribute and item unchanged; the example prints its beams and application setups. A
// two-arc plan: the example prints each arc's start, stop and direction, its energy, meterset,
// collimator and couch, and the target's prescription dose. Plans whose control points each name
// the dose references they contribute to, with their cumulative coefficients (pydicom's own plan
// and an arc plan as planning systems write it): they read without a warning, write, save
// unchanged, and the coefficients read through the typed classes are pydicom's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "objectfiles.h"
#include "plexratest.h"
#include "schematables.h"
#include "testutil.h"

namespace {

using namespace plexratest;

// The example's plan, saved; its path from the example's first line.
std::string examplePlan()
{
    const std::string printed = objectfiles::runCommand(PLAN_EXAMPLE);
    const std::string saved = "wrote the sample to ";
    EXPECT_EQ(printed.rfind(saved, 0), 0u) << printed;
    for (const char *line : {"  dose reference 1 \"Prostate\" (TARGET): prescription 60 Gy\n",
                             "    beam 1 \"Arc 1\": meterset 250.5 MU\n",
                             "  beam 1: PHOTON DYNAMIC, 4 control points, meterset 250.5 MU\n",
                             "    energy 6 MV, collimator 0 deg, couch 0 deg, arc from gantry 180 to 0 deg, "
                             "clockwise\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << " in\n" << printed;
    return printed.substr(saved.size(), printed.find('\n') - saved.size());
}

// Each beam, control point and device, as one line each: "beam N", "point I gantry G" (the
// angle only where the point holds one), "device TYPE v1 v2 ...".
const char *const WalkPython = R"(
import pydicom
ds = pydicom.dcmread(PATH)
for beam in ds.BeamSequence:
    print('beam %d' % beam.BeamNumber)
    for point in beam.ControlPointSequence:
        angle = (' gantry %g' % float(point.GantryAngle)) if 'GantryAngle' in point else ''
        print('point %d%s' % (point.ControlPointIndex, angle))
        for device in point.get('BeamLimitingDevicePositionSequence', []):
            print('device %s %s' % (device.RTBeamLimitingDeviceType,
                                    ' '.join('%g' % float(v) for v in device.LeafJawPositions)))
)";

std::string walk(LumPlan &plan)
{
    std::ostringstream out;
    LumBeamSequence &beams = plan.getBeamSequence();
    for (std::size_t b = 0; b < beams.getNumberOfItems(); ++b) {
        int number = 0;
        beams.getItem(b).getBeamNumber(number, 0);
        out << "beam " << number << '\n';
        const LumControlPointSequence &points = beams.getItem(b).getControlPointSequence();
        for (std::size_t p = 0; p < points.getNumberOfItems(); ++p) {
            const LumControlPointSequence::Item &point = points.getItem(p);
            int index = 0;
            double angle = 0;
            point.getControlPointIndex(index, 0);
            out << "point " << index;
            if (point.getGantryAngle(angle, 0).good())
                out << " gantry " << angle;
            out << '\n';
            const LumBeamLimitingDevicePositionSequence &devices = point.getBeamLimitingDevicePositionSequence();
            for (std::size_t d = 0; d < devices.getNumberOfItems(); ++d) {
                UtString type;
                UtVector<double> positions;
                devices.getItem(d).getRTBeamLimitingDeviceType(type, 0);
                check(devices.getItem(d).getLeafJawPositions(positions));
                out << "device " << type;
                for (double v : positions)
                    out << ' ' << v;
                out << '\n';
            }
        }
    }
    return out.str();
}

TEST(PlanExample, TheSavedPlanPassesTheValidatorAndPydicomReadsWhatLumPlanReads)
{
    const std::string path = examplePlan();
    ASSERT_FALSE(path.empty());
    LumPlan plan;
    check(plan.loadFile(path.c_str()));
    const std::string ours = walk(plan);
    EXPECT_NE(ours.find("device MLCX"), std::string::npos) << ours;

    if (objectfiles::haveValidator())
        objectfiles::expectValidObject(path, "RTPlan");
    if (testutil::havePydicom()) {
        std::string theirs;
        ASSERT_EQ(testutil::runPython("PATH = '" + path + "'\n" + WalkPython, &theirs), 0) << theirs;
        EXPECT_EQ(theirs, ours);
    }
}

TEST(PlanFile, APlanWithEveryAttributeReadsWritesAndSavesUnchanged)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const schematables::ObjectDesc *desc = schematables::findObjectClass("LumPlanIOD");
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(desc->rows.size(), 195u);
    const std::string input = testutil::tmpPath("every_plan_attribute.dcm");
    const std::string output = testutil::tmpPath("every_plan_attribute_saved.dcm");
    objectfiles::writeEveryAttribute(*desc, input);
    LumPlan plan;
    objectfiles::readWriteSave(plan, input, output);
    EXPECT_TRUE(plan.isRTBrachyApplicationSetupsModulePresent(true));
    EXPECT_TRUE(plan.isFrameOfReferenceModulePresent(true));
    objectfiles::expectSameFiles(input, output, 1500u);

    // The example prints the file's beam and its application setup with its channel.
    const std::string printed = objectfiles::runCommand(std::string(PLAN_EXAMPLE) + " " + input);
    // Its first control point's rotation direction is no CW or CC: every gantry angle is shown.
    for (const char *line : {"  beam 1: CODE_1 CODE_1, 1 control points, meterset 1.5 CODE_1\n",
                             "    energy 1.5 MeV, collimator 1.5 deg, couch 1.5 deg, gantry 1.5 deg\n",
                             "  application setup 1 (CODE_1): 1 channels\n",
                             "    channel 1: total time 1.5 s, 1 control points\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << " in\n" << printed;
}

// A two-arc plan as a planning system writes it: one clockwise and one counter-clockwise arc
// with their own energy, collimator and couch angle, a target with a prescription dose and an
// organ at risk without one, and a boost fraction group that gives the second arc once more.
const char *const WriteTwoArcPlan = R"(
from pydicom.dataset import Dataset
from pydicom.sequence import Sequence
from pydicom.uid import generate_uid
ds = Dataset()
ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.5'
ds.SOPInstanceUID = generate_uid()
ds.Modality = 'RTPLAN'
ds.PatientName = 'Doe^Jane'
ds.StudyInstanceUID = generate_uid()
ds.SeriesInstanceUID = generate_uid()
ds.RTPlanLabel = 'PROSTATE VMAT'
ds.RTPlanGeometry = 'PATIENT'
def item(**values):
    d = Dataset()
    for k, v in values.items():
        setattr(d, k, v)
    return d
ds.DoseReferenceSequence = Sequence([
    item(DoseReferenceNumber=1, DoseReferenceUID=generate_uid(), DoseReferenceStructureType='VOLUME',
         DoseReferenceDescription='PTV', DoseReferenceType='TARGET', TargetPrescriptionDose='70'),
    item(DoseReferenceNumber=2, DoseReferenceUID=generate_uid(), DoseReferenceStructureType='VOLUME',
         DoseReferenceDescription='Rectum', DoseReferenceType='ORGAN_AT_RISK', OrganAtRiskMaximumDose='50')])
ds.FractionGroupSequence = Sequence([
    item(FractionGroupNumber=1, NumberOfFractionsPlanned=28, NumberOfBeams=2, NumberOfBrachyApplicationSetups=0,
         ReferencedBeamSequence=Sequence([item(ReferencedBeamNumber=1, BeamMeterset='312.4'),
                                          item(ReferencedBeamNumber=2, BeamMeterset='298.75')])),
    item(FractionGroupNumber=2, NumberOfFractionsPlanned=5, NumberOfBeams=1, NumberOfBrachyApplicationSetups=0,
         ReferencedBeamSequence=Sequence([item(ReferencedBeamNumber=2, BeamMeterset='150')]))])
def arc(number, name, energy, direction, collimator, couch, angles):
    points = []
    for i, angle in enumerate(angles):
        point = item(ControlPointIndex=i, CumulativeMetersetWeight=i / (len(angles) - 1), GantryAngle=angle,
                     GantryRotationDirection=direction if i < len(angles) - 1 else 'NONE')
        if i == 0:
            point.NominalBeamEnergy = energy
            point.BeamLimitingDeviceAngle = collimator
            point.BeamLimitingDeviceRotationDirection = 'NONE'
            point.PatientSupportAngle = couch
            point.PatientSupportRotationDirection = 'NONE'
            point.IsocenterPosition = [0, 0, 0]
        points.append(point)
    return item(BeamNumber=number, BeamName=name, BeamType='DYNAMIC', RadiationType='PHOTON',
                TreatmentMachineName='LINAC1', PrimaryDosimeterUnit='MU', SourceAxisDistance=1000,
                TreatmentDeliveryType='TREATMENT', NumberOfWedges=0, NumberOfCompensators=0, NumberOfBoli=0,
                NumberOfBlocks=0, FinalCumulativeMetersetWeight=1, NumberOfControlPoints=len(points),
                ControlPointSequence=Sequence(points))
ds.BeamSequence = Sequence([arc(1, 'Arc CW', 6, 'CW', 30, 0, [181, 270, 0, 90, 179]),
                            arc(2, 'Arc CCW', 10, 'CC', 330, 10, [179, 90, 0, 270, 181])])
)";

TEST(PlanExample, ATwoArcPlanPrintsEachArcAndTheTargetsPrescription)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const std::string path = testutil::tmpPath("two_arc_plan.dcm");
    ASSERT_NO_FATAL_FAILURE(writePydicomFile(path, WriteTwoArcPlan));
    const std::string printed = objectfiles::runCommand(std::string(PLAN_EXAMPLE) + " " + path);
    for (const char *line :
         {"plan \"PROSTATE VMAT\"\n", "  dose reference 1 \"PTV\" (TARGET): prescription 70 Gy\n",
          "  fraction group 1: 28 fractions\n", "    beam 1 \"Arc CW\": meterset 312.4 MU\n",
          "    beam 2 \"Arc CCW\": meterset 298.75 MU\n",
          "  beam 1: PHOTON DYNAMIC, 5 control points, meterset 312.4 MU\n",
          "    energy 6 MV, collimator 30 deg, couch 0 deg, arc from gantry 181 to 179 deg, clockwise\n",
          "  fraction group 2: 5 fractions\n",
          // The second arc is given in both fraction groups.
          "  beam 2: PHOTON DYNAMIC, 5 control points, meterset 298.75 MU in fraction group 1, 150 MU in fraction "
          "group 2\n",
          "    energy 10 MV, collimator 330 deg, couch 10 deg, arc from gantry 179 to 181 deg, counter-clockwise\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << " in\n" << printed;
    // An organ at risk holds no prescription; an arc's angles between start and stop are left out.
    EXPECT_EQ(printed.find("dose reference 2"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("gantry 181 270"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("gantry 179 90"), std::string::npos) << printed;
}

// A photon beam's nominal energy is given in MV, an electron or proton beam's in MeV (the
// two-arc plan with its beams' radiation type changed).
TEST(PlanExample, GivesAPhotonBeamsEnergyInMVAndAnElectronOrProtonBeamsInMeV)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const struct {
        const char *radiationType;
        const char *energy;
    } cases[] = {{"PHOTON", "energy 6 MV, "}, {"ELECTRON", "energy 6 MeV, "}, {"PROTON", "energy 6 MeV, "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.radiationType);
        const std::string path = testutil::tmpPath(std::string("energy_plan_") + c.radiationType + ".dcm");
        ASSERT_NO_FATAL_FAILURE(writePydicomFile(path, std::string(WriteTwoArcPlan) +
                                                           "for beam in ds.BeamSequence:\n    beam.RadiationType = '" +
                                                           c.radiationType + "'\n"));
        const std::string printed = objectfiles::runCommand(std::string(PLAN_EXAMPLE) + " " + path);
        EXPECT_NE(printed.find(std::string("  beam 1: ") + c.radiationType + " DYNAMIC"), std::string::npos)
            << printed;
        EXPECT_NE(printed.find(std::string("\n    ") + c.energy + "collimator 30 deg"), std::string::npos) << printed;
    }
}

// An arc plan as planning systems write it: two arcs, each control point contributing to the
// plan's dose reference with its cumulative coefficient (and the first one to a second
// reference), every type 1 and 2 attribute of the plan's modules filled.
const char *const WriteArcPlan = R"(
from pydicom.dataset import Dataset
def item(**values):
    d = Dataset()
    for keyword, value in values.items():
        setattr(d, keyword, value)
    return d
ds = Dataset()
ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.5'
ds.SOPInstanceUID = '1.2.826.0.1.3680043.2.1125.601'
ds.PatientName = 'Arc^Patient'
ds.PatientID = 'ARC1'
ds.PatientBirthDate = ''
ds.PatientSex = 'O'
ds.StudyInstanceUID = '1.2.826.0.1.3680043.2.1125.602'
ds.StudyDate = '20260101'
ds.StudyTime = '120000'
ds.ReferringPhysicianName = ''
ds.StudyID = '1'
ds.AccessionNumber = ''
ds.Modality = 'RTPLAN'
ds.SeriesInstanceUID = '1.2.826.0.1.3680043.2.1125.603'
ds.SeriesNumber = '1'
ds.OperatorsName = ''
ds.Manufacturer = 'Planner'
ds.RTPlanLabel = 'ARCS'
ds.RTPlanDate = '20260101'
ds.RTPlanTime = '120000'
ds.RTPlanGeometry = 'PATIENT'
ds.DoseReferenceSequence = [
    item(DoseReferenceNumber=1, DoseReferenceStructureType='SITE', DoseReferenceType='TARGET'),
    item(DoseReferenceNumber=2, DoseReferenceStructureType='SITE', DoseReferenceType='ORGAN_AT_RISK')]
ds.FractionGroupSequence = [item(
    FractionGroupNumber=1, NumberOfFractionsPlanned=30, NumberOfBeams=2, NumberOfBrachyApplicationSetups=0,
    ReferencedBeamSequence=[item(ReferencedBeamNumber=n, BeamMeterset='150.5') for n in (1, 2)])]
def point(index, weight, gantry, direction, coefficient):
    first = index == 0
    p = item(ControlPointIndex=index, CumulativeMetersetWeight=weight)
    p.ReferencedDoseReferenceSequence = [
        item(ReferencedDoseReferenceNumber=1, CumulativeDoseReferenceCoefficient=coefficient)]
    if first:
        p.ReferencedDoseReferenceSequence.append(
            item(ReferencedDoseReferenceNumber=2, CumulativeDoseReferenceCoefficient=''))
        p.NominalBeamEnergy = '6'
        p.DoseRateSet = '600'
        p.BeamLimitingDevicePositionSequence = [
            item(RTBeamLimitingDeviceType='ASYMX', LeafJawPositions=['-50', '50']),
            item(RTBeamLimitingDeviceType='ASYMY', LeafJawPositions=['-60', '60'])]
    p.GantryAngle = gantry
    p.GantryRotationDirection = direction if first else 'NONE'
    if first:
        p.BeamLimitingDeviceAngle = '10'
        p.BeamLimitingDeviceRotationDirection = 'NONE'
        p.PatientSupportAngle = '0'
        p.PatientSupportRotationDirection = 'NONE'
        p.TableTopEccentricAngle = '0'
        p.TableTopEccentricRotationDirection = 'NONE'
        p.TableTopVerticalPosition = ''
        p.TableTopLongitudinalPosition = ''
        p.TableTopLateralPosition = ''
        p.IsocenterPosition = ['0', '-10.5', '20']
    return p
def arc(number, gantries, direction, coefficients):
    weights = ['0', '0.4375', '1']
    return item(
        BeamNumber=number, BeamName='Arc %d' % number, BeamType='DYNAMIC', RadiationType='PHOTON',
        TreatmentMachineName='Linac', PrimaryDosimeterUnit='MU', SourceAxisDistance='1000',
        BeamLimitingDeviceSequence=[item(RTBeamLimitingDeviceType=t, NumberOfLeafJawPairs=1)
                                    for t in ('ASYMX', 'ASYMY')],
        TreatmentDeliveryType='TREATMENT', NumberOfWedges=0, NumberOfCompensators=0, NumberOfBoli=0,
        NumberOfBlocks=0, FinalCumulativeMetersetWeight='1', NumberOfControlPoints=3,
        ControlPointSequence=[point(i, weights[i], gantries[i], direction, coefficients[i]) for i in range(3)])
ds.BeamSequence = [arc(1, ['181', '0', '179'], 'CW', ['0', '0.4375', '1']),
                   arc(2, ['179', '0', '181'], 'CC', ['0.0', '0.5625', '1.0'])]
ds.PatientSetupSequence = [item(PatientSetupNumber=1, PatientPosition='HFS')]
)";

// Every dose reference of every control point, one line each: "beam B point I reference R
// coefficient C", C the coefficient's number (%.17g), nothing for an empty one.
const char *const CoefficientsPython = R"(
import pydicom
ds = pydicom.dcmread(PATH)
for beam in ds.BeamSequence:
    for point in beam.ControlPointSequence:
        for reference in point.get('ReferencedDoseReferenceSequence', []):
            value = reference.get('CumulativeDoseReferenceCoefficient')
            print('beam %d point %d reference %d coefficient %s' % (
                beam.BeamNumber, point.ControlPointIndex, reference.ReferencedDoseReferenceNumber,
                '' if value is None or value == '' else '%.17g' % float(value)))
)";

std::string coefficients(LumPlan &plan)
{
    std::ostringstream out;
    const LumBeamSequence &beams = plan.getBeamSequence();
    for (std::size_t b = 0; b < beams.getNumberOfItems(); ++b) {
        int number = 0;
        beams.getItem(b).getBeamNumber(number, 0);
        const LumControlPointSequence &points = beams.getItem(b).getControlPointSequence();
        for (std::size_t p = 0; p < points.getNumberOfItems(); ++p) {
            int index = 0;
            points.getItem(p).getControlPointIndex(index, 0);
            const LumReferencedDoseReferenceSequenceInControlPointSequence &references =
                points.getItem(p).getReferencedDoseReferenceSequence();
            for (std::size_t r = 0; r < references.getNumberOfItems(); ++r) {
                int reference = 0;
                double coefficient = 0;
                check(references.getItem(r).getReferencedDoseReferenceNumber(reference, 0));
                out << "beam " << number << " point " << index << " reference " << reference << " coefficient ";
                if (references.getItem(r).getCumulativeDoseReferenceCoefficient(coefficient, 0).good()) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%.17g", coefficient);
                    out << text;
                }
                out << '\n';
            }
        }
    }
    return out.str();
}

// Reads, writes and saves the plan at input (nothing reported either way); pydicom finds every
// attribute of the saved file unchanged (the empty table top positions, type 2C, and setup
// technique description, type 3, are left out), and the coefficients (lines of them) read
// through the typed classes are those pydicom reads from the saved file.
void expectDoseReferencesUnchanged(const std::string &input, const std::string &saved, unsigned long lines)
{
    const std::string output = testutil::tmpPath(saved);
    LumPlan plan;
    ASSERT_NO_FATAL_FAILURE(objectfiles::readWriteSave(plan, input, output));
    objectfiles::expectSameFiles(input, output, 100u, true);
    std::string theirs;
    ASSERT_EQ(testutil::runPython("PATH = '" + output + "'\n" + CoefficientsPython, &theirs), 0) << theirs;
    EXPECT_EQ(coefficients(plan), theirs);
    EXPECT_EQ(static_cast<unsigned long>(std::count(theirs.begin(), theirs.end(), '\n')), lines) << theirs;
}

TEST(PlanFile, PydicomsPlanWithDoseReferencesPerControlPointReadsWritesAndSavesUnchanged)
{
    const std::string input = "/usr/lib/python3/dist-packages/pydicom/data/test_files/rtplan.dcm";
    if (!testutil::havePydicom() || !std::ifstream(input).good())
        GTEST_SKIP() << "pydicom or its rtplan.dcm is absent";
    expectDoseReferencesUnchanged(input, "rtplan_saved.dcm", 4u);
}

TEST(PlanFile, AnArcPlanWithACoefficientOnEveryControlPointReadsWritesAndSavesUnchanged)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    KelFileFormat file;
    std::string input;
    ASSERT_NO_FATAL_FAILURE(loadPydicomFile("arc_plan.dcm", WriteArcPlan, file, &input));
    expectDoseReferencesUnchanged(input, "arc_plan_saved.dcm", 8u);
}

} // namespace
