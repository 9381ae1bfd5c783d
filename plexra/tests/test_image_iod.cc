// LumImageIOD: its members module by module (the pixel description and the image type in the RT
// Image module), the SOP Class UID check, the read gates (the frame of reference gated, the image
// pixels not), the write rules by type, the first failure and what precedes it, the presence
// tests; copies, clearing and the accessors of the RT Image module's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "schematables.h"
#include "test_image_fixture.h"

namespace {

using namespace plexratest;
using Iod = LumImageIOD;
using TextGetter = UtCondition (Iod::*)(UtString &, signed long) const;

// The class the object under test writes and accepts. DoseUID below is a well-formed UID of
// another class, so a test that uses it fails on the class itself and not on a malformed value.
const char *const ImageUID = "1.2.840.10008.5.1.4.1.1.481.1";
const char *const DoseUID = "1.2.840.10008.5.1.4.1.1.481.2";
const KelTagKey SOPClassTag(0x0008, 0x0016);
const KelTagKey SOPInstanceTag(0x0008, 0x0018);

// Returns the whole element as text, with several values joined by backslashes (a label of two
// values comes back as A\B) and a cleared member as an empty string. The TextGetter parameter also
// picks the UtString form where a getter is overloaded, so callers can pass a plain member
// pointer.
std::string all(const Iod &image, TextGetter getter)
{
    return textOf(image, getter);
}

// Keeps warnings only. A capture opened at WarningLevel holds errors too, so tests that must see
// complete silence compare log.texts() instead.
std::vector<std::string> warnings(const LogCapture &log)
{
    return log.texts(WarningLevel);
}

// Matches the whole message, not a part of it, so the tag, module and type in the text must agree
// as well.
bool saw(const std::vector<std::string> &texts, const std::string &text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// An item referencing an instance of its own.
template <class Item>
void reference(Item &item)
{
    // Works for any item type with these two setters. The instance number 9 differs from the 1 to
    // 3 that the fixture gives the study, series and image.
    check(item.setReferencedSOPClassUID(ImageUID));
    check(item.setReferencedSOPInstanceUID(uid(9)));
}

// A one-argument form that can be passed as a function to the shared expect helpers. The fixture's
// function has default arguments, which a function pointer does not carry.
void setRequired(Iod &image)
{
    imagetest::setRequired(image);
}

// A dataset that the required values wrote, with the SOP Class UID.
void writeRequired(KelDataset &dataset)
{
    // The dataset comes from write() itself, so it holds the empty type-2 elements as well as the
    // values set. The read tests that start from it can therefore expect no warnings beyond those
    // their own change causes.
    Iod required;
    setRequired(required);
    check(required.write(dataset));
}

// ---------------------------------------------------------------------------------------------
// Members

TEST(ImageMembers, TheObjectHoldsItsModulesWithThePixelDescriptionAndImageTypeInTheRTImageModule)
{
    // The schema table, not the class, is examined here. Other tests derive their expected
    // messages from the same rows, so a mistake in the table has to show up in this test.
    const schematables::ObjectDesc *desc = schematables::findObjectClass("LumImageIOD");
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->uid, ImageUID);
    std::vector<std::string> modules;
    std::map<std::string, std::string> moduleOf;
    std::map<std::string, std::pair<int, int>> counts; // elements, sequences
    for (const schematables::RowDesc &row : desc->rows) {
        // A name is added only when it differs from the previous row's module. A module whose rows
        // were split into two runs would be listed twice and fail the comparison with the expected
        // order.
        if (modules.empty() || modules.back() != row.module)
            modules.push_back(row.module);
        // A repeated keyword overwrites its earlier entry, which leaves the map smaller than the
        // row list. That is why the row count and the map size are both compared with 295.
        moduleOf[row.keyword] = row.module;
        (row.isSequence() ? counts[row.module].second : counts[row.module].first)++;
    }
    EXPECT_EQ(desc->rows.size(), 295u);
    EXPECT_EQ(moduleOf.size(), 295u) << "a keyword held twice";
    const std::vector<std::string> expected = {
        "PatientModule", "ClinicalTrialSubjectModule", "GeneralStudyModule", "PatientStudyModule",
        "ClinicalTrialStudyModule", "RTSeriesModule", "ClinicalTrialSeriesModule", "FrameOfReferenceModule",
        "GeneralEquipmentModule", "GeneralImageModule", "GeneralReferenceModule", "ImagePixelModule",
        "ContrastBolusModule", "CineModule", "MultiFrameModule", "DeviceModule", "RTImageModule",
        "ModalityLUTModule", "VOILUTModule", "ApprovalModule", "SOPCommonModule", "CommonInstanceReferenceModule",
        "FrameExtractionModule"};
    // Compares order as well as content. The order matters because a write that fails leaves
    // behind just the modules before the failure.
    EXPECT_EQ(modules, expected);
    // Elements first, sequences second. The fifteen modules listed account for 263 of the 295
    // rows; the other 32 belong to the eight modules not listed and are checked only through the
    // total.
    const std::map<std::string, std::pair<int, int>> sizes = {
        {"PatientModule", {23, 13}}, {"GeneralStudyModule", {10, 9}}, {"PatientStudyModule", {19, 4}},
        {"RTSeriesModule", {14, 5}}, {"GeneralEquipmentModule", {13, 1}}, {"GeneralImageModule", {18, 2}},
        {"GeneralReferenceModule", {1, 5}}, {"ImagePixelModule", {17, 0}}, {"ContrastBolusModule", {10, 2}},
        {"CineModule", {11, 1}}, {"DeviceModule", {0, 1}}, {"RTImageModule", {47, 3}},
        {"VOILUTModule", {4, 1}}, {"SOPCommonModule", {17, 11}}, {"FrameExtractionModule", {0, 1}}};
    for (const auto &size : sizes)
        EXPECT_EQ(counts[size.first], size.second) << size.first;
    // These keywords could also belong to the image pixel or general image module, but each is
    // held once, here. A missing SamplesPerPixel is therefore reported for RTImageModule, after
    // Rows and Columns of ImagePixelModule have been written.
    for (const char *keyword : {"SamplesPerPixel", "PhotometricInterpretation", "BitsAllocated", "BitsStored",
                                "HighBit", "PixelRepresentation", "ImageType"})
        EXPECT_EQ(moduleOf[keyword], "RTImageModule") << keyword;
    EXPECT_EQ(moduleOf["InstanceNumber"], "GeneralImageModule");
    EXPECT_EQ(moduleOf["PixelData"], "ImagePixelModule");
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(ImageRead, OnlyADatasetWithTheRTImageSOPClassReadsAndAFailedReadLeavesTheObjectCleared)
{
    // Each case expects exactly one message, either a warning about the element or an error about
    // its value. A null sopClass leaves the element out, while an empty string puts it in without
    // a value; the two give different warnings.
    struct Case {
        const char *name;
        const char *sopClass; // null: absent
        const char *warning;  // null: none
        int errors;
    };
    // Three cases fail on the element's presence or number of values and produce a warning. The RT
    // Dose case passes those checks with one proper value and fails on the comparison with the
    // expected class, which is logged as an error.
    const std::vector<Case> cases = {
        {"absent", nullptr, "SOPClassUID (0008,0016) absent in SOPCommonModule (type 1)", 0},
        {"empty", "", "SOPClassUID (0008,0016) empty in SOPCommonModule (type 1)", 0},
        {"an RT Dose", DoseUID, nullptr, 1},
        {"the RT Image UID with a second value", "1.2.840.10008.5.1.4.1.1.481.1\\1.2.3",
         "SOPClassUID (0008,0016) VM != 1 in SOPCommonModule", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KelDataset dataset;
        writeRequired(dataset);
        // The element written by writeRequired has to go first, otherwise the absent case would
        // still find the right UID.
        dataset.findAndDeleteElement(SOPClassTag);
        if (c.sopClass)
            put(dataset, 0x0008, 0x0016, c.sopClass);
        // The target is filled before the read, including a sequence item, so that the empty
        // members found afterwards show that the failed read cleared them.
        Iod image;
        setRequired(image);
        add(image.getExposureSequence());
        LogCapture log(WarningLevel);
        EXPECT_EQ(image.read(dataset), RT_EC_InvalidValue);
        int errors = 0;
        for (const CapturedMessage &m : log.messages()) {
            if (m.level != ErrorLevel)
                continue;
            ++errors;
            EXPECT_EQ(m.text, "Invalid value for attribute SOPClassUID (0008,0016)");
            // Ties the error to the class check of this object, since the message text alone does
            // not say where it was raised.
            EXPECT_NE(m.file.find("lumimage.cc"), std::string::npos) << m.file;
            EXPECT_NE(m.function.find("LumImageIOD::checkDatasetForReading"), std::string::npos) << m.function;
        }
        EXPECT_EQ(errors, c.errors);
        if (c.warning) {
            EXPECT_TRUE(saw(warnings(log), c.warning)) << ::testing::PrintToString(log.texts());
        }
        // Counts messages of both levels, so a failed check must end the read before the modules
        // report anything of their own.
        EXPECT_EQ(log.messages().size(), 1u) << ::testing::PrintToString(log.texts());
        // Even the SOP Class UID is blank here, unlike in a newly constructed object, which holds
        // the RT Image UID.
        EXPECT_EQ(all(image, &Iod::getSOPClassUID), "");
        EXPECT_EQ(all(image, &Iod::getRTImageLabel), "");
        unsigned short rows = 0;
        // With no value the getter reports a bad condition, so the condition is tested and not the
        // number left in rows.
        EXPECT_TRUE(image.getRows(rows, 0).bad());
        EXPECT_TRUE(image.getExposureSequence().isEmpty());
    }
}

// A dataset with nothing but the SOP Class UID: one warning for each type-1 and type-2 element
// of the modules read without a gate, none for a gated module.
TEST(ImageRead, TheSOPClassUIDAloneWarnsOfTheModulesReadWithoutAGate)
{
    // The fourteen modules read whatever the dataset holds; the other nine wait for a gate tag.
    // Reading and writing differ here: patient study, cine and the VOI LUT are read without a gate
    // but written only when their presence test finds a value.
    const std::set<std::string> ungated = {
        "PatientModule", "GeneralStudyModule", "PatientStudyModule", "RTSeriesModule", "GeneralEquipmentModule",
        "GeneralImageModule", "GeneralReferenceModule", "ImagePixelModule", "CineModule", "RTImageModule",
        "ModalityLUTModule", "VOILUTModule", "SOPCommonModule", "CommonInstanceReferenceModule"};
    // Built in row order and later compared as a list, so the read must report in the order of the
    // table. With the class UID as the only element present, every qualifying row should yield a
    // warning.
    std::vector<std::string> expected;
    for (const schematables::RowDesc &row : schematables::findObjectClass("LumImageIOD")->rows) {
        const std::string type = row.type;
        // The type must be exactly 1 or 2. Conditional types such as 1C and optional type 3 stay
        // silent when absent, and SOPClassUID is left out because the dataset supplies it.
        if (ungated.count(row.module) && (type == "1" || type == "2") && std::string(row.keyword) != "SOPClassUID") {
            char tag[16];
            // Gives the form used in the log, for example (3002,0026). With four digits on each
            // side that is 11 characters and a terminator, which fits the 16 bytes.
            std::snprintf(tag, sizeof tag, "(%04X,%04X)", row.group, row.element);
            expected.push_back(std::string(row.keyword) + " " + tag + " absent in " + row.module + " (type " + type +
                               ")");
        }
    }
    // Fixed samples to hold against the derived list. Without them, a fault in the table or in the
    // filter that emptied both lists would let the comparison pass.
    for (const char *warning : {"InstanceNumber (0020,0013) absent in GeneralImageModule (type 2)",
                                "Rows (0028,0010) absent in ImagePixelModule (type 1)",
                                "BitsAllocated (0028,0100) absent in RTImageModule (type 1)",
                                "ImageType (0008,0008) absent in RTImageModule (type 1)",
                                "RTImageSID (3002,0026) absent in RTImageModule (type 2)"})
        EXPECT_TRUE(saw(expected, warning)) << warning;
    Iod image;
    KelDataset dataset;
    put(dataset, 0x0008, 0x0016, ImageUID);
    LogCapture log(WarningLevel);
    // Missing type-1 elements only cause warnings on reading. The same gaps make a write fail.
    EXPECT_TRUE(image.read(dataset).good());
    EXPECT_EQ(log.texts(), expected);
    EXPECT_EQ(all(image, &Iod::getSOPClassUID), ImageUID);
}

// The gates: what a dataset holding the required values and the case's attributes reads.
TEST(ImageRead, AGatedModuleIsReadWhenTheDatasetItselfHoldsOneOfItsGateTags)
{
    // The put function adds to a dataset that already has the required values, reported is the
    // complete list of warnings in order, and expect looks at the object after the read.
    struct Case {
        const char *name;
        std::function<void(KelItem &)> put;
        std::vector<std::string> reported;
        std::function<void(Iod &)> expect;
    };
    // A tag that opens a gate need not be one the module requires. The position reference alone
    // opens the frame of reference module, which then warns of its missing UID and still keeps the
    // indicator.
    const std::vector<Case> cases = {
        {"a position reference without the frame of reference UID",
         [](KelItem &d) { put(d, 0x0020, 0x1040, "XY"); },
         {"FrameOfReferenceUID (0020,0052) absent in FrameOfReferenceModule (type 1)"},
         [](Iod &i) { EXPECT_EQ(all(i, &Iod::getPositionReferenceIndicator), "XY"); }},
        {"a contrast route and volume without the agent",
         [](KelItem &d) {
             // Route and volume do not open the contrast gate, so they are passed over without a
             // warning. The next case shows that the agent element does open it.
             put(d, 0x0018, 0x1040, "IV");
             put(d, 0x0018, 0x1041, "20");
         },
         {},
         [](Iod &i) {
             EXPECT_EQ(all(i, &Iod::getContrastBolusRoute), "");
             EXPECT_EQ(all(i, &Iod::getContrastBolusVolume), "");
         }},
        {"a contrast agent", [](KelItem &d) { put(d, 0x0018, 0x0010, "Iodine"); }, {},
         [](Iod &i) { EXPECT_TRUE(i.isContrastBolusModulePresent(false)); }},
        {"a clinical trial site name alone", [](KelItem &d) { put(d, 0x0012, 0x0031, "Site"); },
         {"ClinicalTrialSponsorName (0012,0010) absent in ClinicalTrialSubjectModule (type 1)",
          "ClinicalTrialProtocolID (0012,0020) absent in ClinicalTrialSubjectModule (type 1)",
          "ClinicalTrialProtocolName (0012,0021) absent in ClinicalTrialSubjectModule (type 2)",
          "ClinicalTrialSiteID (0012,0030) absent in ClinicalTrialSubjectModule (type 2)"},
         [](Iod &i) { EXPECT_EQ(all(i, &Iod::getClinicalTrialSiteName), "Site"); }},
        {"the approval status only inside a nested item",
         [](KelItem &d) {
             // The gate looks at the dataset's own elements and does not search its items. The
             // status inside the exposure item leaves the approval module closed, and the review
             // date at the top level is no gate tag, so it stays unread.
             KelItem &exposure = *addDatasetItem(*addSequence(d, KelTagKey(0x3002, 0x0030)));
             put(exposure, 0x300E, 0x0002, "APPROVED");
             put(exposure, 0x300A, 0x00F0, "0");
             put(d, 0x300E, 0x0004, "20240101");
         },
         {}, [](Iod &i) { EXPECT_EQ(all(i, &Iod::getReviewDate), ""); }},
        {"a frame increment pointer without the number of frames",
         [](KelItem &d) { put(d, 0x0028, 0x0009, "(3002,0032)"); },
         {"NumberOfFrames (0028,0008) absent in MultiFrameModule (type 1)"},
         [](Iod &i) { EXPECT_EQ(all(i, &Iod::getFrameIncrementPointer), "(3002,0032)"); }},
        {"a device item", [](KelItem &d) { addDatasetItem(*addSequence(d, KelTagKey(0x0050, 0x0010))); },
         {"CodeMeaning (0008,0104) absent in DeviceSequence (type 1)"},
         [](Iod &i) { EXPECT_EQ(i.getDeviceSequence().getNumberOfItems(), 1u); }},
        {"an empty frame extraction sequence", [](KelItem &d) { addSequence(d, KelTagKey(0x0008, 0x1164)); },
         {"FrameExtractionSequence (0008,1164) empty in FrameExtractionModule (type 1)"},
         [](Iod &i) { EXPECT_TRUE(i.getFrameExtractionSequence().isEmpty()); }},
        {"a frame time, read always", [](KelItem &d) { put(d, 0x0018, 0x1063, "33.3"); }, {},
         [](Iod &i) { EXPECT_EQ(all(i, &Iod::getFrameTime), "33.3"); }},
        {"a label of two values",
         [](KelItem &d) { put(d, 0x3002, 0x0002, "A\\B"); },
         {"RTImageLabel (3002,0002) VM != 1 in RTImageModule"},
         [](Iod &i) { EXPECT_EQ(all(i, &Iod::getRTImageLabel), "A\\B"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KelDataset dataset;
        writeRequired(dataset);
        c.put(dataset);
        Iod image;
        LogCapture log(WarningLevel);
        EXPECT_TRUE(image.read(dataset).good());
        // An exact comparison: a case with an empty list also shows that a closed module stays
        // silent about its required members.
        EXPECT_EQ(warnings(log), c.reported);
        c.expect(image);
    }
}

// The first dataset fills modules that the second says nothing about. Whatever is left of them
// after each read shows whether that read cleared the object or only replaced the modules it
// covers.
TEST(ImageRead, ASecondReadEmptiesWhatTheFirstReadAndTheLevelReadsKeepTheOtherModules)
{
    KelDataset first;
    writeRequired(first);
    // These three values come from the approval, clinical trial series and VOI LUT modules. The
    // first two are gated and the third is not, so both kinds of module are covered.
    put(first, 0x300E, 0x0002, "APPROVED");
    put(first, 0x0012, 0x0060, "Centre");
    put(first, 0x0028, 0x1050, "40");
    KelDataset second;
    writeRequired(second);
    put(second, 0x0010, 0x0010, "Doe^John");

    Iod image;
    check(image.read(first));
    EXPECT_EQ(all(image, &Iod::getApprovalStatus), "APPROVED");
    // The patient name arrives with the series-level read, so that read takes in the patient
    // module too, while the three values of the first dataset survive it.
    check(image.readSeriesData(second));
    EXPECT_EQ(all(image, &Iod::getPatientName), "Doe^John");
    EXPECT_EQ(all(image, &Iod::getClinicalTrialCoordinatingCenterName), "Centre");
    EXPECT_EQ(all(image, &Iod::getApprovalStatus), "APPROVED");
    EXPECT_EQ(all(image, &Iod::getWindowCenter), "40");
    // The second dataset opens neither the approval nor the trial series gate, so reading modules
    // could not empty those values. The full read has to clear the object before it starts.
    check(image.read(second));
    EXPECT_EQ(all(image, &Iod::getClinicalTrialCoordinatingCenterName), "");
    EXPECT_EQ(all(image, &Iod::getApprovalStatus), "");
    EXPECT_EQ(all(image, &Iod::getWindowCenter), "");
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(ImageWrite, AFreshObjectWritesThePatientsTypeTwoMembersAndFailsAtTheStudyUID)
{
    // An object that was filled and then cleared must write just as a new one does.
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "cleared" : "new");
        Iod image;
        if (cleared) {
            setRequired(image);
            image.clear();
        }
        KelDataset dataset;
        LogCapture log(WarningLevel);
        EXPECT_EQ(image.write(dataset), RT_EC_InvalidValue);
        ASSERT_EQ(dataset.card(), 4u);
        for (unsigned long i = 0; i < 4; ++i) {
            // The index maps to the tag: 0 to 3 give (0010,0010), (0010,0020), (0010,0030) and
            // (0010,0040), which are the patient's name, ID, birth date and sex. A failed write
            // does not take back what it has already put in the dataset.
            EXPECT_EQ(dataset.getElement(i)->getTag().getKey(), KelTagKey(0x0010, 0x0010 * (i + 1)));
            EXPECT_TRUE(dataset.getElement(i)->isEmpty(true));
        }
        EXPECT_EQ(warnings(log),
                  std::vector<std::string>{"StudyInstanceUID (0020,000D) absent in GeneralStudyModule (type 1)"});
        // A copy of a cleared object has no class UID, yet after this write it is in place,
        // although the write stopped at the study UID. A write therefore sets it before it works
        // through the modules.
        EXPECT_EQ(all(image, &Iod::getSOPClassUID), ImageUID);
    }
}

TEST(ImageWrite, TheRequiredValuesWriteTheModulesWrittenAlwaysWithTheirTypeTwoMembersEmpty)
{
    Iod image;
    setRequired(image);
    // A deliberately different class. The write must replace it both in the dataset and in the
    // object, since the class of this object is fixed.
    check(image.setSOPClassUID(DoseUID));
    // Gives an otherwise empty sequence one complete item, so that (300C,0002) can be looked for
    // in the result.
    reference(add(image.getReferencedRTPlanSequence()));
    KelDataset dataset;
    // Kept: an attribute the object leaves out (type 3, empty). Replaced: a type-2 one it writes.
    put(dataset, 0x0008, 0x0080, "Old institution");
    put(dataset, 0x3002, 0x0020, "Old machine");
    LogCapture log(WarningLevel);
    ASSERT_TRUE(image.write(dataset).good());
    EXPECT_EQ(log.texts(), std::vector<std::string>{});
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0008, 0x0080)), "Old institution");
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x3002, 0x0020)), "");
    EXPECT_EQ(stringIn(dataset, SOPClassTag), ImageUID);
    EXPECT_EQ(all(image, &Iod::getSOPClassUID), ImageUID);
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0008, 0x0008)), "ORIGINAL\\PRIMARY\\PORTAL");
    // The type-2 members of the modules written always, empty; nothing of an optional module,
    // and no pixel data (type 1C).
    for (const KelTagKey tag : {KelTagKey(0x0020, 0x0013), KelTagKey(0x0008, 0x0064), KelTagKey(0x3002, 0x000E),
                                KelTagKey(0x3002, 0x0011), KelTagKey(0x3002, 0x0012), KelTagKey(0x300A, 0x00B3),
                                KelTagKey(0x3002, 0x0022), KelTagKey(0x3002, 0x0026), KelTagKey(0x0008, 0x0070)}) {
        // Presence and emptiness are both needed: a type-2 element must be in the dataset even
        // when it has no value.
        EXPECT_TRUE(dataset.tagExists(tag)) << tag;
        EXPECT_EQ(stringIn(dataset, tag), "") << tag;
    }
    for (const KelTagKey tag : {KelTagKey(0x7FE0, 0x0010), KelTagKey(0x0020, 0x0052), KelTagKey(0x0028, 0x0008),
                                KelTagKey(0x300E, 0x0002), KelTagKey(0x0028, 0x1050), KelTagKey(0x0018, 0x0010),
                                KelTagKey(0x0050, 0x0010), KelTagKey(0x0008, 0x1164), KelTagKey(0x3002, 0x0030)})
        EXPECT_FALSE(dataset.tagExists(tag)) << tag;
    EXPECT_TRUE(dataset.tagExists(KelTagKey(0x300C, 0x0002)));
    // Writing again into the same dataset changes nothing.
    KelDataset again;
    ASSERT_TRUE(image.write(again).good());
    ASSERT_TRUE(image.write(again).good());
    // The second dataset started empty and never had the institution name, so the kept element is
    // removed before the two are compared.
    dataset.findAndDeleteElement(KelTagKey(0x0008, 0x0080));
    expectAlike(dataset, again, "");
}

