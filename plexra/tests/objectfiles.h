// Whole objects in files, checked by the independent tools: a file that pydicom writes with a
// value for every member of an object class (from the generated tables), its read, write and
// save by the library with nothing to report, pydicom's comparison of the two files, and the
// report of the independent validator (dciodvfy).
#ifndef PLEXRA_TESTS_OBJECTFILES_H
#define PLEXRA_TESTS_OBJECTFILES_H

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "schematables.h"
#include "testutil.h"

namespace objectfiles {

/// A Python string literal.
inline std::string py(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += (c == '\\' || c == '\'') ? std::string("\\") + c : std::string(1, c);
    return out + "'";
}

/// The Python value of a row (as pydicom takes it for the row's VR); SOPClassUID gets the
/// object's own.
inline std::string pythonValue(const schematables::RowDesc &row, const std::string &sopClassUID)
{
    using namespace schematables;
    const std::string vr = row.vr;
    if (std::string(row.keyword) == "SpecificCharacterSet")
        return py("ISO_IR 100");
    if (std::string(row.keyword) == "SOPClassUID")
        return py(sopClassUID);
    if (binaryVR(vr)) {
        std::string list;
        for (unsigned char b : bytesValue())
            list += (list.empty() ? "" : ", ") + std::to_string(b);
        return "bytes([" + list + "])";
    }
    if (!numberVR(vr))
        return py(textOf(row));
    std::string list;
    const unsigned long count = valueCount(row.vm);
    for (unsigned long i = 0; i < count; ++i) {
        std::ostringstream n;
        n << numberValue(vr, i);
        list += (i ? ", " : "") + n.str();
    }
    return count == 1 ? list : "[" + list + "]";
}

/// Python lines that put every row into the dataset named var (nested items numbered from next).
inline void pythonFill(std::string &out, const std::string &var, const schematables::Rows &rows,
                       const std::string &sopClassUID, int &next)
{
    for (const schematables::RowDesc &row : rows) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "0x%04X%04X", row.group, row.element);
        if (row.isSequence()) {
            const std::string item = "item" + std::to_string(next++);
            out += item + " = Dataset()\n";
            if (const schematables::SequenceDesc *nested = schematables::findSequenceClass(row.nested))
                pythonFill(out, item, nested->rows, sopClassUID, next);
            else
                out += item + ".PatientName = 'Any^Attribute'\n";
            out += var + ".add_new(" + tag + ", 'SQ', Sequence([" + item + "]))\n";
        } else {
            out += var + ".add_new(" + tag + ", '" + (std::string(row.vr) == "PX" ? "OB" : row.vr) + "', " +
                   pythonValue(row, sopClassUID) + ")\n";
        }
    }
}

/// pydicom writes the file: every member of the object class holds a valid value, every
/// sequence one item filled the same way.
inline void writeEveryAttribute(const schematables::ObjectDesc &desc, const std::string &path)
{
    std::string script = "import pydicom\nfrom pydicom.dataset import Dataset, FileMetaDataset\n"
                         "from pydicom.sequence import Sequence\nfrom pydicom.uid import ExplicitVRLittleEndian\n"
                         "ds = Dataset()\n";
    int next = 0;
    pythonFill(script, "ds", desc.rows, desc.uid, next);
    script += "meta = FileMetaDataset()\nmeta.MediaStorageSOPClassUID = ds.SOPClassUID\n"
              "meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID\n"
              "meta.TransferSyntaxUID = ExplicitVRLittleEndian\n"
              "ds.file_meta = meta\nds.is_little_endian = True\nds.is_implicit_VR = False\n"
              "pydicom.dcmwrite(" + py(path) + ", ds, write_like_original=False)\n";
    std::string printed;
    ASSERT_EQ(testutil::runPython(script, &printed), 0) << printed;
}

/// Loads the input, reads it into the object, writes the object into a new dataset and saves
/// that as the output; neither the read nor the write may report anything.
template <class Object>
void readWriteSave(Object &object, const std::string &input, const std::string &output)
{
    KelFileFormat file;
    plexratest::check(file.loadFile(input.c_str()));
    {
        LogCapture log(30000);
        plexratest::check(object.read(*file.getDataset()));
        EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
    }
    KelFileFormat saved;
    {
        LogCapture log(30000);
        plexratest::check(object.write(*saved.getDataset()));
        EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
    }
    plexratest::check(saved.saveFile(output.c_str()));
}

