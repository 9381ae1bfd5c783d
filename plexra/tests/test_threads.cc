// Threads: objects of one class used by several threads at once share nothing that changes.
// Each thread builds, writes, saves, loads and reads structure sets of its own and asks their
// sequences for placeholder items; meanwhile all of them ask one shared, const structure set for
// its placeholders. Meant for the ThreadSanitizer build (KORVID_TSAN), which reports any data
// race; in the other builds it checks that every thread got its own values back.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "plexra/plexra.h"
#include "testutil.h"

namespace {

constexpr int Threads = 6;
constexpr int Rounds = 4;
constexpr int ROIs = 3;
constexpr int PointsPerContour = 4;

std::string number(int value) { return std::to_string(value); }

// The contour points of one thread, round and ROI: x\y\z per point.
std::string contourData(int thread, int round, int roi)
{
    std::string text;
    for (int p = 0; p < PointsPerContour; ++p) {
        text += (p ? "\\" : "") + number(thread) + "\\" + number(round * 10 + p) + "\\" + number(roi) + ".5";
    }
    return text;
}

// A structure set of its own for each thread and round: ROIs 1..ROIs, each with one contour.
bool build(LumStructureSetIOD &set, int thread, int round)
{
    const std::string uid = "2.25." + number(1000 + thread) + "." + number(round);
    bool good = set.setStudyInstanceUID(uid + ".1").good() && set.setSeriesInstanceUID(uid + ".2").good() &&
                set.setSOPInstanceUID(uid + ".3").good() && set.setModality("RTSTRUCT").good() &&
                set.setStructureSetLabel("T" + number(thread)).good() &&
                set.setPatientName("Thread^" + number(thread)).good();
    for (int r = 1; good && r <= ROIs; ++r) {
        LumStructureSetROISequence::Item *roi = nullptr;
        LumROIContourSequence::Item *roiContour = nullptr;
        LumContourSequence::Item *contour = nullptr;
        LumRTROIObservationsSequence::Item *observation = nullptr;
        good = set.getStructureSetROISequence().addItem(roi).good() && roi->setROINumber(number(r)).good() &&
               roi->setReferencedFrameOfReferenceUID(uid + ".4").good() &&
               roi->setROIName("ROI_" + number(thread) + "_" + number(r)).good() &&
               roi->setROIGenerationAlgorithm("MANUAL").good() &&
               set.getROIContourSequence().addItem(roiContour).good() &&
               roiContour->setReferencedROINumber(number(r)).good() &&
               roiContour->getContourSequence().addItem(contour).good() &&
               contour->setContourGeometricType("CLOSED_PLANAR").good() &&
               contour->setNumberOfContourPoints(number(PointsPerContour)).good() &&
               contour->setContourData(contourData(thread, round, r)).good() &&
               set.getRTROIObservationsSequence().addItem(observation).good() &&
               observation->setObservationNumber(number(r)).good() &&
               observation->setReferencedROINumber(number(r)).good();
    }
    return good;
}

bool save(LumStructureSetIOD &set, const std::string &path)
{
    KelFileFormat file;
    return set.write(*file.getDataset()).good() && file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good();
}

// The placeholders of a sequence of each kind: refused, and the same object at each ask.
bool placeholdersHold(const LumStructureSetIOD &set)
{
    const LumStructureSetROISequence &rois = set.getStructureSetROISequence();
    const LumStructureSetROISequence::Item &missing = rois.getItem(1000);
    UtString name;
    return !missing.isValid() && missing.getROIName(name) == EC_IllegalCall && &rois.getItem(2000) == &missing &&
           !set.getROIContourSequence().getItem(1000).isValid() &&
           !set.getROIContourSequence().getItem(1000).getContourSequence().getItem(0).isValid();
}

// One thread's work; the failures are counted, not asserted, so that every thread runs to the end.
void work(int thread, const LumStructureSetIOD &shared, std::atomic<int> &failures, std::atomic<int> &done)
{
    const std::string path = testutil::tmpPath("threads_" + number(thread) + ".dcm");
    for (int round = 0; round < Rounds; ++round) {
        LumStructureSetIOD built;
        if (!build(built, thread, round) || !save(built, path))
            ++failures;

        LumStructureSet loaded;
        if (loaded.loadFile(path.c_str()).bad())
            ++failures;
        for (int r = 1; r <= ROIs; ++r) {
            UtString name;
            if (loaded.getROI(r).getROIName(name).bad() || name != "ROI_" + number(thread) + "_" + number(r))
                ++failures;
            UtVector<LumROIContourSequence::Item *> contours;
            UtString data;
            if (loaded.getContoursForROINumber(contours, r).bad() || contours.size() != 1 ||
                contours[0]->getContourSequence().getItem(0).getContourData(data, -1).bad() ||
                data != contourData(thread, round, r))
                ++failures;
        }
        // The finders' placeholders (non-const), and the const ones of both objects.
        if (loaded.getROI(ROIs + 1).isValid() || loaded.getObservation(7).isValid() ||
            !placeholdersHold(loaded) || !placeholdersHold(shared))
            ++failures;

        // Changed, written and saved again over the same file, then read back.
        if (loaded.setStructureSetLabel("Again" + number(thread)).bad() || !save(loaded, path))
            ++failures;
        LumStructureSet again;
        UtString label;
        if (again.loadFile(path.c_str()).bad() || again.getStructureSetLabel(label).bad() ||
            label != "Again" + number(thread))
            ++failures;
    }
    ++done;
}

TEST(Threads, StructureSetsOfTheirOwnAndOneSharedConstSetRunTogether)
{
    LumStructureSetIOD shared;
    ASSERT_TRUE(build(shared, Threads, 0));
    std::atomic<int> failures{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(work, t, std::cref(shared), std::ref(failures), std::ref(done));
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(done.load(), Threads);
    EXPECT_EQ(failures.load(), 0);
    // Every thread saw the one placeholder item of the shared sequence.
    EXPECT_EQ(&shared.getStructureSetROISequence().getItem(ROIs), &shared.getStructureSetROISequence().getItem(99));
}

} // namespace
