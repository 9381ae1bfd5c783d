// Structure set and instance reference sequences: the vector getters of contour coordinates and
// offset vectors; the purpose codes of referenced instances, which are type 1C so that the
// instances of a Common Instance Reference, which carry none, read and write cleanly; and the
// four-level reference tree through a file that pydicom writes and reads back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "testutil.h"

namespace {

using namespace plexratest;

// These tags serve both sides of a test: the code that builds an input dataset and the lookups in
// the dataset written from it. A wrong number here would therefore go unnoticed wherever one tag
// is used for both.
const KelTagKey ContourDataTag(0x3006, 0x0050);
const KelTagKey ContourSequenceTag(0x3006, 0x0040);
const KelTagKey ReferencedSeriesTag(0x0008, 0x1115);
const KelTagKey ReferencedInstanceTag(0x0008, 0x114A);
const KelTagKey PurposeTag(0x0040, 0xA170);
const KelTagKey SeriesUIDTag(0x0020, 0x000E);
const KelTagKey ClassUIDTag(0x0008, 0x1150);
const KelTagKey InstanceUIDTag(0x0008, 0x1155);
const KelTagKey CodeValueTag(0x0008, 0x0100);
const KelTagKey SchemeTag(0x0008, 0x0102);
const KelTagKey MeaningTag(0x0008, 0x0104);

const char *const CTImageStorage = "1.2.840.10008.5.1.4.1.1.2";

// ---------------------------------------------------------------------------------------------
// The vector getters of ContourData and ContourOffsetVector

enum class Attribute { ContourData, ContourOffsetVector };

// One row of the table below: which of the two attributes to set, the raw text to store in it, and
// what its vector getter must return and leave in the vector. A row that expects a failure also
// expects an empty vector.
struct VectorCase {
    const char *name;
    Attribute attribute;
    const char *text; // stored unchecked
    UtCondition result;
    std::vector<double> values;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of VectorCase. Without it a failing case would be reported as a dump of the bytes of the struct
// instead of by its name.
void PrintTo(const VectorCase &c, std::ostream *os)
{
    *os << c.name;
}

class ContourVectorGetter : public ::testing::TestWithParam<VectorCase> {};

// Stores the text in a single new item and reads it back through the vector getter of the same
// attribute. The flag computed from the case picks setter and getter alike, so one body covers
// both attributes.
TEST_P(ContourVectorGetter, YieldsEveryValueInStoredOrderOrFailsWithNone)
{
    const VectorCase &c = GetParam();
    LumContourSequence contours;
    LumContourSequence::Item *contour = nullptr;
    check(contours.addItem(contour));
    const bool data = c.attribute == Attribute::ContourData;
    // The false turns off the setter's check, so that malformed text such as 1\abc\3 gets as far
    // as the getter, whose handling of it is under test.
    check(data ? contour->setContourData(c.text, false) : contour->setContourOffsetVector(c.text, false));

    // The 99 must also vanish when the getter fails or the text is empty. For 1\abc\3 the vector
    // has to end up empty, without the 1 that comes before the bad value.
    UtVector<double> values{99.0}; // replaced, not appended to
    const UtCondition result = data ? contour->getContourData(values) : contour->getContourOffsetVector(values);
    EXPECT_EQ(result, c.result);
    // Exact comparison of doubles works because the expected numbers, such as 1.25, -4.5 and 0.5,
    // have exact binary forms. Use such numbers in new cases too, or compare with a tolerance.
    EXPECT_EQ(std::vector<double>(values.begin(), values.end()), c.values);
}

// The doubled backslashes are C++ escapes: "1\\2" holds the two values 1 and 2, and "1\\\\3" holds
// three with the middle one empty. An empty value between others is an error, whereas a wholly
// empty text is a good result with no values. The lambda turns the case name into the test name,
// so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Values, ContourVectorGetter,
    ::testing::Values(
        VectorCase{"TwoPoints", Attribute::ContourData, "1\\2\\3\\-4.5\\5e1\\+6", EC_Normal, {1, 2, 3, -4.5, 50, 6}},
        VectorCase{"PaddedValues", Attribute::ContourData, " 1.25 \\2 \\ -3", EC_Normal, {1.25, 2, -3}},
        // The getter does not test the VM: four values are four values.
        VectorCase{"NotAMultipleOfThree", Attribute::ContourData, "1\\2\\3\\4", EC_Normal, {1, 2, 3, 4}},
        VectorCase{"EmptyData", Attribute::ContourData, "", EC_Normal, {}},
        VectorCase{"NotANumber", Attribute::ContourData, "1\\abc\\3", EC_ValueRepresentationViolated, {}},
        VectorCase{"Offset", Attribute::ContourOffsetVector, "0.5\\-1\\20", EC_Normal, {0.5, -1, 20}},
        VectorCase{"EmptyOffset", Attribute::ContourOffsetVector, "", EC_Normal, {}},
        VectorCase{"OffsetMissingValue", Attribute::ContourOffsetVector, "1\\\\3", EC_ValueRepresentationViolated,
                   {}}),
    [](const ::testing::TestParamInfo<VectorCase> &info) { return std::string(info.param.name); });

// A wrong number of values is reported in the log but does not make the read fail or drop data.
// Four values break the rule of 3-3n, yet all four come back from the item.
TEST(ContourVectorGetters, ContourDataReadWithTheWrongCountKeepsEveryValue)
{
    KelDataset dataset;
    KelItem *item = addDatasetItem(*addSequence(dataset, ContourSequenceTag));
    // Type and point count are filled in so that ContourData is the sole subject of the log. The
    // count of 1 does not fit four values either, and the expected list shows that no message is
    // made of that.
    item->putAndInsertString(KelTagKey(0x3006, 0x0042), "CLOSED_PLANAR");
    item->putAndInsertString(KelTagKey(0x3006, 0x0046), "1");
    item->putAndInsertString(ContourDataTag, "1.5\\2.5\\3.5\\4.5");

    LumContourSequence contours;
    // The capture must exist before the read, since the messages to be compared arise during it.
    LogCapture capture;
    check(contours.read(dataset, "1-n", "3", "ROIContourSequence"));
    // The whole list is compared, so a second, unexpected message fails the test as surely as a
    // missing one.
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{"ContourData (3006,0050) VM != 3-3n in ContourSequence"});
    UtVector<double> values;
    check(contours.getItem(0).getContourData(values));
    EXPECT_EQ(std::vector<double>(values.begin(), values.end()), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    // The vector agrees with the number and text getters.
    double last = 0;
    // Positions count from 0, so 3 asks for the fourth value, the one beyond the last complete
    // point.
    check(contours.getItem(0).getContourData(last, 3));
    EXPECT_EQ(last, 4.5);
    UtString text;
    // Position -1 asks for the complete text, with its backslashes, instead of a single value.
    check(contours.getItem(0).getContourData(text, -1));
    EXPECT_EQ(text, "1.5\\2.5\\3.5\\4.5");
}

// Nothing was added to the sequence, so its current item is a placeholder. Its getters return
// EC_IllegalCall before they touch the vector, and the 7 survives. This differs from text that
// cannot be parsed, where the vector is emptied.
TEST(ContourVectorGetters, PlaceholderItemRefusesAndLeavesTheVectorAlone)
{
    LumContourSequence contours;
    const LumContourSequence::Item &placeholder = contours.getCurrentItem();
    UtVector<double> values{7.0};
    EXPECT_EQ(placeholder.getContourData(values), EC_IllegalCall);
    EXPECT_EQ(placeholder.getContourOffsetVector(values), EC_IllegalCall);
    EXPECT_EQ(std::vector<double>(values.begin(), values.end()), std::vector<double>{7.0});
}

// ---------------------------------------------------------------------------------------------
// Purpose codes of referenced instances: type 1C

// A Common Instance Reference as the standard has it: one series with two instances, neither of
// which carries a purpose code.
void addCommonInstanceReference(KelItem &dataset)
{
    KelItem *series = addDatasetItem(*addSequence(dataset, ReferencedSeriesTag));
    series->putAndInsertString(SeriesUIDTag, "1.2.826.0.1.3680043.2.1125.10");
    // The instances are nested in the series item, not in the dataset, so a lookup has to go
    // through the first item of the series sequence.
    KelSequenceOfItems *instances = addSequence(*series, ReferencedInstanceTag);
    for (const char *uid : {"1.2.826.0.1.3680043.2.1125.11", "1.2.826.0.1.3680043.2.1125.12"}) {
        KelItem *instance = addDatasetItem(*instances);
        // An instance gets these two elements and no others. The round trip below counts on that
        // when it expects two elements in a written instance.
        instance->putAndInsertString(ClassUIDTag, CTImageStorage);
        instance->putAndInsertString(InstanceUIDTag, uid);
    }
}

// This is the control for the next test. It applies the purpose sequence class to the fixture's
// instances directly, with type 1 in place of 1C, and shows that the same data then causes
// messages and failed writes. The silence expected in the next test therefore means something.
TEST(ReferencedInstancePurpose, TheFixtureFailsWhenPurposeCodesAreTypeOne)
{
    // What a type-1 purpose sequence made of this fixture: one warning per instance on read and
    // a failed write of each instance without purpose codes.
    KelDataset dataset;
    addCommonInstanceReference(dataset);
    KelSequenceOfItems *instances = findSequence(*findSequence(dataset, ReferencedSeriesTag)->getItem(0),
                                                 ReferencedInstanceTag);
    // A fatal assertion, because the loop below dereferences the pointer.
    ASSERT_NE(instances, nullptr);
    LogCapture capture;
    for (unsigned long i = 0; i < instances->card(); ++i) {
        LumPurposeOfReferenceCodeSequence purposes;
        // The return value of this read is not looked at; what counts is the message it leaves in
        // the log.
        purposes.read(*instances->getItem(i), "1-n", "1", "ReferencedInstanceSequence");
        KelItem target;
        // The sequence read above is empty, which type 1 does not allow, so the write is refused
        // and logs the same message as the read.
        EXPECT_EQ(purposes.write(target, "1-n", "1", "ReferencedInstanceSequence"), RT_EC_InvalidValue);
    }
    const std::string absent = "PurposeOfReferenceCodeSequence (0040,A170) absent in ReferencedInstanceSequence (type 1)";
    // Two instances, with one message from the read and one from the write of each, make four
    // equal texts.
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{absent, absent, absent, absent}));
}

