// The typed classes on files whose encoding needs care: 32- and 16-bit doses of an explicit VR
// big endian file, and values too long for explicit VR's 2-byte length (a long DVH, a control
// point of many spots, many leaf positions) read from an implicit VR file and saved by default.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "objectfiles.h"
#include "plexra/lumionpl.h"
#include "plexra/lumplan.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "testutil.h"

namespace {

using namespace plexratest;
using objectfiles::py;

// Flattens the frames in order into one list, the order in which the script's ravel() prints
// pixel_array, so the two lists compare element by element.
std::vector<double> dosesOf(const LumDose &dose)
{
    UtVector<UtVector<double>> images;
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning a vector cannot do. After a failed read the caller's comparison still runs on
    // whatever the images hold.
    EXPECT_TRUE(dose.getDoseImages(images).good());
    std::vector<double> all;
    for (const UtVector<double> &image : images)
        all.insert(all.end(), image.begin(), image.end());
    return all;
}

// pydicom writes an explicit VR big endian dose for each word size and pixel data VR and prints
// pixel_array * DoseGridScaling.
const char *const WriteBigEndianDoses = R"(
for bits, sign in ((16, 0), (16, 1), (32, 0), (32, 1)):
    for vr in ('OW', 'OB'):
        dtype = numpy.dtype('>%s%d' % ('i' if sign else 'u', bits // 8))
        info = numpy.iinfo(dtype)
        values = numpy.array([info.max, info.min, 1, -3 if sign else 3, 0x0102 if bits == 16 else 0x7DBAA47D, 12345], dtype=dtype)
        name = PREFIX + '%d_%d_%s.dcm' % (bits, sign, vr)
        write_dose(name, bits, sign, values, 1, 3, 2, [0, 1], '0.25', ExplicitVRBigEndian, vr, '2.25.%d%d' % (bits, sign))
        back = pydicom.dcmread(name)
        print(name)
        print(' '.join(repr(float(v)) for v in (back.pixel_array * float(back.DoseGridScaling)).ravel()))
)";

// The script prints two lines per file, its path and then its doses. Each file is read with the
// typed class, saved through the file class and read again, and both reads must equal pydicom's
// doses exactly. Exact comparison works because a scaling of 0.25 only shifts the binary exponent
// of a 16- or 32-bit integer, so no product is rounded.
TEST(FileEncodings, BigEndianDosesReadAndSaveAsPydicomReadsThem)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    std::string printed;
    // The assignment of PREFIX must come before WriteBigEndianDoses, which builds its file names
    // from it. A script that exits with an error ends the test here, with its output in the
    // message.
    ASSERT_EQ(testutil::runPython(std::string(testutil::PydicomDose) + "PREFIX = " + py(testutil::tmpPath("be_dose_")) +
                                      WriteBigEndianDoses,
                                  &printed),
              0)
        << printed;
    std::istringstream lines(printed);
    // Four pairs of word size and sign, each with two pixel data VRs, make 8 files.
    for (int n = 0; n < 8; ++n) {
        std::string name;
        ASSERT_TRUE(std::getline(lines, name)) << printed;
        SCOPED_TRACE(name);
        const std::vector<double> expected = testutil::numbersOfLine(lines);
        // Fatal, because expected[4] is indexed below.
        ASSERT_EQ(expected.size(), 6u);
        LumDose dose;
        check(dose.loadFile(name));
        EXPECT_EQ(dosesOf(dose), expected);
        // Index 4 is column 1, row 0 of frame 1: each frame holds 3 values, and 3 + 1 = 4. In the
        // 16-bit files the stored value is 0x0102, so the dose is 258 * 0.25 = 64.5; with its
        // bytes swapped it would be 513 * 0.25 = 128.25.
        EXPECT_EQ(dose.getDose(1, 0, 1), expected[4]);

        // The file a save writes holds the same doses.
        KelFileFormat file;
        check(file.loadFile(name.c_str()));
        // Each round overwrites the same file, so the save has to be checked before the next round
        // starts.
        const std::string saved = testutil::tmpPath("be_dose_saved.dcm");
        check(file.saveFile(saved.c_str()));
        // A fresh object, so that no dose left from the first load can satisfy the comparison.
        LumDose again;
        check(again.loadFile(saved));
        EXPECT_EQ(dosesOf(again), expected);
    }
}

// pydicom writes, in implicit VR, an RT Dose with a DVH of 7,000 bins, an RT Ion Plan whose
// control point has 8,200 spots and an RT Plan whose control point has 7,000 leaf pairs.
const char *const WriteLongValues = R"(
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ImplicitVRLittleEndian
def save(name, ds, sop):
    ds.SOPClassUID = sop
    ds.SOPInstanceUID = '2.25.4711'
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop
    meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    meta.TransferSyntaxUID = ImplicitVRLittleEndian
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = True
    ds.save_as(PREFIX + name, write_like_original=False)
dose = Dataset()
dvh = Dataset()
dvh.DVHData = ['%g' % (0.5 * i if i % 2 else 100 - i / 1000.0) for i in range(14000)]
dvh.DVHNumberOfBins = 7000
dose.DVHSequence = [dvh]
save('dvh.dcm', dose, '1.2.840.10008.5.1.4.1.1.481.2')
ion = Dataset()
beam = Dataset()
point = Dataset()
point.ScanSpotPositionMap = [(i % 301) * 0.5 - 75 for i in range(16400)]
beam.IonControlPointSequence = [point]
ion.IonBeamSequence = [beam]
save('spots.dcm', ion, '1.2.840.10008.5.1.4.1.1.481.8')
plan = Dataset()
beam = Dataset()
point = Dataset()
leaves = Dataset()
leaves.RTBeamLimitingDeviceType = 'MLCX'
leaves.LeafJawPositions = ['%.2f' % ((i % 400) * 0.25 - 50) for i in range(14000)]
point.BeamLimitingDevicePositionSequence = [leaves]
beam.ControlPointSequence = [point]
plan.BeamSequence = [beam]
save('leaves.dcm', plan, '1.2.840.10008.5.1.4.1.1.481.5')
)";

