// LumDoseIOD, the RT Dose object class: its members as the dose holds them (module order, the
// nine attributes held once in the RT Dose module), the SOP Class UID check and the read gates,
// the write rules and the presence tests that decide which optional modules are written, the
// accessors of the dose's own modules, and a file with every attribute, written by pydicom,
// through read, write and save unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "logcapture.h"
#include "objectfiles.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "schematables.h"
#include "testutil.h"

namespace {

using namespace plexratest;
using Iod = LumDoseIOD;
using Presence = bool (Iod::*)(bool);

// The SOP Class UIDs that DICOM gives RT Dose Storage and RT Structure Set Storage. The tests
// expect the object to accept and write the first. The second is a well-formed UID of another
// class: it serves as the wrong value in a dataset and as the class of the object that a histogram
// refers to.
const char *const DoseUID = "1.2.840.10008.5.1.4.1.1.481.2";
const char *const StructureSetUID = "1.2.840.10008.5.1.4.1.1.481.3";

// The eight values a dose needs to be written: the type-1 members of its mandatory modules.
void setRequired(Iod &object)
{
    // No SOP Class UID is set here because the write supplies it, whatever the object held before.
    // The numbers given to uid() differ so that the study, series, frame of reference and instance
    // are told apart; uid(3) is used again where a structure set's ROI names its frame of
    // reference.
    check(object.setStudyInstanceUID(uid(1)));
    check(object.setModality("RTDOSE"));
    check(object.setSeriesInstanceUID(uid(2)));
    check(object.setFrameOfReferenceUID(uid(3)));
    check(object.setDoseUnits("GY"));
    check(object.setDoseType("PHYSICAL"));
    check(object.setDoseSummationType("PLAN"));
    check(object.setSOPInstanceUID(uid(4)));
}

// Top-level tags in the order the dataset holds them, without going into sequence items. Comparing
// the whole list finds an element too many as well as one that is missing.
std::vector<KelTagKey> tagsOf(KelItem &dataset)
{
    std::vector<KelTagKey> tags;
    for (unsigned long i = 0; i < dataset.card(); ++i)
        tags.push_back(dataset.getElement(i)->getTag().getKey());
    return tags;
}

// A reference to a structure set and one complete histogram of its ROI 1: what a written RT DVH
// module needs.
void addHistogram(Iod &object)
{
    // The structure set reference comes with the histogram because it is a type-1 member of the RT
    // DVH module: with a DVH value and no reference the write fails.
    LumReferencedStructureSetSequence::Item &set = add(object.getReferencedStructureSetSequence());
    check(set.setReferencedSOPClassUID(StructureSetUID));
    check(set.setReferencedSOPInstanceUID(uid(5)));
    LumDVHSequence::Item &dvh = add(object.getDVHSequence());
    LumDVHReferencedROISequence::Item &roi = add(dvh.getDVHReferencedROISequence());
    check(roi.setReferencedROINumber("1"));
    check(roi.setDVHROIContributionType("INCLUDED"));
    check(dvh.setDVHType("CUMULATIVE"));
    check(dvh.setDoseUnits("GY"));
    check(dvh.setDoseType("PHYSICAL"));
    check(dvh.setDVHDoseScaling("1"));
    check(dvh.setDVHVolumeUnits("CM3"));
    // One bin takes two numbers in DVH Data, the dose width of the bin and its volume, so a bin
    // count of 1 goes with the pair 1\2.
    check(dvh.setDVHNumberOfBins("1"));
    check(dvh.setDVHData("1\\2"));
}

// ---------------------------------------------------------------------------------------------
// The members as the dose holds them

TEST(DoseMembers, TheModulesStandInTheDosesOrderAndTheNineSharedAttributesAreTheRTDoseModules)
{
    // The checks run on the descriptor table of the class, not on an object. The module counts
    // below add up to the 260 rows, so a member added to or taken from a module changes both
    // numbers.
    const schematables::ObjectDesc *desc = schematables::findObjectClass("LumDoseIOD");
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->uid, DoseUID);
    ASSERT_EQ(desc->rows.size(), 260u);
    const std::vector<std::pair<std::string, int>> modules = {
        {"PatientModule", 36}, {"ClinicalTrialSubjectModule", 9}, {"GeneralStudyModule", 19},
        {"PatientStudyModule", 23}, {"ClinicalTrialStudyModule", 5}, {"RTSeriesModule", 19},
        {"ClinicalTrialSeriesModule", 3}, {"FrameOfReferenceModule", 2}, {"GeneralEquipmentModule", 14},
        {"GeneralImageModule", 18}, {"ImagePlaneModule", 5}, {"ImagePixelModule", 17}, {"MultiFrameModule", 3},
        {"OverlayPlaneModule", 13}, {"MultiFrameOverlayModule", 2}, {"ModalityLUTModule", 4},
        {"RTDoseModule", 23}, {"RTDVHModule", 4}, {"StructureSetModule", 8}, {"ROIContourModule", 1},
        {"RTDoseROIModule", 1}, {"SOPCommonModule", 28}, {"CommonInstanceReferenceModule", 2},
        {"FrameExtractionModule", 1}};
    std::vector<std::pair<std::string, int>> held;
    int sequences = 0;
    std::map<std::string, std::vector<std::string>> moduleOf;
    for (const schematables::RowDesc &row : desc->rows) {
        // A new entry starts whenever the module name changes from one row to the next. If the
        // rows of a module were split by another module's, its name would appear twice in held and
        // the comparison would fail, so order and contiguity are tested along with the counts.
        if (held.empty() || held.back().first != row.module)
            held.push_back({row.module, 0});
        ++held.back().second;
        sequences += row.isSequence();
        // Each module that holds a keyword is recorded, not just the last. An attribute held by
        // both the RT Dose and the Image Pixel module would give a list of two names and fail the
        // comparison with the single name below.
        moduleOf[row.keyword].push_back(row.module);
    }
    EXPECT_EQ(held, modules);
    EXPECT_EQ(sequences, 62);
    for (const char *keyword : {"SamplesPerPixel", "PhotometricInterpretation", "BitsAllocated", "BitsStored",
                                "HighBit", "PixelRepresentation", "ContentDate", "ContentTime", "InstanceNumber"})
        EXPECT_EQ(moduleOf[keyword], std::vector<std::string>{"RTDoseModule"}) << keyword;
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(DoseRead, AnotherObjectsOrAMissingSOPClassUIDFailsTheReadAndLeavesTheObjectEmpty)
{
    // The first pass gives the dataset the UID of another class, the second gives none. Both must
    // end in the same result code, but they differ in what is logged: an error for the wrong
    // value, a warning for the absent one.
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "a structure set's UID" : "no UID");
        KelDataset dataset;
        if (present)
            put(dataset, 0x0008, 0x0016, StructureSetUID);
        put(dataset, 0x3004, 0x0002, "GY");
        put(dataset, 0x0028, 0x0010, "2");
        Iod object;
        // The object is filled before the read so that the empty strings checked at the end prove
        // something: the failed read must drop the old study UID and units and must not take over
        // the units of the dataset either.
        setRequired(object);
        LogCapture log(WarningLevel);
        EXPECT_EQ(object.read(dataset), RT_EC_InvalidValue);
        EXPECT_EQ(log.count(ErrorLevel, "Invalid value for attribute SOPClassUID (0008,0016)"), present ? 1 : 0);
        EXPECT_EQ(log.count(WarningLevel, "SOPClassUID (0008,0016) absent in SOPCommonModule (type 1)"),
                  present ? 0 : 1);
        // A single message means that the read stops at the SOP Class UID check. Had it gone on,
        // the absent type-1 and type-2 members of the other modules would have been reported too.
        EXPECT_EQ(log.messages().size(), 1u) << ::testing::PrintToString(log.texts());
        // After the failed read even the SOP Class UID is empty, although a newly constructed
        // object holds the dose's UID.
        EXPECT_EQ(textOf(object, &Iod::getSOPClassUID), "");
        EXPECT_EQ(textOf(object, &Iod::getDoseUnits), "");
        EXPECT_EQ(textOf(object, &Iod::getStudyInstanceUID), "");
    }
}

