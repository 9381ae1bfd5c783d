// LumStructureSet: the finders (first match, placeholder when none), the contour walk to the
// end of the ROI Contour Sequence, loadFile of missing, foreign and good files, and the
// example's sample saved to a file that dciodvfy accepts and pydicom reads back.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <ostream>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "structure_set_builder.h"
#include "testutil.h"

namespace {

// The class a structure set file has to carry. RTPlanStorage below is the class of another kind of
// object, written into a file that loadFile has to refuse.
const char *const StructureSetStorage = "1.2.840.10008.5.1.4.1.1.481.3";
const char *const RTPlanStorage = "1.2.840.10008.5.1.4.1.1.481.5";

// A fatal assertion inside a helper ends only the helper, so the calling test runs on after a
// failed check. Where later lines depend on success, such as indexing a container, the tests use
// their own ASSERT as well.
void check(const UtCondition &result)
{
    ASSERT_TRUE(result.good()) << result.text();
}

// Items are filled unchecked, so that values no getter can read are possible too.

LumStructureSetROISequence::Item &addROI(LumStructureSet &set, const char *number)
{
    // addItem hands the new item back through this pointer. The reference returned is the item
    // inside the sequence, so a test can compare its address with what a finder returns.
    LumStructureSetROISequence::Item *item = nullptr;
    EXPECT_TRUE(set.getStructureSetROISequence().addItem(item).good());
    EXPECT_TRUE(item->setROINumber(number, false).good());
    return *item;
}

// The item carries two numbers: its own, which getObservation compares, and that of the ROI it
// refers to, which getObservationByROINumber compares. Keep the argument order in mind, since both
// are plain text and swapping them still compiles.
LumRTROIObservationsSequence::Item &addObservation(LumStructureSet &set, const char *number, const char *roi)
{
    LumRTROIObservationsSequence::Item *item = nullptr;
    EXPECT_TRUE(set.getRTROIObservationsSequence().addItem(item).good());
    EXPECT_TRUE(item->setObservationNumber(number, false).good());
    EXPECT_TRUE(item->setReferencedROINumber(roi, false).good());
    return *item;
}

LumROIContourSequence::Item &addROIContour(LumStructureSet &set, const char *roi)
{
    LumROIContourSequence::Item *item = nullptr;
    EXPECT_TRUE(set.getROIContourSequence().addItem(item).good());
    EXPECT_TRUE(item->setReferencedROINumber(roi, false).good());
    return *item;
}

// The UID is stored unchecked and items may repeat one, which the first-match test relies on.
LumReferencedFrameOfReferenceSequence::Item &addFrame(LumStructureSet &set, const char *uid)
{
    LumReferencedFrameOfReferenceSequence::Item *item = nullptr;
    EXPECT_TRUE(set.getReferencedFrameOfReferenceSequence().addItem(item).good());
    EXPECT_TRUE(item->setFrameOfReferenceUID(uid, false).good());
    return *item;
}

// ---------------------------------------------------------------------------------------------
// The finders

enum class Finder { ROI, Observation, ObservationByROINumber };

// One row of the finder table. For example values {"1", "5", "5"} with wanted 5 expect index 1,
// the first of the two items that match.
struct FinderCase {
    const char *name;
    Finder finder;
    std::vector<const char *> values; // of the attribute the finder compares, one per item
    int wanted;
    int expected; // index of the item found, -1 for the placeholder
};

// gtest finds this overload through the namespace of the argument and uses it when it prints a
// parameter. Without it a failure would show the raw bytes of the struct.
void PrintTo(const FinderCase &c, std::ostream *os)
{
    *os << c.name;
}

class NumberFinders : public ::testing::TestWithParam<FinderCase> {};

// Builds one sequence from the row, runs the finder under test and then compares addresses, so
// that the result is known to be the very item in the sequence and not a copy with equal values.
TEST_P(NumberFinders, ReturnTheFirstMatchOrThePlaceholderAndLeaveTheCursorOnIt)
{
    const FinderCase &c = GetParam();
    LumStructureSet set;
    // Untyped pointers let one list hold ROI items and observation items alike; only their
    // identity is compared. The comparison relies on items staying where they are while more are
    // added.
    std::vector<const void *> items;
    for (const char *value : c.values) {
        // The observation's other number never equals a wanted value of the table.
        switch (c.finder) {
        case Finder::ROI:
            items.push_back(&addROI(set, value));
            break;
        case Finder::Observation:
            // With the other number fixed at 1000, a finder that read the wrong attribute would
            // miss: for {"2", "3", "3"} and wanted 3 it would see 1000 three times.
            items.push_back(&addObservation(set, value, "1000"));
            break;
        case Finder::ObservationByROINumber:
            items.push_back(&addObservation(set, "1000", value));
            break;
        }
    }

    const void *found = nullptr;
    const void *current = nullptr;
    bool valid = false;
    if (c.finder == Finder::ROI) {
        // The finder has to run before getCurrentItem is asked, because it is the finder that
        // moves the cursor of the sequence.
        LumStructureSetROISequence::Item &item = set.getROI(c.wanted);
        found = &item;
        valid = item.isValid();
        current = &set.getStructureSetROISequence().getCurrentItem();
    } else {
        LumRTROIObservationsSequence::Item &item = c.finder == Finder::Observation
                                                       ? set.getObservation(c.wanted)
                                                       : set.getObservationByROINumber(c.wanted);
        found = &item;
        valid = item.isValid();
        current = &set.getRTROIObservationsSequence().getCurrentItem();
    }

    // Holds for a miss too: the placeholder returned is then also what the sequence gives as its
    // current item, so the cursor is not left on the last real item.
    EXPECT_EQ(found, current);
    if (c.expected < 0) {
        // A miss is recognised by isValid, not by a null pointer, since the finders return
        // references. The loop below also makes sure that the placeholder is none of the items
        // added.
        EXPECT_FALSE(valid);
        for (const void *item : items)
            EXPECT_NE(found, item);
    } else {
        EXPECT_TRUE(valid);
        // Duplicates carry the same number and are both valid, so only the address tells index 1
        // from index 2.
        EXPECT_EQ(found, items[static_cast<std::size_t>(c.expected)]);
    }
}

// The lambda at the end makes each row's name part of the test name, so the names must be unique
// and free of spaces and punctuation. In the row that wants 0 from {"", "abc"}, a finder that
// ignored a failed read could take a zero left in its variable for a match.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberFinders,
    ::testing::Values(
        FinderCase{"ROIDuplicatesFirstWins", Finder::ROI, {"1", "5", "5"}, 5, 1},
        FinderCase{"ROIFirstItem", Finder::ROI, {"1", "5", "5"}, 1, 0},
        FinderCase{"ROILastItem", Finder::ROI, {"1", "5", "7"}, 7, 2},
        FinderCase{"ROINoMatch", Finder::ROI, {"1", "5", "5"}, 9, -1},
        FinderCase{"ROINoItem", Finder::ROI, {}, 1, -1},
        // Numbers that cannot be read as integers are passed over, never matched.
        FinderCase{"ROIUnreadableNumbersPassedOver", Finder::ROI, {"", "x7", "7"}, 7, 2},
        FinderCase{"ROIUnreadableNeverMatchesZero", Finder::ROI, {"", "abc"}, 0, -1},
        FinderCase{"ObservationDuplicatesFirstWins", Finder::Observation, {"2", "3", "3"}, 3, 1},
        FinderCase{"ObservationNoMatch", Finder::Observation, {"2", "3"}, 4, -1},
        FinderCase{"ByROINumberDuplicatesFirstWins", Finder::ObservationByROINumber, {"4", "8", "4"}, 4, 0},
        FinderCase{"ByROINumberLastItem", Finder::ObservationByROINumber, {"4", "8"}, 8, 1},
        FinderCase{"ByROINumberNoMatch", Finder::ObservationByROINumber, {"4", "8"}, 1, -1}),
    [](const ::testing::TestParamInfo<FinderCase> &info) { return std::string(info.param.name); });

