// Reads an RT Structure Set with LumStructureSet and prints what a physicist checks first: per
// ROI its name, type, colour and frame of reference, per contour its geometric type, number of
// points and z.
//
//   structure_set_example [file]
//
// Without a file, it builds a sample structure set through the object's setters, with new
// UIDs, saves it into the build tree (examples/output/structure_set_example.dcm) and reads
// that. A file it is given is only read.
#include <algorithm>
#include <iostream>
#include <string>

#include <plexra/plexra.h>

#include "example_support.h"
#include "structure_set_builder.h"

namespace {

const char *const RTStructureSetStorage = "1.2.840.10008.5.1.4.1.1.481.3";

UtString orNone(const UtString &text, const char *none) { return text.empty() ? UtString(none) : text; }

// "255\0\0" as "(255, 0, 0)".
UtString colour(const UtString &value)
{
    if (value.empty())
        return "none";
    UtString text = "(";
    for (char c : value)
        text += c == '\\' ? UtString(", ") : UtString(1, c);
    return text + ")";
}

// The plane of a contour: its one z, or the range of z its points span.
void printZ(const UtVector<double> &points)
{
    if (points.size() < 3) {
        std::cout << "no points";
        return;
    }
    double low = points[2], high = points[2];
    for (std::size_t i = 2; i < points.size(); i += 3) {
        low = std::min(low, points[i]);
        high = std::max(high, points[i]);
    }
    std::cout << "z " << low;
    if (high != low)
        std::cout << " to " << high;
}

void printContours(LumContourSequence &contours)
{
    LumContourSequence::Item *contour = nullptr;
    UtVector<double> points;
    std::size_t index = 0;
    for (UtCondition step = contours.gotoFirstItem(); step.good() && contours.getCurrentItem(contour).good();
         step = contours.gotoNextItem()) {
        ++index;
        int number = 0, declared = 0;
        UtString type;
        const bool numbered = contour->getContourNumber(number, 0).good();
        contour->getContourGeometricType(type, 0);
        const bool hasCount = contour->getNumberOfContourPoints(declared, 0).good();
        if (contour->getContourData(points).bad())
            points.clear();
        const std::size_t held = points.size() / 3;

        std::cout << "    contour " << (numbered ? number : static_cast<int>(index)) << ": "
                  << orNone(type, "no geometric type") << ", ";
        if (hasCount)
            std::cout << declared << " points";
        else
            std::cout << "number of points absent";
        if (!hasCount || static_cast<std::size_t>(declared) != held)
            std::cout << " (the data holds " << held << ")";
        std::cout << ", ";
        printZ(points);
        std::cout << '\n';
    }
}

void printROI(LumStructureSet &structureSet, const LumStructureSetROISequence::Item &roi)
{
    int number = 0;
    UtString name, frame, type, displayColour;
    roi.getROINumber(number, 0);
    roi.getROIName(name, 0);
    roi.getReferencedFrameOfReferenceUID(frame, 0);
    structureSet.getObservationByROINumber(number).getRTROIInterpretedType(type, 0);

    UtVector<LumROIContourSequence::Item *> roiContours;
    structureSet.getContoursForROINumber(roiContours, number);
    if (!roiContours.empty())
        roiContours.front()->getROIDisplayColor(displayColour, -1);

    std::cout << "ROI " << number << " \"" << name << "\": type " << orNone(type, "none") << ", colour "
              << colour(displayColour) << ", frame of reference " << orNone(frame, "none") << '\n';
    std::size_t contours = 0;
    for (LumROIContourSequence::Item *roiContour : roiContours)
        contours += roiContour->getContourSequence().getNumberOfItems();
    std::cout << "  " << contours << (contours == 1 ? " contour" : " contours") << '\n';
    for (LumROIContourSequence::Item *roiContour : roiContours)
        printContours(roiContour->getContourSequence());
}

// Builds the sample with new UIDs and saves it.
UtCondition saveSample(const UtString &path)
{
    LumStructureSetIOD built;
    const SampleUIDs uids = {example::newUID(), example::newUID(), example::newUID(), example::newUID()};
    const UtCondition result = buildSampleStructureSet(built, uids);
    return result.good() ? saveStructureSet(built, path) : result;
}

} // namespace

int main(int argc, char **argv)
{
    example::showWarningsOnStandardError();
    UtString path;
    if (const int status = example::fileToRead(argc, argv, RTStructureSetStorage, "an RT Structure Set",
                                               "structure_set_example.dcm", saveSample, path))
        return status;

    LumStructureSet structureSet;
    const UtCondition result = structureSet.loadFile(path);
    if (result.bad())
        return example::fail("cannot read " + path, result);

    UtString label, name, patient, patientID;
    structureSet.getStructureSetLabel(label, 0);
    structureSet.getStructureSetName(name, 0);
    structureSet.getPatientName(patient, 0);
    structureSet.getPatientID(patientID, 0);
    LumStructureSetROISequence &rois = structureSet.getStructureSetROISequence();
    std::cout << "RT Structure Set \"" << label << "\"";
    if (!name.empty())
        std::cout << " (" << name << ")";
    std::cout << " of " << orNone(patient, "no name") << " (" << orNone(patientID, "no ID") << "): "
              << rois.getNumberOfItems() << (rois.getNumberOfItems() == 1 ? " ROI" : " ROIs") << '\n';

    // The finders move the sequence's current position, so the ROIs are walked by index.
    for (std::size_t i = 0; i < rois.getNumberOfItems(); ++i)
        printROI(structureSet, rois.getItem(i));
    return 0;
}