// The presence tests of 17 of the 24 modules. The Patient, General Study, RT Series, Frame of
// Reference, General Equipment, RT Dose and SOP Common modules are not in the list. A new optional
// module belongs here, or the bare read and the full file will not check it.
const std::vector<Presence> PresenceTests = {
    &Iod::isClinicalTrialSubjectModulePresent, &Iod::isPatientStudyModulePresent,
    &Iod::isClinicalTrialStudyModulePresent,   &Iod::isClinicalTrialSeriesModulePresent,
    &Iod::isGeneralImageModulePresent,         &Iod::isImagePlaneModulePresent,
    &Iod::isImagePixelModulePresent,           &Iod::isMultiFrameModulePresent,
    &Iod::isOverlayPlaneModulePresent,         &Iod::isMultiFrameOverlayModulePresent,
    &Iod::isModalityLUTModulePresent,          &Iod::isRTDVHModulePresent,
    &Iod::isStructureSetModulePresent,         &Iod::isROIContourModulePresent,
    &Iod::isRTDoseROIModulePresent,            &Iod::isCommonInstanceReferenceModulePresent,
    &Iod::isFrameExtractionModulePresent};

// A missing type-1 or type-2 member costs a warning, not the read. The first list names such
// members of modules without a gate; the second names modules whose gates stay shut for this
// dataset, so that their absent members are no cause for a message.
TEST(DoseRead, ADatasetWithOnlyTheSOPClassUIDReportsTheAbsentMembersOfTheModulesReadAlways)
{
    Iod object;
    expectBareRead(object, DoseUID,
                   {"FrameOfReferenceUID (0020,0052) absent in FrameOfReferenceModule (type 1)",
                    "PositionReferenceIndicator (0020,1040) absent in FrameOfReferenceModule (type 2)",
                    "Manufacturer (0008,0070) absent in GeneralEquipmentModule (type 2)",
                    "DoseUnits (3004,0002) absent in RTDoseModule (type 1)",
                    "DoseType (3004,0004) absent in RTDoseModule (type 1)",
                    "DoseSummationType (3004,000A) absent in RTDoseModule (type 1)"},
                   {"ClinicalTrial", "ImagePlaneModule", "ImagePixelModule", "MultiFrameModule", "OverlayPlaneModule",
                    "MultiFrameOverlayModule", "RTDVHModule", "StructureSetModule", "ROIContourModule",
                    "RTDoseROIModule", "FrameExtractionModule"});
    // With false the test asks whether the module holds a value at all, with true also whether its
    // type-1 members are there. An empty module must answer no to both, even one that has no
    // type-1 member to miss.
    for (const Presence test : PresenceTests) {
        EXPECT_FALSE((object.*test)(false));
        EXPECT_FALSE((object.*test)(true));
    }
    // Validity is not completeness: the object has no units, no dose type and no study UID here
    // and is still valid. Whether it can be written is decided by the write.
    EXPECT_TRUE(object.isValid());
}

// One row of the gate table: put fills the dataset, and value turns what the object holds after
// the read into text, so that strings, numbers and item counts share one comparison. An ASSERT
// that fails inside put leaves that function, not the whole test.
struct GateCase {
    const char *name;
    std::function<void(KelItem &)> put;
    std::function<std::string(Iod &)> value; // what the object holds after the read
    const char *expected;
};

// There is no singular form, so the expected text for one item is "1 items".
std::string items(std::size_t n)
{
    return std::to_string(n) + " items";
}