// Reads the fixture through the series class, which reads the nested instances along with it, then
// writes it to a new dataset. One capture spans both steps, so a message from either of them fails
// the test.
TEST(ReferencedInstancePurpose, CommonInstanceReferenceReadsAndWritesWithoutPurposeCodes)
{
    KelDataset dataset;
    addCommonInstanceReference(dataset);
    LumReferencedSeriesSequence series;
    LogCapture capture;
    check(series.read(dataset, "1-n", "1C", "CommonInstanceReferenceModule"));
    ASSERT_EQ(series.getNumberOfItems(), 1u);
    const LumReferencedInstanceSequence &instances = series.getItem(0).getReferencedInstanceSequence();
    ASSERT_EQ(instances.getNumberOfItems(), 2u);
    UtString uid;
    // Items count from 0, so this is the second instance, whose UID ends in 12. Checking the last
    // one shows that reading did not stop after the first.
    check(instances.getItem(1).getReferencedSOPInstanceUID(uid));
    EXPECT_EQ(uid, "1.2.826.0.1.3680043.2.1125.12");

    KelDataset written;
    check(series.write(written, "1-n", "1C", "CommonInstanceReferenceModule"));
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(capture.texts().empty()) << capture.texts().front();
    KelSequenceOfItems *seriesOut = findSequence(written, ReferencedSeriesTag);
    ASSERT_NE(seriesOut, nullptr);
    KelSequenceOfItems *instancesOut = findSequence(*seriesOut->getItem(0), ReferencedInstanceTag);
    ASSERT_NE(instancesOut, nullptr);
    ASSERT_EQ(instancesOut->card(), 2u);
    for (unsigned long i = 0; i < instancesOut->card(); ++i) {
        // A purpose sequence written without items would raise this count to 3, so an empty one is
        // caught as well as a filled one.
        EXPECT_EQ(instancesOut->getItem(i)->card(), 2u); // the two UIDs, no purpose sequence
        EXPECT_EQ(findSequence(*instancesOut->getItem(i), PurposeTag), nullptr);
    }
}