// One observation numbered 1 refers to ROI 4. Looking up 4 as an observation number or 1 as an ROI
// number has to miss, which a finder comparing either attribute would not do.
TEST(Finders, ObservationNumberAndReferencedROINumberAreSearchedApart)
{
    LumStructureSet set;
    LumRTROIObservationsSequence::Item &observation = addObservation(set, "1", "4");
    EXPECT_FALSE(set.getObservation(4).isValid());
    EXPECT_EQ(&set.getObservationByROINumber(4), &observation);
    EXPECT_EQ(&set.getObservation(1), &observation);
    EXPECT_FALSE(set.getObservationByROINumber(1).isValid());
}

TEST(Finders, FrameOfReferenceMatchesTheWholeUID)
{
    LumStructureSet set;
    // "1.2.3" is a prefix of "1.2.34", so a comparison that stopped at the shorter length would
    // return this item for both. The third item repeats the first UID to show that the earlier one
    // wins.
    LumReferencedFrameOfReferenceSequence::Item &first = addFrame(set, "1.2.3");
    LumReferencedFrameOfReferenceSequence::Item &second = addFrame(set, "1.2.34");
    addFrame(set, "1.2.3");
    EXPECT_EQ(&set.getFrameOfReference("1.2.3"), &first);
    EXPECT_EQ(&set.getFrameOfReference("1.2.34"), &second);
    // The last lookup was for the second item, so the cursor must rest there and not on the third,
    // which is the last item in the sequence.
    EXPECT_EQ(&set.getReferencedFrameOfReferenceSequence().getCurrentItem(), &second);
    // A longer UID, a shorter one, one with a trailing space and the empty text: near misses are
    // misses, and the space in the argument is not trimmed away before comparing.
    for (const char *uid : {"1.2.345", "1.2", "1.2.3 ", ""}) {
        LumReferencedFrameOfReferenceSequence::Item &found = set.getFrameOfReference(uid);
        EXPECT_FALSE(found.isValid()) << uid;
        EXPECT_EQ(&found, &set.getReferencedFrameOfReferenceSequence().getCurrentItem()) << uid;
    }
    // An item without a UID never matches, not even the empty text.
    LumStructureSet unset;
    LumReferencedFrameOfReferenceSequence::Item *item = nullptr;
    check(unset.getReferencedFrameOfReferenceSequence().addItem(item));
    EXPECT_FALSE(unset.getFrameOfReference("").isValid());
}