// The cases mostly come in pairs: an optional member alone, which must be dropped with its module,
// and the same member beside a type-1 or type-2 tag of that module, which opens the gate and lets
// it through. Modules without a gate follow at the end of the table.
TEST(DoseRead, AGatedModuleIsReadOnlyWhenTheDatasetItselfHoldsOneOfItsTypeOneOrTwoTags)
{
    const std::vector<GateCase> cases = {
        {"slice location alone", [](KelItem &d) { put(d, 0x0020, 0x1041, "4.5"); },
         [](Iod &o) { return textOf(o, &Iod::getSliceLocation); }, ""},
        {"slice location with the slice thickness",
         [](KelItem &d) {
             put(d, 0x0020, 0x1041, "4.5");
             // Slice Thickness is a type-2 member of the Image Plane module. Its presence opens
             // the gate, and the slice location, lost in the case before, is then read.
             put(d, 0x0018, 0x0050, "2");
         },
         [](Iod &o) { return textOf(o, &Iod::getSliceLocation); }, "4.5"},
        {"pixel aspect ratio alone", [](KelItem &d) { put(d, 0x0028, 0x0034, "1\\1"); },
         [](Iod &o) { return textOf(o, &Iod::getPixelAspectRatio); }, ""},
        {"samples per pixel, the RT Dose module's, beside the aspect ratio",
         [](KelItem &d) {
             put(d, 0x0028, 0x0034, "1\\1");
             // Samples per Pixel is held in the RT Dose module and so does not open the Image
             // Pixel gate. The expected text " samples 1" has nothing before the space because the
             // aspect ratio is dropped, while the number itself is read.
             ASSERT_TRUE(d.putAndInsertUint16(KelTagKey(0x0028, 0x0002), 1).good());
         },
         [](Iod &o) {
             unsigned short samples = 0;
             o.getSamplesPerPixel(samples, 0);
             return textOf(o, &Iod::getPixelAspectRatio) + " samples " + std::to_string(samples);
         },
         " samples 1"},
        {"pixel aspect ratio with the columns",
         [](KelItem &d) {
             put(d, 0x0028, 0x0034, "1\\1");
             // Columns, unlike Samples per Pixel, still belongs to the Image Pixel module. It
             // opens the gate, and the same aspect ratio is now kept.
             ASSERT_TRUE(d.putAndInsertUint16(KelTagKey(0x0028, 0x0011), 4).good());
         },
         [](Iod &o) { return textOf(o, &Iod::getPixelAspectRatio); }, "1\\1"},
        {"stereo pairs with the number of frames",
         [](KelItem &d) {
             put(d, 0x0022, 0x0028, "NO");
             put(d, 0x0028, 0x0008, "3");
         },
         [](Iod &o) { return textOf(o, &Iod::getStereoPairsPresent); }, "NO"},
        {"an overlay description in group 6000", [](KelItem &d) { put(d, 0x6000, 0x0022, "Marks"); },
         [](Iod &o) { return textOf(o, &Iod::getOverlayDescription); }, ""},
        {"an overlay in group 6002",
         [](KelItem &d) {
             put(d, 0x6002, 0x0022, "Marks");
             // Overlay Rows would open the gate in group 6000. In group 6002 it opens nothing, and
             // the description of that group is not taken for the one in group 6000.
             ASSERT_TRUE(d.putAndInsertUint16(KelTagKey(0x6002, 0x0010), 4).good());
         },
         [](Iod &o) { return textOf(o, &Iod::getOverlayDescription); }, ""},
        {"an overlay description with the overlay type",
         [](KelItem &d) {
             put(d, 0x6000, 0x0022, "Marks");
             put(d, 0x6000, 0x0040, "G");
         },
         [](Iod &o) { return textOf(o, &Iod::getOverlayDescription); }, "Marks"},
        {"an image frame origin with the number of overlay frames",
         [](KelItem &d) {
             ASSERT_TRUE(d.putAndInsertUint16(KelTagKey(0x6000, 0x0051), 2).good());
             // The number of overlay frames is the type-1 member that opens the Multi-frame
             // Overlay gate; the frame origin 2 is the optional value that must come through with
             // it.
             put(d, 0x6000, 0x0015, "1");
         },
         [](Iod &o) {
             unsigned short origin = 0;
             o.getImageFrameOrigin(origin, 0);
             return std::to_string(origin);
         },
         "2"},
        {"the structure set name alone", [](KelItem &d) { put(d, 0x3006, 0x0004, "Set"); },
         [](Iod &o) { return textOf(o, &Iod::getStructureSetName); }, ""},
        {"the structure set name with its date",
         [](KelItem &d) {
             put(d, 0x3006, 0x0004, "Set");
             // The Structure Set Date is type 2, and that is enough to open the gate: the type-1
             // label is absent here and the name is read all the same.
             put(d, 0x3006, 0x0008, "20240105");
         },
         [](Iod &o) { return textOf(o, &Iod::getStructureSetName); }, "Set"},
        {"a ROI contour sequence inside another sequence's item",
         [](KelItem &d) { addDatasetItem(*addSequence(*addDatasetItem(*addSequence(d, {0x0008, 0x1115})),
                                                      {0x3006, 0x0039})); },
         [](Iod &o) { return items(o.getROIContourSequence().getNumberOfItems()); }, "0 items"},
        {"a ROI contour sequence", [](KelItem &d) { addDatasetItem(*addSequence(d, {0x3006, 0x0039})); },
         [](Iod &o) { return items(o.getROIContourSequence().getNumberOfItems()); }, "1 items"},
        {"a DVH normalization dose alone", [](KelItem &d) { put(d, 0x3004, 0x0042, "60"); },
         [](Iod &o) { return textOf(o, &Iod::getDVHNormalizationDoseValue); }, ""},
        {"a DVH normalization dose with a DVH sequence",
         [](KelItem &d) {
             put(d, 0x3004, 0x0042, "60");
             // The sequence gets an item without content. Its presence in the dataset opens the RT
             // DVH gate, whatever the item lacks.
             addDatasetItem(*addSequence(d, {0x3004, 0x0050}));
         },
         [](Iod &o) { return textOf(o, &Iod::getDVHNormalizationDoseValue); }, "60"},
        {"a dose ROI sequence", [](KelItem &d) { addDatasetItem(*addSequence(d, {0x3004, 0x0010})); },
         [](Iod &o) { return items(o.getRTDoseROISequence().getNumberOfItems()); }, "1 items"},
        {"a frame extraction sequence", [](KelItem &d) { addDatasetItem(*addSequence(d, {0x0008, 0x1164})); },
         [](Iod &o) { return items(o.getFrameExtractionSequence().getNumberOfItems()); }, "1 items"},
        {"a position reference indicator, read always",
         [](KelItem &d) { put(d, 0x0020, 0x1040, "XY"); },
         [](Iod &o) { return textOf(o, &Iod::getPositionReferenceIndicator); }, "XY"},
        {"image comments, read always", [](KelItem &d) { put(d, 0x0020, 0x4000, "Note"); },
         [](Iod &o) { return textOf(o, &Iod::getImageComments); }, "Note"},
        {"a rescale type, read always", [](KelItem &d) { put(d, 0x0028, 0x1054, "GY"); },
         [](Iod &o) { return textOf(o, &Iod::getRescaleType); }, "GY"},
    };
    for (const GateCase &c : cases)
        EXPECT_EQ(afterRead<Iod>(DoseUID, c.put, c.value), c.expected) << c.name;
}

