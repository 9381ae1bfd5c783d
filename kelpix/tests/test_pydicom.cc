// DicomImage against pydicom and numpy: the same files, written by pydicom, rendered by us and
// by apply_modality_lut then apply_voi_lut, scaled to 0..255 (inverted for MONOCHROME1); and
// the lookup tables, window functions and presentation shapes against the standard's
// formulas written in numpy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <kelpix/kelpix.h>

#include "testutil.h"

namespace {

// One row drives both sides of the comparison: pythonScript turns it into a saved file and
// pydicom's levels, and the test below loads that file and renders it with DicomImage. The row's
// index is the random seed and the end of the UID, so a row put in the middle changes the pixels
// of those after it.
struct Case {
    // Names both the .dcm and the .out file, so it has to be unique in its table: the script
    // writes every file before the first is read back, and a second row of the same name would
    // overwrite the first.
    const char *name;
    bool implicit; // implicit VR little endian, else explicit
    // allocated has to be 8 or 16, the sizes save_image has a numpy type for. stored sets the
    // range of values and puts the high bit at stored - 1: 12 unsigned bits give 0..4095, 10
    // signed bits give -512..511.
    int allocated, stored;
    bool isSigned;
    const char *photometric;
    int frames;
    // This and the two windows are pasted between parentheses as Python tuples and, for the
    // windows, also parsed by numbers(). "1, -1024" becomes (1, -1024), while "" becomes the empty
    // tuple (), which Python takes as false, so the step is skipped.
    const char *rescale;    // "slope, intercept" or "" for none
    const char *fileWindow; // "centre, width" or "" for none
    // Never reaches the file: the script puts it into the dataset after saving, and the test
    // passes it to the image after checking the file's own window.
    const char *setWindow;  // "centre, width" given to setWindow, or "" for none
};

// Some rows sit on an edge. With centre 100 and width 1 the window is a step at 99.5, so 99 is
// black and 100 white. A slope of -1 with intercept 1000 takes 0..65535 to 1000..-64535, so the
// highest stored value is the lowest output. The row with both windows shows that the caller's
// replaces the file's.
const Case Cases[] = {
    {"u8_mono2_file_window", false, 8, 8, false, "MONOCHROME2", 1, "", "128, 100", ""},
    {"u8_mono1_file_window", true, 8, 8, false, "MONOCHROME1", 1, "", "100, 60", ""},
    {"s8_rescale_file_window", false, 8, 8, true, "MONOCHROME2", 1, "2, 10", "0, 200", ""},
    {"u8_6bits_set_window", false, 8, 6, false, "MONOCHROME1", 2, "", "", "30, 20"},
    {"u8_width_one", true, 8, 8, false, "MONOCHROME2", 1, "", "100, 1", ""},
    {"u16_12bits_ct_window", false, 16, 12, false, "MONOCHROME2", 1, "1, -1024", "40, 400", ""},
    {"u16_frames_set_window", true, 16, 16, false, "MONOCHROME2", 3, "", "", "30000, 20000"},
    {"s16_mono1_rescale_override", false, 16, 16, true, "MONOCHROME1", 2, "0.5, -100", "0, 10",
     "-2000, 9000.5"},
    {"s16_10bits_no_window", false, 16, 10, true, "MONOCHROME2", 1, "", "", ""},
    {"u16_negative_slope", true, 16, 16, false, "MONOCHROME2", 1, "-1, 1000", "-20000, 50000", ""},
    {"u16_mono1_no_window_rescale", false, 16, 14, false, "MONOCHROME1", 1, "3, 7", "", ""},
};

// One frame is 63 pixels, so a single 8-bit frame also has an odd byte count and goes through the
// padding in save_image.
constexpr int Rows = 7, Columns = 9; // odd sizes, so that any stride error shows

// Python shared by the scripts below: make_image builds a dataset of the pixel description
// given, with random stored values (the lowest and highest first), and save_image stores the
// values as its pixel data and saves it.
std::string imageFunctions()
{
    std::ostringstream s;
    // The fixed seed gives the same pixels on each run, and putting lo and hi in the first two
    // pixels makes sure both ends of the range are rendered. Signed values are stored
    // sign-extended to the allocated size, so -2 in 10 of 16 bits is 0xFFFE. Pixel Data must have
    // an even length, hence the zero byte after 63 bytes of 8-bit pixels. NumberOfFrames is left
    // out for a single frame.
    s << "import numpy as np, pydicom\n"
         "from pydicom.dataset import Dataset, FileMetaDataset\n"
         "from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian\n"
         "rows, cols = "
      << Rows << ", " << Columns
      << "\n"
         "def make_image(seed, uid, implicit, ba, bs, signed, photo, frames):\n"
         "    lo, hi = (-2 ** (bs - 1), 2 ** (bs - 1) - 1) if signed else (0, 2 ** bs - 1)\n"
         "    stored = np.random.default_rng(seed).integers(lo, hi + 1, size=(frames, rows, cols))\n"
         "    stored.flat[0], stored.flat[1] = lo, hi\n"
         "    meta = FileMetaDataset()\n"
         "    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.481.1'\n"
         "    meta.MediaStorageSOPInstanceUID = uid\n"
         "    meta.TransferSyntaxUID = ImplicitVRLittleEndian if implicit else ExplicitVRLittleEndian\n"
         "    ds = Dataset()\n"
         "    ds.file_meta = meta\n"
         "    ds.is_little_endian, ds.is_implicit_VR = True, implicit\n"
         "    ds.SOPClassUID, ds.SOPInstanceUID = meta.MediaStorageSOPClassUID, meta.MediaStorageSOPInstanceUID\n"
         "    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, photo\n"
         "    ds.Rows, ds.Columns = rows, cols\n"
         "    ds.BitsAllocated, ds.BitsStored, ds.HighBit = ba, bs, bs - 1\n"
         "    ds.PixelRepresentation = 1 if signed else 0\n"
         "    if frames > 1:\n"
         "        ds.NumberOfFrames = frames\n"
         "    return ds, stored, lo, hi\n"
         "def save_image(ds, stored, path):\n"
         "    signed = ds.PixelRepresentation == 1\n"
         "    dtype = {(8, False): np.uint8, (8, True): np.int8, (16, False): np.uint16, (16, True): np.int16}[(ds.BitsAllocated, signed)]\n"
         "    data = stored.astype(dtype).tobytes()\n"
         "    ds.PixelData = data + b'\\0' * (len(data) % 2)\n"
         "    ds.save_as(path, write_like_original=False)\n";
    return s.str();
}

// Writes every case's file and pydicom's rendering of each of its frames.
std::string pythonScript(const std::string &dir)
{
    std::ostringstream s;
    s << imageFunctions() << "from pydicom.pixel_data_handlers.util import apply_modality_lut, apply_voi_lut\n"
                             "cases = [\n";
    // The first row comes out as ('u8_mono2_file_window', False, 8, 8, False, 'MONOCHROME2', 1,
    // (), (128, 100), ()). The order has to match the names unpacked by the for statement in the
    // script.
    for (const Case &c : Cases)
        s << "  ('" << c.name << "', " << (c.implicit ? "True" : "False") << ", " << c.allocated << ", "
          << c.stored << ", " << (c.isSigned ? "True" : "False") << ", '" << c.photometric << "', " << c.frames
          << ", (" << c.rescale << "), (" << c.fileWindow << "), (" << c.setWindow << ")),\n";
    // apply_voi_lut returns values spread over the rescaled range, not 0..255, so the script
    // carries lo and hi through the rescale and divides by that span. For 12 bits with "1, -1024"
    // the span is -1024..3071, and window "40, 400" is black up to -160 and white from 239. With a
    // window the ends stay unsorted, because under a negative slope pydicom's black is the larger
    // number; without one they are sorted so that the lowest output is black.
    s << "]\n"
         "for n, (name, implicit, ba, bs, signed, photo, frames, rescale, filewin, setwin) in enumerate(cases):\n"
         "    ds, stored, lo, hi = make_image(n, '2.25.%d' % (1000 + n), implicit, ba, bs, signed, photo, frames)\n"
         "    if rescale:\n"
         "        ds.RescaleSlope, ds.RescaleIntercept = rescale\n"
         "    if filewin:\n"
         "        ds.WindowCenter, ds.WindowWidth = filewin\n"
         "    save_image(ds, stored, '" << dir << "/%s.dcm' % name)\n"
         "    if setwin:\n"
         "        ds.WindowCenter, ds.WindowWidth = setwin\n"
         "    out = apply_modality_lut(stored, ds)\n"
         "    ylo, yhi = lo, hi\n"
         "    if 'RescaleSlope' in ds:\n"
         "        ylo, yhi = lo * float(ds.RescaleSlope) + float(ds.RescaleIntercept), hi * float(ds.RescaleSlope) + float(ds.RescaleIntercept)\n"
         "    if 'WindowWidth' in ds:\n"
         "        out = apply_voi_lut(out, ds, index=0)\n"
         "    else:\n"
         "        ylo, yhi = min(ylo, yhi), max(ylo, yhi)\n"
         "    level = np.rint((np.asarray(out, dtype=np.float64) - ylo) / (yhi - ylo) * 255)\n"
         "    if photo == 'MONOCHROME1':\n"
         "        level = 255 - level\n"
         "    level.astype(np.uint8).tofile('" << dir << "/%s.out' % name)\n"
         "print('written')\n";
    return s.str();
}

// Splits at commas and lets strtod skip the leading blank, so "128, 100" gives {128, 100}. An
// empty text gives an empty vector, which is why callers test for "" before they index the result.
std::vector<double> numbers(const char *text)
{
    std::vector<double> values;
    std::istringstream s(text);
    for (std::string one; std::getline(s, one, ',');)
        values.push_back(std::strtod(one.c_str(), nullptr));
    return values;
}

TEST(DicomImagePydicom, RendersAsModalityThenVoiLut)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not installed";
    std::string printed;
    // The script writes the files of all the cases in one run, so nothing below can work unless it
    // succeeded; its output is shown when it fails.
    ASSERT_EQ(testutil::runPython(pythonScript(testutil::tmpDir()), &printed), 0) << printed;