// pydicom's values of the long element in a saved file: it keeps a UN value as bytes, which
// its converters of the dictionary's VR read.
const char *const ReadLongValues = R"(
import pydicom
from pydicom.datadict import dictionary_VR
from pydicom.dataelem import RawDataElement
from pydicom.values import convert_value
def values(e):
    vr = dictionary_VR(e.tag)
    if e.VR == 'UN':
        return convert_value(vr, RawDataElement(e.tag, vr, len(e.value), e.value, 0, False, True))
    return e.value
print(' '.join(repr(float(x)) for x in values(eval(PATH_IN_DS, {'ds': pydicom.dcmread(PATH)}))))
)";

// Each input file is read through its typed class, saved with the default arguments, then read
// back twice: by the same typed code and by pydicom. The second reader matters because an error
// shared by this library's writing and reading would cancel out in the first comparison.
TEST(FileEncodings, LongValuesOfAnImplicitFileSaveByDefaultAndReadBack)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const std::string prefix = testutil::tmpPath("long_");
    std::string printed;
    ASSERT_EQ(testutil::runPython("PREFIX = " + py(prefix) + WriteLongValues, &printed), 0) << printed;

    // One long element: its file, the Python expression that reaches it, and the typed read, which
    // runs on both the input and the saved dataset.
    struct Case {
        const char *file;
        const char *pydicomPath;
        std::function<std::vector<double>(KelDataset &)> typed;
    };
    // The Python paths end in a tag number because indexing a pydicom dataset by tag gives the
    // element with its VR, which ReadLongValues inspects; an attribute name would give only the
    // value.
    const std::vector<Case> cases = {
        {"dvh.dcm", "ds.DVHSequence[0][0x30040058]",
         [](KelDataset &ds) {
             LumDoseIOD dose;
             EXPECT_TRUE(dose.read(ds).good());
             UtVector<double> values;
             EXPECT_TRUE(dose.getDVHSequence().getItem(0).getDVHData(values).good());
             return std::vector<double>(values.begin(), values.end());
         }},
        {"spots.dcm", "ds.IonBeamSequence[0].IonControlPointSequence[0][0x300A0394]",
         [](KelDataset &ds) {
             LumIonPlanIOD plan;
             EXPECT_TRUE(plan.read(ds).good());
             const auto &point = plan.getIonBeamSequence().getItem(0).getIonControlPointSequence().getItem(0);
             std::vector<double> values;
             // Reads one value at a time, the current size being the next position, and stops at
             // the first result that is not good. An error midway ends the loop just as the end of
             // the data does, so the size check in the main loop must catch a short read. The
             // positions are multiples of 0.5 from -75 to 75, which a float holds exactly.
             for (float v; point.getScanSpotPositionMap(v, values.size()).good();)
                 values.push_back(v);
             return values;
         }},
        {"leaves.dcm", "ds.BeamSequence[0].ControlPointSequence[0].BeamLimitingDevicePositionSequence[0][0x300A011C]",
         [](KelDataset &ds) {
             LumPlanIOD plan;
             EXPECT_TRUE(plan.read(ds).good());
             UtVector<double> values;
             // All 14,000 positions sit in one element. Each takes at least 4 characters and a
             // separator, so the value is at least 69,999 bytes, above the 65,535 that a 2-byte
             // length can express.
             EXPECT_TRUE(plan.getBeamSequence().getItem(0).getControlPointSequence().getItem(0)
                             .getBeamLimitingDevicePositionSequence().getItem(0).getLeafJawPositions(values).good());
             return std::vector<double>(values.begin(), values.end());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        KelFileFormat in;
        check(in.loadFile((prefix + c.file).c_str()));
        const std::vector<double> expected = c.typed(*in.getDataset());
        // The expected values come from the code under test, so a truncated read of both files
        // could compare equal. The scripts write 14,000, 16,400 and 14,000 values, all above this
        // bound.
        ASSERT_GT(expected.size(), 8191u);

        const std::string saved = prefix + "saved_" + c.file;
        check(in.saveFile(saved.c_str()));
        KelFileFormat back;
        check(back.loadFile(saved.c_str()));
        // The input was implicit VR, so this shows that the default save changed the encoding.
        // Without that change the 2-byte length would never come into play and the comparisons
        // below would prove little.
        EXPECT_EQ(back.getDataset()->getOriginalXfer(), EXS_LittleEndianExplicit);
        EXPECT_EQ(c.typed(*back.getDataset()), expected);

        std::string read;
        // The expression travels as a quoted string and is evaluated by the script's eval, with ds
        // bound to the saved file.
        ASSERT_EQ(testutil::runPython("PATH = " + py(saved) + "\nPATH_IN_DS = " + py(c.pydicomPath) + ReadLongValues, &read),
                  0)
            << read;
        std::istringstream line(read);
        // The script prints repr of each float, which parses back to the same double, so equality
        // can be exact here too.
        EXPECT_EQ(testutil::numbersOfLine(line), expected);
    }
}

} // namespace