// A gate is opened by a single tag, but then the whole module counts as meant to be there. The
// dataset opens three gates with one tag each, so the other required members of those modules are
// reported, and the object must later be completed before it can be written.
TEST(DoseRead, AnOpenGateReadsTheWholeModuleAndReportsItsAbsentAndEmptyMembers)
{
    KelDataset dataset;
    put(dataset, 0x0008, 0x0016, DoseUID);
    put(dataset, 0x0018, 0x0050, "2.5");
    addDatasetItem(*addSequence(dataset, {0x3004, 0x0050}));
    put(dataset, 0x3006, 0x0002, "Label");
    // Both elements are present with no value. They are type 1C in the RT Dose module, where
    // absence is not reported because the condition may not apply; an element that is there but
    // empty is reported.
    ASSERT_TRUE(dataset.insert(new KelDecimalString(KelTag(0x3004, 0x000E, EVR_DS), 0)).good());
    ASSERT_TRUE(dataset.insert(new KelUnsignedShort(KelTag(0x0028, 0x0103, EVR_US))).good());
    Iod object;
    LogCapture log(WarningLevel);
    EXPECT_TRUE(object.read(dataset).good());
    for (const char *warning : {"PixelSpacing (0028,0030) absent in ImagePlaneModule (type 1)",
                                "ImageOrientationPatient (0020,0037) absent in ImagePlaneModule (type 1)",
                                "ImagePositionPatient (0020,0032) absent in ImagePlaneModule (type 1)",
                                "ReferencedStructureSetSequence (300C,0060) absent in RTDVHModule (type 1)",
                                "StructureSetDate (3006,0008) absent in StructureSetModule (type 2)",
                                "StructureSetROISequence (3006,0020) absent in StructureSetModule (type 1)",
                                "DoseGridScaling (3004,000E) empty in RTDoseModule (type 1C)",
                                "PixelRepresentation (0028,0103) empty in RTDoseModule (type 1C)"})
        EXPECT_EQ(log.count(WarningLevel, warning), 1) << warning << ::testing::PrintToString(log.texts());
    // In each pair the first call finds the one value that was read and the second misses type-1
    // members: the image plane has no spacing, orientation or position, the DVH module no
    // structure set reference, the structure set no ROI sequence.
    EXPECT_TRUE(object.isImagePlaneModulePresent(false));
    EXPECT_FALSE(object.isImagePlaneModulePresent(true));
    EXPECT_TRUE(object.isRTDVHModulePresent(false));
    EXPECT_FALSE(object.isRTDVHModulePresent(true));
    EXPECT_TRUE(object.isStructureSetModulePresent(false));
    EXPECT_FALSE(object.isStructureSetModulePresent(true));

    // Written, the absent type-1 sequence fails the write until it has an item, and the empty
    // type-2 date is then written empty.
    setRequired(object);
    // The Image Plane module comes before the RT DVH module in the write order and still lacks its
    // Pixel Spacing. The write stops there, which is why the DVH sequence is not in the dataset.
    KelDataset refused;
    EXPECT_EQ(object.write(refused), RT_EC_InvalidValue);
    EXPECT_FALSE(refused.tagExists(KelTagKey(0x3004, 0x0050)));
    check(object.setPixelSpacing("2\\2"));
    check(object.setImageOrientationPatient("1\\0\\0\\0\\1\\0"));
    check(object.setImagePositionPatient("0\\0\\0"));
    LumStructureSetROISequence::Item &roi = add(object.getStructureSetROISequence());
    check(roi.setROINumber("1"));
    check(roi.setReferencedFrameOfReferenceUID(uid(3)));
    // The item that was read is empty and would fail the write by itself. It is removed before
    // addHistogram appends a complete one together with the structure set reference.
    object.getDVHSequence().clear();
    addHistogram(object);
    KelDataset written;
    check(object.write(written));
    EXPECT_TRUE(written.tagExists(KelTagKey(0x3004, 0x0050)));
    EXPECT_TRUE(written.tagExists(KelTagKey(0x3006, 0x0008)));
    EXPECT_EQ(stringIn(written, KelTagKey(0x3006, 0x0008)), "");
    // The slice thickness was read at the start and not set again, so it also shows that the
    // refused write left the object's values in place.
    EXPECT_EQ(stringIn(written, KelTagKey(0x0018, 0x0050)), "2.5");
}

