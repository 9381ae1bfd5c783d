// Reading a large RT Ion Beams Treatment Record and every delivered spot: 4 session beams of 50
// delivered control points, each control point with 2,000 delivered scan spot metersets, written
// by the library. One iteration is keldata's loadFile of the file, the record's read of the loaded
// dataset, then every session beam, every delivered control point of it and every spot meterset
// through the getter by position.
// Reported against, in the same run:
// - keldata's bare KelFileFormat::loadFile of the same file, run beside every iteration
//   (ratio_to_keldata_load: best against best, aim < 3);
// - pydicom's dcmread plus the same walk with float() of every meterset, best of 3 runs of
//   /usr/bin/python3 (pydicom_over_ours, aim >= 20; 0 when pydicom is not there);
// - the peak memory of the load, read and walk, measured in a fresh process of this program as
//   the growth of its maximum resident set, against the file size (peak_over_file, aim < 3).
#include <benchmark/benchmark.h>

#include <string>

#include <keldata/keldata.h>
#include <plexra/plexra.h>

#include "benchutil.h"

namespace {

using namespace benchutil;
using Beam = LumTreatmentSessionIonBeamSequence::Item;
using Point = LumIonControlPointDeliverySequence::Item;

constexpr int Beams = 4;
constexpr int PointsPerBeam = 50;
constexpr unsigned long SpotsPerPoint = 2000;
constexpr long TotalSpots = static_cast<long>(Beams) * PointsPerBeam * static_cast<long>(SpotsPerPoint);

UtString number(long value) { return UtString(std::to_string(value)); }

// The record, built through the setters and saved by the library; empty on failure.
std::string writeRecord()
{
    const std::string path = benchPath("ion_record.dcm");
    LumIonBeamsTreatmentRecordIOD record;
    record.setStudyInstanceUID("2.25.4912", true);
    record.setSeriesInstanceUID("2.25.4913", true);
    record.setModality("RTRECORD", true);
    record.setInstanceNumber("1", true);
    record.setPrimaryDosimeterUnit("NP", true);
    record.setSOPInstanceUID("2.25.4914", true);
    LumTreatmentMachineSequenceInRTTreatmentMachineRecordModule::Item *machine = nullptr;
    if (record.getTreatmentMachineSequence().addItem(machine).bad())
        return "";
    machine->setTreatmentMachineName("GANTRY1", false);
    for (int b = 1; b <= Beams; ++b) {
        Beam *beam = nullptr;
        if (record.getTreatmentSessionIonBeamSequence().addItem(beam).bad())
            return "";
        beam->setReferencedBeamNumber(number(b), false);
        beam->setBeamName("FIELD", false);
        beam->setBeamType("STATIC", false);
        beam->setRadiationType("PROTON", false);
        beam->setScanMode("MODULATED", false);
        for (auto set : {&Beam::setNumberOfWedges, &Beam::setNumberOfCompensators, &Beam::setNumberOfBoli,
                         &Beam::setNumberOfBlocks, &Beam::setNumberOfRangeShifters,
                         &Beam::setNumberOfLateralSpreadingDevices, &Beam::setNumberOfRangeModulators})
            (beam->*set)("0", false);
        beam->setPatientSupportType("TABLE", false);
        beam->setTreatmentTerminationStatus("NORMAL", false);
        beam->setNumberOfControlPoints(number(PointsPerBeam), false);
        for (int p = 0; p < PointsPerBeam; ++p) {
            Point *point = nullptr;
            if (beam->getIonControlPointDeliverySequence().addItem(point).bad())
                return "";
            point->setReferencedControlPointIndex(number(p), false);
            point->setTreatmentControlPointDate("20261226", false);
            point->setTreatmentControlPointTime("101500", false);
            point->setDeliveredMeterset(number(p), false);
            point->setNumberOfScanSpotPositions(number(SpotsPerPoint), false);
            for (unsigned long s = 0; s < SpotsPerPoint; ++s)
                point->setScanSpotMetersetsDelivered(0.001f * static_cast<float>((s * 7 + p + b) % 1000), s);
        }
    }
    return saveObject(record, path) ? path : "";
}

const std::string &recordFile()
{
    static const std::string path = writeRecord();
    return path;
}

// The work measured: load, read, then every delivered spot meterset of every control point of
// every session beam. Returns the number of spots read (-1 on a failure).
long loadReadAndWalk(const std::string &path)
{
    KelFileFormat file;
    if (file.loadFile(path.c_str()).bad())
        return -1;
    LumIonBeamsTreatmentRecordIOD record;
    if (record.read(*file.getDataset()).bad())
        return -1;
    long spots = 0;
    float meterset = 0;
    double total = 0;
    // Stepping through the sequences: getItem(index) would walk a list from its start.
    LumTreatmentSessionIonBeamSequence &beams = record.getTreatmentSessionIonBeamSequence();
    Beam *beam = nullptr;
    for (UtCondition b = beams.gotoFirstItem(); b.good() && beams.getCurrentItem(beam).good(); b = beams.gotoNextItem()) {
        LumIonControlPointDeliverySequence &points = beam->getIonControlPointDeliverySequence();
        Point *point = nullptr;
        for (UtCondition p = points.gotoFirstItem(); p.good() && points.getCurrentItem(point).good();
             p = points.gotoNextItem()) {
            for (unsigned long s = 0; point->getScanSpotMetersetsDelivered(meterset, s).good(); ++s) {
                total += meterset;
                ++spots;
            }
        }
    }
    benchmark::DoNotOptimize(total);
    return spots;
}

// pydicom's best of 3 for dcmread plus the same walk with float() of every meterset.
double pydicomSeconds(const std::string &path)
{
    return benchutil::pydicomSeconds("ion_record_pydicom.py",
                                     "    for beam in ds.TreatmentSessionIonBeamSequence:\n"
                                     "        for point in beam.IonControlPointDeliverySequence:\n"
                                     "            count += len([float(v) for v in point.ScanSpotMetersetsDelivered])\n",
                                     path, TotalSpots);
}

void BM_IonRecordReadAndDeliveredSpots(benchmark::State &state)
{
    const std::string &path = recordFile();
    benchutil::measureLoadAndWalk(state, path, TotalSpots, loadReadAndWalk, bareLoad,
                                  path.empty() ? 0 : pydicomSeconds(path));
}

} // namespace

BENCHMARK(BM_IonRecordReadAndDeliveredSpots)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    return benchutil::benchMain(argc, argv, loadReadAndWalk, bareLoad);
}
