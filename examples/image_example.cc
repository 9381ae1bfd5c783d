// Loads an RT Image with LumImage, prints its label, plane, size, frames and window, and writes
// frame 0 with that window applied as a PGM file (a grey-scale format every image viewer opens).
//
//   image_example [image.dcm]
//
// Without an argument it first builds a small portal image through the object's setters (an open
// field between two jaws over a dimmer background, with new UIDs each run), writes it and saves
// it into the build tree (output/image_example.dcm in the examples' build directory), then loads
// that file. A file named on the command line is only read, never written; the PGM always goes to
// output/image_example.pgm there. Warnings and errors of the library go to standard error.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <plexra/plexra.h>

#include "example_support.h"

namespace {

const char *const RTImageStorage = "1.2.840.10008.5.1.4.1.1.481.1";

// Stops at the first failure; what holds the result names the step.
struct Steps {
    UtCondition result = EC_Normal;
    void operator()(const UtCondition &step)
    {
        if (result.good())
            result = step;
    }
};

constexpr unsigned short Columns = 64;
constexpr unsigned short Rows = 48;

// A portal image of 12 bits stored: the open field between the jaws bright, the region the jaws
// cover dim, a soft edge between them and a little deterministic noise.
std::vector<unsigned short> portalPixels()
{
    std::vector<unsigned short> pixels(static_cast<std::size_t>(Columns) * Rows);
    std::uint32_t noise = 2024;
    for (int y = 0; y < Rows; ++y) {
        for (int x = 0; x < Columns; ++x) {
            const int dx = x < 16 ? 16 - x : (x > 47 ? x - 47 : 0);
            const int dy = y < 12 ? 12 - y : (y > 35 ? y - 35 : 0);
            const int edge = dx > dy ? dx : dy;
            const int level = edge == 0 ? 3200 : (edge < 4 ? 3200 - 650 * edge : 600);
            noise = noise * 1664525u + 1013904223u;
            pixels[static_cast<std::size_t>(y) * Columns + x] =
                static_cast<unsigned short>(level + static_cast<int>(noise >> 26));
        }
    }
    return pixels;
}

void addJaw(Steps &step, LumExposureSequence::Item &exposure, const char *type, const char *positions)
{
    LumBeamLimitingDeviceSequenceInRTImageModule::Item *jaw = nullptr;
    step(exposure.getBeamLimitingDeviceSequence().addItem(jaw));
    if (jaw) {
        step(jaw->setRTBeamLimitingDeviceType(type));
        step(jaw->setNumberOfLeafJawPairs("1"));
        step(jaw->setLeafJawPositions(positions));
    }
}

UtCondition buildImage(LumImageIOD &image)
{
    Steps step;
    step(image.setSpecificCharacterSet("ISO_IR 100"));
    step(image.setPatientName("Doe^Jane"));
    step(image.setPatientID("KV-0001"));
    step(image.setPatientBirthDate("19700412"));
    step(image.setPatientSex("F"));
    step(image.setStudyInstanceUID(example::newUID()));
    step(image.setStudyDate("20240115"));
    step(image.setStudyTime("093000"));
    step(image.setReferringPhysicianName("Smith^Anna"));
    step(image.setStudyID("S-17"));
    step(image.setAccessionNumber("A20240115"));
    step(image.setModality("RTIMAGE"));
    step(image.setSeriesInstanceUID(example::newUID()));
    step(image.setSeriesNumber("5"));
    step(image.setOperatorsName("Lee^Sam"));
    step(image.setManufacturer("korvid"));
    step(image.setInstanceNumber("1"));
    step(image.setPatientOrientation("L\\F"));
    step(image.setContentDate("20240116"));
    step(image.setContentTime("101500"));

    step(image.setRows(Rows, 0));
    step(image.setColumns(Columns, 0));
    const std::vector<unsigned short> pixels = portalPixels();
    step(image.getPixelData().putUint16Array(pixels.data(), static_cast<unsigned long>(pixels.size())));

    step(image.setSamplesPerPixel(1, 0));
    step(image.setPhotometricInterpretation("MONOCHROME2"));
    step(image.setBitsAllocated(16, 0));
    step(image.setBitsStored(12, 0));
    step(image.setHighBit(11, 0));
    step(image.setPixelRepresentation(0, 0));
    step(image.setPixelIntensityRelationship("LIN"));
    step(image.setPixelIntensityRelationshipSign(1, 0));
    step(image.setRTImageLabel("PORTAL G0"));
    step(image.setRTImageName("Portal image, gantry 0"));
    step(image.setImageType("ORIGINAL\\PRIMARY\\PORTAL"));
    step(image.setConversionType("DI"));
    step(image.setReportedValuesOrigin("ACTUAL"));
    step(image.setRTImagePlane("NORMAL"));
    step(image.setXRayImageReceptorAngle("0"));
    step(image.setImagePlanePixelSpacing("0.8\\0.8"));
    step(image.setRTImagePosition("-25.2\\18.8"));
    step(image.setRadiationMachineName("LINAC1"));
    step(image.setPrimaryDosimeterUnit("MU"));
    step(image.setRadiationMachineSAD("1000"));
    step(image.setRTImageSID("1500"));
    step(image.setReferencedBeamNumber("1"));
    step(image.setGantryAngle("0"));
    step(image.setBeamLimitingDeviceAngle("0"));
    step(image.setPatientSupportAngle("0"));
    step(image.setMetersetExposure("2"));

    LumExposureSequence::Item *exposure = nullptr;
    step(image.getExposureSequence().addItem(exposure));
    if (exposure) {
        step(exposure->setNumberOfBlocks("0"));
        addJaw(step, *exposure, "ASYMX", "-50\\50");
        addJaw(step, *exposure, "ASYMY", "-40\\40");
    }

    step(image.setWindowCenter("1900"));
    step(image.setWindowWidth("2800"));
    step(image.setSOPInstanceUID(example::newUID()));
    step(image.setInstanceCreationDate("20240116"));
    step(image.setInstanceCreationTime("101500"));
    return step.result;
}

// Builds the sample image with new UIDs and saves it.
UtCondition saveSampleImage(const UtString &path)
{
    return example::saveBuilt<LumImageIOD>(path, buildImage);
}

std::string text(const LumImage &image, UtCondition (LumImageIOD::*getter)(UtString &, signed long) const)
{
    UtString value;
    (image.*getter)(value, 0);
    return value;
}

// The frame as a binary PGM: its width, height and 8-bit levels, row by row.
bool writePGM(const UtString &path, unsigned long width, unsigned long height, const UtVector<unsigned char> &levels)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << "P5\n" << width << ' ' << height << "\n255\n";
    out.write(reinterpret_cast<const char *>(levels.data()), static_cast<std::streamsize>(levels.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv)
{
    example::showWarningsOnStandardError();
    UtString path;
    if (const int status = example::fileToRead(argc, argv, RTImageStorage, "an RT Image", "image_example.dcm",
                                               saveSampleImage, path))
        return status;

    LumImage image;
    UtCondition result = image.loadFile(path.c_str());
    if (result.bad())
        return example::fail("cannot load " + path, result);
    std::cout << "image \"" << text(image, &LumImageIOD::getRTImageLabel) << "\", plane "
              << text(image, &LumImageIOD::getRTImagePlane) << '\n';
    if (image.getStatus() != EI_Normal) {
        // The image library gives no sizes for an image it does not render: the file's are shown.
        unsigned short columns = 0, rows = 0;
        image.getColumns(columns);
        image.getRows(rows);
        std::cout << "  " << columns << " x " << rows << " pixels\n";
        std::cout << "  kelpix does not render it: " << kpStatusText(image.getStatus()) << '\n';
        return 0;
    }
    std::cout << "  " << image.getWidth() << " x " << image.getHeight() << " pixels of " << image.getDepth()
              << " bits, " << image.getFrameCount() << " frame(s)\n";
    double centre = 0, width = 0;
    if (image.getWindow(centre, width).good())
        std::cout << "  window centre " << centre << ", width " << width << '\n';
    else if (image.getVOILUTSequence().getNumberOfItems() > 0)
        std::cout << "  no window: the file's VOI LUT is applied\n";
    else
        std::cout << "  no window: the whole range of values is shown\n";

    UtVector<unsigned char> levels;
    result = image.getOutputData(levels, 0);
    if (result.bad())
        return example::fail("cannot render frame 0 of " + path, result);
    const UtString pgm = example::sampleOutputPath("image_example.pgm");
    if (pgm == path) {
        std::cout << "  frame 0 not written: its file would replace " << path << '\n';
        return 0;
    }
    if (!writePGM(pgm, image.getWidth(), image.getHeight(), levels)) {
        std::cerr << "cannot write " << pgm << '\n';
        return 1;
    }
    std::cout << "  frame 0 written to " << pgm << '\n';
    return 0;
}