// ---------------------------------------------------------------------------------------------
// The contour walk

struct ContourCase {
    const char *name;
    std::vector<const char *> references; // Referenced ROI Number of each ROI contour item
    int roi;
    // Whether the returned condition is good. A row with false has to name the unreadable item in
    // stopsAt, as the result is then compared with the condition of that item's getter.
    bool good;
    std::vector<int> expected; // indexes of the items returned, in order
    int stopsAt;               // index of the item the walk stops on, -1 for the end
};

// Prints the row's name in gtest messages, as the overload for FinderCase does.
void PrintTo(const ContourCase &c, std::ostream *os)
{
    *os << c.name;
}

class ContourWalk : public ::testing::TestWithParam<ContourCase> {};

// Runs one row with one container type and checks three things: the pointers collected, the
// condition returned and where the cursor of the sequence ends up. The items must be those of the
// set, in sequence order, because the row refers to them by index.
template <class Container>
void walkAndCheck(const ContourCase &c, LumStructureSet &set, const std::vector<LumROIContourSequence::Item *> &items)
{
    Container contours;
    // Entries of an earlier call do not survive.
    LumROIContourSequence::Item stale(false);
    // This entry belongs to no sequence. In the rows without a match the container has to come
    // back empty, so it must be cleared even when nothing is put in.
    contours.push_back(&stale);
    const UtCondition result = set.getContoursForROINumber(contours, c.roi);
    EXPECT_EQ(result.good(), c.good) << result.text();
    // Turns the row's indexes into addresses: {0, 2} becomes the pointers to the first and third
    // item.
    std::vector<LumROIContourSequence::Item *> expected;
    for (int index : c.expected)
        expected.push_back(items[static_cast<std::size_t>(index)]);
    // Copying into a std::vector lets both container types be compared the same way, by order and
    // identity of the items.
    EXPECT_EQ(std::vector<LumROIContourSequence::Item *>(contours.begin(), contours.end()), expected);

    // Asked only after the walk, whose final cursor position is part of what is tested.
    LumROIContourSequence::Item &current = set.getROIContourSequence().getCurrentItem();
    if (c.stopsAt < 0) {
        EXPECT_FALSE(current.isValid()); // at the end of the sequence
    } else {
        // On the item whose number cannot be read, with that getter's condition.
        LumROIContourSequence::Item *stop = items[static_cast<std::size_t>(c.stopsAt)];
        EXPECT_EQ(&current, stop);
        int value = 0;
        // Reads the same item again just for its condition; the walk must hand on exactly that
        // one. The value itself is not looked at.
        EXPECT_EQ(result, stop->getReferencedROINumber(value, 0));
    }
}

