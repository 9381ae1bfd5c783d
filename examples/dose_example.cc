// Loads an RT Dose file with LumDose and prints its dose units, its grid (columns x rows x frames,
// origin, pixel spacing, frame offsets), its dose grid scaling and the maximum dose with its voxel
// and its position in patient coordinates. Without an argument it first builds a sample dose
// through the object's setters, writes it and saves it in the build tree, then loads that file.
// Warnings and errors of the toolkit go to standard error.
//
//   dose_example [rd.dcm]
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <keldata/keldata.h>
#include <plexra/plexra.h>

#include "example_support.h"

namespace {

// The sample grid: 40 columns, 30 rows and 12 frames 2.5 mm apart, 16-bit unsigned values.
constexpr unsigned short SampleColumns = 40;
constexpr unsigned short SampleRows = 30;
constexpr int SampleFrames = 12;
constexpr double SampleSpacing = 2.5;
constexpr double SampleScaling = 1.0e-3; // Gy per stored unit
constexpr double SamplePeak = 60.0;      // Gy, at the centre of the grid

// The first failure among the results of a run of calls, or EC_Normal.
UtCondition firstFailure(std::initializer_list<UtCondition> results)
{
    for (const UtCondition &result : results)
        if (result.bad())
            return result;
    return EC_Normal;
}

// The stored values of the sample: a dose peak of 60 Gy at the centre of the grid, falling off
// towards its edges; frames one after the other, each row by row.
std::vector<std::uint16_t> sampleValues()
{
    std::vector<std::uint16_t> values;
    const double centre[3] = {SampleColumns / 2.0, SampleRows / 2.0, SampleFrames / 2.0};
    for (int frame = 0; frame < SampleFrames; ++frame)
        for (int y = 0; y < SampleRows; ++y)
            for (int x = 0; x < SampleColumns; ++x) {
                const double r2 = std::pow(x - centre[0], 2) + std::pow(y - centre[1], 2) +
                                  std::pow((frame - centre[2]) * 1.5, 2);
                values.push_back(static_cast<std::uint16_t>(SamplePeak / SampleScaling * std::exp(-r2 / 72.0)));
            }
    return values;
}

// A sample RT Dose in the frame of reference of a planning CT, as calculated for one plan.
UtCondition buildSampleDose(LumDoseIOD &dose)
{
    std::ostringstream offsets;
    for (int frame = 0; frame < SampleFrames; ++frame)
        offsets << (frame ? "\\" : "") << frame * SampleSpacing;
    const std::vector<std::uint16_t> values = sampleValues();
    // The calls of a list are all made, in order.
    const UtCondition result = firstFailure({
        dose.setSpecificCharacterSet("ISO_IR 100"), dose.setPatientName("Doe^Jane"), dose.setPatientID("PID-001"),
        dose.setPatientBirthDate("19700101"), dose.setPatientSex("F"),
        dose.setStudyInstanceUID(example::newUID()), dose.setStudyDate("20240105"), dose.setStudyTime("101112"),
        dose.setReferringPhysicianName("Roe^Richard"), dose.setStudyID("S-1"), dose.setAccessionNumber("A-1"),
        dose.setModality("RTDOSE"), dose.setSeriesInstanceUID(example::newUID()), dose.setSeriesNumber("4"),
        dose.setOperatorsName("Smith^Al"),
        dose.setFrameOfReferenceUID(example::newUID()), dose.setPositionReferenceIndicator(""),
        dose.setManufacturer("korvid"), dose.setStationName("TPS1"), dose.setManufacturerModelName("Planner"),
        // The grid: its plane, its pixels and frames, their description.
        dose.setImageType("DERIVED\\SECONDARY"), dose.setPixelSpacing("2.5\\2.5"),
        dose.setImageOrientationPatient("1\\0\\0\\0\\1\\0"), dose.setImagePositionPatient("-50\\-37.5\\-15"),
        dose.setSliceThickness(""),
        dose.setRows(SampleRows, 0), dose.setColumns(SampleColumns, 0),
        dose.getPixelData().putUint16Array(values.data(), values.size()),
        dose.setNumberOfFrames(std::to_string(SampleFrames)), dose.setFrameIncrementPointer("(3004,000C)"),
        dose.setSamplesPerPixel(1, 0), dose.setPhotometricInterpretation("MONOCHROME2"),
        dose.setBitsAllocated(16, 0), dose.setBitsStored(16, 0), dose.setHighBit(15, 0),
        dose.setPixelRepresentation(0, 0),
        // The dose.
        dose.setContentDate("20240105"), dose.setContentTime("101500"), dose.setInstanceNumber("1"),
        dose.setDoseUnits("GY"), dose.setDoseType("PHYSICAL"), dose.setDoseSummationType("PLAN"),
        dose.setDoseComment("Sample dose"), dose.setGridFrameOffsetVector(offsets.str()),
        dose.setDoseGridScaling("0.001"), dose.setTissueHeterogeneityCorrection("IMAGE"),
        dose.setSOPInstanceUID(example::newUID()), dose.setInstanceCreationDate("20240105"),
        dose.setInstanceCreationTime("101500")});
    if (result.bad())
        return result;
    // The plan the dose was calculated for (a dose of the whole plan names no fraction group).
    LumReferencedRTPlanSequence::Item *plan = nullptr;
    const UtCondition added = dose.getReferencedRTPlanSequence().addItem(plan);
    if (added.bad())
        return added;
    return firstFailure({plan->setReferencedSOPClassUID("1.2.840.10008.5.1.4.1.1.481.5"),
                         plan->setReferencedSOPInstanceUID(example::newUID())});
}

UtCondition saveSampleDose(const UtString &path)
{
    LumDoseIOD dose;
    UtCondition result = buildSampleDose(dose);
    KelFileFormat file;
    if (result.good())
        result = dose.write(*file.getDataset());
    if (result.good())
        result = file.saveFile(path.c_str());
    return result;
}

// Prints a decimal string's values, at most the first ten.
void printValues(const UtVector<double> &values, const char *unit)
{
    for (std::size_t i = 0; i < values.size() && i < 10; ++i)
        std::cout << (i ? " " : "") << values[i];
    if (values.size() > 10)
        std::cout << " ... (" << values.size() << " values)";
    std::cout << ' ' << unit << '\n';
}

// The patient coordinates (mm) of a voxel's centre, as DICOM places it: the origin (Image
// Position, the centre of the first voxel of the first frame), plus the column times the column
// spacing along the row direction and the row times the row spacing along the column direction
// (the two halves of Image Orientation), plus the frame's offset from the first frame along
// their normal. Grid Frame Offset Vector holds offsets from the origin when its first value is
// 0, and the frames' coordinates along the normal otherwise: either way a frame lies
// offsets[frame] - offsets[0] from the first. False when an attribute it needs is missing.
bool patientPosition(const LumDose &dose, const std::size_t voxel[3], double position[3])
{
    UtVector<double> origin, orientation, spacing, offsets;
    if (dose.getImagePositionPatient(origin).bad() || origin.size() != 3 ||
        dose.getImageOrientationPatient(orientation).bad() || orientation.size() != 6 ||
        dose.getPixelSpacing(spacing).bad() || spacing.size() != 2)
        return false;
    double offset = 0.0;
    if (voxel[2] > 0) {
        if (dose.getGridFrameOffsetVector(offsets).bad() || offsets.size() <= voxel[2])
            return false;
        offset = offsets[voxel[2]] - offsets[0];
    }
    const double *row = &orientation[0];
    const double *column = &orientation[3];
    const double normal[3] = {row[1] * column[2] - row[2] * column[1], row[2] * column[0] - row[0] * column[2],
                              row[0] * column[1] - row[1] * column[0]};
    for (int i = 0; i < 3; ++i)
        position[i] = origin[i] + static_cast<double>(voxel[0]) * spacing[1] * row[i] +
                      static_cast<double>(voxel[1]) * spacing[0] * column[i] + offset * normal[i];
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    example::showWarningsOnStandardError();
    UtString path;
    if (const int status = example::fileToRead(argc, argv, "1.2.840.10008.5.1.4.1.1.481.2", "an RT Dose",
                                               "dose_example.dcm", saveSampleDose, path))
        return status;

    LumDose dose;
    UtCondition result = dose.loadFile(path);
    if (result.bad())
        return example::fail("cannot load " + path, result);

    UtString units, type, summation;
    dose.getDoseUnits(units, 0);
    dose.getDoseType(type, 0);
    dose.getDoseSummationType(summation, 0);
    std::cout << "RT Dose: " << type << ", " << summation << '\n';
    std::cout << "dose units: " << (units.empty() ? "none" : units) << '\n';

    // The frames as every dose read counts them: one without Number of Frames; a value that
    // cannot be read or is negative leaves them unknown, and the condition says what is wrong
    // with it.
    int frames = 0;
    const UtCondition framesRead = dose.getFrameCount(frames);
    int stored = 0;
    std::cout << "grid: " << dose.getDoseImageWidth() << " x " << dose.getDoseImageHeight() << " x ";
    if (framesRead.good())
        std::cout << frames << " (columns x rows x frames)"
                  << (dose.getNumberOfFrames(stored, 0).good() ? "" : ", no Number of Frames value") << '\n';
    else
        std::cout << "? (columns x rows x frames), " << framesRead << '\n';
    UtVector<double> values;
    std::cout << "grid origin (Image Position): ";
    if (dose.getImagePositionPatient(values).good())
        printValues(values, "mm");
    else
        std::cout << "none\n";
    std::cout << "pixel spacing (row, column): ";
    if (dose.getPixelSpacing(values).good())
        printValues(values, "mm");
    else
        std::cout << "none\n";
    std::cout << "frame offsets: ";
    if (dose.getGridFrameOffsetVector(values).good())
        printValues(values, "mm");
    else
        std::cout << "none\n";
    double scaling = 0.0;
    if (dose.getDoseGridScaling(scaling, 0).bad()) {
        // Without a scaling the stored values are no doses: there is nothing more to show.
        std::cout << "dose grid scaling: none, so no dose values\n";
        return 0;
    }
    std::cout << "dose grid scaling: " << scaling << " per stored unit\n";

    UtVector<UtVector<double>> images;
    result = dose.getDoseImages(images);
    if (result.bad() && dose.getPixelData().isEncapsulated())
        return example::fail("cannot read the dose: its pixel data are compressed (encapsulated), and only "
                             "native pixel data are read",
                             result);
    if (result.bad())
        return example::fail("cannot read the dose", result);
    double maximum = 0.0;
    std::size_t at[3] = {0, 0, 0};
    bool any = false;
    const unsigned short columns = dose.getDoseImageWidth();
    for (std::size_t frame = 0; frame < images.size(); ++frame)
        for (std::size_t i = 0; i < images[frame].size(); ++i)
            if (!any || images[frame][i] > maximum) {
                any = true;
                maximum = images[frame][i];
                at[0] = i % columns;
                at[1] = i / columns;
                at[2] = frame;
            }
    if (!any) {
        std::cout << "the grid holds no voxel\n";
        return 0;
    }
    std::cout << "maximum dose: " << maximum << ' ' << units << " at voxel (" << at[0] << ", " << at[1] << ", "
              << at[2] << ") (column, row, frame)\n";
    double position[3];
    if (patientPosition(dose, at, position))
        std::cout << "maximum dose position: (" << position[0] << ", " << position[1] << ", " << position[2]
                  << ") mm (patient x, y, z)\n";
    else
        std::cout << "maximum dose position: unknown (no image position, orientation, spacing or frame offset)\n";
    return 0;
}
