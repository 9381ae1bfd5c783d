// libFuzzer target: arbitrary bytes read as an RT Structure Set. The input is written to a
// scratch file and loaded with LumStructureSet::loadFile; every finder is asked for the
// numbers and UIDs the object holds (and for one number the input picks), every contour's
// points are read, and the object is written into a new dataset and saved. A save that
// succeeds must give a file that loads again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <plexra/plexra.h>

#include "scratchfile.h"

namespace {

unsigned long gSink = 0; // keeps the reads from being optimised away

// The input and what is saved of it.
const ScratchFile &inputFile()
{
    static const ScratchFile file("fuzz_plexra.in");
    return file;
}

const ScratchFile &outputFile()
{
    static const ScratchFile file("fuzz_plexra.out");
    return file;
}

// The finders and the walks stop early on inputs with very many items: each finder walks its
// sequence, so asking for every number would cost the square of the items.
const std::size_t MaxQueries = 16;

template <class Seq, class Visit>
void forEachItem(Seq &sequence, Visit visit)
{
    typename Seq::Item *item = nullptr;
    for (UtCondition step = sequence.gotoFirstItem(); step.good() && sequence.getCurrentItem(item).good();
         step = sequence.gotoNextItem())
        visit(*item);
}

void readContours(LumROIContourSequence::Item &roiContour)
{
    UtVector<double> points;
    UtString text;
    forEachItem(roiContour.getContourSequence(), [&](LumContourSequence::Item &contour) {
        int count = 0;
        contour.getNumberOfContourPoints(count, 0);
        contour.getContourGeometricType(text, 0);
        if (contour.getContourData(points).good())
            gSink += points.size();
        gSink += static_cast<unsigned long>(count) + text.size();
    });
}

void runFinders(LumStructureSet &structureSet, int pickedNumber)
{
    // What to ask for, collected first: the finders move the sequences' current positions.
    std::vector<int> numbers{pickedNumber};
    std::vector<UtString> frames{UtString()};
    forEachItem(structureSet.getStructureSetROISequence(), [&](LumStructureSetROISequence::Item &roi) {
        int number = 0;
        UtString frame;
        if (numbers.size() < MaxQueries && roi.getROINumber(number, 0).good())
            numbers.push_back(number);
        if (frames.size() < MaxQueries && roi.getReferencedFrameOfReferenceUID(frame, 0).good())
            frames.push_back(frame);
    });
    forEachItem(structureSet.getRTROIObservationsSequence(), [&](LumRTROIObservationsSequence::Item &observation) {
        int number = 0;
        if (numbers.size() < 2 * MaxQueries && observation.getObservationNumber(number, 0).good())
            numbers.push_back(number);
    });

    UtString text;
    for (int number : numbers) {
        structureSet.getROI(number).getROIName(text, 0);
        gSink += text.size();
        structureSet.getObservation(number).getRTROIInterpretedType(text, 0);
        gSink += text.size();
        gSink += structureSet.getObservationByROINumber(number).isValid();

        UtVector<LumROIContourSequence::Item *> inVector;
        UtList<LumROIContourSequence::Item *> inList;
        structureSet.getContoursForROINumber(inVector, number);
        structureSet.getContoursForROINumber(inList, number);
        if (inVector.size() != inList.size())
            __builtin_trap(); // both containers get the same items
        for (LumROIContourSequence::Item *roiContour : inVector)
            readContours(*roiContour);
    }
    for (const UtString &frame : frames)
        gSink += structureSet.getFrameOfReference(frame).isValid();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!inputFile().write(data, size))
        return 0;
    int picked = 0;
    if (size != 0)
        std::memcpy(&picked, data, size < sizeof picked ? size : sizeof picked);

    LumStructureSet structureSet;
    structureSet.loadFile(inputFile().path()); // a failed load leaves an empty or cleared object
    runFinders(structureSet, picked);

    KelFileFormat file;
    if (structureSet.write(*file.getDataset()).good() && file.saveFile(outputFile().path()).good()) {
        LumStructureSet again;
        if (again.loadFile(outputFile().path()).bad())
            __builtin_trap(); // what was saved must load
    }
    return 0;
}
