// The sample RT Structure Set of the structure set example: built through the object's setters
// and saved as a DICOM file. The tests save the same sample and check the file.
#ifndef KORVID_EXAMPLES_STRUCTURE_SET_BUILDER_H
#define KORVID_EXAMPLES_STRUCTURE_SET_BUILDER_H

#include <plexra/plexra.h>

namespace sample {

// The values the sample sets, for the programs that check what was saved.
extern const char *const PatientName;
extern const char *const PatientID;
extern const char *const PatientBirthDate;
extern const char *const PatientSex;
extern const char *const StudyInstanceUID;
extern const char *const StudyDate;
extern const char *const StudyTime;
extern const char *const ReferringPhysicianName;
extern const char *const StudyID;
extern const char *const AccessionNumber;
extern const char *const SeriesInstanceUID;
extern const char *const SeriesNumber;
extern const char *const OperatorsName;
extern const char *const Manufacturer;
extern const char *const StationName;
extern const char *const FrameOfReferenceUID;
extern const char *const StructureSetLabel;
extern const char *const StructureSetName;
extern const char *const StructureSetDate;
extern const char *const StructureSetTime;
extern const char *const SOPInstanceUID;
extern const char *const SpecificCharacterSet;
extern const char *const InstanceCreationDate;
extern const char *const InstanceCreationTime;

/// One ROI of the sample: its structure set entry, its observation and its contours, closed
/// polygons on parallel planes.
struct ROI {
    int number;
    const char *name;
    const char *interpretedType;
    const char *displayColor;
    int contours;
    int pointsPerContour;
    double radius;
};

/// The two ROIs of the sample, in sequence order.
extern const ROI ROIs[2];

/// The text of one contour's ContourData: `points` points on a circle of the radius around
/// (0, 0) in the plane z, x\y\z for each point.
UtString contourData(int points, double radius, double z);

} // namespace sample

/// The UIDs the sample gives its study, series, frame of reference and instance.
struct SampleUIDs {
    UtString study, series, frameOfReference, sopInstance;
};

/// The fixed UIDs of the constants above, for the programs that check what was saved.
SampleUIDs fixedSampleUIDs();

/// Fills the object with the sample through its setters: patient, study, series, equipment,
/// frame of reference, the structure set with its two ROIs, their contours and observations,
/// and SOP common. Returns the first failure of a setter or of adding an item.
UtCondition buildSampleStructureSet(LumStructureSetIOD &structureSet, const SampleUIDs &uids);

/// The sample with the fixed UIDs.
UtCondition buildSampleStructureSet(LumStructureSetIOD &structureSet);

/// Writes the object into a new dataset and saves it as a DICOM file (explicit VR little
/// endian). Returns the failure of the write or of the save.
UtCondition saveStructureSet(LumStructureSetIOD &structureSet, const UtFilename &fileName);

#endif