TEST_P(ContourWalk, ReturnsEveryMatchInOrderAndStopsAtTheEnd)
{
    const ContourCase &c = GetParam();
    LumStructureSet set;
    std::vector<LumROIContourSequence::Item *> items;
    for (const char *reference : c.references)
        items.push_back(&addROIContour(set, reference));
    // Both walks use the same set. The first leaves the cursor at the end or on the unreadable
    // item, so the second can give the same result only if each call starts again from the first
    // item.
    walkAndCheck<UtList<LumROIContourSequence::Item *>>(c, set, items);
    walkAndCheck<UtVector<LumROIContourSequence::Item *>>(c, set, items);
}

// In the row {"3", "4", "x", "3"}, item 0 matches, item 1 does not and item 2 cannot be read. The
// walk ends there with a bad condition, the container holds item 0 alone and the match at index 3
// is never reached. The finders differ: they pass over an unreadable number and go on.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContourWalk,
    ::testing::Values(ContourCase{"FirstAndThird", {"3", "4", "3"}, 3, true, {0, 2}, -1},
                      ContourCase{"LastItemDoesNotMatch", {"3", "4"}, 3, true, {0}, -1},
                      ContourCase{"OnlyTheLastMatches", {"4", "4", "3"}, 3, true, {2}, -1},
                      ContourCase{"NoneMatches", {"4", "5"}, 3, true, {}, -1},
                      ContourCase{"NoItem", {}, 3, true, {}, -1},
                      ContourCase{"SingleMatch", {"3"}, 3, true, {0}, -1},
                      // A number that cannot be read stops the walk with the matches before it.
                      ContourCase{"UnreadableNumberStops", {"3", "4", "x", "3"}, 3, false, {0}, 2}),
    [](const ::testing::TestParamInfo<ContourCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Copies and moves

TEST(StructureSetCopies, MoveLeavesTheSourceAsItWas)
{
    LumStructureSet source;
    check(source.setStructureSetLabel("LABEL", true));
    addROI(source, "1");
    // A move copies, so the source is looked at again on purpose.
    LumStructureSet moved(std::move(source));
    // Constructed empty and then assigned to, so that move assignment is covered beside move
    // construction.
    LumStructureSet assigned;
    assigned = std::move(source);
    // The source is checked along with both targets, and all three must hold the label as well as
    // the ROI item, so simple attributes and sequences are both covered.
    for (LumStructureSet *set : {&source, &moved, &assigned}) {
        UtString label;
        check(set->getStructureSetLabel(label, 0));
        EXPECT_EQ(label, "LABEL");
        EXPECT_TRUE(set->getROI(1).isValid());
    }
    // The copies are independent of the source.
    EXPECT_NE(&moved.getROI(1), &source.getROI(1));
}

// ---------------------------------------------------------------------------------------------
// loadFile

// A structure set written by pydicom: two ROIs, one of them with two contours, in the
// frame of reference FrameUID (odd length, so padded in the file).
const char *const FrameUID = "1.2.826.0.1.3680043.2.1125.77";

// Returns the empty text when the script exits with 0 and what it printed otherwise, so a test can
// compare with "" and show the Python output on failure. The path is pasted between single quotes
// and must not contain a quote or a backslash.
std::string writeWithPydicom(const std::string &path, bool bareDataset, const char *sopClass = StructureSetStorage)
{
    // The variables go in front of the fixed script. A bare file is the dataset alone in implicit
    // VR little endian, with no meta information; otherwise the file has a meta header and
    // explicit VR. The SOP class goes into both dataset and header, so the two agree.
    // NumberOfContourPoints follows from the data: nine values make three points.
    const std::string script = std::string("PATH = '") + path + "'\nBARE = " + (bareDataset ? "True" : "False") +
                               "\nSOP_CLASS = '" + sopClass + "'\nFRAME = '" + FrameUID + "'\n" + R"PY(
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian

ds = Dataset()
ds.SOPClassUID = SOP_CLASS
ds.SOPInstanceUID = '1.2.826.0.1.3680043.2.1125.10'
ds.Modality = 'RTSTRUCT'
ds.PatientName = 'Roe^Richard'
ds.PatientID = 'P-77'
ds.StudyInstanceUID = '1.2.826.0.1.3680043.2.1125.11'
ds.SeriesInstanceUID = '1.2.826.0.1.3680043.2.1125.12'
ds.StructureSetLabel = 'HEAD'
frame = Dataset()
frame.FrameOfReferenceUID = FRAME
ds.ReferencedFrameOfReferenceSequence = Sequence([frame])

def roi(number, name):
    d = Dataset()
    d.ROINumber = number
    d.ReferencedFrameOfReferenceUID = FRAME
    d.ROIName = name
    d.ROIGenerationAlgorithm = 'MANUAL'
    return d
ds.StructureSetROISequence = Sequence([roi(7, 'BRAIN'), roi(2, 'EYE_L')])

def contour(points):
    c = Dataset()
    c.ContourGeometricType = 'CLOSED_PLANAR'
    c.NumberOfContourPoints = len(points) // 3
    c.ContourData = points
    return c
def roi_contour(number, contours):
    d = Dataset()
    d.ReferencedROINumber = number
    d.ContourSequence = Sequence(contours)
    return d
ds.ROIContourSequence = Sequence([
    roi_contour(7, [contour([1.5, -2.25, 10, 4, 5, 10, 7, 8, 10]), contour([0, 0, 12.5, 1, 0, 12.5, 1, 1, 12.5])]),
    roi_contour(2, [contour([-3, 4, 5])]),
])

def observation(number, roi, kind):
    d = Dataset()
    d.ObservationNumber = number
    d.ReferencedROINumber = roi
    d.RTROIInterpretedType = kind
    d.ROIInterpreter = ''
    return d
ds.RTROIObservationsSequence = Sequence([observation(1, 7, 'ORGAN'), observation(2, 2, 'AVOIDANCE')])

if BARE:
    ds.is_little_endian = True
    ds.is_implicit_VR = True
    ds.save_as(PATH, write_like_original=True)
else:
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = SOP_CLASS
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as(PATH, write_like_original=False)
)PY";
    std::string printed;
    return testutil::runPython(script, &printed) == 0 ? "" : printed;
}

