// The dose example on its sample: its output, dciodvfy on the dose it saved, and pydicom reading
// the same grid, scaling and doses from it. On users' files: for its own sample and for doses
// that pydicom writes with a rotated grid, unequal spacings and either form of frame offsets, it
// prints the units, the grid origin and the patient position (mm) of the maximum that pydicom and
// numpy compute as DICOM places a voxel. A file whose elements are stored as UN is not reported as
// another object on the strength of its bytes: the user learns why its dose cannot be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "objectfiles.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "testutil.h"

namespace {

// Writes a small RT Dose of 5 columns, 4 rows and 3 frames whose maximum lies at column 3, row
// 2, frame 1; ORIENTATION, SPACING, POSITION and OFFSETS are set before it runs, and
// writePydicomFile saves it.
const char *const WriteDose = R"(
import numpy
from pydicom.dataset import Dataset
from pydicom.uid import generate_uid
ds = Dataset()
ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.2'
ds.SOPInstanceUID = generate_uid()
ds.Modality = 'RTDOSE'
ds.PatientName = 'Doe^Jane'
ds.StudyInstanceUID = generate_uid()
ds.SeriesInstanceUID = generate_uid()
ds.FrameOfReferenceUID = generate_uid()
ds.ImageOrientationPatient = ORIENTATION
ds.PixelSpacing = SPACING
ds.ImagePositionPatient = POSITION
ds.GridFrameOffsetVector = OFFSETS
ds.NumberOfFrames = 3
ds.FrameIncrementPointer = 0x3004000C
ds.Rows, ds.Columns = 4, 5
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = 'MONOCHROME2'
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
ds.DoseUnits, ds.DoseType, ds.DoseSummationType = 'GY', 'PHYSICAL', 'PLAN'
ds.DoseGridScaling = '0.0025'
values = numpy.arange(3 * 4 * 5, dtype=numpy.uint16).reshape(3, 4, 5)
values[1, 2, 3] = 40000
ds.PixelData = values.tobytes()
)";

// pydicom's units and origin, and the patient position of the maximum dose as DICOM defines it:
// the origin, plus column times column spacing along the row direction and row times row
// spacing along the column direction, plus the frame's distance from the first frame along the
// normal of the two.
const char *const ExpectedPosition = R"(
import numpy
import pydicom
ds = pydicom.dcmread(PATH)
doses = ds.pixel_array.reshape(int(ds.get('NumberOfFrames', 1)), ds.Rows, ds.Columns) * float(ds.DoseGridScaling)
frame, row, column = numpy.unravel_index(numpy.argmax(doses), doses.shape)
origin = numpy.array([float(v) for v in ds.ImagePositionPatient])
orientation = numpy.array([float(v) for v in ds.ImageOrientationPatient])
along_row, along_column = orientation[:3], orientation[3:]
offsets = [float(v) for v in ds.GridFrameOffsetVector]
position = (origin + column * float(ds.PixelSpacing[1]) * along_row + row * float(ds.PixelSpacing[0]) * along_column
            + (offsets[frame] - offsets[0]) * numpy.cross(along_row, along_column))
print(ds.DoseUnits)
print(' '.join(repr(v) for v in origin))
print(' '.join(repr(v) for v in position))
)";

// The numbers of the line that starts with prefix, in order.
std::vector<double> numbersAfter(const std::string &printed, const std::string &prefix)
{
    std::vector<double> numbers;
    const std::size_t at = printed.find(prefix);
    if (at == std::string::npos)
        return numbers;
    std::string line = printed.substr(at + prefix.size(), printed.find('\n', at) - at - prefix.size());
    for (char &c : line)
        if (c == '(' || c == ')' || c == ',')
            c = ' ';
    std::istringstream in(line);
    for (double v; in >> v;)
        numbers.push_back(v);
    return numbers;
}

void expectNear(const std::vector<double> &ours, const std::vector<double> &theirs, const std::string &what)
{
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (std::size_t i = 0; i < ours.size(); ++i)
        EXPECT_NEAR(ours[i], theirs[i], 1e-3) << what << " [" << i << "]";
}