TEST(ImageWrite, TheFirstEmptyTypeOneMemberFailsTheWriteAfterWhatPrecedesIt)
{
    using Case = WriteFailureCase<Iod>;
    // Clears first, because skipping a keyword only leaves that member alone and would not empty a
    // value already set. The keyword pointer is captured by value and refers to a string literal,
    // so it stays valid after the outer lambda returns.
    const auto without = [](const char *keyword) {
        return [keyword](Iod &i) {
            i.clear();
            imagetest::setRequired(i, keyword);
        };
    };
    const KelTagKey columns(0x0028, 0x0011), label(0x3002, 0x0002), conversion(0x0008, 0x0064),
        receptorAngle(0x3002, 0x000E), manufacturer(0x0008, 0x0070);
    // The two tags at the end of each case bracket the failure: the first is already written, the
    // second is not reached. With ImageType missing, the label (3002,0002) is present and the
    // conversion type (0008,0064) is not. In the later cases one optional value makes a module
    // present and its missing type-1 member then stops the write.
    const std::vector<Case> cases = {
        {"Rows", without("Rows"), "Rows (0028,0010) absent in ImagePixelModule (type 1)", KelTagKey(0x0020, 0x0013),
         columns},
        {"SamplesPerPixel", without("SamplesPerPixel"), "SamplesPerPixel (0028,0002) absent in RTImageModule (type 1)",
         columns, KelTagKey(0x0028, 0x0004)},
        {"PixelRepresentation", without("PixelRepresentation"),
         "PixelRepresentation (0028,0103) absent in RTImageModule (type 1)", KelTagKey(0x0028, 0x0102), label},
        {"RTImageLabel", without("RTImageLabel"), "RTImageLabel (3002,0002) absent in RTImageModule (type 1)",
         KelTagKey(0x0028, 0x0103), KelTagKey(0x0008, 0x0008)},
        {"ImageType", without("ImageType"), "ImageType (0008,0008) absent in RTImageModule (type 1)", label,
         conversion},
        {"RTImagePlane", without("RTImagePlane"), "RTImagePlane (3002,000C) absent in RTImageModule (type 1)",
         conversion, receptorAngle},
        {"SOPInstanceUID", without("SOPInstanceUID"), "SOPInstanceUID (0008,0018) absent in SOPCommonModule (type 1)",
         SOPClassTag, KelTagKey(0x0008, 0x0012)},
        {"a review date without the approval status", [](Iod &i) { check(i.setReviewDate("20240101")); },
         "ApprovalStatus (300E,0002) absent in ApprovalModule (type 1)", receptorAngle, KelTagKey(0x300E, 0x0004)},
        {"a position reference without the frame of reference UID",
         [](Iod &i) { check(i.setPositionReferenceIndicator("XY")); },
         "FrameOfReferenceUID (0020,0052) absent in FrameOfReferenceModule (type 1)", KelTagKey(0x0020, 0x000E),
         manufacturer},
        {"stereo pairs without the number of frames", [](Iod &i) { check(i.setStereoPairsPresent("NO")); },
         "NumberOfFrames (0028,0008) absent in MultiFrameModule (type 1)", columns, label},
        {"a clinical trial site name alone", [](Iod &i) { check(i.setClinicalTrialSiteName("Site")); },
         "ClinicalTrialSponsorName (0012,0010) absent in ClinicalTrialSubjectModule (type 1)",
         KelTagKey(0x0010, 0x0040), KelTagKey(0x0020, 0x000D)},
    };
    // SOP Common comes after the other modules that fail here, and its own case fails at this very
    // UID, so none of the writes gets as far as SOPInstanceTag.
    expectWriteFailures<Iod>(cases, setRequired, {SOPInstanceTag});
}

