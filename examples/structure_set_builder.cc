/*
 * Builds a small, fully specified RT Structure Set in memory and saves it as a DICOM file. The
 * constants and the ROI table supply the values, and the caller may replace the four UIDs with its
 * own. Filling runs through the object's setters in one pass, with each condition fed to a
 * collector that remembers the first failure, so one return value covers the whole build. Saving
 * is a separate call, made after the build's condition has been checked.
 */
#include "structure_set_builder.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace sample {

// A const at namespace scope has internal linkage by default. The extern declarations in the
// header included above give these constants external linkage, so that include must stay.
const char *const PatientName = "Doe^Jane";
const char *const PatientID = "KV-0001";
const char *const PatientBirthDate = "19700412";
const char *const PatientSex = "F";
const char *const StudyInstanceUID = "2.25.301843102993415761352284012436915230101";
const char *const StudyDate = "20240115";
const char *const StudyTime = "093000";
const char *const ReferringPhysicianName = "Smith^Anna";
const char *const StudyID = "S-17";
const char *const AccessionNumber = "A20240115";
const char *const SeriesInstanceUID = "2.25.301843102993415761352284012436915230102";
const char *const SeriesNumber = "3";
const char *const OperatorsName = "Lee^Sam";
const char *const Manufacturer = "korvid";
const char *const StationName = "PLAN01";
const char *const FrameOfReferenceUID = "2.25.301843102993415761352284012436915230103";
const char *const StructureSetLabel = "PELVIS";
const char *const StructureSetName = "Pelvis contours";
const char *const StructureSetDate = "20240116";
const char *const StructureSetTime = "101500";
const char *const SOPInstanceUID = "2.25.301843102993415761352284012436915230104";
const char *const SpecificCharacterSet = "ISO_IR 100";
const char *const InstanceCreationDate = "20240116";
const char *const InstanceCreationTime = "101501";

// The number is the key that ties an ROI's entries together across three sequences, so it must be
// unique in this table. The first row yields 3 contours of 8 points at radius 30, the second 2
// contours of 12 points at radius 150.
const ROI ROIs[2] = {
    {1, "PTV", "PTV", "255\\0\\0", 3, 8, 30.0},
    {2, "BODY", "EXTERNAL", "0\\128\\255", 2, 12, 150.0},
};

namespace {
const double Pi = 3.14159265358979323846;
}

// Points are spaced evenly, starting on the positive x axis, and the first is not repeated at the
// end. With 8 points, radius 30 and z 2.5 the text begins 30.00\0.00\2.50\21.21\21.21\2.50. Zero
// points give an empty text.
UtString contourData(int points, double radius, double z)
{
    UtString text;
    // Holds one point: three numbers, two backslashes and the terminator. snprintf cuts off
    // anything beyond 31 characters, so larger coordinates or more decimals need a larger buffer.
    char value[32];
    for (int i = 0; i < points; ++i) {
        // Evaluated from left to right in double. Grouping i / points first would be an integer
        // division and give 0 for every point.
        const double angle = 2.0 * Pi * i / points;
        std::snprintf(value, sizeof value, "%.2f\\%.2f\\%.2f", radius * std::cos(angle),
                      radius * std::sin(angle), z);
        // The separator goes before every point but the first, so no empty value trails and the
        // count is exactly three per point.
        if (i)
            text += '\\';
        text += value;
    }
    return text;
}

} // namespace sample

namespace {

/// Keeps the first failure of a run of steps.
class Steps {
public:
    // This does not short-circuit: the setter calls in a chain still run after a failure, and only
    // their conditions are dropped.
    Steps &operator<<(const UtCondition &step)
    {
        if (theResult.good())
            theResult = step;
        return *this;
    }
    const UtCondition &result() const { return theResult; }

private:
    // Starts out good, so the first step is always taken over.
    UtCondition theResult = EC_Normal;
};

UtString number(int value) { return UtString(std::to_string(value)); }

// Adds one item to each of the three ROI sequences, all carrying roi.number. A missing item ends
// the function early, leaving what was already added in place; the condition of that addItem call
// has been passed to steps by then.
void addROI(Steps &steps, LumStructureSetIOD &structureSet, const sample::ROI &roi, const UtString &frameOfReferenceUID)
{
    LumStructureSetROISequence::Item *entry = nullptr;
    steps << structureSet.getStructureSetROISequence().addItem(entry);
    if (!entry)
        return;
    steps << entry->setROINumber(number(roi.number), true)
          << entry->setReferencedFrameOfReferenceUID(frameOfReferenceUID, true)
          << entry->setROIName(roi.name, true) << entry->setROIGenerationAlgorithm("MANUAL", true);

    LumROIContourSequence::Item *roiContour = nullptr;
    steps << structureSet.getROIContourSequence().addItem(roiContour);
    if (!roiContour)
        return;
    steps << roiContour->setReferencedROINumber(number(roi.number), true)
          << roiContour->setROIDisplayColor(roi.displayColor, true);
    // Contours are numbered from 1 while their planes start at z 0 and lie 2.5 apart, so c = 2
    // gives contour 3 at z 5.0.
    for (int c = 0; c < roi.contours; ++c) {
        LumContourSequence::Item *contour = nullptr;
        steps << roiContour->getContourSequence().addItem(contour);
        if (!contour)
            return;
        // The declared point count and the coordinates both come from pointsPerContour and so
        // agree: 8 points go with 24 values.
        steps << contour->setContourNumber(number(c + 1), true)
              << contour->setContourGeometricType("CLOSED_PLANAR", true)
              << contour->setNumberOfContourPoints(number(roi.pointsPerContour), true)
              << contour->setContourData(sample::contourData(roi.pointsPerContour, roi.radius, 2.5 * c), true);
    }

    LumRTROIObservationsSequence::Item *observation = nullptr;
    steps << structureSet.getRTROIObservationsSequence().addItem(observation);
    if (!observation)
        return;
    steps << observation->setObservationNumber(number(roi.number), true)
          << observation->setReferencedROINumber(number(roi.number), true)
          << observation->setRTROIInterpretedType(roi.interpretedType, true);
}

} // namespace