/// pydicom compares the two files, attribute by attribute and item by item; expects no
/// difference and more than minimum elements looked at in the input. With emptyMayBeLeftOut, an
/// attribute that is empty in the input may be absent from the output (as a write leaves out
/// empty attributes of types 1C, 2C and 3).
inline void expectSameFiles(const std::string &input, const std::string &output, unsigned long minimum,
                            bool emptyMayBeLeftOut = false)
{
    const std::string script = "import pydicom\nINPUT = " + py(input) + "\nOUTPUT = " + py(output) +
                               "\nEMPTY_MAY_BE_LEFT_OUT = " + (emptyMayBeLeftOut ? "True" : "False") + "\n" + R"(
def differences(a, b, path):
    found = []
    tags = sorted(set(a.keys()) | set(b.keys()))
    for tag in tags:
        where = '%s/%s' % (path, tag)
        if tag not in b:
            if not (EMPTY_MAY_BE_LEFT_OUT and a[tag].VR != 'SQ' and a[tag].is_empty):
                found.append(where + ' missing')
            continue
        if tag not in a:
            found.append(where + ' added')
            continue
        x, y = a[tag], b[tag]
        if x.VR != y.VR:
            found.append('%s VR %s != %s' % (where, x.VR, y.VR))
        elif x.VR == 'SQ':
            if len(x.value) != len(y.value):
                found.append('%s %d items != %d' % (where, len(x.value), len(y.value)))
            for n, (i, j) in enumerate(zip(x.value, y.value)):
                found += differences(i, j, '%s[%d]' % (where, n))
        elif x.value != y.value:
            found.append('%s %r != %r' % (where, x.value, y.value))
    return found

a = pydicom.dcmread(INPUT)
b = pydicom.dcmread(OUTPUT)
count = sum(1 for _ in a.iterall())
found = differences(a, b, '')
print('elements=%d' % count)
for line in found:
    print('difference ' + line)
print('differences=%d' % len(found))
)";
    std::string compared;
    ASSERT_EQ(testutil::runPython(script, &compared), 0) << compared;
    EXPECT_NE(compared.find("differences=0"), std::string::npos) << compared;
    const std::size_t at = compared.find("elements=");
    ASSERT_NE(at, std::string::npos) << compared;
    EXPECT_GT(std::stoul(compared.substr(at + 9)), minimum) << compared;
}

/// What the command prints on standard output and standard error.
inline std::string runCommand(const std::string &command)
{
    std::string output;
    FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

/// Whether the independent validator is installed.
inline bool haveValidator()
{
    return std::ifstream("/usr/bin/dciodvfy").good();
}

/// Expects the validator to recognise the file as the object and to report no error.
inline void expectValidObject(const std::string &path, const std::string &objectName)
{
    const std::string report = runCommand("/usr/bin/dciodvfy " + path);
    ASSERT_NE(report.find(objectName), std::string::npos) << report;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.rfind("Error", 0), 0u) << line;
}

/// The round trip of a whole object through files: pydicom writes the file with every member of
/// the object class (writeEveryAttribute), the object reads, writes and saves it (readWriteSave),
/// and pydicom finds every attribute and item unchanged, more than minimum elements looked at
/// (expectSameFiles). The files are named after name. Call it through ASSERT_NO_FATAL_FAILURE.
template <class Object>
void expectEveryAttributeUnchanged(Object &object, const char *objectClass, const std::string &name,
                                   unsigned long minimum)
{
    const schematables::ObjectDesc *desc = schematables::findObjectClass(objectClass);
    ASSERT_NE(desc, nullptr) << objectClass;
    const std::string input = testutil::tmpPath(name + ".dcm");
    const std::string output = testutil::tmpPath(name + "_saved.dcm");
    ASSERT_NO_FATAL_FAILURE(writeEveryAttribute(*desc, input));
    ASSERT_NO_FATAL_FAILURE(readWriteSave(object, input, output));
    expectSameFiles(input, output, minimum);
}

} // namespace objectfiles

#endif