TEST(ImageWrite, EachOptionalModuleIsWrittenWhenItsPresenceTestFindsAValue)
{
    using Case = PresenceCase<Iod>;
    // Turns a checked text setter and its value into a case step. The setter and the literal's
    // pointer are captured by value, so the step outlives this call.
    const auto text = [](UtCondition (Iod::*setter)(const UtString &, bool), const char *value) {
        return [setter, value](Iod &i) { check((i.*setter)(value, true)); };
    };
    // Each case names the presence test, a step that makes it true, a step that completes the
    // module or null, and a tag to look for. Contrast/bolus sets only the route but looks for the
    // agent (0018,0010), which is written empty and then opens the gate when the dataset is read.
    const std::vector<Case> cases = {
        {"clinical trial subject", &Iod::isClinicalTrialSubjectModulePresent,
         text(&Iod::setClinicalTrialSiteName, "Site"),
         [](Iod &i) {
             // A site name makes the module present, but without sponsor and protocol ID, both
             // type 1, the write would fail.
             check(i.setClinicalTrialSponsorName("Sponsor"));
             check(i.setClinicalTrialProtocolID("P1"));
         },
         KelTagKey(0x0012, 0x0031)},
        {"patient study", &Iod::isPatientStudyModulePresent, text(&Iod::setPatientAge, "045Y"), nullptr,
         KelTagKey(0x0010, 0x1010)},
        {"clinical trial study", &Iod::isClinicalTrialStudyModulePresent,
         text(&Iod::setClinicalTrialTimePointID, "T1"), nullptr, KelTagKey(0x0012, 0x0050)},
        {"clinical trial series", &Iod::isClinicalTrialSeriesModulePresent,
         text(&Iod::setClinicalTrialSeriesID, "S1"), nullptr, KelTagKey(0x0012, 0x0060)},
        {"frame of reference", &Iod::isFrameOfReferenceModulePresent, text(&Iod::setPositionReferenceIndicator, "XY"),
         text(&Iod::setFrameOfReferenceUID, "2.25.77"), KelTagKey(0x0020, 0x0052)},
        {"general reference", &Iod::isGeneralReferenceModulePresent, [](Iod &i) { reference(add(i.getSourceImageSequence())); },
         nullptr, KelTagKey(0x0008, 0x2112)},
        {"contrast/bolus", &Iod::isContrastBolusModulePresent, text(&Iod::setContrastBolusRoute, "IV"), nullptr,
         KelTagKey(0x0018, 0x0010)},
        {"cine", &Iod::isCineModulePresent, text(&Iod::setFrameTime, "33.3"), nullptr, KelTagKey(0x0018, 0x1063)},
        {"multi-frame", &Iod::isMultiFrameModulePresent, text(&Iod::setStereoPairsPresent, "NO"),
         [](Iod &i) {
             // Stereo pairs alone would stop the write at the number of frames. The pointer
             // supplies the tag this case looks for.
             check(i.setNumberOfFrames("2"));
             check(i.setFrameIncrementPointer("(3002,0032)"));
         },
         KelTagKey(0x0028, 0x0009)},
        {"device", &Iod::isDeviceModulePresent,
         [](Iod &i) {
             // The module consists of this one sequence, so an item is what makes it present. The
             // item's own required members are filled too, as the code meaning is type 1.
             LumDeviceSequence::Item &device = add(i.getDeviceSequence());
             check(device.setCodeValue("A-04000"));
             check(device.setCodingSchemeDesignator("SRT"));
             check(device.setCodeMeaning("Catheter"));
         },
         nullptr, KelTagKey(0x0050, 0x0010)},
        {"modality LUT", &Iod::isModalityLUTModulePresent, text(&Iod::setRescaleType, "US"), nullptr,
         KelTagKey(0x0028, 0x1054)},
        {"VOI LUT", &Iod::isVOILUTModulePresent, text(&Iod::setVOILUTFunction, "LINEAR"), nullptr,
         KelTagKey(0x0028, 0x1056)},
        {"approval", &Iod::isApprovalModulePresent, text(&Iod::setReviewerName, "Lee^Sam"),
         text(&Iod::setApprovalStatus, "APPROVED"), KelTagKey(0x300E, 0x0008)},
        {"common instance reference", &Iod::isCommonInstanceReferenceModulePresent,
         [](Iod &i) {
             // Two levels deep: the series item needs its UID, and the instance item inside it
             // needs both reference UIDs.
             LumReferencedSeriesSequence::Item &series = add(i.getReferencedSeriesSequence());
             check(series.setSeriesInstanceUID(uid(8)));
             reference(add(series.getReferencedInstanceSequence()));
         },
         nullptr, KelTagKey(0x0008, 0x1115)},
        {"frame extraction", &Iod::isFrameExtractionModulePresent,
         [](Iod &i) { check(add(i.getFrameExtractionSequence()).setMultiFrameSourceSOPInstanceUID(uid(7))); },
         nullptr, KelTagKey(0x0008, 0x1164)},
    };
    expectPresenceDecidesWrite<Iod>(cases, setRequired);
}