// The condition is dropped on purpose, so that a set without a label gives the empty text instead
// of failing the test.
std::string label(const LumStructureSet &set)
{
    UtString value;
    set.getStructureSetLabel(value, 0);
    return value;
}

// Gives the coordinates of one contour of the item as a flat list, x, y and z of each point in
// turn.
std::vector<double> contourData(LumROIContourSequence::Item &roiContour, std::size_t index)
{
    UtVector<double> values;
    EXPECT_TRUE(roiContour.getContourSequence().getItem(index).getContourData(values).good());
    return std::vector<double>(values.begin(), values.end());
}

// The parameter tells whether the file is a bare dataset (true) or has meta information (false).
class LoadFile : public ::testing::TestWithParam<bool> {};

TEST_P(LoadFile, ReadsAFileThatPydicomWrote)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const bool bare = GetParam();
    // Each parameter has its own file name, so the two instances do not overwrite each other's
    // file.
    const std::string path = testutil::tmpPath(bare ? "bare.dcm" : "with-meta.dcm");
    ASSERT_EQ(writeWithPydicom(path, bare), "");

    if (bare) {
        // Told what the file holds, instead of detecting it.
        LumStructureSet told;
        // The transfer syntax has to agree with what the script wrote for a bare file, implicit VR
        // little endian, since nothing in such a file states it.
        check(told.loadFile(path, ERM_dataset, EXS_LittleEndianImplicit));
        EXPECT_EQ(label(told), "HEAD");
    }
    LumStructureSet set;
    check(set.loadFile(path)); // read mode and transfer syntax detected
    EXPECT_EQ(label(set), "HEAD");
    UtString uid;
    check(set.getSOPClassUID(uid, 0));
    EXPECT_EQ(uid, StructureSetStorage);

    UtString name;
    // The file lists ROI 7 before ROI 2, so the number does not agree with the position and a
    // lookup by position would not pass.
    check(set.getROI(2).getROIName(name, 0));
    EXPECT_EQ(name, "EYE_L");
    // The UID has 29 characters and takes a padding byte in the file. As the finder compares the
    // whole UID, it matches only if that byte is gone after loading.
    EXPECT_TRUE(set.getFrameOfReference(FrameUID).isValid());
    UtString type;
    check(set.getObservationByROINumber(7).getRTROIInterpretedType(type, 0));
    EXPECT_EQ(type, "ORGAN");
    // Observation 1 refers to ROI 7 and observation 2 to ROI 2, so the lookup above and this one
    // reach different items, each through another attribute.
    check(set.getObservation(2).getRTROIInterpretedType(type, 0));
    EXPECT_EQ(type, "AVOIDANCE");

    UtVector<LumROIContourSequence::Item *> contours;
    check(set.getContoursForROINumber(contours, 7));
    // Fatal, because the next lines index the first entry. The vector is used again for ROI 2
    // below, where a size of 1 shows that the entry for ROI 7 was replaced.
    ASSERT_EQ(contours.size(), 1u);
    ASSERT_EQ(contours[0]->getContourSequence().getNumberOfItems(), 2u);
    // The decimals chosen, such as 1.5, -2.25 and 12.5, are exact in binary, so comparing doubles
    // for equality is sound here.
    EXPECT_EQ(contourData(*contours[0], 0), (std::vector<double>{1.5, -2.25, 10, 4, 5, 10, 7, 8, 10}));
    EXPECT_EQ(contourData(*contours[0], 1), (std::vector<double>{0, 0, 12.5, 1, 0, 12.5, 1, 1, 12.5}));
    check(set.getContoursForROINumber(contours, 2));
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_EQ(contourData(*contours[0], 0), (std::vector<double>{-3, 4, 5}));
}