    for (const Case &c : Cases) {
        SCOPED_TRACE(c.name);
        KelFileFormat file;
        // A failed ASSERT leaves the whole test, not just this case, so later rows are then not
        // checked; the EXPECT lines let the loop go on.
        ASSERT_TRUE(file.loadFile(testutil::tmpPath(std::string(c.name) + ".dcm").c_str()).good());
        // First frame 0 with count 0 takes every frame, which the frame count check below relies
        // on.
        DicomImage image(&file, EXS_Unknown, KIF_ClampFrameRange, 0, 0);
        ASSERT_EQ(image.getStatus(), EI_Normal);
        EXPECT_EQ(image.getWidth(), static_cast<unsigned long>(Columns));
        EXPECT_EQ(image.getHeight(), static_cast<unsigned long>(Rows));
        EXPECT_EQ(image.getFrameCount(), static_cast<unsigned long>(c.frames));
        // The depth is that of the stored bits, not the allocated ones: 6 for the row with 6 of 8
        // bits.
        EXPECT_EQ(image.getDepth(), c.stored);

        double centre = 0, width = 0;
        // Checked before any setWindow, which would replace the window read from the file. Exact
        // comparison of doubles works here because the windows in the table are whole numbers or
        // halves.
        if (*c.fileWindow) {
            ASSERT_NE(image.getWindow(centre, width), 0);
            EXPECT_EQ(centre, numbers(c.fileWindow)[0]);
            EXPECT_EQ(width, numbers(c.fileWindow)[1]);
        } else {
            EXPECT_EQ(image.getWindow(centre, width), 0);
        }
        if (*c.setWindow) {
            const std::vector<double> window = numbers(c.setWindow);
            ASSERT_NE(image.setWindow(window[0], window[1]), 0);
            ASSERT_NE(image.getWindow(centre, width), 0);
            EXPECT_EQ(centre, window[0]);
            EXPECT_EQ(width, window[1]);
        }

        const std::string expected = testutil::readFile(testutil::tmpPath(std::string(c.name) + ".out"));
        const unsigned long size = image.getOutputDataSize(8);
        ASSERT_EQ(size, static_cast<unsigned long>(Rows * Columns));
        // The size asked for is that of one frame, while the .out file holds the frames back to
        // back: three frames make 189 bytes, and frame f starts at byte f * 63.
        ASSERT_EQ(expected.size(), size * c.frames);
        std::vector<unsigned char> out(size);
        for (int f = 0; f < c.frames; ++f) {
            ASSERT_NE(image.getOutputData(out.data(), size, 8, static_cast<unsigned long>(f), 0), 0);
            int worst = 0;
            // The expected bytes sit in a std::string, whose char may be signed; without the cast
            // a level of 200 could read as -56. Keeping the largest difference gives one message
            // per frame instead of up to 63.
            for (unsigned long i = 0; i < size; ++i)
                worst = std::max(worst, std::abs(int(out[i]) - int(static_cast<unsigned char>(expected[f * size + i]))));
            // One level is allowed for rounding: np.rint takes a half to the even neighbour, 126.5
            // to 126, where rounding halves up gives 127.
            EXPECT_LE(worst, 1) << "frame " << f;
        }
    }
}