// The states build on one another: no sequence, a sequence without items, an item with value,
// scheme and meaning, and the same item without its meaning.
enum class Purpose { Absent, PresentEmpty, OneCode, CodeWithoutMeaning };

// One way to fill the purpose sequence, with the message expected on reading and the outcome
// expected on writing. The last two fields belong together: when writeResult is an error, the test
// returns before it looks at writtenCodes.
struct PurposeCase {
    const char *name;
    Purpose purpose;
    const char *readMessage; // nullptr: none
    UtCondition writeResult;
    long writtenCodes;       // -1: no (0040,A170) written
};

void PrintTo(const PurposeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReferencedInstancePurposeCases : public ::testing::TestWithParam<PurposeCase> {};

// Builds one instance in the state the case asks for, reads it, and writes it to a new dataset.
// The instance sequence itself is read and written as type 3, so the messages and errors expected
// here come from the purpose codes inside it.
TEST_P(ReferencedInstancePurposeCases, ReadsAndWritesAsTypeOneC)
{
    const PurposeCase &c = GetParam();
    KelDataset dataset;
    KelItem *instance = addDatasetItem(*addSequence(dataset, ReferencedInstanceTag));
    instance->putAndInsertString(ClassUIDTag, CTImageStorage);
    instance->putAndInsertString(InstanceUIDTag, "1.2.826.0.1.3680043.2.1125.20");
    // The nested conditions add one layer at a time: Absent stops here, PresentEmpty leaves the
    // sequence without items, and CodeWithoutMeaning leaves out just the last element.
    if (c.purpose != Purpose::Absent) {
        KelSequenceOfItems *purposes = addSequence(*instance, PurposeTag);
        if (c.purpose != Purpose::PresentEmpty) {
            KelItem *code = addDatasetItem(*purposes);
            code->putAndInsertString(CodeValueTag, "121311");
            code->putAndInsertString(SchemeTag, "DCM");
            if (c.purpose == Purpose::OneCode)
                code->putAndInsertString(MeaningTag, "Localizer");
        }
    }

    LumReferencedInstanceSequence instances;
    LogCapture capture;
    // The read has to succeed in all four cases. Even a code without its meaning is merely logged
    // at this point; it becomes an error when the instance is written.
    check(instances.read(dataset, "1-n", "3", "GeneralReferenceModule"));
    ASSERT_EQ(instances.getNumberOfItems(), 1u);
    UtString uid;
    check(instances.getItem(0).getReferencedSOPInstanceUID(uid));
    EXPECT_EQ(uid, "1.2.826.0.1.3680043.2.1125.20");
    if (c.readMessage)
        EXPECT_EQ(capture.texts(), std::vector<std::string>{c.readMessage});
    else
        EXPECT_TRUE(capture.texts().empty()) << capture.texts().front();

    KelDataset written;
    EXPECT_EQ(instances.write(written, "1-n", "3", "GeneralReferenceModule"), c.writeResult);
    KelSequenceOfItems *instancesOut = findSequence(written, ReferencedInstanceTag);
    // When an instance cannot be written, its whole sequence is missing from the dataset, not just
    // the purpose codes. The return is needed because the checks below dereference that sequence.
    if (c.writeResult.bad()) {
        EXPECT_EQ(instancesOut, nullptr);
        return;
    }
    ASSERT_NE(instancesOut, nullptr);
    KelSequenceOfItems *purposesOut = findSequence(*instancesOut->getItem(0), PurposeTag);
    // PresentEmpty ends up here together with Absent: a purpose sequence read without items is
    // left out on writing and not written as an empty one.
    if (c.writtenCodes < 0) {
        EXPECT_EQ(purposesOut, nullptr);
    } else {
        ASSERT_NE(purposesOut, nullptr);
        // The cast avoids comparing signed with unsigned numbers. The value -1 was dealt with
        // above, so writtenCodes is not negative here.
        ASSERT_EQ(static_cast<long>(purposesOut->card()), c.writtenCodes);
        EXPECT_EQ(stringIn(*purposesOut->getItem(0), MeaningTag), "Localizer");
    }
}

// Writing fails in one case only, the code without a meaning. An empty sequence draws a message on
// reading but can still be written, while an absent one passes in silence, as type 1C allows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferencedInstancePurposeCases,
    ::testing::Values(
        PurposeCase{"Absent", Purpose::Absent, nullptr, EC_Normal, -1},
        PurposeCase{"PresentEmpty", Purpose::PresentEmpty,
                    "PurposeOfReferenceCodeSequence (0040,A170) empty in ReferencedInstanceSequence (type 1C)",
                    EC_Normal, -1},
        PurposeCase{"OneCode", Purpose::OneCode, nullptr, EC_Normal, 1},
        // A purpose code that is present is still checked in full.
        PurposeCase{"CodeWithoutMeaning", Purpose::CodeWithoutMeaning,
                    "CodeMeaning (0008,0104) absent in PurposeOfReferenceCodeSequence (type 1)", RT_EC_InvalidValue,
                    -1}),
    [](const ::testing::TestParamInfo<PurposeCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The four-level reference tree through pydicom

// Writes PATH: a Common Instance Reference with two series of the object's own study and two other
// studies, instances with none, one or two purpose codes (one with an equivalent code).
const char *const WriteTree = R"(
from pydicom.dataset import Dataset
CT = '1.2.840.10008.5.1.4.1.1.2'
MR = '1.2.840.10008.5.1.4.1.1.4'
def code(value, scheme, meaning, version=None, equivalent=None):
    c = Dataset()
    c.CodeValue = value
    c.CodingSchemeDesignator = scheme
    if version:
        c.CodingSchemeVersion = version
    c.CodeMeaning = meaning
    if equivalent:
        c.EquivalentCodeSequence = [equivalent]
    return c
def instance(cls, uid, *purposes):
    i = Dataset()
    i.ReferencedSOPClassUID = cls
    i.ReferencedSOPInstanceUID = uid
    if purposes:
        i.PurposeOfReferenceCodeSequence = list(purposes)
    return i
def series(uid, *instances):
    s = Dataset()
    s.SeriesInstanceUID = uid
    s.ReferencedInstanceSequence = list(instances)
    return s
def study(uid, *series):
    s = Dataset()
    s.StudyInstanceUID = uid
    s.ReferencedSeriesSequence = list(series)
    return s
ds = Dataset()
ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.3'
ds.SOPInstanceUID = '1.2.826.0.1.3680043.2.1125.100'
ds.ReferencedSeriesSequence = [
    series('1.2.826.0.1.3680043.2.1125.110',
           instance(CT, '1.2.826.0.1.3680043.2.1125.111'),
           instance(CT, '1.2.826.0.1.3680043.2.1125.112', code('121311', 'DCM', 'Localizer'))),
    series('1.2.826.0.1.3680043.2.1125.120', instance(MR, '1.2.826.0.1.3680043.2.1125.121'))]
ds.StudiesContainingOtherReferencedInstancesSequence = [
    study('1.2.826.0.1.3680043.2.1125.200',
          series('1.2.826.0.1.3680043.2.1125.210',
                 instance(CT, '1.2.826.0.1.3680043.2.1125.211'),
                 instance(CT, '1.2.826.0.1.3680043.2.1125.212',
                          code('121320', 'DCM', 'Uncompressed predecessor', '01'),
                          code('121322', 'DCM', 'Source image for image processing operation',
                               equivalent=code('E1', '99LOCAL', 'Processing source'))))),
    study('1.2.826.0.1.3680043.2.1125.300',
          series('1.2.826.0.1.3680043.2.1125.310', instance(MR, '1.2.826.0.1.3680043.2.1125.311')),
          series('1.2.826.0.1.3680043.2.1125.320',
                 instance(MR, '1.2.826.0.1.3680043.2.1125.321', code('121311', 'DCM', 'Localizer'))))]
)";

// Prints the tree of PATH, one line per item with the keywords it holds and its values.
const char *const DumpTree = R"(
import pydicom
ds = pydicom.dcmread(PATH)
def keys(item):
    return ','.join(e.keyword for e in item)
def codes(prefix, item):
    for n, c in enumerate(item.get('PurposeOfReferenceCodeSequence', [])):
        print('%s.purpose%d [%s] %s|%s|%s|%s' % (prefix, n, keys(c), c.CodeValue, c.CodingSchemeDesignator,
                                                 c.get('CodingSchemeVersion', ''), c.CodeMeaning))
        for m, e in enumerate(c.get('EquivalentCodeSequence', [])):
            print('%s.purpose%d.equivalent%d [%s] %s|%s|%s' % (prefix, n, m, keys(e), e.CodeValue,
                                                              e.CodingSchemeDesignator, e.CodeMeaning))
def series(prefix, s):
    print('%s [%s] %s' % (prefix, keys(s), s.SeriesInstanceUID))
    for n, i in enumerate(s.ReferencedInstanceSequence):
        p = '%s.instance%d' % (prefix, n)
        print('%s [%s] %s|%s' % (p, keys(i), i.ReferencedSOPClassUID, i.ReferencedSOPInstanceUID))
        codes(p, i)
for n, s in enumerate(ds.ReferencedSeriesSequence):
    series('series%d' % n, s)
for n, st in enumerate(ds.StudiesContainingOtherReferencedInstancesSequence):
    print('study%d [%s] %s' % (n, keys(st), st.StudyInstanceUID))
    for m, s in enumerate(st.ReferencedSeriesSequence):
        series('study%d.series%d' % (n, m), s)
)";

