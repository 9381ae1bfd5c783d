/*
 * Builds DICOM fixtures with pydicom, loads them through the library and compares what the library
 * writes with what pydicom reads. Python code is kept here as text fragments; the C++ side puts
 * assignments such as PATH in front and hands the joined script to testutil::runPython, whose exit
 * code decides success. A typical path is writePydicomFile, then loadPydicomFile, then
 * expectSavedAsPydicomWrote, which dumps both files and compares the text. Helpers that return
 * nothing can use fatal assertions, while those that return a value use EXPECT and carry on after
 * a failure.
 */
#include "plexratest.h"

#include <fstream>

#include "testutil.h"

namespace plexratest {

void check(const UtCondition &result)
{
    ASSERT_TRUE(result.good()) << result.text();
}

void put(KelItem &dataset, unsigned short group, unsigned short element, const char *value)
{
    ASSERT_TRUE(dataset.putAndInsertString(KelTagKey(group, element), value).good());
}

// Distinct n give distinct UIDs: uid(3) ends in ".7.3". Keep n non-negative, since a minus sign is
// not allowed in a UID.
std::string uid(int n)
{
    return "1.2.826.0.1.3680043.2.1125.7." + std::to_string(n);
}

KelSequenceOfItems *addSequence(KelItem &parent, const KelTagKey &tag)
{
    // The new sequence is handed to the parent and not deleted here; the returned pointer is for
    // filling it in place.
    auto *sequence = new KelSequenceOfItems(KelTag(tag, KelVR(EVR_SQ)));
    EXPECT_TRUE(parent.insert(sequence, true).good());
    return sequence;
}

KelItem *addDatasetItem(KelSequenceOfItems &sequence)
{
    auto *item = new KelItem();
    EXPECT_TRUE(sequence.append(item).good());
    return item;
}

KelSequenceOfItems *findSequence(KelItem &item, const KelTagKey &tag)
{
    // The lookup's result is dropped, so starting from null is what lets a caller recognise a
    // missing sequence.
    KelSequenceOfItems *sequence = nullptr;
    item.findAndGetSequence(tag, sequence, false, false);
    return sequence;
}

std::string stringIn(KelItem &item, const KelTagKey &tag)
{
    UtString value;
    item.findAndGetUtStringArray(tag, value);
    return value;
}

// Elements are compared by position, so both items must hold their tags in the same order. A fatal
// mismatch ends the comparison at this level of nesting, and the levels above go on with their
// next item or element.
void expectAlike(const KelItem &a, const KelItem &b, const std::string &path)
{
    // Equal counts are required first because the loop uses a's count to index into b as well.
    ASSERT_EQ(a.card(), b.card()) << path;
    for (unsigned long i = 0; i < a.card(); ++i) {
        const KelElement *x = a.getElement(i);
        const KelElement *y = b.getElement(i);
        const std::string where = path + "/" + x->getTag().toString();
        // Fatal, because once the tags at one position differ, comparing VRs and values there
        // would say nothing useful.
        ASSERT_EQ(x->getTag().getKey(), y->getTag().getKey()) << where;
        EXPECT_EQ(x->getVR(), y->getVR()) << where;
        EXPECT_EQ(x->getLength(), y->getLength()) << where;
        if (x->getVR() == EVR_SQ) {
            auto *sx = static_cast<const KelSequenceOfItems *>(x);
            auto *sy = static_cast<const KelSequenceOfItems *>(y);
            ASSERT_EQ(sx->card(), sy->card()) << where;
            // The item number is added to the path, so with path "ds" a tag U inside the first
            // item of sequence T is reported as "ds/T[0]/U".
            for (unsigned long n = 0; n < sx->card(); ++n)
                expectAlike(*sx->getItem(n), *sy->getItem(n), where + "[" + std::to_string(n) + "]");
        } else {
            UtString vx, vy;
            x->getUtStringArray(vx);
            y->getUtStringArray(vy);
            EXPECT_EQ(vx, vy) << where;
        }
    }
}

namespace {

// Saves the dataset ds that a fixture script built to PATH in the transfer syntax XFER.
const char *const SaveDataset = R"(
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRBigEndian, ImplicitVRLittleEndian
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = ds.SOPClassUID
meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
meta.TransferSyntaxUID = XFER
out = FileDataset(PATH, ds, file_meta=meta, preamble=b'\0' * 128)
out.is_little_endian = XFER != ExplicitVRBigEndian
out.is_implicit_VR = XFER == ImplicitVRLittleEndian
out.save_as(PATH, write_like_original=False)
)";

} // namespace

// A shared counter feeds the values, so successive attributes differ: the first CS drawn at count
// 1 is "C1", an LO at count 2 is "Long 2". Dates and times wrap to stay valid; count 28 gives day
// 01. A VM of "3" yields three values, "1-n" two and "2-2n" four, while a single value is set as a
// scalar, not a list. A VR not in the table raises KeyError and so fails the script.
const char *const PydicomItems = R"(
from pydicom.dataset import Dataset
from pydicom.datadict import dictionary_VR, dictionary_VM
counter = [0]
def one(vr):
    counter[0] += 1
    i = counter[0]
    return {'CS': 'C%d' % i, 'SH': 'Short %d' % i, 'LO': 'Long %d' % i, 'ST': 'Short text %d' % i,
            'LT': 'Long text %d' % i, 'DS': '%d.25' % i, 'IS': str(i), 'UI': '1.2.826.0.1.3680043.2.1125.%d' % i,
            'DA': '202401%02d' % (i % 28 + 1), 'TM': '1011%02d' % (i % 60), 'FL': i + 0.5, 'FD': i + 0.75,
            'US': i, 'SS': -i}[vr]