// Ordinary DICOM modules would share these attributes. Here a value must be reported, counted and
// written for the RT Dose module and leave the General Image and Image Pixel modules out of it.
TEST(DoseRead, TheNineAttributesHeldOnceAreReadWrittenAndReportedInTheRTDoseModule)
{
    KelDataset dataset;
    put(dataset, 0x0008, 0x0016, DoseUID);
    // Beside four of the nine attributes the loop stores Rows 2 and Columns 3, which do belong to
    // the Image Pixel module and open its gate. The high bit fits the rest: 32 bits stored are
    // numbered 0 to 31.
    for (const auto &[element, value] : std::vector<std::pair<unsigned short, unsigned short>>{
             {0x0002, 1}, {0x0010, 2}, {0x0011, 3}, {0x0100, 32}, {0x0101, 32}, {0x0102, 31}})
        ASSERT_TRUE(dataset.putAndInsertUint16(KelTagKey(0x0028, element), value).good());
    put(dataset, 0x0028, 0x0004, "MONOCHROME2");
    put(dataset, 0x0008, 0x0023, "20240105");
    put(dataset, 0x0008, 0x0033, "101500");
    put(dataset, 0x0020, 0x0013, "7");
    Iod object;
    LogCapture log(WarningLevel);
    EXPECT_TRUE(object.read(dataset).good());
    // PixelRepresentation, absent, is a type-1C member of the RT Dose module: not reported. No
    // message names the image pixel or general image module.
    for (const std::string &message : log.texts()) {
        EXPECT_EQ(message.find("ImagePixelModule"), std::string::npos) << message;
        EXPECT_EQ(message.find("GeneralImageModule"), std::string::npos) << message;
        EXPECT_EQ(message.find("PixelRepresentation"), std::string::npos) << message;
    }
    unsigned short samples = 0, bits = 0, high = 0;
    check(object.getSamplesPerPixel(samples, 0));
    check(object.getBitsAllocated(bits, 0));
    check(object.getHighBit(high, 0));
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(high, 31);
    EXPECT_EQ(textOf(object, &Iod::getPhotometricInterpretation), "MONOCHROME2");
    EXPECT_EQ(textOf(object, &Iod::getContentDate), "20240105");
    EXPECT_EQ(textOf(object, &Iod::getContentTime), "101500");
    int instance = 0;
    check(object.getInstanceNumber(instance, 0));
    EXPECT_EQ(instance, 7);
    // Content Date, Content Time and Instance Number were all read, yet the General Image module
    // holds no value because they count for the RT Dose module. The Image Pixel module is complete
    // with Rows and Columns; missing pixel data do not change that.
    EXPECT_FALSE(object.isGeneralImageModulePresent(false));
    EXPECT_TRUE(object.isImagePixelModulePresent(true));

    setRequired(object);
    KelDataset written;
    check(object.write(written));
    for (const KelTagKey tag : {KelTagKey(0x0028, 0x0002), KelTagKey(0x0028, 0x0004), KelTagKey(0x0028, 0x0100),
                                KelTagKey(0x0028, 0x0102), KelTagKey(0x0008, 0x0023), KelTagKey(0x0020, 0x0013)})
        EXPECT_TRUE(written.tagExists(tag)) << tag;
    // A type-1C member without a value is left out of the write. A type-2 member in the same state
    // would be written empty.
    EXPECT_FALSE(written.tagExists(KelTagKey(0x0028, 0x0103)));
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(DoseWrite, AFreshObjectWritesThePatientsTypeTwoMembersAndFailsAtTheStudyUID)
{
    // The Patient module is written first, and its four type-2 members need no value. The General
    // Study module then fails at its type-1 UID. The dataset keeps what was put into it before the
    // failure, so a caller must not take the dataset of a failed write for an untouched one.
    Iod object;
    KelDataset dataset;
    EXPECT_EQ(object.write(dataset), RT_EC_InvalidValue);
    EXPECT_EQ(tagsOf(dataset), (std::vector<KelTagKey>{{0x0010, 0x0010}, {0x0010, 0x0020}, {0x0010, 0x0030},
                                                       {0x0010, 0x0040}}));
    for (unsigned long i = 0; i < dataset.card(); ++i)
        EXPECT_TRUE(dataset.getElement(i)->isEmpty(true));
}

// The write merges into a dataset that may already hold elements. The test starts with a wrong
// class UID in the object and two patient elements in the dataset to show which of them survive.
TEST(DoseWrite, TheMinimalObjectWritesItsValuesAndTheEmptyTypeTwoMembersOfTheModulesWrittenAlways)
{
    Iod object;
    setRequired(object);
    check(object.setSOPClassUID(StructureSetUID));
    KelDataset dataset;
    // Two elements of the Patient module with opposite fates. The comment is optional and the
    // object has no value for it, so the dataset keeps its own. The name is type 2, so the
    // object's empty value replaces the one in the dataset.
    put(dataset, 0x0010, 0x4000, "Kept comment");
    put(dataset, 0x0010, 0x0010, "Replaced^Name");
    check(object.write(dataset));
    // The 23 tags are the eight required values, the SOP Class UID, the kept comment and 13 type-2
    // members written empty. No tag of an optional module is among them.
    EXPECT_EQ(tagsOf(dataset),
              (std::vector<KelTagKey>{{0x0008, 0x0016}, {0x0008, 0x0018}, {0x0008, 0x0020}, {0x0008, 0x0030},
                                      {0x0008, 0x0050}, {0x0008, 0x0060}, {0x0008, 0x0070}, {0x0008, 0x0090},
                                      {0x0008, 0x1070}, {0x0010, 0x0010}, {0x0010, 0x0020}, {0x0010, 0x0030},
                                      {0x0010, 0x0040}, {0x0010, 0x4000}, {0x0020, 0x000D}, {0x0020, 0x000E},
                                      {0x0020, 0x0010}, {0x0020, 0x0011}, {0x0020, 0x0052}, {0x0020, 0x1040},
                                      {0x3004, 0x0002}, {0x3004, 0x0004}, {0x3004, 0x000A}}));
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0010, 0x4000)), "Kept comment");
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0010, 0x0010)), "");
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0008, 0x0016)), DoseUID);
    // The write corrects the object as well as the dataset: the structure set's UID set above is
    // gone from both.
    EXPECT_EQ(textOf(object, &Iod::getSOPClassUID), DoseUID);
}