TEST(ImageWrite, AValueThatBreaksItsVMIsWrittenWithAWarningAndAnInvalidObjectIsRefusedUntouched)
{
    Iod image;
    setRequired(image);
    // The false argument switches off the setter's check, which would otherwise refuse a single
    // value where at least two are needed.
    check(image.setImageType("PORTAL", false));
    KelDataset dataset;
    LogCapture log(WarningLevel);
    // A wrong number of values is only reported, and the value goes out as it is. A type-1 member
    // without any value is what makes the write fail.
    EXPECT_TRUE(image.write(dataset).good());
    EXPECT_EQ(warnings(log), std::vector<std::string>{"ImageType (0008,0008) VM != 2-n in RTImageModule"});
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0008, 0x0008)), "PORTAL");


    expectInvalidObjectRefused<Iod>(setRequired, DoseUID);
}

// ---------------------------------------------------------------------------------------------
// Life cycle and accessors

TEST(ImageObject, CopiesAreDeepAndAClearedObjectCopiesWithoutItsSOPClassUID)
{
    Iod fresh;
    EXPECT_EQ(all(Iod(fresh), &Iod::getSOPClassUID), ImageUID);
    fresh.clear();
    EXPECT_EQ(all(Iod(fresh), &Iod::getSOPClassUID), "");

    Iod source;
    // Builds two exposures with one block each, named 1 and 2, so the block under item 1 must
    // later read 2. A copy that shared or mixed up nested items would not give that name.
    for (const char *blocks : {"1", "2"}) {
        LumExposureSequence::Item &exposure = add(source.getExposureSequence());
        check(exposure.setNumberOfBlocks(blocks));
        check(add(exposure.getBlockSequence()).setBlockName(blocks));
    }
    Iod copy(source);
    // Clearing the source before the copy is examined shows that the copy shares no items with it.
    source.clear();
    ASSERT_EQ(copy.getExposureSequence().getNumberOfItems(), 2u);
    UtString name;
    check(copy.getExposureSequence().getItem(1).getBlockSequence().getItem(0).getBlockName(name, 0));
    EXPECT_EQ(name, "2");

    Iod five;
    // The target starts with more items than the source, five against three, so the assignment has
    // to remove its old items and not merely overwrite the first three.
    for (int i = 0; i < 5; ++i)
        add(five.getReferencedImageSequence());
    Iod three;
    for (int i = 0; i < 3; ++i)
        add(three.getReferencedImageSequence());
    // Moves the source's current item off the start. The assigned sequence must still begin at its
    // own item 0, so the position is not carried over.
    three.getReferencedImageSequence().gotoItem(2);
    five = three;
    EXPECT_EQ(five.getReferencedImageSequence().getNumberOfItems(), 3u);
    EXPECT_EQ(&five.getReferencedImageSequence().getCurrentItem(), &five.getReferencedImageSequence().getItem(0));
    LumReferencedImageSequence::Item *current = &three.getReferencedImageSequence().getCurrentItem();
    // Assigning through a reference avoids the warning some compilers give for a plain
    // self-assignment.
    Iod &self = three;
    three = self;
    // Compares addresses: self-assignment must neither rebuild the items nor move the current
    // position, which was left at item 2.
    EXPECT_EQ(&three.getReferencedImageSequence().getCurrentItem(), current);
}