// Files with the other transformations of the standard: each is written by pydicom with the
// statements of setup (on ds), and rendered in numpy by the standard's formulas.
struct Presentation {
    const char *name;
    bool implicit;
    int allocated, stored;
    bool isSigned;
    const char *photometric;
    // Python statements run by exec after make_image and before save_image, so what they set on ds
    // lands in the file and in the expected rendering alike. They can use np and seq_lut. The text
    // is pasted between triple double quotes, so it must not contain those, and each statement
    // after a line break starts at the margin.
    const char *setup;
    // Applied to the loaded image and to the numpy rendering, not written to the file. It takes
    // precedence over the file's window, window function and VOI LUT.
    const char *caller; // "" for the file's presentation, "minmax", or "centre, width" set
};

// Several rows fix which transformation wins: a window over a VOI LUT, a caller's window over
// either, and a presentation shape over the inversion MONOCHROME1 implies. A caller's window is
// linear even where the file names SIGMOID. Tables also clamp at their ends: with first value 100
// and 3000 entries, stored 50 takes entry 0 and stored 4095 takes entry 2999. A count of 0 stands
// for 65536 entries.
const Presentation Presentations[] = {
    {"modality_lut_no_window", true, 16, 12, false, "MONOCHROME2",
     "seq_lut(ds, 'ModalityLUTSequence', 'US', 100, 3000, 16, (np.arange(3000) * 7919) % 65536)", ""},
    {"modality_lut_signed_window", false, 16, 16, true, "MONOCHROME2",
     "seq_lut(ds, 'ModalityLUTSequence', 'SS', -500, 1000, 12, 4095 - np.arange(1000) * 4)\n"
     "ds.WindowCenter, ds.WindowWidth = 2000, 3000",
     ""},
    {"modality_lut_8bit_entries", false, 8, 8, false, "MONOCHROME1",
     "seq_lut(ds, 'ModalityLUTSequence', 'US', 20, 200, 8, (np.arange(200) * 13) % 256)", ""},
    {"modality_lut_minmax", true, 16, 10, false, "MONOCHROME2",
     "seq_lut(ds, 'ModalityLUTSequence', 'US', 0, 0, 16, (np.arange(65536) * 40503) % 65536)", "minmax"},
    {"modality_lut_caller_window", false, 16, 12, false, "MONOCHROME2",
     "seq_lut(ds, 'ModalityLUTSequence', 'US', 0, 4096, 16, np.arange(4096) ** 2 // 256)", "30000, 40000"},
    {"voi_lut_rescaled_signed_first", false, 8, 8, false, "MONOCHROME2",
     "ds.RescaleSlope, ds.RescaleIntercept = 2, -10\n"
     "seq_lut(ds, 'VOILUTSequence', 'SS', -10, 400, 10, np.random.default_rng(5).integers(0, 1024, 400))",
     ""},
    {"voi_lut_after_modality_lut", true, 16, 12, false, "MONOCHROME1",
     "seq_lut(ds, 'ModalityLUTSequence', 'US', 0, 4096, 16, np.arange(4096) * 3)\n"
     "seq_lut(ds, 'VOILUTSequence', 'US', 1000, 9000, 12, np.arange(9000) * 4095 // 8999)",
     ""},
    {"voi_lut_window_first", false, 16, 16, true, "MONOCHROME2",
     "seq_lut(ds, 'VOILUTSequence', 'SS', 0, 100, 8, np.arange(100))\n"
     "ds.WindowCenter, ds.WindowWidth = 0, 30000",
     ""},
    {"voi_lut_caller_window", false, 16, 16, false, "MONOCHROME2",
     "seq_lut(ds, 'VOILUTSequence', 'US', 0, 100, 8, np.arange(100))", "20000, 10000"},
    {"sigmoid_ct", false, 16, 12, true, "MONOCHROME2",
     "ds.RescaleSlope, ds.RescaleIntercept = 1, -24\n"
     "ds.WindowCenter, ds.WindowWidth, ds.VOILUTFunction = 40, 400, 'SIGMOID'",
     ""},
    {"sigmoid_mono1_narrow", true, 8, 8, false, "MONOCHROME1",
     "ds.WindowCenter, ds.WindowWidth, ds.VOILUTFunction = 100.5, 0.25, 'SIGMOID'", ""},
    {"linear_exact", false, 16, 16, false, "MONOCHROME2",
     "ds.WindowCenter, ds.WindowWidth, ds.VOILUTFunction = 30000.3, 9000.7, 'LINEAR_EXACT'", ""},
    {"linear_exact_below_one", true, 8, 8, true, "MONOCHROME2",
     "ds.RescaleSlope, ds.RescaleIntercept = 0.5, 0\n"
     "ds.WindowCenter, ds.WindowWidth, ds.VOILUTFunction = 10.1, 0.5, 'LINEAR_EXACT'",
     ""},
    {"linear_named", false, 8, 8, false, "MONOCHROME2",
     "ds.WindowCenter, ds.WindowWidth, ds.VOILUTFunction = 128, 100, 'LINEAR'", ""},
    {"sigmoid_caller_window_is_linear", false, 16, 16, false, "MONOCHROME2",
     "ds.WindowCenter, ds.WindowWidth, ds.VOILUTFunction = 0, 10, 'SIGMOID'", "30000, 20000"},
    {"inverse_mono2", false, 16, 12, false, "MONOCHROME2",
     "ds.WindowCenter, ds.WindowWidth = 2000, 2500\nds.PresentationLUTShape = 'INVERSE'", ""},
    {"inverse_mono1", true, 8, 8, false, "MONOCHROME1", "ds.PresentationLUTShape = 'INVERSE'", ""},
    {"identity_mono1", false, 8, 8, false, "MONOCHROME1", "ds.PresentationLUTShape = 'IDENTITY'", ""},
    {"identity_mono2_minmax", false, 16, 16, true, "MONOCHROME2", "ds.PresentationLUTShape = 'IDENTITY'",
     "minmax"},
};

