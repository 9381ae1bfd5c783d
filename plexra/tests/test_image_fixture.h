// What the RT Image tests share: the values an RT Image needs to be written (every type-1 member
// of the modules written always).
#ifndef PLEXRA_TESTS_TEST_IMAGE_FIXTURE_H
#define PLEXRA_TESTS_TEST_IMAGE_FIXTURE_H

#include <functional>
#include <string>

#include "plexra/plexra.h"
#include "plexratest.h"

namespace imagetest {

/// Gives the image what a write needs, but the member named: UIDs, modality, a grid of rows x
/// columns of 16-bit MONOCHROME2 pixels with bits stored stored, label, image type and plane.
inline void setRequired(LumImageIOD &image, const std::string &skip = "", unsigned short rows = 4,
                        unsigned short columns = 3, unsigned short stored = 12)
{
    using plexratest::check;
    using plexratest::uid;
    const auto set = [&skip](const char *keyword, const std::function<UtCondition()> &setter) {
        if (skip != keyword)
            check(setter());
    };
    set("StudyInstanceUID", [&] { return image.setStudyInstanceUID(uid(1)); });
    set("Modality", [&] { return image.setModality("RTIMAGE"); });
    set("SeriesInstanceUID", [&] { return image.setSeriesInstanceUID(uid(2)); });
    set("Rows", [&] { return image.setRows(rows, 0); });
    set("Columns", [&] { return image.setColumns(columns, 0); });
    set("SamplesPerPixel", [&] { return image.setSamplesPerPixel(1, 0); });
    set("PhotometricInterpretation", [&] { return image.setPhotometricInterpretation("MONOCHROME2"); });
    set("BitsAllocated", [&] { return image.setBitsAllocated(16, 0); });
    set("BitsStored", [&] { return image.setBitsStored(stored, 0); });
    set("HighBit", [&] { return image.setHighBit(static_cast<unsigned short>(stored - 1), 0); });
    set("PixelRepresentation", [&] { return image.setPixelRepresentation(0, 0); });
    set("RTImageLabel", [&] { return image.setRTImageLabel("PORTAL"); });
    set("ImageType", [&] { return image.setImageType("ORIGINAL\\PRIMARY\\PORTAL"); });
    set("RTImagePlane", [&] { return image.setRTImagePlane("NORMAL"); });
    set("SOPInstanceUID", [&] { return image.setSOPInstanceUID(uid(3)); });
}

} // namespace imagetest

#endif
