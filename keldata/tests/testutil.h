// Helpers shared by the keldata tests: temporary files and running Debian's pydicom.
#ifndef KELDATA_TESTS_TESTUTIL_H
#define KELDATA_TESTS_TESTUTIL_H

#include <istream>
#include <string>
#include <vector>

namespace testutil {

/// A directory for this test program's files (created on first use).
std::string tmpDir();
/// tmpDir()/name.
std::string tmpPath(const std::string &name);
/// Writes bytes to a file; false on failure.
bool writeFile(const std::string &path, const std::string &bytes);
/// Reads a whole file; empty on failure.
std::string readFile(const std::string &path);
/// Runs the Python interpreter that has pydicom with a script given as text; returns its
/// exit status and fills out with what it printed to stdout.
int runPython(const std::string &script, std::string *out = nullptr);
/// Whether that interpreter can import pydicom.
bool havePydicom();
/// The whitespace-separated numbers of the next line of in (as pydicom's scripts print them).
std::vector<double> numbersOfLine(std::istream &in);

/// A pydicom script comparing the datasets of two files; prints one line per difference
/// ("missing", "items", "value" or "meta sop"), then "syntax" with the second file's transfer
/// syntax and "compared N" with the number of elements compared. An empty value and an empty
/// sequence are alike (an implicit VR reader reads the one as the other); any other value
/// differs from an empty one, a zero too.
std::string compareScript(const std::string &expected, const std::string &actual);

/// Python that imports pydicom, Dataset and the transfer syntax names (ExplicitVRBigEndian,
/// ExplicitVRLittleEndian, ImplicitVRLittleEndian) and defines save(ds, path, xfer): pydicom
/// saves the dataset with a meta group naming its SOP instance in the transfer syntax xfer.
extern const char *const PydicomSave;

/// Python that defines write_dose(name, bits, sign, values, rows, columns, frames, offsets,
/// scaling, xfer, vr=None, uid=None): pydicom saves an RT Dose of that grid whose pixel data are
/// the bytes of the numpy array values (as Pixel Data, or added with the VR vr) in the transfer
/// syntax xfer, a pydicom.uid name.
extern const char *const PydicomDose;

} // namespace testutil

#endif
