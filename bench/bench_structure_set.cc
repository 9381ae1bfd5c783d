// Loading a large RT Structure Set with LumStructureSet and reading every contour's points:
// 50 ROIs with 400 contours of 50 points each (20,000 contours, 10^6 points), written by the
// library. One iteration is loadFile, then getContoursForROINumber for every ROI and the vector
// getter of ContourData for every contour. Reported against, in the same run:
// - keldata's bare KelFileFormat::loadFile of the same file, run beside every iteration
//   (ratio_to_keldata_load: best against best, aim < 3);
// - pydicom's dcmread plus float conversion of every ContourData, best of 3 runs of
//   /usr/bin/python3 (pydicom_over_ours, aim >= 20; 0 when pydicom is not there);
// - the peak memory of the load and walk, measured in a fresh process of this program as the
//   growth of its maximum resident set, against the file size (peak_over_file, aim < 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <keldata/keldata.h>
#include <plexra/plexra.h>

#include "benchutil.h"

namespace {

using namespace benchutil;

constexpr int ROIs = 50;
constexpr int ContoursPerROI = 400;
constexpr int PointsPerContour = 50;
constexpr long TotalPoints = static_cast<long>(ROIs) * ContoursPerROI * PointsPerContour;

UtString number(int value) { return UtString(std::to_string(value)); }

// The structure set, built through the setters and saved by the library; empty on failure.
std::string writeStructureSet()
{
    const std::string path = benchPath("structure_set.dcm");
    const char *const frame = "2.25.4711";
    LumStructureSetIOD set;
    set.setStudyInstanceUID("2.25.4712", true);
    set.setSeriesInstanceUID("2.25.4713", true);
    set.setModality("RTSTRUCT", true);
    set.setSOPInstanceUID("2.25.4714", true);
    set.setStructureSetLabel("BENCH", true);
    set.setPatientName("Bench^Patient", true);
    LumReferencedFrameOfReferenceSequence::Item *frameItem = nullptr;
    if (set.getReferencedFrameOfReferenceSequence().addItem(frameItem).good())
        frameItem->setFrameOfReferenceUID(frame, true);
    char value[32];
    for (int r = 1; r <= ROIs; ++r) {
        LumStructureSetROISequence::Item *roi = nullptr;
        LumROIContourSequence::Item *roiContour = nullptr;
        LumRTROIObservationsSequence::Item *observation = nullptr;
        if (set.getStructureSetROISequence().addItem(roi).bad() ||
            set.getROIContourSequence().addItem(roiContour).bad() ||
            set.getRTROIObservationsSequence().addItem(observation).bad())
            return "";
        roi->setROINumber(number(r), true);
        roi->setReferencedFrameOfReferenceUID(frame, true);
        roi->setROIName("ROI_" + number(r), true);
        roi->setROIGenerationAlgorithm("AUTOMATIC", true);
        roiContour->setReferencedROINumber(number(r), true);
        observation->setObservationNumber(number(r), true);
        observation->setReferencedROINumber(number(r), true);
        for (int c = 0; c < ContoursPerROI; ++c) {
            LumContourSequence::Item *contour = nullptr;
            if (roiContour->getContourSequence().addItem(contour).bad())
                return "";
            UtString data;
            const double radius = 20.0 + r + 0.01 * c;
            for (int p = 0; p < PointsPerContour; ++p) {
                const double angle = 6.283185307179586 * p / PointsPerContour;
                std::snprintf(value, sizeof value, "%s%.3f\\%.3f\\%.2f", p ? "\\" : "", radius * std::cos(angle),
                              radius * std::sin(angle), -100.0 + 0.5 * c);
                data += value;
            }
            contour->setContourGeometricType("CLOSED_PLANAR", true);
            contour->setNumberOfContourPoints(number(PointsPerContour), true);
            contour->setContourData(data, false);
        }
    }
    return saveObject(set, path) ? path : "";
}

const std::string &structureSetFile()
{
    static const std::string path = writeStructureSet();
    return path;
}

// The work measured: load, then every ROI's contours and every contour's points. Returns the
// number of points read (-1 on a failure).
long loadAndWalk(const std::string &path)
{
    LumStructureSet set;
    if (set.loadFile(path).bad())
        return -1;
    long points = 0;
    UtVector<LumROIContourSequence::Item *> roiContours;
    UtVector<double> data;
    for (int r = 1; r <= ROIs; ++r) {
        if (set.getContoursForROINumber(roiContours, r).bad())
            return -1;
        for (LumROIContourSequence::Item *roiContour : roiContours) {
            // Stepping through the sequence: getItem(index) would walk its list from the start.
            LumContourSequence &contours = roiContour->getContourSequence();
            LumContourSequence::Item *contour = nullptr;
            for (UtCondition step = contours.gotoFirstItem(); step.good() && contours.getCurrentItem(contour).good();
                 step = contours.gotoNextItem()) {
                if (contour->getContourData(data).bad())
                    return -1;
                points += static_cast<long>(data.size() / 3);
            }
        }
    }
    return points;
}

// pydicom's best of 3 for dcmread plus float() of every ContourData value; 0 when it fails.
double pydicomSeconds(const std::string &path)
{
    return benchutil::pydicomSeconds("structure_set_pydicom.py",
                                     "    for roi_contour in ds.ROIContourSequence:\n"
                                     "        for contour in roi_contour.ContourSequence:\n"
                                     "            count += len([float(v) for v in contour.ContourData]) // 3\n",
                                     path, TotalPoints);
}

void BM_StructureSetLoadAndContours(benchmark::State &state)
{
    const std::string &path = structureSetFile();
    benchutil::measureLoadAndWalk(state, path, TotalPoints, loadAndWalk, bareLoad,
                                  path.empty() ? 0 : pydicomSeconds(path));
}

} // namespace

BENCHMARK(BM_StructureSetLoadAndContours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    return benchutil::benchMain(argc, argv, loadAndWalk, bareLoad);
}