// VOI LUTs whose first value mapped is signed or not as the descriptor's VR says, or, in implicit
// VR, as the range of the modality output says.
const Presentation VoiLutFirstValues[] = {
    {"voi_lut_us_signed_pixels_positive_output", false, 16, 12, true, "MONOCHROME2",
     "ds.RescaleSlope, ds.RescaleIntercept = 1, 40000\n"
     "seq_lut(ds, 'VOILUTSequence', 'US', 37952, 4096, 16, np.arange(4096) * 16)",
     ""},
    {"voi_lut_implicit_negative_output", true, 16, 12, false, "MONOCHROME2",
     "ds.RescaleSlope, ds.RescaleIntercept = 1, -1024\n"
     "seq_lut(ds, 'VOILUTSequence', 'US', 0xFC00, 4096, 12, np.arange(4096))",
     ""},
    {"voi_lut_ss_positive_output", false, 16, 12, false, "MONOCHROME2",
     "seq_lut(ds, 'VOILUTSequence', 'SS', -1000, 6000, 12, np.arange(6000) * 4095 // 5999)", ""},
    {"voi_lut_implicit_signed_pixels_modality_lut", true, 16, 12, true, "MONOCHROME2",
     "seq_lut(ds, 'ModalityLUTSequence', 'SS', -2048, 4096, 16, 30000 + np.arange(4096) * 2)\n"
     "seq_lut(ds, 'VOILUTSequence', 'US', 33000, 8192, 12, np.arange(8192) // 2)",
     ""},
};