INSTANTIATE_TEST_SUITE_P(Files, LoadFile, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "BareImplicitDataset" : "FileWithMetaInformation");
                         });

// Covers loads that fail while the file is being read. Label, ROI and SOP class must survive,
// unlike the case of a readable file of another class, tested further down.
TEST(LoadFileFailures, AFailedLoadLeavesTheObjectAsItWas)
{
    struct Case {
        const char *name;
        std::string path;
        E_FileReadMode readMode;
    };
    const std::string missing = testutil::tmpPath("does-not-exist.dcm");
    // Removes what an earlier run might have left under this name, as the case needs the file to
    // be absent.
    std::remove(missing.c_str());
    std::vector<Case> cases{{"missing file", missing, ERM_autoDetect}};
    // A bare dataset where only a file with meta information will do: the read mode is passed on.
    const std::string bare = testutil::tmpPath("bare-for-file-only.dcm");
    // Without pydicom this case is left out and the missing file is still tested, so the test
    // needs no skip.
    if (testutil::havePydicom() && writeWithPydicom(bare, true).empty())
        cases.push_back({"bare dataset, file only", bare, ERM_fileOnly});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LumStructureSet set;
        check(set.setStructureSetLabel("KEPT", true));
        addROI(set, "4");
        KelFileFormat file;
        // The expected condition comes from loading the same path directly with the same read
        // mode, so no error code is fixed here and a read mode that was not handed on would show.
        const UtCondition expected = file.loadFile(c.path.c_str(), EXS_Unknown, EGL_noChange, 4096, c.readMode);
        // If the direct load succeeded, the comparison below would say nothing about failures, so
        // the test ends here.
        ASSERT_TRUE(expected.bad());
        EXPECT_EQ(set.loadFile(c.path, c.readMode), expected);
        EXPECT_EQ(label(set), "KEPT");
        EXPECT_TRUE(set.getROI(4).isValid());
        UtString uid;
        // Nothing in this test sets the SOP class: a new set already has it, and the failed load
        // must not take it away.
        check(set.getSOPClassUID(uid, 0));
        EXPECT_EQ(uid, StructureSetStorage);
    }
}

TEST(LoadFileFailures, AnotherSOPClassClearsTheObject)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const std::string path = testutil::tmpPath("plan.dcm");
    // Apart from the SOP class the file is the same as a good one, with ROIs, contours and
    // observations, so the refusal can only rest on the class.
    ASSERT_EQ(writeWithPydicom(path, false, RTPlanStorage), "");

    LumStructureSet set;
    check(set.setStructureSetLabel("OLD", true));
    addROI(set, "4");
    // Set up before loadFile, so that the message logged during the load is among the captured
    // texts.
    LogCapture capture;
    EXPECT_EQ(set.loadFile(path), RT_EC_InvalidValue);
    // Neither the old label nor the HEAD of the file may remain. The sequence counts below check
    // the same for the ROI added here and for the two ROIs and their contours in the file.
    EXPECT_EQ(label(set), "");
    EXPECT_EQ(set.getStructureSetROISequence().getNumberOfItems(), 0u);
    EXPECT_EQ(set.getROIContourSequence().getNumberOfItems(), 0u);
    UtString uid;
    set.getSOPClassUID(uid, 0);
    // Even the SOP class is gone, which a newly constructed set does have, so a refused object is
    // emptier than a new one.
    EXPECT_EQ(uid, "");
    bool logged = false;
    // One message has to equal this text in full; other messages beside it are allowed.
    for (const std::string &text : capture.texts())
        logged = logged || text == "Invalid value for attribute SOPClassUID (0008,0016)";
    EXPECT_TRUE(logged);
}

