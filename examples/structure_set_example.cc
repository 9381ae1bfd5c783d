// Builds an RT Structure Set through the object's setters, saves it as a DICOM file, loads the
// file back with LumStructureSet and prints each ROI with its contours and points.
//
//   structure_set_example [out.dcm]    (default: structure_set_example.dcm)
#include <iostream>
#include <string>

#include <plexra/plexra.h>

#include "structure_set_builder.h"

namespace {

int fail(const char *what, const UtCondition &result)
{
    std::cerr << what << ": " << result.text() << '\n';
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string path = argc > 1 ? argv[1] : "structure_set_example.dcm";

    LumStructureSetIOD built;
    UtCondition result = buildSampleStructureSet(built);
    if (result.bad())
        return fail("cannot build the structure set", result);
    result = saveStructureSet(built, path);
    if (result.bad())
        return fail(("cannot save " + path).c_str(), result);
    std::cout << "saved " << path << '\n';

    LumStructureSet structureSet;
    result = structureSet.loadFile(path);
    if (result.bad())
        return fail(("cannot load " + path).c_str(), result);

    UtString label, patient;
    structureSet.getStructureSetLabel(label, 0);
    structureSet.getPatientName(patient, 0);
    LumStructureSetROISequence &rois = structureSet.getStructureSetROISequence();
    std::cout << "structure set \"" << label << "\" of " << patient << ": " << rois.getNumberOfItems()
              << " ROIs\n";

    for (std::size_t i = 0; i < rois.getNumberOfItems(); ++i) {
        const LumStructureSetROISequence::Item &roi = rois.getItem(i);
        int number = 0;
        UtString name, type;
        roi.getROINumber(number, 0);
        roi.getROIName(name, 0);
        structureSet.getObservationByROINumber(number).getRTROIInterpretedType(type, 0);

        UtVector<LumROIContourSequence::Item *> roiContours;
        result = structureSet.getContoursForROINumber(roiContours, number);
        if (result.bad())
            return fail("cannot collect the contours", result);
        std::size_t contours = 0;
        long points = 0;
        for (LumROIContourSequence::Item *roiContour : roiContours) {
            LumContourSequence &sequence = roiContour->getContourSequence();
            LumContourSequence::Item *contour = nullptr;
            UtVector<double> data;
            for (UtCondition step = sequence.gotoFirstItem(); step.good() && sequence.getCurrentItem(contour).good();
                 step = sequence.gotoNextItem()) {
                ++contours;
                if (contour->getContourData(data).good())
                    points += static_cast<long>(data.size() / 3);
            }
        }
        std::cout << "  ROI " << number << " \"" << name << "\" (" << (type.empty() ? "no type" : type)
                  << "): " << contours << " contours, " << points << " points\n";
    }
    return 0;
}
