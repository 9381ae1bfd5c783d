// RT Images checked by independent tools. The image example's saved image (the example runs as
// it does for a user, without an argument): dciodvfy finds no error in it, and its PGM of frame 0
// holds what pydicom and numpy make of the file's window; on a file with a VOI LUT or a window it
// cannot render, it says so. An RT Image that pydicom writes with every attribute of every module,
// down to the innermost nested sequence (exposures with their beam limiting devices, blocks and
// applicators, the fluence map): it reads without a warning, writes, and saves to a file in which
// pydicom finds every attribute and item unchanged. A multi-frame image that pydicom writes:
// LumImage renders every frame as pydicom and numpy do, with the file's window and with one set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "objectfiles.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "schematables.h"
#include "testutil.h"

namespace {

using namespace plexratest;

// The lines the example printed, and the path that the line starting with head ends in.
std::string pathAfter(const std::string &printed, const std::string &head)
{
    const std::size_t at = printed.find(head);
    if (at == std::string::npos)
        return "";
    const std::size_t from = at + head.size();
    return printed.substr(from, printed.find('\n', from) - from);
}

std::vector<unsigned char> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The frames of the file as pydicom and numpy render them, one line of levels per frame: the
// modality rescale, the window (the file's, or WINDOW when not None), the output range of the
// window (that of the stored values, through the rescale) scaled to 0..255, inverted for
// MONOCHROME1.
const char *const RenderPython = R"(
import numpy as np, pydicom
from pydicom.pixel_data_handlers.util import apply_modality_lut, apply_voi_lut
ds = pydicom.dcmread(PATH)
if WINDOW is not None:
    ds.WindowCenter, ds.WindowWidth = WINDOW
bits = ds.BitsStored
low, high = (-2 ** (bits - 1), 2 ** (bits - 1) - 1) if ds.PixelRepresentation else (0, 2 ** bits - 1)
if 'RescaleSlope' in ds:
    low, high = [v * float(ds.RescaleSlope) + float(ds.RescaleIntercept) for v in (low, high)]
frames = ds.pixel_array.reshape((-1, ds.Rows, ds.Columns))
for frame in frames:
    levels = np.rint((apply_voi_lut(apply_modality_lut(frame, ds), ds, index=0) - low) / (high - low) * 255)
    if ds.PhotometricInterpretation == 'MONOCHROME1':
        levels = 255 - levels
    print(' '.join(str(int(v)) for v in levels.flat))
)";

std::vector<std::vector<int>> pydicomFrames(const std::string &path, const std::string &window)
{
    std::string printed;
    EXPECT_EQ(testutil::runPython("PATH = " + objectfiles::py(path) + "\nWINDOW = " + window + "\n" + RenderPython,
                                  &printed),
              0)
        << printed;
    std::vector<std::vector<int>> frames;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream values(line);
        frames.emplace_back(std::istream_iterator<int>(values), std::istream_iterator<int>());
    }
    return frames;
}

// Expects every level within one of pydicom's.
void expectNear(const std::vector<unsigned char> &ours, const std::vector<int> &theirs)
{
    ASSERT_EQ(ours.size(), theirs.size());
    int far = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
        far += std::abs(static_cast<int>(ours[i]) - theirs[i]) > 1;
    EXPECT_EQ(far, 0) << "levels more than one apart";
}

