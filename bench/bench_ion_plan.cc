// Reading a large RT Ion Plan and every spot of its scan spot maps: 4 scanned beams of 50 energy
// layers, one control point per layer, each with a map of 2,000 spots (positions and meterset
// weights), built through the per-position setters and saved by the library. One iteration is
// keldata's loadFile, LumIonPlanIOD::read of the loaded dataset, then for every control point of
// every beam each spot position and each weight through the per-position getters
// (BM_IonPlanReadAndScanSpots); and the load and read alone (BM_IonPlanRead, against pydicom's
// dcmread and a count of the control points). Reported against, in the same run:
// - keldata's bare KelFileFormat::loadFile of the same file, run beside every iteration
//   (ratio_to_keldata_load: best against best, aim < 3);
// - pydicom's dcmread plus the same walk (with float() of every position and weight), best of 3
//   runs of /usr/bin/python3 (pydicom_over_ours, aim >= 20; 0 when pydicom is not there);
// - the peak memory of the load and walk, measured in a fresh process of this program as the
//   growth of its maximum resident set, against the file size (peak_over_file).
#include <benchmark/benchmark.h>

#include <string>

#include <keldata/keldata.h>
#include <plexra/plexra.h>

#include "benchutil.h"

namespace {

using namespace benchutil;

constexpr int Beams = 4;
constexpr int Layers = 50;
constexpr unsigned long Spots = 2000;
// Two positions and one weight per spot.
constexpr long TotalValues = static_cast<long>(Beams) * Layers * Spots * 3;

UtString number(long value) { return UtString(std::to_string(value)); }

// The ion plan, built through the setters and saved by the library; empty on failure.
std::string writeIonPlan()
{
    const std::string path = benchPath("ion_plan.dcm");
    LumIonPlanIOD plan;
    plan.setStudyInstanceUID("2.25.4912", true);
    plan.setSeriesInstanceUID("2.25.4913", true);
    plan.setModality("RTPLAN", true);
    plan.setFrameOfReferenceUID("2.25.4915", true);
    plan.setSOPInstanceUID("2.25.4914", true);
    plan.setRTPlanLabel("BENCH", true);
    plan.setRTPlanGeometry("TREATMENT_DEVICE", true);
    for (int b = 1; b <= Beams; ++b) {
        LumIonBeamSequence::Item *beam = nullptr;
        if (plan.getIonBeamSequence().addItem(beam).bad())
            return "";
        beam->setBeamNumber(number(b), false);
        beam->setBeamName(number(b), false);
        beam->setBeamType("STATIC", false);
        beam->setRadiationType("PROTON", false);
        beam->setScanMode("MODULATED", false);
        beam->setModulatedScanModeType("STATIONARY", false);
        beam->setPrimaryDosimeterUnit("MU", false);
        beam->setVirtualSourceAxisDistances(2000.0f, 0);
        beam->setVirtualSourceAxisDistances(1800.0f, 1);
        beam->setTreatmentDeliveryType("TREATMENT", false);
        for (auto set : {&LumIonBeamSequence::Item::setNumberOfWedges, &LumIonBeamSequence::Item::setNumberOfCompensators,
                         &LumIonBeamSequence::Item::setNumberOfBoli, &LumIonBeamSequence::Item::setNumberOfBlocks,
                         &LumIonBeamSequence::Item::setNumberOfRangeShifters,
                         &LumIonBeamSequence::Item::setNumberOfLateralSpreadingDevices,
                         &LumIonBeamSequence::Item::setNumberOfRangeModulators})
            (beam->*set)("0", false);
        beam->setPatientSupportType("TABLE", false);
        beam->setNumberOfControlPoints(number(Layers), false);
        for (int layer = 0; layer < Layers; ++layer) {
            LumIonControlPointSequence::Item *point = nullptr;
            if (beam->getIonControlPointSequence().addItem(point).bad())
                return "";
            point->setControlPointIndex(number(layer), false);
            point->setNominalBeamEnergy(number(220 - 2 * layer), false);
            point->setScanSpotTuneID("3.0", false);
            point->setNumberOfScanSpotPositions(number(static_cast<long>(Spots)), false);
            for (unsigned long spot = 0; spot < Spots; ++spot) {
                const float x = 2.5f * static_cast<float>(spot % 50) - 60.0f;
                const float y = 2.5f * static_cast<float>(spot / 50) - 50.0f;
                if (point->setScanSpotPositionMap(x, 2 * spot).bad() ||
                    point->setScanSpotPositionMap(y, 2 * spot + 1).bad() ||
                    point->setScanSpotMetersetWeights(0.01f * static_cast<float>(spot % 97 + layer), spot).bad())
                    return "";
            }
            point->setNumberOfPaintings("1", false);
        }
    }
    return saveObject(plan, path) ? path : "";
}

const std::string &ionPlanFile()
{
    static const std::string path = writeIonPlan();
    return path;
}

// Every spot position and weight of every control point through the per-position getters: the
// number of values read, -1 on a failure.
long walkSpots(LumIonPlanIOD &plan)
{
    long values = 0;
    double sum = 0;
    float value = 0;
    // Stepping through the sequences: getItem(index) would walk a list from its start.
    LumIonBeamSequence &beams = plan.getIonBeamSequence();
    LumIonBeamSequence::Item *beam = nullptr;
    for (UtCondition b = beams.gotoFirstItem(); b.good() && beams.getCurrentItem(beam).good(); b = beams.gotoNextItem()) {
        LumIonControlPointSequence &points = beam->getIonControlPointSequence();
        LumIonControlPointSequence::Item *point = nullptr;
        for (UtCondition p = points.gotoFirstItem(); p.good() && points.getCurrentItem(point).good();
             p = points.gotoNextItem()) {
            int spots = 0;
            if (point->getNumberOfScanSpotPositions(spots, 0).bad())
                return -1;
            const unsigned long count = static_cast<unsigned long>(spots);
            for (unsigned long k = 0; k < 2 * count; ++k) {
                if (point->getScanSpotPositionMap(value, k).bad())
                    return -1;
                sum += value;
            }
            for (unsigned long k = 0; k < count; ++k) {
                if (point->getScanSpotMetersetWeights(value, k).bad())
                    return -1;
                sum += value;
            }
            values += static_cast<long>(3 * count);
        }
    }
    benchmark::DoNotOptimize(sum);
    return values;
}

// Load and read, then walk(plan): what the walk returns, -1 on a failure.
template <class Walk>
long loadAndRead(const std::string &path, Walk walk)
{
    KelFileFormat file;
    if (file.loadFile(path.c_str()).bad())
        return -1;
    LumIonPlanIOD plan;
    if (plan.read(*file.getDataset()).bad())
        return -1;
    return walk(plan);
}

// Load and read alone: the number of control points read.
long loadAndReadPoints(const std::string &path)
{
    return loadAndRead(path, [](LumIonPlanIOD &plan) {
        long points = 0;
        LumIonBeamSequence &beams = plan.getIonBeamSequence();
        LumIonBeamSequence::Item *beam = nullptr;
        for (UtCondition b = beams.gotoFirstItem(); b.good() && beams.getCurrentItem(beam).good();
             b = beams.gotoNextItem())
            points += static_cast<long>(beam->getIonControlPointSequence().getNumberOfItems());
        return points;
    });
}

// The work measured: load, read, then every spot position and weight of every control point.
// Returns the number of values read (-1 on a failure).
long loadAndWalk(const std::string &path)
{
    return loadAndRead(path, [](LumIonPlanIOD &plan) { return walkSpots(plan); });
}

// pydicom's best of 3 for dcmread plus the same walk with float() of every position and weight.
double pydicomSeconds(const std::string &path)
{
    return benchutil::pydicomSeconds("ion_plan_pydicom.py",
                                     "    for beam in ds.IonBeamSequence:\n"
                                     "        for point in beam.IonControlPointSequence:\n"
                                     "            count += len([float(v) for v in point.ScanSpotPositionMap])\n"
                                     "            count += len([float(v) for v in point.ScanSpotMetersetWeights])\n",
                                     path, TotalValues);
}

void BM_IonPlanReadAndScanSpots(benchmark::State &state)
{
    const std::string &path = ionPlanFile();
    benchutil::measureLoadAndWalk(state, path, TotalValues, loadAndWalk, bareLoad,
                                  path.empty() ? 0 : pydicomSeconds(path));
}

} // namespace

// Load and read alone against the bare load, and against pydicom's dcmread and its walk through
// the control points.
void BM_IonPlanRead(benchmark::State &state)
{
    const std::string &path = ionPlanFile();
    constexpr long points = static_cast<long>(Beams) * Layers;
    const double pydicom = path.empty() ? 0
                                        : benchutil::pydicomSeconds("ion_plan_read_pydicom.py",
                                                                    "    for beam in ds.IonBeamSequence:\n"
                                                                    "        count += len(beam.IonControlPointSequence)\n",
                                                                    path, points);
    benchutil::measureLoadAndWalk(state, path, points, loadAndReadPoints, bareLoad, pydicom);
}

BENCHMARK(BM_IonPlanRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_IonPlanReadAndScanSpots)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    return benchutil::benchMain(argc, argv, loadAndWalk, bareLoad);
}