// Writes every presentation's file and its rendering by the standard's formulas; seed numbers
// the first case's random pixels and UID.
template <std::size_t N>
std::string presentationScript(const std::string &dir, const Presentation (&cases)[N], int seed)
{
    // Row n uses random seed seed + n and UID 2.25.(1900 + seed + n). Seeds 100 and 200 thus start
    // at 2000 and 2100, clear of the 1000 used for Cases, as long as a table stays within 100
    // rows.
    std::ostringstream s;
    // Entries are written as 16-bit little-endian words even for 8-bit tables. voi_lut_of first
    // reduces the first value to its 16 bits and then decides its sign: 0xFC00 is 64512, or -1024
    // if signed. window returns a fraction from 0 to 1. Its linear form with centre 128 and width
    // 100 reaches 0 at 78 and 1 at 177; it divides by w - 1, so rows using it need a width above
    // 1. The narrow sigmoid row reaches exp(1608) at value 0, which becomes infinity and gives the
    // right 0.
    s << imageFunctions()
      << "np.seterr(over='ignore') # exp of the sigmoid's far ends\n"
         "def seq_lut(ds, keyword, vr, first, count, bits, data):\n"
         "    item = Dataset()\n"
         "    item.add_new(0x00283002, vr, [count % 65536, first, bits])\n"
         "    item.add_new(0x00283006, 'OW', np.asarray(data, dtype='<u2').tobytes())\n"
         "    setattr(ds, keyword, [item])\n"
         "def lut_of(item):\n"
         "    count, first, bits = [int(v) for v in item.LUTDescriptor]\n"
         "    data = np.frombuffer(item.LUTData, dtype='<u2')[:count or 65536]\n"
         "    return first, data.astype(np.int64), bits\n"
         "def voi_lut_of(ds, implicit, every):\n"
         "    # the first value mapped is signed as an SS descriptor, or, where the VR is not known,\n"
         "    # when the modality output (every value it can take) reaches below 0\n"
         "    first, data, bits = lut_of(ds.VOILUTSequence[0])\n"
         "    signed = every.min() < 0 if implicit else ds.VOILUTSequence[0]['LUTDescriptor'].VR == 'SS'\n"
         "    first &= 0xFFFF\n"
         "    return (first - 65536 if signed and first >= 32768 else first), data, bits\n"
         "def apply_lut(lut, x):\n"
         "    first, data, bits = lut\n"
         "    return data[np.clip(np.floor(x).astype(np.int64) - first, 0, len(data) - 1)]\n"
         "def modality(ds, x):\n"
         "    if 'ModalityLUTSequence' in ds:\n"
         "        return apply_lut(lut_of(ds.ModalityLUTSequence[0]), x).astype(np.float64)\n"
         "    return x * float(ds.get('RescaleSlope', 1)) + float(ds.get('RescaleIntercept', 0))\n"
         "def window(x, c, w, fn):\n"
         "    if fn == 'SIGMOID':\n"
         "        return 1 / (1 + np.exp(-4 * (x - c) / w))\n"
         "    if fn == 'LINEAR_EXACT':\n"
         "        return np.clip((x - c) / w + 0.5, 0, 1)\n"
         "    return np.clip((x - (c - 0.5)) / (w - 1) + 0.5, 0, 1)\n"
         "cases = [\n";
    for (const Presentation &c : cases)
        s << "  ('" << c.name << "', " << (c.implicit ? "True" : "False") << ", " << c.allocated << ", "
          << c.stored << ", " << (c.isSigned ? "True" : "False") << ", '" << c.photometric << "', \"\"\""
          << c.setup << "\"\"\", '" << c.caller << "'),\n";
    // The if chain is the order of precedence: caller, file window, VOI LUT, then the whole range.
    // That range comes from every, the modality output of each value the stored bits can hold, not
    // just of the pixels present. For minmax, values 0..999 give centre 500 and width 1000, which
    // the linear function maps exactly from 0 to black and 999 to white. An explicit
    // PresentationLUTShape decides the inversion; the photometric interpretation only supplies its
    // default.
    s << "]\n"
         "for n, (name, implicit, ba, bs, signed, photo, setup, caller) in enumerate(cases):\n"
         "    ds, stored, lo, hi = make_image("
      << seed << " + n, '2.25.%d' % (" << 1900 + seed
      << " + n), implicit, ba, bs, signed, photo, 1)\n"
         "    exec(setup)\n"
         "    save_image(ds, stored, '"
      << dir << "/%s.dcm' % name)\n"
         "    m = modality(ds, stored.astype(np.float64))\n"
         "    every = modality(ds, np.arange(lo, hi + 1, dtype=np.float64))\n"
         "    if caller == 'minmax':\n"
         "        y = window(m, (m.min() + m.max() + 1) / 2, m.max() - m.min() + 1, 'LINEAR')\n"
         "    elif caller:\n"
         "        c, w = [float(v) for v in caller.split(',')]\n"
         "        y = window(m, c, w, 'LINEAR')\n"
         "    elif 'WindowWidth' in ds:\n"
         "        y = window(m, float(ds.WindowCenter), float(ds.WindowWidth), ds.get('VOILUTFunction', 'LINEAR'))\n"
         "    elif 'VOILUTSequence' in ds:\n"
         "        lut = voi_lut_of(ds, implicit, every)\n"
         "        y = apply_lut(lut, m) / (2 ** lut[2] - 1)\n"
         "    else:\n"
         "        y = (m - every.min()) / (every.max() - every.min())\n"
         "    level = np.rint(y * 255)\n"
         "    if ds.get('PresentationLUTShape', 'INVERSE' if photo == 'MONOCHROME1' else 'IDENTITY') == 'INVERSE':\n"
         "        level = 255 - level\n"
         "    level.astype(np.uint8).tofile('"
      << dir << "/%s.out' % name)\n"
                "print('written')\n";
    return s.str();
}