// Puts an assignment of PATH in front of the script, runs it and returns what it printed. A
// nonzero exit status is recorded as a failure that does not stop the caller, which still gets
// whatever output there was.
std::string dumpTree(const std::string &path)
{
    std::string printed;
    EXPECT_EQ(testutil::runPython("PATH = '" + path + "'\n" + DumpTree, &printed), 0) << printed;
    return printed;
}

// The tree goes from pydicom to a file, through the two sequence classes into a second file, and
// back to pydicom, which dumps both files for comparison. The judge of the result is thus a reader
// independent of the classes under test.
TEST(ReferenceTreeRoundTrip, PydicomFindsTheTreeItWroteAfterTheClassesReadAndWroteIt)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    KelFileFormat in;
    std::string source;
    // A fatal assertion inside a helper ends just the helper, so the macro is needed to stop the
    // test when loading fails. The last argument receives the path of the written file, which is
    // dumped further down.
    ASSERT_NO_FATAL_FAILURE(loadPydicomFile("reference_tree_in.dcm", WriteTree, in, &source));
    LumReferencedSeriesSequence series;
    LumStudiesContainingOtherReferencedInstancesSequence studies;
    LogCapture capture;
    // Both classes read from the same dataset, each taking its own top-level sequence: series of
    // the object's own study here, other studies in the next call.
    check(series.read(*in.getDataset(), "1-n", "1C", "CommonInstanceReferenceModule"));
    check(studies.read(*in.getDataset(), "1-n", "1C", "CommonInstanceReferenceModule"));
    ASSERT_EQ(series.getNumberOfItems(), 2u);
    ASSERT_EQ(studies.getNumberOfItems(), 2u);

    // A few values through the getters, four levels down.
    const LumReferencedInstanceSequence::Item &deep =
        studies.getItem(0).getReferencedSeriesSequence().getItem(0).getReferencedInstanceSequence().getItem(1);
    // This is the instance whose UID ends in 212, the only one with two purpose codes. The first
    // code carries the version 01, the second the equivalent code.
    ASSERT_EQ(deep.getPurposeOfReferenceCodeSequence().getNumberOfItems(), 2u);
    UtString value;
    check(deep.getPurposeOfReferenceCodeSequence().getItem(0).getCodingSchemeVersion(value));
    EXPECT_EQ(value, "01");
    check(deep.getPurposeOfReferenceCodeSequence().getItem(1).getEquivalentCodeSequence().getItem(0)
              .getCodeMeaning(value));
    EXPECT_EQ(value, "Processing source");
    EXPECT_TRUE(series.getItem(0).getReferencedInstanceSequence().getItem(0)
                    .getPurposeOfReferenceCodeSequence().isEmpty());

    KelFileFormat out;
    KelDataset &dataset = *out.getDataset();
    // The two classes write nothing but their sequences, so the object's own class and instance
    // UIDs are put in by hand, with the values WriteTree gave them.
    dataset.putAndInsertString(KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.481.3");
    dataset.putAndInsertString(KelTagKey(0x0008, 0x0018), "1.2.826.0.1.3680043.2.1125.100");
    check(series.write(dataset, "1-n", "1C", "CommonInstanceReferenceModule"));
    check(studies.write(dataset, "1-n", "1C", "CommonInstanceReferenceModule"));
    // The capture has been open since before the reads, so this covers both reads and both writes.
    EXPECT_TRUE(capture.texts().empty()) << capture.texts().front();
    const std::string copy = testutil::tmpPath("reference_tree_out.dcm");
    check(out.saveFile(copy.c_str()));

    const std::string expected = dumpTree(source);
    // The dump shows the whole tree, items without purpose codes included.
    EXPECT_NE(expected.find("series0.instance0 [ReferencedSOPClassUID,ReferencedSOPInstanceUID] "
                            "1.2.840.10008.5.1.4.1.1.2|1.2.826.0.1.3680043.2.1125.111\n"),
              std::string::npos)
        << expected;
    // These searches guard the comparison at the end: two dumps that both lacked the deeper levels
    // would be equal too. The names give the position, so this one is the equivalent of the second
    // code of the second instance.
    EXPECT_NE(expected.find("study0.series0.instance1.purpose1.equivalent0 "), std::string::npos) << expected;
    EXPECT_NE(expected.find("study1.series1.instance0.purpose0 "), std::string::npos) << expected;
    // The dump lists the keywords held by each item in brackets, so an element added or lost on
    // the way, such as an empty purpose sequence, shows up here even if the printed values agree.
    EXPECT_EQ(dumpTree(copy), expected);
}

} // namespace