TEST(ImageObject, TheRTImageModulesAccessorsFollowItsRows)
{
    Iod image;
    // Image type: two values at least when checked; one value only unchecked.
    EXPECT_TRUE(image.setImageType("DERIVED\\SECONDARY").good());
    // A refused value leaves the earlier one in place, as the next check shows.
    EXPECT_TRUE(image.setImageType("PORTAL").bad());
    EXPECT_EQ(all(image, &Iod::getImageType), "DERIVED\\SECONDARY");
    check(image.setImageType("PORTAL", false));
    EXPECT_EQ(all(image, &Iod::getImageType), "PORTAL");
    // Multi-valued decimals: the count their VM gives, and a vector getter.
    EXPECT_TRUE(image.setIsocenterPosition("1\\2").bad());
    // The position takes exactly three values, so the two tried before are refused. The vector
    // getter then returns them as numbers in their order.
    check(image.setIsocenterPosition("1\\2\\3.5"));
    UtVector<double> isocenter;
    check(image.getIsocenterPosition(isocenter));
    EXPECT_EQ(isocenter, (UtVector<double>{1, 2, 3.5}));
    // The orientation takes six values, and five are refused.
    EXPECT_TRUE(image.setRTImageOrientation("1\\0\\0\\0\\1").bad());
    check(image.setRTImageOrientation("1\\0\\0\\0\\1\\0"));
    // Short text: no count of values.
    check(image.setRTImageDescription("open \\ field"));
    // The numeric members: SS, FL and FD at a position, IS as an integer.
    short sign = 0;
    // A negative value shows that the member is handled as signed.
    check(image.setPixelIntensityRelationshipSign(-1, 0));
    check(image.getPixelIntensityRelationshipSign(sign, 0));
    EXPECT_EQ(sign, -1);
    float pitch = 0;
    // 2.5 and, further down, 12.5 have exact binary forms, so comparing for equality is sound
    // here.
    check(image.setGantryPitchAngle(2.5f, 0));
    check(image.getGantryPitchAngle(pitch, 0));
    EXPECT_EQ(pitch, 2.5f);
    double milliseconds = 0;
    check(image.setExposureTimeInms(12.5, 0));
    check(image.getExposureTimeInms(milliseconds, 0));
    EXPECT_EQ(milliseconds, 12.5);
    int exposureTime = 0;
    // Set as text and read back as an integer.
    check(image.setExposureTime("40"));
    check(image.getExposureTime(exposureTime, 0));
    EXPECT_EQ(exposureTime, 40);
    // No cross-check of the pixel description.
    check(image.setBitsAllocated(8, 0));
    // Sixteen bits stored cannot fit into eight allocated, yet both setters succeed. Callers have
    // to keep these members consistent themselves.
    check(image.setBitsStored(16, 0));
    const Iod &constant = image;
    const LumReferencedRTPlanSequenceInRTImageModule &plans = constant.getReferencedRTPlanSequence();
    // The const getter must return a reference to the same sequence as the other one, not a copy.
    EXPECT_EQ(&plans, &image.getReferencedRTPlanSequence());
    EXPECT_TRUE(image.getExposureSequence().isEmpty());
    EXPECT_TRUE(image.getFluenceMapSequence().isEmpty());
}

} // namespace