def value(keyword):
    vm = dictionary_VM(keyword).split('-')
    count = int(vm[0]) if len(vm) == 1 else 2 * int(vm[0])
    values = [one(dictionary_VR(keyword)) for _ in range(count)]
    return values[0] if count == 1 else values
def item(keywords, **sequences):
    ds = Dataset()
    for keyword in keywords.split():
        setattr(ds, keyword, value(keyword))
    for keyword, items in sequences.items():
        setattr(ds, keyword, items)
    return ds
REF = 'ReferencedSOPClassUID ReferencedSOPInstanceUID'
)";

namespace {

// Top-level elements that are not sequences are filtered out; below that, nested items extend the
// prefix, giving lines like "BeamSequence[0].BeamName LO Field 1". An item gets a line of its own,
// so an empty one still shows. A lone value is wrapped in a list to keep a string from being
// joined character by character.
const char *const DumpSequences = R"(
import pydicom
ds = pydicom.dcmread(PATH)
def dump(prefix, item):
    for e in item:
        if e.VR == 'SQ':
            for n, child in enumerate(e.value):
                print('%s%s[%d]' % (prefix, e.keyword, n))
                dump('%s%s[%d].' % (prefix, e.keyword, n), child)
        else:
            values = e.value if e.VM > 1 else [e.value]
            print('%s%s %s %s' % (prefix, e.keyword, e.VR, '\\'.join(str(v) for v in values)))
dump('', [e for e in ds if e.VR == 'SQ'])
)";

} // namespace

std::string pydicomSequenceDump(const std::string &path)
{
    std::string printed;
    EXPECT_EQ(testutil::runPython("PATH = '" + path + "'\n" + DumpSequences, &printed), 0) << printed;
    return printed;
}

// The comparison covers sequence contents alone, so top-level attributes may differ unnoticed. The
// returned text is the dump of source, which callers can search for particular lines.
std::string expectSavedAsPydicomWrote(KelFileFormat &out, const std::string &name, const std::string &source)
{
    const std::string copy = testutil::tmpPath(name + "_out.dcm");
    const UtCondition saved = out.saveFile(copy.c_str());
    EXPECT_TRUE(saved.good()) << saved.text();
    const std::string expected = pydicomSequenceDump(source);
    EXPECT_EQ(pydicomSequenceDump(copy), expected);
    return expected;
}

void loadPydicomFile(const std::string &name, const std::string &script, KelFileFormat &file, std::string *path)
{
    const std::string where = testutil::tmpPath(name);
    // Set before the first step that can fail, so the caller knows the path even then.
    if (path)
        *path = where;
    // Returns early if the script failed, so that no load is tried on a file that was not written.
    ASSERT_NO_FATAL_FAILURE(writePydicomFile(where, script));
    check(file.loadFile(where.c_str()));
}

void writePydicomFile(const std::string &path, const std::string &script, const std::string &xfer)
{
    std::string printed;
    // XFER and PATH come first because the script may use PATH and SaveDataset needs both;
    // SaveDataset comes last because it reads the ds that the script builds. The path is pasted
    // into a Python literal unescaped, so it must contain no quote or backslash.
    ASSERT_EQ(testutil::runPython("import pydicom.uid\nXFER = pydicom.uid." + xfer + "\nPATH = '" + path + "'\n" +
                                      script + SaveDataset,
                                  &printed),
              0)
        << printed;
}

void expectLoggedFromGeneratedSource(const CapturedMessage &message, const std::string &function,
                                     const std::string &file)
{
    EXPECT_NE(message.function.find(function), std::string::npos) << message.function;
    // Recorded relative to the build tree: no builder's path is compiled into the library.
    ASSERT_EQ(message.file, "plexra/generated/src/" + file);
    std::ifstream source(std::string(KORVID_BINARY_DIR) + "/" + message.file);
    ASSERT_TRUE(source.good()) << message.file;
    std::string line;
    for (int n = 0; n < message.line && std::getline(source, line); ++n) {
    }
    EXPECT_NE(line.find("LUM_SOURCE_LOCATION"), std::string::npos) << message.file << ":" << message.line << ": "
                                                                   << line;
}

void fillSessionBeam(LumTreatmentSessionIonBeamSequence::Item &beam, int number)
{
    using Beam = LumTreatmentSessionIonBeamSequence::Item;
    check(beam.setReferencedBeamNumber(std::to_string(number)));
    check(beam.setBeamName("Field " + std::to_string(number)));
    check(beam.setBeamType("STATIC"));
    check(beam.setRadiationType("PROTON"));
    check(beam.setScanMode("MODULATED"));
    // These setters share one signature, so pointers to them fit in one list. Default arguments do
    // not apply through a member pointer, hence the explicit second argument.
    for (auto set : {&Beam::setNumberOfWedges, &Beam::setNumberOfCompensators, &Beam::setNumberOfBoli,
                     &Beam::setNumberOfBlocks, &Beam::setNumberOfRangeShifters,
                     &Beam::setNumberOfLateralSpreadingDevices, &Beam::setNumberOfRangeModulators})
        check((beam.*set)("0", true));
    check(beam.setPatientSupportType("TABLE"));
    check(beam.setTreatmentTerminationStatus("NORMAL"));
    // Must match the number of items added to the delivery sequence below, which is one.
    check(beam.setNumberOfControlPoints("1"));
    LumIonControlPointDeliverySequence::Item &point = add(beam.getIonControlPointDeliverySequence());
    check(point.setReferencedControlPointIndex("0"));
    check(point.setTreatmentControlPointDate("20261226"));
    check(point.setTreatmentControlPointTime("101500"));
    check(point.setDeliveredMeterset("1"));
}

} // namespace plexratest