// ---------------------------------------------------------------------------------------------
// The example's sample, saved

// The sample built and saved once for the tests below.
const std::string &savedSample()
{
    // A static local is initialised once, on the first call, so the tests that use it share one
    // file and do not depend on which of them runs first.
    static const std::string path = [] {
        LumStructureSetIOD built;
        const std::string p = testutil::tmpPath("sample.dcm");
        // With an old file removed, a failed build leaves nothing at the path. The conditions are
        // not reported here, so the failure then shows up in the tests that read the file.
        std::remove(p.c_str());
        if (buildSampleStructureSet(built).good())
            saveStructureSet(built, p);
        return p;
    }();
    return path;
}

// Builds and saves under its own file name and checks each condition, which savedSample does not
// do. The file then has to give back the name of every sample ROI and the number of its contours.
TEST(ExampleSample, SavesAFileThatLoadsBack)
{
    LumStructureSetIOD built;
    check(buildSampleStructureSet(built));
    const std::string path = testutil::tmpPath("sample-own.dcm");
    check(saveStructureSet(built, path));

    LumStructureSet loaded;
    check(loaded.loadFile(path));
    for (const sample::ROI &roi : sample::ROIs) {
        UtString name;
        check(loaded.getROI(roi.number).getROIName(name, 0));
        EXPECT_EQ(name, roi.name);
        UtList<LumROIContourSequence::Item *> contours;
        check(loaded.getContoursForROINumber(contours, roi.number));
        // Each sample ROI has exactly one ROI contour item, with all its contours inside it.
        // Fatal, because front() needs an entry.
        ASSERT_EQ(contours.size(), 1u);
        EXPECT_EQ(contours.front()->getContourSequence().getNumberOfItems(), static_cast<std::size_t>(roi.contours));
    }
}