// The order must follow the fields of SampleUIDs. All four have the same type, so a swap would
// compile unnoticed.
SampleUIDs fixedSampleUIDs()
{
    return {sample::StudyInstanceUID, sample::SeriesInstanceUID, sample::FrameOfReferenceUID, sample::SOPInstanceUID};
}

UtCondition buildSampleStructureSet(LumStructureSetIOD &structureSet)
{
    return buildSampleStructureSet(structureSet, fixedSampleUIDs());
}

// The object may be partly filled when this returns a failure, so check the condition before
// saving, as saveSample does.
UtCondition buildSampleStructureSet(LumStructureSetIOD &structureSet, const SampleUIDs &uids)
{
    Steps steps;
    // Patient
    steps << structureSet.setPatientName(sample::PatientName, true)
          << structureSet.setPatientID(sample::PatientID, true)
          << structureSet.setPatientBirthDate(sample::PatientBirthDate, true)
          << structureSet.setPatientSex(sample::PatientSex, true);
    // General Study
    steps << structureSet.setStudyInstanceUID(uids.study, true)
          << structureSet.setStudyDate(sample::StudyDate, true)
          << structureSet.setStudyTime(sample::StudyTime, true)
          << structureSet.setReferringPhysicianName(sample::ReferringPhysicianName, true)
          << structureSet.setStudyID(sample::StudyID, true)
          << structureSet.setAccessionNumber(sample::AccessionNumber, true);
    // RT Series
    steps << structureSet.setModality("RTSTRUCT", true)
          << structureSet.setSeriesInstanceUID(uids.series, true)
          << structureSet.setSeriesNumber(sample::SeriesNumber, true)
          << structureSet.setOperatorsName(sample::OperatorsName, true);
    // General Equipment
    steps << structureSet.setManufacturer(sample::Manufacturer, true)
          << structureSet.setStationName(sample::StationName, true);
    // Frame of Reference
    steps << structureSet.setFrameOfReferenceUID(uids.frameOfReference, true);
    // Structure Set, with the frame of reference its ROIs are defined in
    steps << structureSet.setStructureSetLabel(sample::StructureSetLabel, true)
          << structureSet.setStructureSetName(sample::StructureSetName, true)
          << structureSet.setStructureSetDate(sample::StructureSetDate, true)
          << structureSet.setStructureSetTime(sample::StructureSetTime, true);
    // The same frame of reference UID goes into the object, this item and each ROI. They must stay
    // equal, or the ROIs would refer to a frame the structure set does not list.
    LumReferencedFrameOfReferenceSequence::Item *frame = nullptr;
    steps << structureSet.getReferencedFrameOfReferenceSequence().addItem(frame);
    if (frame)
        steps << frame->setFrameOfReferenceUID(uids.frameOfReference, true);
    // Structure Set ROIs, ROI Contours and RT ROI Observations
    for (const sample::ROI &roi : sample::ROIs)
        addROI(steps, structureSet, roi, uids.frameOfReference);
    // SOP Common (the SOP Class UID is the object's own, put in at write)
    steps << structureSet.setSOPInstanceUID(uids.sopInstance, true)
          << structureSet.setSpecificCharacterSet(sample::SpecificCharacterSet, true)
          << structureSet.setInstanceCreationDate(sample::InstanceCreationDate, true)
          << structureSet.setInstanceCreationTime(sample::InstanceCreationTime, true);
    return steps.result();
}

// The dataset is completed in memory first. If that fails, saveFile is not called and nothing is
// written under fileName.
UtCondition saveStructureSet(LumStructureSetIOD &structureSet, const UtFilename &fileName)
{
    KelFileFormat file;
    UtCondition result = structureSet.write(*file.getDataset());
    if (result.good())
        result = file.saveFile(fileName);
    return result;
}