TEST(DoseExample, PrintsTheUnitsOriginAndPatientPositionOfTheMaximumAsPydicomComputesThem)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    struct Case {
        const char *name;
        const char *setup; // Python lines setting the grid's geometry; empty: the example's sample
    };
    const Case cases[] = {
        {"the example's sample", ""},
        // Rows along -z, columns along +y (a sagittal grid), offsets from the first frame.
        {"a sagittal grid", "ORIENTATION = [0, 1, 0, 0, 0, -1]\nSPACING = [2, 3]\nPOSITION = [10, -20, 30]\n"
                            "OFFSETS = [0, 4, 8]\n"},
        // An axial grid whose offsets are the frames' z coordinates (the first is not 0).
        {"absolute frame offsets", "ORIENTATION = [1, 0, 0, 0, 1, 0]\nSPACING = [1.5, 2.5]\n"
                                   "POSITION = [-5, -7, -100]\nOFFSETS = [-100, -97.5, -95]\n"},
        // Feet first prone: both directions reversed, the normal along +z.
        {"a feet-first prone grid", "ORIENTATION = [-1, 0, 0, 0, -1, 0]\nSPACING = [4, 2]\n"
                                    "POSITION = [100, 50, -12.5]\nOFFSETS = [0, 3, 6]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path, printed;
        if (*c.setup == '\0') {
            printed = objectfiles::runCommand(DOSE_EXAMPLE);
            path = DOSE_EXAMPLE_FILE;
        } else {
            path = testutil::tmpPath(std::string("dose_example_") + c.name + ".dcm");
            for (char &ch : path)
                if (ch == ' ' || ch == '\'')
                    ch = '_';
            ASSERT_NO_FATAL_FAILURE(plexratest::writePydicomFile(path, std::string(c.setup) + WriteDose));
            printed = objectfiles::runCommand(std::string(DOSE_EXAMPLE) + " " + path);
        }
        std::string theirs;
        ASSERT_EQ(testutil::runPython("PATH = " + objectfiles::py(path) + ExpectedPosition, &theirs), 0) << theirs;
        std::istringstream lines(theirs);
        std::string units, origin, position;
        ASSERT_TRUE(std::getline(lines, units) && std::getline(lines, origin) && std::getline(lines, position))
            << theirs;
        const auto numbers = [](const std::string &line) { return numbersAfter(line, ""); };
        EXPECT_NE(printed.find("dose units: " + units + "\n"), std::string::npos) << printed;
        expectNear(numbersAfter(printed, "grid origin (Image Position): "), numbers(origin), "origin\n" + printed);
        expectNear(numbersAfter(printed, "maximum dose position: "), numbers(position), "position\n" + printed);
    }
}

// Whether keldata reads the SOP Class UID of the file with the dictionary's VR (UI).
bool readsSOPClassAsUI(const std::string &path)
{
    KelFileFormat file;
    KelElement *element = nullptr;
    return file.loadFile(path).good() &&
           file.getDataset()->findAndGetElement(KelTagKey(0x0008, 0x0016), element).good() &&
           element->getTag().getEVR() == EVR_UI;
}