// Modules are written in order and each stops at its first missing type-1 member. The two tags of
// a case mark the place of the failure: the first is written before it, the second would come
// after it.
TEST(DoseWrite, AnOptionalModuleWithAValueIsWrittenAndItsFirstEmptyTypeOneMemberFailsTheWrite)
{
    // Two marks in the write order. The RT Dose module follows the overlay modules and precedes
    // the RT DVH and Structure Set modules, so Dose Units is still missing when an overlay fails
    // and already written when a DVH fails. The SOP Common module comes later than all of these.
    const KelTagKey doseUnits(0x3004, 0x0002), sopClass(0x0008, 0x0016);
    const std::vector<WriteFailureCase<Iod>> cases = {
        {"a slice location", [](Iod &o) { check(o.setSliceLocation("4.5")); },
         "PixelSpacing (0028,0030) absent in ImagePlaneModule (type 1)", KelTagKey(0x0008, 0x0070),
         KelTagKey(0x0020, 0x1041)},
        {"overlay attributes without overlay data",
         [](Iod &o) {
             // These are the type-1 members of the Overlay Plane module apart from Overlay Data,
             // which has no setter. They must all be given, or the write would stop at an earlier
             // one and report that instead.
             check(o.setOverlayRows(4, 0));
             check(o.setOverlayColumns(4, 0));
             check(o.setOverlayType("G"));
             check(o.setOverlayOrigin(1, 0));
             check(o.setOverlayOrigin(1, 1));
             check(o.setOverlayBitsAllocated(1, 0));
             check(o.setOverlayBitPosition(0, 0));
         },
         "OverlayData (6000,3000) absent in OverlayPlaneModule (type 1)", KelTagKey(0x6000, 0x0102), doseUnits},
        {"a DVH normalization dose", [](Iod &o) { check(o.setDVHNormalizationDoseValue("60")); },
         "ReferencedStructureSetSequence (300C,0060) absent in RTDVHModule (type 1)", doseUnits,
         KelTagKey(0x3004, 0x0042)},
        {"a DVH item without its type", [](Iod &o) {
             // The complete histogram carries the structure set reference and a valid first item,
             // so the write gets past both. It then fails inside the second, empty item, at the
             // first type-1 member of that item.
             addHistogram(o);
             check(o.setDVHNormalizationDoseValue("60"));
             add(o.getDVHSequence());
         },
         "DVHReferencedROISequence (3004,0060) absent in DVHSequence (type 1)", KelTagKey(0x3004, 0x0042),
         sopClass},
        {"a number of overlay frames, no overlay", [](Iod &o) { check(o.setImageFrameOrigin(1, 0)); },
         "NumberOfFramesInOverlay (6000,0015) absent in MultiFrameOverlayModule (type 1)",
         KelTagKey(0x0020, 0x1040), KelTagKey(0x6000, 0x0051)},
        {"a structure set description", [](Iod &o) { check(o.setStructureSetDescription("Set")); },
         "StructureSetLabel (3006,0002) absent in StructureSetModule (type 1)", doseUnits, KelTagKey(0x3006, 0x0006)},
        {"a frame extraction item without its source", [](Iod &o) { add(o.getFrameExtractionSequence()); },
         "MultiFrameSourceSOPInstanceUID (0008,1167) absent in FrameExtractionSequence (type 1)", sopClass,
         KelTagKey(0x0008, 0x1164)},
        {"stereo pairs", [](Iod &o) { check(o.setStereoPairsPresent("NO")); },
         "FrameIncrementPointer (0028,0009) absent in MultiFrameModule (type 1)", KelTagKey(0x0020, 0x1040),
         KelTagKey(0x0022, 0x0028)},
        {"a pixel padding range limit", [](Iod &o) { check(o.setPixelPaddingRangeLimit(5, 0)); },
         "Rows (0028,0010) absent in ImagePixelModule (type 1)", KelTagKey(0x0020, 0x1040), KelTagKey(0x0028, 0x0121)},
    };
    // setRequired is passed along so that the mandatory modules are complete and the failure can
    // come from the module that a case adds.
    expectWriteFailures(cases, setRequired);
}

// Each case gives one optional value, which makes the module present, and then the type-1 members
// still needed to write it. A null pointer stands where nothing is left to fill in, and the last
// tag is the element that shows whether the module was written.
TEST(DoseWrite, PresenceTestsOfTheDosesModulesDecideWhatIsWritten)
{
    const std::vector<PresenceCase<Iod>> cases = {
        {"GeneralImage", &Iod::isGeneralImageModulePresent, [](Iod &o) { check(o.setImageType("DERIVED\\SECONDARY")); },
         nullptr, KelTagKey(0x0008, 0x0008)},
        {"ImagePlane", &Iod::isImagePlaneModulePresent, [](Iod &o) { check(o.setSliceThickness("2")); },
         [](Iod &o) {
             check(o.setPixelSpacing("2\\2"));
             check(o.setImageOrientationPatient("1\\0\\0\\0\\1\\0"));
             check(o.setImagePositionPatient("0\\0\\0"));
         },
         KelTagKey(0x0018, 0x0050)},
        {"ImagePixel", &Iod::isImagePixelModulePresent,
         [](Iod &o) {
             // Two 16-bit words make the Image Pixel module present but leave its type-1 members
             // out. The next step adds them to match: 1 row times 2 columns gives the 2 pixels.
             const unsigned short words[] = {1, 2};
             check(o.getPixelData().putUint16Array(words, 2));
         },
         [](Iod &o) {
             check(o.setRows(1, 0));
             check(o.setColumns(2, 0));
         },
         KelTagKey(0x7FE0, 0x0010)},
        {"MultiFrame", &Iod::isMultiFrameModulePresent, [](Iod &o) { check(o.setStereoPairsPresent("NO")); },
         [](Iod &o) {
             check(o.setNumberOfFrames("1"));
             // The pointer is given as the text of a tag, here that of the Grid Frame Offset
             // Vector, the attribute by which the frames of a dose are spaced.
             check(o.setFrameIncrementPointer("(3004,000C)"));
         },
         KelTagKey(0x0022, 0x0028)},
        {"MultiFrameOverlay", &Iod::isMultiFrameOverlayModulePresent,
         [](Iod &o) { check(o.setImageFrameOrigin(1, 0)); },
         [](Iod &o) { check(o.setNumberOfFramesInOverlay("1")); }, KelTagKey(0x6000, 0x0051)},
        {"ModalityLUT", &Iod::isModalityLUTModulePresent, [](Iod &o) { check(o.setRescaleSlope("1")); }, nullptr,
         KelTagKey(0x0028, 0x1053)},
        {"RTDVH", &Iod::isRTDVHModulePresent, [](Iod &o) { check(o.setDVHNormalizationPoint("0\\0\\0")); },
         addHistogram,
         KelTagKey(0x3004, 0x0040)},
        {"StructureSet", &Iod::isStructureSetModulePresent, [](Iod &o) { check(o.setStructureSetName("Set")); },
         [](Iod &o) {
             // The label and a ROI sequence are the type-1 members that the name alone leaves
             // missing. The ROI item needs a number and a frame of reference of its own, since the
             // write also checks inside items.
             check(o.setStructureSetLabel("Label"));
             LumStructureSetROISequence::Item &roi = add(o.getStructureSetROISequence());
             check(roi.setROINumber("1"));
             check(roi.setReferencedFrameOfReferenceUID(uid(3)));
         },
         KelTagKey(0x3006, 0x0004)},
        {"RTDoseROI", &Iod::isRTDoseROIModulePresent,
         [](Iod &o) {
             // The one item is filled completely here, so the module is both present and ready to
             // be written, and no second step is needed.
             LumRTDoseROISequence::Item &roi = add(o.getRTDoseROISequence());
             check(roi.setReferencedROINumber("1"));
             check(roi.setDoseUnits("GY"));
             check(roi.setDoseValue("60"));
         },
         nullptr, KelTagKey(0x3004, 0x0010)},
    };
    expectPresenceDecidesWrite(cases, setRequired);

    // An item counts as a value, whatever it holds.
    Iod withItems;
    add(withItems.getFrameExtractionSequence());
    // True is returned although the item lacks its source UID, for which a write would fail. The
    // presence test counts items and does not look into them, so its answer does not promise that
    // the write succeeds.
    EXPECT_TRUE(withItems.isFrameExtractionModulePresent(true));
    add(withItems.getROIContourSequence());
    EXPECT_TRUE(withItems.isROIContourModulePresent(false));
    // An empty image plane element read from a dataset opens the module's gate but is no value:
    // the module is left out of the write, not even its type-2 slice thickness is written.
    KelDataset emptySpacing;
    put(emptySpacing, 0x0008, 0x0016, DoseUID);
    ASSERT_TRUE(emptySpacing.insert(new KelDecimalString(KelTag(0x0028, 0x0030, EVR_DS), 0)).good());
    Iod spacing;
    check(spacing.read(emptySpacing));
    EXPECT_FALSE(spacing.isImagePlaneModulePresent(false));
    setRequired(spacing);
    KelDataset written;
    check(spacing.write(written));
    EXPECT_FALSE(written.tagExists(KelTagKey(0x0018, 0x0050)));
    EXPECT_FALSE(written.tagExists(KelTagKey(0x0028, 0x0030)));
}

