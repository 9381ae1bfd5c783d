// What every example program shares: it is a host that shows the toolkit's warnings and errors
// on standard error, gives what it builds new UIDs, writes its own sample into the build tree and
// reads the file a user names without ever writing to it.
#ifndef KORVID_EXAMPLES_EXAMPLE_SUPPORT_H
#define KORVID_EXAMPLES_EXAMPLE_SUPPORT_H

#include <functional>

#include <keldata/kelfilefo.h>

#include <utcore/utcond.h>
#include <utcore/utstring.h>

namespace example {

/// Exit status of an example given a file that holds another kind of object than the one it
/// reads: it says so in one line and leaves the file to the other examples.
const int OtherObject = 3;

/// Sends the warnings and errors of the toolkit (the logger "korvid" and its children) to standard
/// error.
void showWarningsOnStandardError();

/// A UID that is new at each call: "2.25." and a random (version 4) UUID as one decimal number.
UtString newUID();

/// Where an example writes the sample it builds when it is given no file: fileName in the
/// output directory of the examples' build directory, which is made when it is missing.
UtString sampleOutputPath(const char *fileName);

/// Prints "<what>: <condition text>" on standard error and returns the exit status 1.
int fail(const UtString &what, const UtCondition &result);

/// Whether the file holds the SOP class. When it holds another one, or none, this prints that
/// the example does not read it and gives OtherObject in status; when it cannot be loaded,
/// it prints why and gives 1.
bool holdsSOPClass(const UtString &path, const char *sopClassUID, const char *objectName, int &status);

/// The file an example reads, in path: the one named on its command line, which it only reads and
/// which must hold the SOP class (see holdsSOPClass), or without one its own sample, which
/// saveSample writes to sampleOutputPath(sampleName) with new UIDs. 0, or the exit status when
/// there is nothing to read.
int fileToRead(int argc, char **argv, const char *sopClassUID, const char *objectName, const char *sampleName,
               const std::function<UtCondition(const UtString &)> &saveSample, UtString &path);

/// Builds a new object with build(object), which returns its first failure, writes it into a
/// dataset and saves that to path; the first failure of the three.
template <class Object, class Build>
UtCondition saveBuilt(const UtString &path, Build build)
{
    Object object;
    UtCondition result = build(object);
    KelFileFormat file;
    if (result.good())
        result = object.write(*file.getDataset());
    if (result.good())
        result = file.saveFile(path.c_str());
    return result;
}

} // namespace example

#endif
