// Loads an RT Plan with LumPlan and prints its label, the prescription dose of each dose reference
// that has one, each fraction group with its beams and their meterset, each beam with its
// radiation and beam type, number of control points, meterset and unit, the nominal energy and
// the collimator and couch angles of its first control point and its gantry angles (for an arc,
// the start and stop angles and the direction), and each brachytherapy application setup with
// its channels.
//
//   plan_example [plan.dcm]
//
// Without an argument it first builds a plan through the object's setters (one photon arc of a
// few control points with jaw and leaf positions, a fraction group, a dose reference and a
// patient setup, with new UIDs each run), writes it and saves it into the build tree
// (output/plan_example.dcm in the examples' build directory), then loads that file. A file named on the command
// line is only read, never written. Warnings and errors of the library go to standard error.
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <plexra/plexra.h>

#include "example_support.h"

namespace {

// Stops at the first failure; what holds the result names the step.
struct Steps {
    UtCondition result = EC_Normal;
    void operator()(const UtCondition &step)
    {
        if (result.good())
            result = step;
    }
};

// The jaws and 2 x Leaves leaves of one control point, opening with the gantry angle.
constexpr int Leaves = 10;

std::string leafPositions(double opening)
{
    std::string text;
    for (int side = 0; side < 2; ++side) {
        for (int leaf = 0; leaf < Leaves; ++leaf) {
            const double edge = opening * (1.0 + 0.1 * (leaf % 3));
            text += (text.empty() ? "" : "\\") + std::to_string(side == 0 ? -edge : edge);
        }
    }
    return text;
}

void addPosition(Steps &step, LumControlPointSequence::Item &point, const char *device, const std::string &values)
{
    LumBeamLimitingDevicePositionSequence::Item *position = nullptr;
    step(point.getBeamLimitingDevicePositionSequence().addItem(position));
    if (position) {
        step(position->setRTBeamLimitingDeviceType(device));
        step(position->setLeafJawPositions(values));
    }
}

UtCondition buildPlan(LumPlanIOD &plan)
{
    Steps step;
    step(plan.setSpecificCharacterSet("ISO_IR 100"));
    step(plan.setPatientName("Doe^Jane"));
    step(plan.setPatientID("KV-0001"));
    step(plan.setPatientBirthDate("19700412"));
    step(plan.setPatientSex("F"));
    step(plan.setStudyInstanceUID(example::newUID()));
    step(plan.setStudyDate("20240115"));
    step(plan.setStudyTime("093000"));
    step(plan.setReferringPhysicianName("Smith^Anna"));
    step(plan.setStudyID("S-17"));
    step(plan.setAccessionNumber("A20240115"));
    step(plan.setModality("RTPLAN"));
    step(plan.setSeriesInstanceUID(example::newUID()));
    step(plan.setSeriesNumber("4"));
    step(plan.setOperatorsName("Lee^Sam"));
    step(plan.setFrameOfReferenceUID(example::newUID()));
    step(plan.setPositionReferenceIndicator(""));
    step(plan.setManufacturer("korvid"));
    step(plan.setRTPlanLabel("PROSTATE ARC"));
    step(plan.setRTPlanName("Prostate, one arc"));
    step(plan.setRTPlanDate("20240116"));
    step(plan.setRTPlanTime("101500"));
    step(plan.setPlanIntent("CURATIVE"));
    step(plan.setRTPlanGeometry("TREATMENT_DEVICE"));
    step(plan.setApprovalStatus("UNAPPROVED"));
    step(plan.setSOPInstanceUID(example::newUID()));
    step(plan.setInstanceCreationDate("20240116"));
    step(plan.setInstanceCreationTime("101500"));

    LumDoseReferenceSequence::Item *target = nullptr;
    step(plan.getDoseReferenceSequence().addItem(target));
    if (target) {
        step(target->setDoseReferenceNumber("1"));
        step(target->setDoseReferenceUID(example::newUID()));
        step(target->setDoseReferenceStructureType("SITE"));
        step(target->setDoseReferenceDescription("Prostate"));
        step(target->setDoseReferenceType("TARGET"));
        step(target->setTargetPrescriptionDose("60"));
    }

    LumPatientSetupSequence::Item *setup = nullptr;
    step(plan.getPatientSetupSequence().addItem(setup));
    if (setup) {
        step(setup->setPatientSetupNumber("1"));
        step(setup->setPatientPosition("HFS"));
    }

    LumFractionGroupSequence::Item *group = nullptr;
    step(plan.getFractionGroupSequence().addItem(group));
    if (group) {
        step(group->setFractionGroupNumber("1"));
        step(group->setNumberOfFractionsPlanned("30"));
        step(group->setNumberOfBeams("1"));
        step(group->setNumberOfBrachyApplicationSetups("0"));
        LumReferencedBeamSequenceInRTFractionSchemeModule::Item *referenced = nullptr;
        step(group->getReferencedBeamSequence().addItem(referenced));
        if (referenced) {
            step(referenced->setReferencedBeamNumber("1"));
            step(referenced->setBeamMeterset("250.5"));
        }
    }

    LumBeamSequence::Item *beam = nullptr;
    step(plan.getBeamSequence().addItem(beam));
    if (!beam)
        return step.result;
    step(beam->setBeamNumber("1"));
    step(beam->setBeamName("Arc 1"));
    step(beam->setBeamType("DYNAMIC"));
    step(beam->setRadiationType("PHOTON"));
    step(beam->setTreatmentMachineName("LINAC1"));
    step(beam->setPrimaryDosimeterUnit("MU"));
    step(beam->setSourceAxisDistance("1000"));
    step(beam->setReferencedPatientSetupNumber("1"));
    step(beam->setTreatmentDeliveryType("TREATMENT"));
    step(beam->setNumberOfWedges("0"));
    step(beam->setNumberOfCompensators("0"));
    step(beam->setNumberOfBoli("0"));
    step(beam->setNumberOfBlocks("0"));
    step(beam->setFinalCumulativeMetersetWeight("1"));
    const struct {
        const char *type;
        int pairs;
    } devices[] = {{"ASYMX", 1}, {"ASYMY", 1}, {"MLCX", Leaves}};
    for (const auto &device : devices) {
        LumBeamLimitingDeviceSequenceInRTBeamsModule::Item *item = nullptr;
        step(beam->getBeamLimitingDeviceSequence().addItem(item));
        if (!item)
            continue;
        step(item->setRTBeamLimitingDeviceType(device.type));
        step(item->setNumberOfLeafJawPairs(std::to_string(device.pairs)));
        if (device.pairs > 1) {
            std::string boundaries;
            for (int b = 0; b <= device.pairs; ++b)
                boundaries += (b ? "\\" : "") + std::to_string(10 * b - 5 * device.pairs);
            step(item->setLeafPositionBoundaries(boundaries));
        }
    }

    const double gantry[] = {180.0, 240.0, 300.0, 0.0};
    const int points = static_cast<int>(sizeof gantry / sizeof gantry[0]);
    step(beam->setNumberOfControlPoints(std::to_string(points)));
    for (int i = 0; i < points; ++i) {
        LumControlPointSequence::Item *point = nullptr;
        step(beam->getControlPointSequence().addItem(point));
        if (!point)
            break;
        step(point->setControlPointIndex(std::to_string(i)));
        step(point->setCumulativeMetersetWeight(std::to_string(static_cast<double>(i) / (points - 1))));
        step(point->setGantryAngle(std::to_string(gantry[i])));
        if (i == 0) {
            step(point->setNominalBeamEnergy("6"));
            step(point->setDoseRateSet("600"));
            step(point->setGantryRotationDirection("CW"));
            step(point->setBeamLimitingDeviceAngle("0"));
            step(point->setBeamLimitingDeviceRotationDirection("NONE"));
            step(point->setPatientSupportAngle("0"));
            step(point->setPatientSupportRotationDirection("NONE"));
            step(point->setTableTopEccentricAngle("0"));
            step(point->setTableTopEccentricRotationDirection("NONE"));
            step(point->setTableTopVerticalPosition(""));
            step(point->setTableTopLongitudinalPosition(""));
            step(point->setTableTopLateralPosition(""));
            step(point->setIsocenterPosition("0\\0\\0"));
            addPosition(step, *point, "ASYMX", "-50\\50");
            addPosition(step, *point, "ASYMY", "-60\\60");
        } else if (i == points - 1) {
            step(point->setGantryRotationDirection("NONE"));
        }
        addPosition(step, *point, "MLCX", leafPositions(20.0 + 5.0 * i));
    }
    return step.result;
}

UtCondition savePlan(LumPlanIOD &plan, const std::string &path)
{
    KelFileFormat file;
    UtCondition result = plan.write(*file.getDataset());
    if (result.good())
        result = file.saveFile(path.c_str());
    return result;
}

template <class Holder, class Item>
std::string text(UtCondition (Holder::*getter)(UtString &, signed long) const, const Item &item)
{
    UtString value;
    (item.*getter)(value, 0);
    return value;
}

// A decimal value (up to ten significant digits), or "?" when the item has none.
template <class Holder, class Item>
std::string decimal(UtCondition (Holder::*getter)(double &, unsigned long) const, const Item &item)
{
    double value = 0;
    if ((item.*getter)(value, 0).bad())
        return "?";
    std::ostringstream out;
    out.precision(10);
    out << value;
    return out.str();
}

// "250.5 MU": a beam's meterset in a fraction group, with the beam's dosimeter unit.
std::string meterset(const LumReferencedBeamSequenceInRTFractionSchemeModule::Item &referenced,
                     const std::string &unit)
{
    const std::string value = decimal(&LumReferencedBeamSequenceInRTFractionSchemeModule::Item::getBeamMeterset,
                                     referenced);
    return value == "?" ? std::string("not given") : value + (unit.empty() ? "" : " " + unit);
}

// The meterset of each fraction group that holds the beam: "250.5 MU", or "250.5 MU in fraction
// group 1, 100 MU in fraction group 2" when several do.
std::string beamMetersets(LumPlan &plan, int beamNumber, const std::string &unit)
{
    std::vector<std::pair<int, std::string>> found; // fraction group number, meterset
    LumFractionGroupSequence &groups = plan.getFractionGroupSequence();
    for (std::size_t g = 0; g < groups.getNumberOfItems(); ++g) {
        const LumReferencedBeamSequenceInRTFractionSchemeModule &beams = groups.getItem(g).getReferencedBeamSequence();
        for (std::size_t b = 0; b < beams.getNumberOfItems(); ++b) {
            int referenced = 0;
            if (beams.getItem(b).getReferencedBeamNumber(referenced, 0).bad() || referenced != beamNumber)
                continue;
            int group = 0;
            groups.getItem(g).getFractionGroupNumber(group, 0);
            found.emplace_back(group, meterset(beams.getItem(b), unit));
        }
    }
    if (found.empty())
        return "not given";
    if (found.size() == 1)
        return found[0].second;
    std::string all;
    for (const auto &[group, value] : found)
        all += (all.empty() ? "" : ", ") + value + " in fraction group " + std::to_string(group);
    return all;
}

// The gantry: for an arc (the first control point rotates the gantry, CW or CC) its start and stop
// angles and direction, else every angle the control points hold.
std::string gantry(const LumControlPointSequence &points)
{
    std::ostringstream out;
    std::vector<double> angles;
    for (std::size_t p = 0; p < points.getNumberOfItems(); ++p) {
        double angle = 0;
        if (points.getItem(p).getGantryAngle(angle, 0).good())
            angles.push_back(angle);
    }
    const std::string direction = points.getNumberOfItems() == 0
                                      ? std::string()
                                      : text(&LumControlPointSequence::Item::getGantryRotationDirection,
                                             points.getItem(0));
    if ((direction == "CW" || direction == "CC") && !angles.empty()) {
        out << "arc from gantry " << angles.front() << " to " << angles.back() << " deg, "
            << (direction == "CW" ? "clockwise" : "counter-clockwise");
        return out.str();
    }
    out << "gantry";
    for (double angle : angles)
        out << ' ' << angle;
    if (!angles.empty())
        out << " deg";
    return out.str();
}

// The unit of a nominal beam energy: a photon beam's is given in MV (the accelerating
// potential), that of electrons and other particles in MeV.
const char *energyUnit(const std::string &radiationType)
{
    return radiationType == "PHOTON" ? "MV" : "MeV";
}

void printPlan(LumPlan &plan)
{
    UtString label;
    plan.getRTPlanLabel(label, 0);
    std::cout << "plan \"" << label << "\"\n";

    LumDoseReferenceSequence &references = plan.getDoseReferenceSequence();
    for (std::size_t r = 0; r < references.getNumberOfItems(); ++r) {
        const LumDoseReferenceSequence::Item &reference = references.getItem(r);
        const std::string prescription = decimal(&LumDoseReferenceSequence::Item::getTargetPrescriptionDose, reference);
        if (prescription == "?")
            continue;
        int number = 0;
        reference.getDoseReferenceNumber(number, 0);
        std::cout << "  dose reference " << number << " \""
                  << text(&LumDoseReferenceSequence::Item::getDoseReferenceDescription, reference) << "\" ("
                  << text(&LumDoseReferenceSequence::Item::getDoseReferenceType, reference) << "): prescription "
                  << prescription << " Gy\n";
    }

    LumFractionGroupSequence &groups = plan.getFractionGroupSequence();
    for (std::size_t g = 0; g < groups.getNumberOfItems(); ++g) {
        LumFractionGroupSequence::Item &group = groups.getItem(g);
        int number = 0;
        UtString fractions;
        group.getFractionGroupNumber(number, 0);
        group.getNumberOfFractionsPlanned(fractions, 0);
        std::cout << "  fraction group " << number << ": " << (fractions.empty() ? "?" : fractions)
                  << " fractions\n";
        const LumReferencedBeamSequenceInRTFractionSchemeModule &beams = group.getReferencedBeamSequence();
        for (std::size_t b = 0; b < beams.getNumberOfItems(); ++b) {
            int beamNumber = 0;
            beams.getItem(b).getReferencedBeamNumber(beamNumber, 0);
            const LumBeamSequence::Item &beam = plan.getBeam(beamNumber);
            std::cout << "    beam " << beamNumber << " \"" << text(&LumBeamSequence::Item::getBeamName, beam)
                      << "\": meterset "
                      << meterset(beams.getItem(b), text(&LumBeamSequence::Item::getPrimaryDosimeterUnit, beam))
                      << '\n';
        }
    }

    LumBeamSequence &beams = plan.getBeamSequence();
    for (std::size_t b = 0; b < beams.getNumberOfItems(); ++b) {
        const LumBeamSequence::Item &beam = beams.getItem(b);
        int number = 0;
        beam.getBeamNumber(number, 0);
        const LumControlPointSequence &points = beam.getControlPointSequence();
        std::cout << "  beam " << number << ": " << text(&LumBeamSequence::Item::getRadiationType, beam) << ' '
                  << text(&LumBeamSequence::Item::getBeamType, beam) << ", "
                  << points.getNumberOfItems() << " control points, meterset "
                  << beamMetersets(plan, number, text(&LumBeamSequence::Item::getPrimaryDosimeterUnit, beam)) << '\n';
        std::cout << "    ";
        if (points.getNumberOfItems() > 0) {
            // The energy and the collimator and couch angles are those the first control point sets.
            const LumControlPointSequence::Item &first = points.getItem(0);
            using Point = LumControlPointSequence::Item;
            std::cout << "energy " << decimal(&Point::getNominalBeamEnergy, first) << ' '
                      << energyUnit(text(&LumBeamSequence::Item::getRadiationType, beam)) << ", collimator "
                      << decimal(&Point::getBeamLimitingDeviceAngle, first) << " deg, couch "
                      << decimal(&Point::getPatientSupportAngle, first) << " deg, ";
        }
        std::cout << gantry(points) << '\n';
    }

    LumApplicationSetupSequence &setups = plan.getApplicationSetupSequence();
    for (std::size_t s = 0; s < setups.getNumberOfItems(); ++s) {
        const LumApplicationSetupSequence::Item &setup = setups.getItem(s);
        int number = 0;
        UtString type;
        setup.getApplicationSetupNumber(number, 0);
        setup.getApplicationSetupType(type, 0);
        const LumChannelSequence &channels = setup.getChannelSequence();
        std::cout << "  application setup " << number << " (" << type << "): " << channels.getNumberOfItems()
                  << " channels\n";
        for (std::size_t c = 0; c < channels.getNumberOfItems(); ++c) {
            int channel = 0;
            UtString time, controlPoints;
            channels.getItem(c).getChannelNumber(channel, 0);
            channels.getItem(c).getChannelTotalTime(time, 0);
            channels.getItem(c).getNumberOfControlPoints(controlPoints, 0);
            std::cout << "    channel " << channel << ": total time " << time << " s, " << controlPoints
                      << " control points\n";
        }
    }
}

// Builds the sample plan with new UIDs and saves it.
UtCondition saveSamplePlan(const UtString &path)
{
    LumPlanIOD built;
    const UtCondition result = buildPlan(built);
    return result.good() ? savePlan(built, path) : result;
}

} // namespace

int main(int argc, char **argv)
{
    example::showWarningsOnStandardError();
    UtString path;
    if (const int status = example::fileToRead(argc, argv, "1.2.840.10008.5.1.4.1.1.481.5", "an RT Plan",
                                               "plan_example.dcm", saveSamplePlan, path))
        return status;

    LumPlan plan;
    const UtCondition result = plan.loadFile(path.c_str());
    if (result.bad())
        return example::fail("cannot load " + path, result);
    printPlan(plan);
    return 0;
}