TEST(DoseExample, AFileOfUNElementsIsNotTakenForAnotherObjectAndTheUserLearnsWhyItsDoseIsNotRead)
{
    const std::string path = "/usr/lib/python3/dist-packages/pydicom/data/test_files/rtdose_rle.dcm";
    if (!std::ifstream(path).good())
        GTEST_SKIP() << path << " is absent";
    // The same file with every element written with its own VR, as pydicom writes it: the example
    // reads it as the RT Dose it is and says that its pixel data are compressed.
    if (testutil::havePydicom()) {
        const std::string resaved = testutil::tmpPath("dose_example_rle.dcm");
        std::string out;
        ASSERT_EQ(testutil::runPython("import pydicom\npydicom.dcmread(" + objectfiles::py(path) + ").save_as(" +
                                          objectfiles::py(resaved) + ", write_like_original=False)\n",
                                      &out),
                  0)
            << out;
        const std::string printed = objectfiles::runCommand(std::string(DOSE_EXAMPLE) + " " + resaved);
        EXPECT_NE(printed.find("grid: 10 x 10 x 15 (columns x rows x frames)"), std::string::npos) << printed;
        EXPECT_NE(printed.find("cannot read the dose: its pixel data are compressed"), std::string::npos) << printed;
    }

    const std::string printed = objectfiles::runCommand(std::string(DOSE_EXAMPLE) + " " + path);
    // What the example says rests on what keldata reads, never on the bytes of a UN value.
    EXPECT_EQ(printed.find("SOP Class UID 31"), std::string::npos) << printed;
    if (!readsSOPClassAsUI(path)) {
        EXPECT_NE(printed.find("its SOP Class UID (0008,0016) is read as UN, not as UI"), std::string::npos)
            << printed;
        GTEST_SKIP() << "keldata still reads the UN elements of " << path
                     << " as UN, not with the dictionary's VR: the dose cannot be reached";
    }
    EXPECT_EQ(printed.find("is not an RT Dose"), std::string::npos) << printed;
    EXPECT_NE(printed.find("grid: 10 x 10 x 15 (columns x rows x frames)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("cannot read the dose: its pixel data are compressed"), std::string::npos) << printed;
}

// What the example says of the frames is what LumDose counts: one without Number of Frames,
// none for 0, and for a value that cannot be read or is negative, unknown frames and what is
// wrong with the value, on the grid line and as the reason the dose is not read.
TEST(DoseExample, SaysWhatIsWrongWithANumberOfFramesItCannotRead)
{
    const std::string badVR = "/usr/lib/python3/dist-packages/pydicom/data/test_files/badVR.dcm";
    if (!testutil::havePydicom() || !std::ifstream(badVR).good())
        GTEST_SKIP() << "pydicom or its badVR.dcm is absent";
    const std::string geometry = "ORIENTATION = [1, 0, 0, 0, 1, 0]\nSPACING = [2, 2]\nPOSITION = [0, 0, 0]\n"
                                 "OFFSETS = [0, 2, 4]\n";
    struct Case {
        const char *name;
        const char *change; // Python lines run on the example's test dose; nullptr: badVR.dcm
        const char *grid;   // the grid line
        const char *after;  // a line that follows it; for an unreadable count, the reason printed
        bool readable;
    };
    const Case cases[] = {
        {"\"1A\" (badVR.dcm)", nullptr,
         "grid: 10 x 10 x ? (columns x rows x frames), NumberOfFrames (0028,0008) \"1A\" cannot be read as an "
         "integer\n",
         "cannot read the dose: NumberOfFrames (0028,0008) \"1A\" cannot be read as an integer\n", false},
        {"empty", "ds.NumberOfFrames = ''\n",
         "grid: 5 x 4 x ? (columns x rows x frames), NumberOfFrames (0028,0008) is present but empty\n",
         "cannot read the dose: NumberOfFrames (0028,0008) is present but empty\n", false},
        {"negative", "ds.NumberOfFrames = -2\n",
         "grid: 5 x 4 x ? (columns x rows x frames), NumberOfFrames (0028,0008) \"-2\" is negative\n",
         "cannot read the dose: NumberOfFrames (0028,0008) \"-2\" is negative\n", false},
        {"absent", "del ds.NumberOfFrames\n", "grid: 5 x 4 x 1 (columns x rows x frames), no Number of Frames value\n",
         "maximum dose: 0.0475 GY at voxel (4, 3, 0) (column, row, frame)\n", true},
        {"0", "ds.NumberOfFrames = 0\n", "grid: 5 x 4 x 0 (columns x rows x frames)\n", "the grid holds no voxel\n",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = badVR;
        if (c.change) {
            path = testutil::tmpPath(std::string("dose_example_frames_") + c.name + ".dcm");
            ASSERT_NO_FATAL_FAILURE(plexratest::writePydicomFile(path, geometry + WriteDose + c.change));
        }
        const std::string printed = objectfiles::runCommand(std::string(DOSE_EXAMPLE) + " " + path);
        EXPECT_NE(printed.find(c.grid), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.after), std::string::npos) << printed;
        // The example's words are LumDose's: the frame count's condition, with the value in its text.
        LumDose dose;
        plexratest::check(dose.loadFile(path));
        int frames = -7;
        const UtCondition counted = dose.getFrameCount(frames);
        UtVector<UtVector<double>> images;
        // The read refuses a negative count as an illegal parameter, with the same words.
        const UtCondition read = dose.getDoseImages(images);
        EXPECT_EQ(read, std::string(c.name) == "negative" ? UtCondition(EC_IllegalParameter) : counted);
        EXPECT_STREQ(read.text(), counted.text());
        if (c.readable) {
            plexratest::check(counted);
            EXPECT_EQ(frames, std::string(c.name) == "0" ? 0 : 1);
            continue;
        }
        // The getter's condition for a value it cannot read; a negative count is an invalid value.
        int stored = 0;
        const UtCondition getter = dose.getNumberOfFrames(stored, 0);
        EXPECT_EQ(counted, getter.bad() ? getter : UtCondition(RT_EC_InvalidValue));
        EXPECT_EQ(frames, -7);
        EXPECT_NE(std::string(c.after).find(counted.text()), std::string::npos) << counted.text();
    }
}

// pydicom's view of the example's dose: the grid, the scaling and every dose, with its maximum.
const char *const ReadExample = R"(
import numpy
import pydicom
ds = pydicom.dcmread(PATH)
doses = ds.pixel_array * float(ds.DoseGridScaling)
print(ds.Columns, ds.Rows, ds.NumberOfFrames, ' '.join(str(v) for v in ds.PixelSpacing))
print(' '.join(str(v) for v in ds.GridFrameOffsetVector))
print(repr(float(ds.DoseGridScaling)))
frame, y, x = numpy.unravel_index(numpy.argmax(doses), doses.shape)
print(repr(float(doses.max())), x, y, frame)
print(' '.join(repr(float(v)) for v in doses.ravel()))
)";

TEST(DoseExample, TheSavedSampleDosePassesTheValidatorAndPydicomReadsTheSameDoses)
{
    const std::string output = objectfiles::runCommand(DOSE_EXAMPLE);
    EXPECT_NE(output.find("grid: 40 x 30 x 12 (columns x rows x frames)"), std::string::npos) << output;
    EXPECT_NE(output.find("pixel spacing (row, column): 2.5 2.5 mm"), std::string::npos) << output;
    EXPECT_NE(output.find("frame offsets: 0 2.5 5 7.5 10 12.5 15 17.5 20 22.5 ... (12 values) mm"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("dose grid scaling: 0.001 per stored unit"), std::string::npos) << output;
    EXPECT_NE(output.find("maximum dose: 60 GY at voxel (20, 15, 6) (column, row, frame)"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("WARN"), std::string::npos) << output;

    // Each run makes a dose of its own.
    LumDose first;
    plexratest::check(first.loadFile(DOSE_EXAMPLE_FILE));
    objectfiles::runCommand(DOSE_EXAMPLE);
    LumDose dose;
    plexratest::check(dose.loadFile(DOSE_EXAMPLE_FILE));
    UtString uid, firstUID;
    plexratest::check(dose.getSOPInstanceUID(uid, 0));
    plexratest::check(first.getSOPInstanceUID(firstUID, 0));
    EXPECT_NE(uid, firstUID);
    EXPECT_EQ(uid.rfind("2.25.", 0), 0u) << uid;
    EXPECT_LE(uid.size(), 64u) << uid;

    if (objectfiles::haveValidator())
        objectfiles::expectValidObject(DOSE_EXAMPLE_FILE, "RTDose");

    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    std::string printed;
    ASSERT_EQ(testutil::runPython("PATH = " + objectfiles::py(DOSE_EXAMPLE_FILE) + ReadExample, &printed), 0) << printed;
    std::istringstream lines(printed);
    std::string grid, offsets, scaling, maximum, doses;
    ASSERT_TRUE(std::getline(lines, grid) && std::getline(lines, offsets) && std::getline(lines, scaling) &&
                std::getline(lines, maximum) && std::getline(lines, doses))
        << printed;
    EXPECT_EQ(grid, "40 30 12 2.5 2.5");
    EXPECT_EQ(offsets, "0 2.5 5 7.5 10 12.5 15 17.5 20 22.5 25 27.5");
    EXPECT_EQ(std::stod(scaling), 0.001);
    EXPECT_EQ(maximum, "60.0 20 15 6");
    std::istringstream numbers(doses);
    UtVector<UtVector<double>> images;
    plexratest::check(dose.getDoseImages(images));
    ASSERT_EQ(images.size(), 12u);
    std::size_t voxels = 0;
    for (const UtVector<double> &image : images)
        for (const double ours : image) {
            double theirs = -1.0;
            ASSERT_TRUE(numbers >> theirs) << voxels;
            ASSERT_EQ(ours, theirs) << "voxel " << voxels;
            ++voxels;
        }
    EXPECT_EQ(voxels, 40u * 30u * 12u);
}

} // namespace