// Renders every presentation's file and compares it with the standard's rendering, within one level.
template <std::size_t N>
void expectRenderedAsTheStandard(const Presentation (&cases)[N], int seed)
{
    std::string printed;
    // ASSERT returns from this helper alone, and needs it to return void. The tests calling it do
    // nothing afterwards, so the failure is still theirs.
    ASSERT_EQ(testutil::runPython(presentationScript(testutil::tmpDir(), cases, seed), &printed), 0) << printed;

    for (const Presentation &c : cases) {
        SCOPED_TRACE(c.name);
        KelFileFormat file;
        ASSERT_TRUE(file.loadFile(testutil::tmpPath(std::string(c.name) + ".dcm").c_str()).good());
        DicomImage image(&file);
        ASSERT_EQ(image.getStatus(), EI_Normal) << kpStatusText(image.getStatus());
        // Has to come before the test for a non-empty caller: numbers("minmax") would give a
        // single 0 and no width. The argument 0 keeps the lowest and highest pixel values in the
        // window, as the script's m.min() and m.max() do.
        if (std::string(c.caller) == "minmax") {
            ASSERT_NE(image.setMinMaxWindow(0), 0);
        } else if (*c.caller) {
            const std::vector<double> window = numbers(c.caller);
            ASSERT_NE(image.setWindow(window[0], window[1]), 0);
        }
        const std::string expected = testutil::readFile(testutil::tmpPath(std::string(c.name) + ".out"));
        const unsigned long size = image.getOutputDataSize(8);
        ASSERT_EQ(size, static_cast<unsigned long>(Rows * Columns));
        ASSERT_EQ(expected.size(), size);
        std::vector<unsigned char> out(size);
        ASSERT_NE(image.getOutputData(out.data(), size, 8, 0, 0), 0);
        int worst = 0;
        for (unsigned long i = 0; i < size; ++i)
            worst = std::max(worst, std::abs(int(out[i]) - int(static_cast<unsigned char>(expected[i]))));
        EXPECT_LE(worst, 1);
    }
}

TEST(DicomImagePydicom, RendersLookupTablesWindowFunctionsAndShapesAsTheStandard)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not installed";
    expectRenderedAsTheStandard(Presentations, 100);
}

// An explicit VR file says US or SS, but an implicit one does not, so the sign must come from the
// modality output. With intercept -1024 the output reaches below 0 and 0xFC00 means -1024. With a
// modality LUT giving 30000..38190, 33000 stays positive although the pixels are signed. In
// explicit VR, US keeps 37952 as it is; read as -27584 it would send every pixel to the last
// entry.
TEST(DicomImagePydicom, SignsAVoiLutsFirstValueByItsVrOrTheModalityOutput)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not installed";
    expectRenderedAsTheStandard(VoiLutFirstValues, 200);
}

} // namespace
