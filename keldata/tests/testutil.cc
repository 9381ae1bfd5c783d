/*
 * Lets C++ tests check their results against pydicom by writing Python text to a script file,
 * running it and reading back what it printed. The Python constants define functions and call none
 * of them, so a test appends its own calls before handing the text to runPython, whose captured
 * output numbersOfLine can split into values. Script files go through the same directory and write
 * helpers that tests use for their data. The directory and the answer on pydicom are worked out
 * once per process and kept.
 */
#include "testutil.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testutil {

std::string tmpDir()
{
    // The static initialiser runs mkdir once per process; a directory left by an earlier run makes
    // mkdir fail without effect and is used again.
    static const std::string dir = [] {
        std::string d = KORVID_TEST_TMPDIR;
        ::mkdir(d.c_str(), 0755);
        return d;
    }();
    return dir;
}

std::string tmpPath(const std::string &name) { return tmpDir() + "/" + name; }

bool writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // An open that failed leaves the stream bad and the write does nothing, so this one test
    // covers both.
    return static_cast<bool>(f);
}

std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    // An unreadable file inserts nothing, so callers cannot tell it from an empty one.
    s << f.rdbuf();
    return s.str();
}

int runPython(const std::string &script, std::string *out)
{
    // Gives each call its own file name, counting from 1; the scripts stay on disk afterwards.
    static int counter = 0;
    // The process id keeps the scripts of test programs running side by side apart.
    const std::string path = tmpPath("script" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".py");
    if (!writeFile(path, script))
        return -1;
    const std::string cmd = std::string(KORVID_PYTHON) + " " + path;
    FILE *p = ::popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    // The pipe is drained to its end before pclose waits, as a script with much output would
    // otherwise block on a full pipe. Only stdout is captured.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    const int status = ::pclose(p);
    if (out)
        *out = text;
    // A script ending with sys.exit(3) gives 3; one killed by a signal gives -1, the same as a
    // script that could not be written or started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool havePydicom()
{
    static const bool have = runPython("import pydicom\n") == 0;
    return have;
}

std::vector<double> numbersOfLine(std::istream &in)
{
    std::string line;
    std::getline(in, line);
    std::istringstream numbers(line);
    std::vector<double> values;
    // Stops at the first token that is not a number: "1.5 2 x 3" gives 1.5 and 2. A blank line or
    // the end of input gives an empty vector.
    for (double v; numbers >> v;)
        values.push_back(v);
    return values;
}

std::string compareScript(const std::string &expected, const std::string &actual)
{
    // The paths are pasted into single-quoted Python literals, so they must hold no quote or
    // backslash. Differences leave the exit status at 0, so callers must read the output. Group
    // length elements are skipped, and nested elements count too: a sequence with one item of two
    // elements adds 3 to n.
    return "import pydicom\n"
           "a = pydicom.dcmread('" + expected + "')\n"
           "b = pydicom.dcmread('" + actual + "')\n"
           "n = 0\n"
           "def empty(e):\n"
           "    return e.value is None or (isinstance(e.value, (str, bytes, list, pydicom.multival.MultiValue)) and len(e.value) == 0)\n"
           "def alike(ex, ey):  # an empty value and an empty sequence, as an implicit VR reader reads it\n"
           "    return (ex.VR == 'SQ') != (ey.VR == 'SQ') and empty(ex) and empty(ey)\n"
           "def cmp(x, y, path):\n"
           "    global n\n"
           "    tx = set(e.tag for e in x if e.tag.element != 0)\n"
           "    ty = set(e.tag for e in y if e.tag.element != 0)\n"
           "    for t in sorted(tx | ty):\n"
           "        n += 1\n"
           "        if t not in tx or t not in ty:\n"
           "            print('missing', path, t)\n"
           "            continue\n"
           "        ex, ey = x[t], y[t]\n"
           "        if ex.VR == 'SQ' and ey.VR == 'SQ':\n"
           "            if len(ex.value) != len(ey.value):\n"
           "                print('items', path, t, len(ex.value), len(ey.value))\n"
           "            for i, (ix, iy) in enumerate(zip(ex.value, ey.value)):\n"
           "                cmp(ix, iy, path + str(t) + '/' + str(i) + '/')\n"
           "        elif ex.value != ey.value and not alike(ex, ey):\n"
           "            print('value', path, t, repr(ex.value), repr(ey.value))\n"
           "cmp(a, b, '')\n"
           "m = b.file_meta\n"
           "if m.MediaStorageSOPClassUID != a.SOPClassUID or m.MediaStorageSOPInstanceUID != a.SOPInstanceUID:\n"
           "    print('meta sop', m.MediaStorageSOPClassUID, m.MediaStorageSOPInstanceUID)\n"
           "print('syntax', m.TransferSyntaxUID)\n"
           "print('compared', n)\n";
}

const char *const PydicomSave = R"(
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRBigEndian, ExplicitVRLittleEndian, ImplicitVRLittleEndian
def save(ds, path, xfer):
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.file_meta.TransferSyntaxUID = xfer
    ds.is_little_endian = xfer != ExplicitVRBigEndian
    ds.is_implicit_VR = xfer == ImplicitVRLittleEndian
    ds.save_as(path, write_like_original=False)
)";

// The array's bytes are stored unchanged, so its dtype must already fit bits, sign and the byte
// order of xfer. Without uid every call makes a new SOP instance.
const char *const PydicomDose = R"(
import numpy, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRBigEndian, ExplicitVRLittleEndian, ImplicitVRLittleEndian, generate_uid
def write_dose(name, bits, sign, values, rows, columns, frames, offsets, scaling, xfer, vr=None, uid=None):
    ds = Dataset()
    ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.2'
    ds.SOPInstanceUID = uid or generate_uid()
    ds.Modality = 'RTDOSE'
    ds.NumberOfFrames = frames
    ds.Rows = rows
    ds.Columns = columns
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.BitsAllocated = bits
    ds.BitsStored = bits
    ds.HighBit = bits - 1
    ds.PixelRepresentation = sign
    ds.DoseGridScaling = scaling
    ds.GridFrameOffsetVector = offsets
    if vr:
        ds.add_new(0x7FE00010, vr, values.tobytes())
    else:
        ds.PixelData = values.tobytes()
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = ds.SOPClassUID
    meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    meta.TransferSyntaxUID = xfer
    ds.file_meta = meta
    ds.is_little_endian = xfer != ExplicitVRBigEndian
    ds.is_implicit_VR = xfer == ImplicitVRLittleEndian
    ds.save_as(name, write_like_original=False)
)";

} // namespace testutil