TEST(ImageExample, TheSavedImagePassesTheValidatorAndItsPGMHoldsPydicomsWindowedFrame)
{
    const std::string printed = objectfiles::runCommand(IMAGE_EXAMPLE);
    const std::string path = pathAfter(printed, "wrote the sample to ");
    const std::string pgm = pathAfter(printed, "frame 0 written to ");
    ASSERT_FALSE(path.empty()) << printed;
    ASSERT_FALSE(pgm.empty()) << printed;
    for (const char *line : {"image \"PORTAL G0\", plane NORMAL\n", "  64 x 48 pixels of 12 bits, 1 frame(s)\n",
                             "  window centre 1900, width 2800\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << " in\n" << printed;
    if (objectfiles::haveValidator())
        objectfiles::expectValidObject(path, "RTImage");

    const std::vector<unsigned char> file = fileBytes(pgm);
    const std::string header = "P5\n64 48\n255\n";
    ASSERT_EQ(std::string(file.begin(), file.begin() + std::min(file.size(), header.size())), header);
    if (!testutil::havePydicom())
        return;
    const std::vector<std::vector<int>> theirs = pydicomFrames(path, "None");
    ASSERT_EQ(theirs.size(), 1u);
    expectNear(std::vector<unsigned char>(file.begin() + header.size(), file.end()), theirs[0]);
}

TEST(ImageFile, AnImageWithEveryAttributeReadsWritesAndSavesUnchanged)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const schematables::ObjectDesc *desc = schematables::findObjectClass("LumImageIOD");
    ASSERT_NE(desc, nullptr);
    const std::string input = testutil::tmpPath("every_image_attribute.dcm");
    const std::string output = testutil::tmpPath("every_image_attribute_saved.dcm");
    objectfiles::writeEveryAttribute(*desc, input);
    LumImageIOD image;
    objectfiles::readWriteSave(image, input, output);
    for (bool (LumImageIOD::*test)(bool) :
         {&LumImageIOD::isClinicalTrialSubjectModulePresent, &LumImageIOD::isFrameOfReferenceModulePresent,
          &LumImageIOD::isContrastBolusModulePresent, &LumImageIOD::isCineModulePresent,
          &LumImageIOD::isMultiFrameModulePresent, &LumImageIOD::isDeviceModulePresent,
          &LumImageIOD::isVOILUTModulePresent, &LumImageIOD::isApprovalModulePresent,
          &LumImageIOD::isFrameExtractionModulePresent})
        EXPECT_TRUE((image.*test)(true));
    const LumExposureSequence::Item &exposure = image.getExposureSequence().getItem(0);
    EXPECT_EQ(exposure.getBeamLimitingDeviceSequence().getNumberOfItems(), 1u);
    EXPECT_EQ(exposure.getBlockSequence().getNumberOfItems(), 1u);
    EXPECT_EQ(exposure.getApplicatorSequence().getItem(0).getApplicatorGeometrySequence().getNumberOfItems(), 1u);
    EXPECT_EQ(image.getFluenceMapSequence().getNumberOfItems(), 1u);
    objectfiles::expectSameFiles(input, output, 1000u);
}

// What pydicom writes: 5 x 7 pixels of 3 frames, 14 bits stored in 16, signed, MONOCHROME1, a
// rescale and a window, in implicit VR little endian.
const char *const MultiFramePython = R"(
import numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ImplicitVRLittleEndian
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.481.1'
meta.MediaStorageSOPInstanceUID = '2.25.5551'
meta.TransferSyntaxUID = ImplicitVRLittleEndian
ds = Dataset()
ds.file_meta = meta
ds.is_little_endian, ds.is_implicit_VR = True, True
ds.SOPClassUID, ds.SOPInstanceUID = meta.MediaStorageSOPClassUID, meta.MediaStorageSOPInstanceUID
ds.RTImageLabel, ds.RTImagePlane, ds.ImageType = 'DRR', 'NORMAL', ['DERIVED', 'SECONDARY', 'DRR']
ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, 'MONOCHROME1'
ds.Rows, ds.Columns, ds.NumberOfFrames = 5, 7, 3
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 14, 13, 1
ds.RescaleSlope, ds.RescaleIntercept = 0.5, 100
ds.WindowCenter, ds.WindowWidth = 300, 2500
stored = np.random.default_rng(11).integers(-8192, 8192, size=(3, 5, 7))
stored.flat[0], stored.flat[1] = -8192, 8191
ds.PixelData = stored.astype(np.int16).tobytes()
ds.save_as(PATH, write_like_original=False)
)";

TEST(ImageExample, SaysWhatItShowsOfAFileWithAVoiLutOrAnUnusableWindow)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    struct Case {
        const char *name, *change, *expected;
    };
    for (const Case &c :
         {Case{"voi_lut_image.dcm",
               "del ds.WindowCenter, ds.WindowWidth\nlut = Dataset()\nlut.LUTDescriptor = [4, 0, 8]\n"
               "lut.LUTData = np.array([0, 85, 170, 255], dtype=np.uint16).tobytes()\nds.VOILUTSequence = [lut]\n",
               "  7 x 5 pixels of 14 bits, 3 frame(s)\n  no window: the file's VOI LUT is applied\n"},
          // The image library renders nothing with a window narrower than one: the file's size is shown.
          Case{"narrow_window_image.dcm", "ds.WindowWidth = 0.5\n", "  7 x 5 pixels\n  kelpix does not render it: "}}) {
        SCOPED_TRACE(c.name);
        const std::string path = testutil::tmpPath(c.name);
        std::string printed;
        ASSERT_EQ(testutil::runPython("PATH = " + objectfiles::py(path) + "\n" + MultiFramePython + c.change +
                                          "ds.save_as(PATH, write_like_original=False)\n",
                                      &printed),
                  0)
            << printed;
        printed = objectfiles::runCommand(std::string(IMAGE_EXAMPLE) + " " + path);
        EXPECT_NE(printed.find(c.expected), std::string::npos) << printed;
    }
}

TEST(ImageFile, LumImageRendersEveryFrameAsPydicomAndNumpyDo)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const std::string path = testutil::tmpPath("multi_frame_image.dcm");
    std::string printed;
    ASSERT_EQ(testutil::runPython("PATH = " + objectfiles::py(path) + "\n" + MultiFramePython, &printed), 0)
        << printed;
    struct Case {
        const char *name;
        const char *window; // given to setWindow, as Python; None: the file's
        double centre, width;
    };
    for (const Case &c : {Case{"the file's window", "None", 0, 0}, Case{"a window set", "(-400.5, 1800)", -400.5, 1800}}) {
        SCOPED_TRACE(c.name);
        LumImage image;
        check(image.loadFile(path.c_str()));
        ASSERT_EQ(image.getStatus(), EI_Normal);
        EXPECT_EQ(textOf(image, &LumImageIOD::getRTImageLabel), "DRR");
        if (c.width > 0)
            check(image.setWindow(c.centre, c.width));
        const std::vector<std::vector<int>> theirs = pydicomFrames(path, c.window);
        ASSERT_EQ(theirs.size(), 3u);
        ASSERT_EQ(image.getFrameCount(), 3u);
        for (unsigned long frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            UtVector<unsigned char> ours;
            check(image.getOutputData(ours, frame));
            expectNear(ours, theirs[frame]);
        }
    }
}

} // namespace