// ---------------------------------------------------------------------------------------------
// Life cycle and the accessors of the dose's own modules

TEST(DoseObject, TheDosesOwnAccessorsCheckTheirVMAndHandOutTheirValues)
{
    Iod object;
    check(object.setGridFrameOffsetVector("0\\2.5\\5"));
    // With the second argument true the number of values is checked, and a single offset is too
    // few. The refused call leaves the stored value alone: the three offsets set before it are
    // read back next.
    EXPECT_EQ(object.setGridFrameOffsetVector("0", true), EC_ValueMultiplicityViolated);
    UtVector<double> offsets;
    check(object.getGridFrameOffsetVector(offsets));
    EXPECT_EQ(offsets, (UtVector<double>{0.0, 2.5, 5.0}));
    double offset = 0.0;
    // Positions count from 0, so position 1 of 0\2.5\5 is 2.5.
    check(object.getGridFrameOffsetVector(offset, 1));
    EXPECT_EQ(offset, 2.5);
    EXPECT_EQ(textOf(object, &Iod::getGridFrameOffsetVector), "0\\2.5\\5");
    // The point needs exactly three coordinates, so one value fewer and one more are both tried.
    for (const char *refused : {"1\\2", "1\\2\\3\\4"})
        EXPECT_TRUE(object.setNormalizationPoint(refused, true).bad()) << refused;
    check(object.setNormalizationPoint("1\\2\\3"));
    // One to three values are allowed. The list goes through the three accepted counts, and the
    // four values after it pass the upper limit.
    for (const char *accepted : {"IMAGE", "IMAGE\\ROI_OVERRIDE", "IMAGE\\ROI_OVERRIDE\\WATER"})
        check(object.setTissueHeterogeneityCorrection(accepted));
    EXPECT_TRUE(object.setTissueHeterogeneityCorrection("IMAGE\\ROI_OVERRIDE\\WATER\\IMAGE", true).bad());
    EXPECT_TRUE(object.setDVHNormalizationPoint("1\\2", true).bad());
    EXPECT_TRUE(object.setDVHNormalizationDoseValue("1\\2", true).bad());
    EXPECT_TRUE(object.setNumberOfFrames("1\\2", true).bad());
    check(object.setHighBit(40, 0)); // numbers are stored untested

    // Words and bytes: counts in words and in bytes, no copy, nothing for an empty member.
    std::vector<unsigned short> table(256);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<unsigned short>(i * 3);
    check(object.setRedPaletteColorLookupTableData(table.data(), table.size()));
    unsigned short *words = nullptr;
    unsigned long wordCount = 0;
    // The count is in 16-bit words, 256 for this table, not in the 512 bytes they take up. The
    // pointer leads into the object's own storage, so the caller must not free it and should copy
    // what it needs to keep.
    check(object.getRedPaletteColorLookupTableData(words, &wordCount));
    ASSERT_EQ(wordCount, 256u);
    EXPECT_EQ(std::vector<unsigned short>(words, words + wordCount), table);
    const std::vector<unsigned char> profile(512, 7);
    check(object.setICCProfile(profile.data(), profile.size()));
    unsigned char *bytes = nullptr;
    unsigned long byteCount = 0;
    check(object.getICCProfile(bytes, &byteCount));
    EXPECT_EQ(byteCount, 512u);
    // The count starts at 9 so that the 0 checked below must have been written by the getter for
    // the empty blue table. The call for the green table shows that the count may be left out by
    // passing a null pointer.
    byteCount = 9;
    object.getGreenPaletteColorLookupTableData(words, nullptr);
    object.getBluePaletteColorLookupTableData(words, &byteCount);
    EXPECT_EQ(byteCount, 0u);
    // The origin is a pair of signed values set one position at a time. The second is negative,
    // which an unsigned type would turn into 65533, and the positions are read back in reverse to
    // show that each keeps its own value.
    check(object.setOverlayOrigin(7, 0));
    check(object.setOverlayOrigin(-3, 1));
    short origin = 0;
    check(object.getOverlayOrigin(origin, 1));
    EXPECT_EQ(origin, -3);
    check(object.getOverlayOrigin(origin, 0));
    EXPECT_EQ(origin, 7);
    // The three descriptor values are 10, 11 and 12, filled from position 0 upwards, so position 2
    // must return 12.
    for (unsigned long pos = 0; pos < 3; ++pos)
        check(object.setRedPaletteColorLookupTableDescriptor(static_cast<unsigned short>(10 + pos), pos));
    unsigned short descriptor = 0;
    check(object.getRedPaletteColorLookupTableDescriptor(descriptor, 2));
    EXPECT_EQ(descriptor, 12);
    const Iod &constant = object;
    // Comparing addresses shows that the const and the non-const getter hand out the same member
    // by reference, not a copy of it.
    EXPECT_EQ(&constant.getPixelData(), &object.getPixelData());
    EXPECT_EQ(&constant.getReferencedTreatmentRecordSequence(), &object.getReferencedTreatmentRecordSequence());
}

