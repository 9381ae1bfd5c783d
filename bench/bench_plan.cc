// Loading a large RT Plan with LumPlan and reading every leaf and jaw position: 20 arcs of 180
// control points, each control point with the two jaws (2 positions each) and 2 x 60 leaves,
// written by the library. One iteration is loadFile, then for every beam getBeam(number), every
// control point of it and the vector getter of LeafJawPositions of each of its devices.
// Reported against, in the same run:
// - keldata's bare KelFileFormat::loadFile of the same file, run beside every iteration
//   (ratio_to_keldata_load: best against best, aim < 3);
// - pydicom's dcmread plus the same walk with float() of every position, best of 3 runs of
//   /usr/bin/python3 (pydicom_over_ours, aim >= 20; 0 when pydicom is not there);
// - the peak memory of the load and walk, measured in a fresh process of this program as the
//   growth of its maximum resident set, against the file size (peak_over_file, aim < 3).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <keldata/keldata.h>
#include <plexra/plexra.h>

#include "benchutil.h"

namespace {

using namespace benchutil;

constexpr int Arcs = 20;
constexpr int PointsPerArc = 180;
constexpr int LeafPairs = 60;
constexpr long PositionsPerPoint = 2 + 2 + 2 * LeafPairs;
constexpr long TotalPositions = static_cast<long>(Arcs) * PointsPerArc * PositionsPerPoint;

UtString number(int value) { return UtString(std::to_string(value)); }

void addDevice(LumControlPointSequence::Item &point, const char *type, const UtString &positions)
{
    LumBeamLimitingDevicePositionSequence::Item *device = nullptr;
    if (point.getBeamLimitingDevicePositionSequence().addItem(device).good()) {
        device->setRTBeamLimitingDeviceType(type, false);
        device->setLeafJawPositions(positions, false);
    }
}

// The plan, built through the setters and saved by the library; empty on failure.
std::string writePlan()
{
    const std::string path = benchPath("plan.dcm");
    LumPlanIOD plan;
    plan.setStudyInstanceUID("2.25.4812", true);
    plan.setSeriesInstanceUID("2.25.4813", true);
    plan.setModality("RTPLAN", true);
    plan.setSOPInstanceUID("2.25.4814", true);
    plan.setRTPlanLabel("BENCH", true);
    plan.setRTPlanGeometry("TREATMENT_DEVICE", true);
    char value[32];
    for (int b = 1; b <= Arcs; ++b) {
        LumBeamSequence::Item *beam = nullptr;
        if (plan.getBeamSequence().addItem(beam).bad())
            return "";
        beam->setBeamNumber(number(b), false);
        beam->setBeamType("DYNAMIC", false);
        beam->setRadiationType("PHOTON", false);
        beam->setTreatmentMachineName("LINAC", false);
        for (const char *count : {"0"}) {
            beam->setNumberOfWedges(count, false);
            beam->setNumberOfCompensators(count, false);
            beam->setNumberOfBoli(count, false);
            beam->setNumberOfBlocks(count, false);
        }
        beam->setNumberOfControlPoints(number(PointsPerArc), false);
        LumBeamLimitingDeviceSequenceInRTBeamsModule::Item *mlc = nullptr;
        if (beam->getBeamLimitingDeviceSequence().addItem(mlc).good()) {
            mlc->setRTBeamLimitingDeviceType("MLCX", false);
            mlc->setNumberOfLeafJawPairs(number(LeafPairs), false);
        }
        for (int p = 0; p < PointsPerArc; ++p) {
            LumControlPointSequence::Item *point = nullptr;
            if (beam->getControlPointSequence().addItem(point).bad())
                return "";
            point->setControlPointIndex(number(p), false);
            std::snprintf(value, sizeof value, "%.1f", 2.0 * p);
            point->setGantryAngle(value, false);
            addDevice(*point, "ASYMX", "-50.5\\50.5");
            addDevice(*point, "ASYMY", "-60.25\\60.25");
            UtString leaves;
            for (int l = 0; l < 2 * LeafPairs; ++l) {
                std::snprintf(value, sizeof value, "%s%.2f", l ? "\\" : "",
                              (l < LeafPairs ? -1 : 1) * (10.0 + 0.1 * ((l * 7 + p + b) % 50)));
                leaves += value;
            }
            addDevice(*point, "MLCX", leaves);
        }
    }
    KelFileFormat file;
    if (plan.write(*file.getDataset()).bad() || file.saveFile(path.c_str()).bad())
        return "";
    return path;
}

const std::string &planFile()
{
    static const std::string path = writePlan();
    return path;
}

// The work measured: load, then every beam by its number, every control point and every
// device's positions as doubles. Returns the number of positions read (-1 on a failure).
long loadAndWalk(const std::string &path)
{
    LumPlan plan;
    if (plan.loadFile(path).bad())
        return -1;
    long positions = 0;
    UtVector<double> values;
    for (int b = 1; b <= Arcs; ++b) {
        LumBeamSequence::Item &beam = plan.getBeam(b);
        if (!beam.isValid())
            return -1;
        // Stepping through the sequences: getItem(index) would walk a list from its start.
        LumControlPointSequence &points = beam.getControlPointSequence();
        LumControlPointSequence::Item *point = nullptr;
        for (UtCondition step = points.gotoFirstItem(); step.good() && points.getCurrentItem(point).good();
             step = points.gotoNextItem()) {
            LumBeamLimitingDevicePositionSequence &devices = point->getBeamLimitingDevicePositionSequence();
            LumBeamLimitingDevicePositionSequence::Item *device = nullptr;
            for (UtCondition next = devices.gotoFirstItem(); next.good() && devices.getCurrentItem(device).good();
                 next = devices.gotoNextItem()) {
                if (device->getLeafJawPositions(values).bad())
                    return -1;
                positions += static_cast<long>(values.size());
            }
        }
    }
    return positions;
}

// pydicom's best of 3 for dcmread plus the same walk with float() of every position.
double pydicomSeconds(const std::string &path)
{
    return benchutil::pydicomSeconds("plan_pydicom.py",
                                     "    beams = {beam.BeamNumber: beam for beam in ds.BeamSequence}\n"
                                     "    for number in range(1, len(beams) + 1):\n"
                                     "        for point in beams[number].ControlPointSequence:\n"
                                     "            for device in point.BeamLimitingDevicePositionSequence:\n"
                                     "                count += len([float(v) for v in device.LeafJawPositions])\n",
                                     path, TotalPositions);
}

void BM_PlanLoadAndControlPoints(benchmark::State &state)
{
    const std::string &path = planFile();
    benchutil::measureLoadAndWalk(state, path, TotalPositions, loadAndWalk, bareLoad, path.empty() ? 0 : pydicomSeconds(path));
}

} // namespace

BENCHMARK(BM_PlanLoadAndControlPoints)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    return benchutil::benchMain(argc, argv, loadAndWalk, bareLoad);
}