TEST(ExampleSample, PassesDciodvfyWithoutError)
{
    const char *const tool = "/usr/bin/dciodvfy";
    if (::access(tool, X_OK) != 0)
        GTEST_SKIP() << tool << " is not installed";
    // Error output is joined to standard output, so messages on either stream reach the report.
    // The verdict comes from the text alone; the exit status is not used.
    std::FILE *run = ::popen((std::string(tool) + " " + savedSample() + " 2>&1").c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string report;
    char buffer[4096];
    std::size_t n;
    // Reads until fread returns 0, so the whole report is collected before the pipe is closed.
    while ((n = std::fread(buffer, 1, sizeof buffer, run)) > 0)
        report.append(buffer, n);
    ::pclose(run);
    // An empty report has no "Error" in it either, so the check below counts only once the tool is
    // known to have recognised the object. Warnings do not fail the test.
    EXPECT_NE(report.find("RTStructureSet"), std::string::npos) << report; // the file was judged
    EXPECT_EQ(report.find("Error"), std::string::npos) << report;
}

TEST(ExampleSample, PydicomReadsTheValuesSet)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    // pydicom prints the values; they must be those the builder set.
    std::string expected;
    // Writes the same key=value form as show() in the script. The two texts are compared as a
    // whole, so a line added here needs its counterpart there, at the same place.
    auto line = [&expected](const std::string &key, const std::string &value) { expected += key + "=" + value + "\n"; };
    line("SOPClassUID", StructureSetStorage);
    line("SOPInstanceUID", sample::SOPInstanceUID);
    line("SpecificCharacterSet", sample::SpecificCharacterSet);
    line("InstanceCreationDate", sample::InstanceCreationDate);
    line("InstanceCreationTime", sample::InstanceCreationTime);
    line("PatientName", sample::PatientName);
    line("PatientID", sample::PatientID);
    line("PatientBirthDate", sample::PatientBirthDate);
    line("PatientSex", sample::PatientSex);
    line("StudyInstanceUID", sample::StudyInstanceUID);
    line("StudyDate", sample::StudyDate);
    line("StudyTime", sample::StudyTime);
    line("ReferringPhysicianName", sample::ReferringPhysicianName);
    line("StudyID", sample::StudyID);
    line("AccessionNumber", sample::AccessionNumber);
    line("Modality", "RTSTRUCT");
    line("SeriesInstanceUID", sample::SeriesInstanceUID);
    line("SeriesNumber", sample::SeriesNumber);
    line("OperatorsName", sample::OperatorsName);
    line("Manufacturer", sample::Manufacturer);
    line("StationName", sample::StationName);
    line("FrameOfReferenceUID", sample::FrameOfReferenceUID);
    line("StructureSetLabel", sample::StructureSetLabel);
    line("StructureSetName", sample::StructureSetName);
    line("StructureSetDate", sample::StructureSetDate);
    line("StructureSetTime", sample::StructureSetTime);
    // The same UID is expected twice: once as the attribute of the dataset itself and here from
    // the first item of the Referenced Frame of Reference Sequence.
    line("ReferencedFrameOfReferenceUID", sample::FrameOfReferenceUID);
    for (const sample::ROI &roi : sample::ROIs) {
        // The ROI number also serves as observation number in the sample, which is why the
        // Observation line below has it twice.
        const std::string n = std::to_string(roi.number);
        line("ROI", n + "|" + sample::FrameOfReferenceUID + "|" + roi.name + "|MANUAL");
        line("ROIContour", n + "|" + roi.displayColor + "|" + std::to_string(roi.contours));
        // Contour numbers count from 1 while the last argument of sample::contourData starts at 0
        // and grows by 2.5, so contour 3 is number 3 with the value 5.
        for (int c = 0; c < roi.contours; ++c)
            line("Contour", std::to_string(c + 1) + "|CLOSED_PLANAR|" + std::to_string(roi.pointsPerContour) + "|" +
                                sample::contourData(roi.pointsPerContour, roi.radius, 2.5 * c));
        line("Observation", n + "|" + n + "|" + roi.interpretedType);
    }

    // The script pairs the three sequences by position with zip, so they must list the ROIs in the
    // same order. zip ends with the shortest, and a missing item then shows as missing lines.
    // Contour data is printed from original_string where there is one, so the text stored in the
    // file is compared and not a number formatted anew.
    const std::string script = "PATH = '" + savedSample() + "'\n" + R"PY(
import pydicom
ds = pydicom.dcmread(PATH)
def show(key, value):
    print('%s=%s' % (key, value))
def text(value):
    if isinstance(value, pydicom.multival.MultiValue):
        return '\\'.join(str(v) for v in value)
    return str(value)
for key in ('SOPClassUID', 'SOPInstanceUID', 'SpecificCharacterSet', 'InstanceCreationDate',
            'InstanceCreationTime', 'PatientName', 'PatientID', 'PatientBirthDate', 'PatientSex',
            'StudyInstanceUID', 'StudyDate', 'StudyTime', 'ReferringPhysicianName', 'StudyID',
            'AccessionNumber', 'Modality', 'SeriesInstanceUID', 'SeriesNumber', 'OperatorsName',
            'Manufacturer', 'StationName', 'FrameOfReferenceUID', 'StructureSetLabel',
            'StructureSetName', 'StructureSetDate', 'StructureSetTime'):
    show(key, text(ds.data_element(key).value))
show('ReferencedFrameOfReferenceUID', ds.ReferencedFrameOfReferenceSequence[0].FrameOfReferenceUID)
for roi, roi_contour, observation in zip(ds.StructureSetROISequence, ds.ROIContourSequence,
                                         ds.RTROIObservationsSequence):
    show('ROI', '|'.join(text(v) for v in (roi.ROINumber, roi.ReferencedFrameOfReferenceUID,
                                             roi.ROIName, roi.ROIGenerationAlgorithm)))
    show('ROIContour', '|'.join(text(v) for v in (roi_contour.ReferencedROINumber,
                                                    roi_contour.ROIDisplayColor,
                                                    len(roi_contour.ContourSequence))))
    for contour in roi_contour.ContourSequence:
        raw = contour['ContourData'].value
        show('Contour', '|'.join(text(v) for v in (contour.ContourNumber, contour.ContourGeometricType,
                                                     contour.NumberOfContourPoints)) + '|' +
             '\\'.join(v.original_string if hasattr(v, 'original_string') else repr(v) for v in raw))
    show('Observation', '|'.join(text(v) for v in (observation.ObservationNumber,
                                                     observation.ReferencedROINumber,
                                                     observation.RTROIInterpretedType)))
)PY";
    std::string printed;
    // A script that fails, for instance on an absent attribute, ends the test here with its output
    // shown, before the texts are compared.
    ASSERT_EQ(testutil::runPython(script, &printed), 0) << printed;
    EXPECT_EQ(printed, expected);
}

} // namespace