// Overlay Data can enter the object by a read and leave it by a write, so the test brings it in
// through a dataset and looks for it in the written result of each copy.
TEST(DoseObject, CopiesAreDeepClearEmptiesEveryMemberAndOverlayDataTravelsWithoutAccessors)
{
    KelDataset dataset;
    put(dataset, 0x0008, 0x0016, DoseUID);
    const unsigned short overlay[] = {0x0F0F, 0xF0F0};
    ASSERT_TRUE(dataset.putAndInsertUint16Array(KelTagKey(0x6000, 0x3000), overlay, 2).good());
    Iod read;
    check(read.read(dataset));
    setRequired(read);
    // The rest of the Overlay Plane module must be complete, or the write would stop before it
    // reaches the overlay data. The sizes agree: 4 rows times 8 columns at one bit each are 32
    // bits, the two words stored above.
    check(read.setOverlayRows(4, 0));
    check(read.setOverlayColumns(8, 0));
    check(read.setOverlayType("G"));
    check(read.setOverlayOrigin(1, 0));
    check(read.setOverlayOrigin(1, 1));
    check(read.setOverlayBitsAllocated(1, 0));
    check(read.setOverlayBitPosition(0, 0));
    add(read.getDVHSequence());
    add(read.getDVHSequence());
    const unsigned short pixels[] = {1, 2, 3};
    check(read.getPixelData().putUint16Array(pixels, 3));
    check(read.setRows(1, 0));
    check(read.setColumns(3, 0));

    Iod copy(read);
    Iod assigned;
    // The target holds an item before the assignment. The count of 2 checked in the loop shows
    // that assignment replaces the items; appending would give 3.
    add(assigned.getDVHSequence());
    assigned = read;
    for (Iod *object : {&copy, &assigned}) {
        ASSERT_EQ(object->getDVHSequence().getNumberOfItems(), 2u);
        // The added item must not show up in the source, as it would if the copies shared their
        // sequence. It also brings each copy to three items, the number that the self-assignment
        // further down must keep.
        add(object->getDVHSequence());
        EXPECT_EQ(read.getDVHSequence().getNumberOfItems(), 2u);
        EXPECT_EQ(object->getPixelData().getLength(), 6u);
        // OverlayData reaches a dataset only through a write (which the empty DVH item then fails).
        KelDataset out;
        // The write fails in the RT DVH module, which comes after the overlay. The overlay data
        // are therefore already in the dataset, and the second word is enough to tell that both
        // words arrived.
        EXPECT_EQ(object->write(out), RT_EC_InvalidValue);
        unsigned short word = 0;
        ASSERT_TRUE(out.findAndGetUint16(KelTagKey(0x6000, 0x3000), word, 1).good());
        EXPECT_EQ(word, 0xF0F0);
    }
    // Assigning the object to itself must keep its contents. An operator that emptied the target
    // before copying would lose the three items here.
    Iod &self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.getDVHSequence().getNumberOfItems(), 3u);

    // Clearing does not bring back the state after construction: the SOP Class UID becomes empty
    // too, while a fresh object holds the dose's UID. The cleared object still counts as valid.
    assigned.clear();
    EXPECT_TRUE(assigned.getPixelData().isEmpty());
    EXPECT_TRUE(assigned.getDVHSequence().isEmpty());
    EXPECT_EQ(textOf(assigned, &Iod::getSOPClassUID), "");
    EXPECT_FALSE(assigned.isOverlayPlaneModulePresent(false));
    EXPECT_TRUE(assigned.isValid());
    Iod fresh;
    EXPECT_EQ(textOf(fresh, &Iod::getSOPClassUID), DoseUID);
}

// ---------------------------------------------------------------------------------------------
// A file with every attribute of the object, written by pydicom

TEST(DoseFile, AFileWithEveryModuleFilledReadsWritesAndSavesUnchanged)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const schematables::ObjectDesc *desc = schematables::findObjectClass("LumDoseIOD");
    ASSERT_NE(desc, nullptr);
    const std::string input = testutil::tmpPath("every_dose_attribute.dcm");
    const std::string output = testutil::tmpPath("every_dose_attribute_saved.dcm");
    // The file is made from the same descriptor table whose module counts are tested above, so an
    // attribute added to the table also enters this round trip.
    objectfiles::writeEveryAttribute(*desc, input);
    Iod object;
    objectfiles::readWriteSave(object, input, output);
    // Passing true asks for the type-1 members as well, so this shows that the optional modules
    // came through the read complete, not just with some value.
    for (const Presence test : PresenceTests)
        EXPECT_TRUE((object.*test)(true));
    // The references from plan to fraction group to beam to control point are all there.
    LumReferencedRTPlanSequence &plans = object.getReferencedRTPlanSequence();
    // The count is asserted at each level before the first item is taken. A missing item then ends
    // the test there instead of being asked for in an empty sequence.
    ASSERT_EQ(plans.getNumberOfItems(), 1u);
    LumReferencedFractionGroupSequence &groups = plans.getItem(0).getReferencedFractionGroupSequence();
    ASSERT_EQ(groups.getNumberOfItems(), 1u);
    LumReferencedBeamSequenceInRTDoseModule &beams = groups.getItem(0).getReferencedBeamSequence();
    ASSERT_EQ(beams.getNumberOfItems(), 1u);
    EXPECT_EQ(beams.getItem(0).getReferencedControlPointSequence().getNumberOfItems(), 1u);
    objectfiles::expectSameFiles(input, output, 1500);
}

} // namespace
