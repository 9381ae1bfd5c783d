// LumPlanIOD: the SOP Class UID check, the read gates of the plan's modules (sequence gates
// among them) and the frame of reference read and written before the equipment; the write
// rules by type, the first failure and what precedes it, the presence tests; life cycle and the
// accessors the plan's rows give.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"

namespace {

using namespace plexratest;
using Iod = LumPlanIOD;
using TextGetter = UtCondition (Iod::*)(UtString &, signed long) const;

// The plan's own SOP Class UID and that of a structure set. The second is well formed but belongs
// to another class, so it tests the comparison of values and not the parsing.
const char *const PlanUID = "1.2.840.10008.5.1.4.1.1.481.5";
const char *const StructureSetUID = "1.2.840.10008.5.1.4.1.1.481.3";
// Captured messages are compared with these levels by equality. The tests open their LogCapture at
// WarningLevel, and the one that counts errors as well needs both kinds in the same capture.
constexpr int WarningLevel = 30000;
constexpr int ErrorLevel = 40000;

// Reads a text member through a pointer to its getter. Position -1 asks for the whole value, with
// its backslashes, instead of one component. The getter's condition is dropped, so an empty result
// doesn't tell an absent member from one that holds an empty value.
std::string all(const Iod &plan, TextGetter getter)
{
    UtString value;
    (plan.*getter)(value, -1);
    return value;
}

// Returns void because the ASSERT macros leave a function with a plain return. A failure here ends
// only this helper: the calling test runs on, although it is already marked as failed.
void putText(KelItem &dataset, const KelTagKey &tag, const std::string &value)
{
    ASSERT_TRUE(dataset.putAndInsertString(tag, value.c_str()).good()) << tag;
}

// The number is appended without a dot, so planUID(1) is "2.25.47111" and planUID(2) is
// "2.25.47112". Different arguments give different UIDs.
std::string planUID(int n)
{
    return "2.25.4711" + std::to_string(n);
}

// What a dataset of the plan needs to read without a warning of the modules always read, and the
// values that a write requires.
void setRequired(Iod &plan)
{
    // The SOP Class UID isn't set here because a write puts it by itself. Type 2 members are left
    // out as well: a write accepts them empty, and the tests below count on their being empty.
    check(plan.setStudyInstanceUID(planUID(1)));
    check(plan.setModality("RTPLAN"));
    check(plan.setSeriesInstanceUID(planUID(2)));
    check(plan.setRTPlanLabel("Prostate"));
    check(plan.setRTPlanGeometry("PATIENT"));
    check(plan.setSOPInstanceUID(planUID(3)));
}

// Adds one item per number after those the plan already has. The false argument turns off the
// setter's check of the value. No other beam member is filled, so these beams suit tests of item
// counts and identity.
void addBeams(Iod &plan, std::initializer_list<const char *> numbers)
{
    for (const char *number : numbers)
        check(add(plan.getBeamSequence()).setBeamNumber(number, false));
}

// Picks the texts of exactly the warning level, so errors are left out. The order of the messages
// is kept, which the test of the reading order depends on.
std::vector<std::string> warnings(const LogCapture &log)
{
    std::vector<std::string> out;
    for (const CapturedMessage &m : log.messages()) {
        if (m.level == WarningLevel)
            out.push_back(m.text);
    }
    return out;
}

// Matches a whole message, not a part of it: tag, module and type must all agree. Where a fragment
// is enough, the tests search with find instead.
bool saw(const std::vector<std::string> &texts, const std::string &text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

const KelTagKey SOPClassTag(0x0008, 0x0016);
const KelTagKey BeamTag(0x300A, 0x00B0);
const KelTagKey FractionGroupTag(0x300A, 0x0070);
const KelTagKey SourceTag(0x300A, 0x0210);

// ---------------------------------------------------------------------------------------------
// Reading

TEST(PlanRead, ADatasetOfAnotherSOPClassOrWithoutOneFailsAndLeavesThePlanCleared)
{
    // A null warning means that none is expected. The errors field is the exact number of error
    // messages, so each case also fixes the level at which the refusal is reported.
    struct Case {
        const char *name;
        const char *sopClass; // null: absent
        const char *warning;
        int errors;
    };
    // An absent UID and one with two values are reported as warnings about the element; a single
    // value of the wrong class gives the error. The backslash separates values, so the last case
    // has two of them, and its correct first value must not be enough to pass.
    const std::vector<Case> cases = {
        {"absent", nullptr, "SOPClassUID (0008,0016) absent in SOPCommonModule (type 1)", 0},
        {"a structure set", StructureSetUID, nullptr, 1},
        {"the plan UID with a second value", "1.2.840.10008.5.1.4.1.1.481.5\\1.2.3",
         "SOPClassUID (0008,0016) VM != 1 in SOPCommonModule", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KelDataset dataset;
        if (c.sopClass)
            putText(dataset, SOPClassTag, c.sopClass);
        // The dataset also holds a label and a beam. If the read went on after the failed check,
        // the plan would end with the label "Other" or with one beam, and the last expectations of
        // the loop would catch it.
        putText(dataset, KelTagKey(0x300A, 0x0002), "Other");
        KelItem &beam = *addDatasetItem(*addSequence(dataset, BeamTag));
        putText(beam, KelTagKey(0x300A, 0x00C0), "1");
        Iod plan;
        // The plan is filled before the read, so that finding it empty afterwards proves it was
        // cleared. An untouched plan would still have the label "Prostate" and two beams.
        setRequired(plan);
        addBeams(plan, {"1", "2"});
        LogCapture log(WarningLevel);
        EXPECT_EQ(plan.read(dataset), RT_EC_InvalidValue);
        int errors = 0;
        for (const CapturedMessage &m : log.messages()) {
            errors += m.level == ErrorLevel;
            if (m.level == ErrorLevel) {
                EXPECT_EQ(m.text, "Invalid value for attribute SOPClassUID (0008,0016)");
                EXPECT_NE(m.file.find("lumplan.cc"), std::string::npos) << m.file;
                EXPECT_NE(m.function.find("LumPlanIOD::checkDatasetForReading"), std::string::npos);
            }
        }
        EXPECT_EQ(errors, c.errors);
        if (c.warning) {
            EXPECT_TRUE(saw(warnings(log), c.warning)) << ::testing::PrintToString(log.texts());
        }
        // Exactly one message of any kind: the refusal comes before the other modules are read, so
        // nothing is reported about the many members this dataset lacks.
        EXPECT_EQ(log.messages().size(), 1u) << ::testing::PrintToString(log.texts());
        EXPECT_EQ(all(plan, &Iod::getSOPClassUID), "");
        EXPECT_EQ(all(plan, &Iod::getRTPlanLabel), "");
        EXPECT_TRUE(plan.getBeamSequence().isEmpty());
    }
}

TEST(PlanRead, OnlyTheSOPClassUIDReadsWithWarningsForTheModulesReadAlways)
{
    // The SOP Class UID alone passes the check, and missing type 1 members in the modules that
    // follow don't fail the read. Reading only warns about them, while writing refuses them.
    KelDataset dataset;
    putText(dataset, SOPClassTag, PlanUID);
    Iod plan;
    LogCapture log(WarningLevel);
    EXPECT_TRUE(plan.read(dataset).good());
    const std::vector<std::string> texts = warnings(log);
    for (const char *warning : {"PatientName (0010,0010) absent in PatientModule (type 2)",
                                "StudyInstanceUID (0020,000D) absent in GeneralStudyModule (type 1)",
                                "Manufacturer (0008,0070) absent in GeneralEquipmentModule (type 2)",
                                "RTPlanLabel (300A,0002) absent in RTGeneralPlanModule (type 1)",
                                "RTPlanGeometry (300A,000C) absent in RTGeneralPlanModule (type 1)",
                                "RTPlanDate (300A,0006) absent in RTGeneralPlanModule (type 2)",
                                "SOPInstanceUID (0008,0018) absent in SOPCommonModule (type 1)"})
        EXPECT_TRUE(saw(texts, warning)) << warning;
    // No gated module was read; the prescription and tolerance tables, read always, hold only
    // type-3 members.
    for (const std::string &text : texts) {
        // Searched as fragments, since a warning about a missing member names its module. A module
        // whose gate stays closed must be silent even about its type 1 members.
        for (const char *module : {"ClinicalTrial", "FrameOfReferenceModule", "RTPrescriptionModule",
                                   "RTToleranceTablesModule", "RTPatientSetupModule", "RTFractionSchemeModule",
                                   "RTBeamsModule", "RTBrachyApplicationSetupsModule", "ApprovalModule"})
            EXPECT_EQ(text.find(module), std::string::npos) << text;
    }
    EXPECT_EQ(all(plan, &Iod::getSOPClassUID), PlanUID);
}

// The plan's gates: which warnings a dataset gives beside its SOP Class UID, and what it reads.
TEST(PlanRead, TheGatesOfThePlanModulesAreTheirSequencesAndAttributes)
{
    // The reported texts must each match a whole warning, while the notReported ones are fragments
    // that may occur in no warning. The expect function then looks at what the plan holds.
    struct Case {
        const char *name;
        std::function<void(KelItem &)> put;
        std::vector<std::string> reported;
        std::vector<std::string> notReported;
        std::function<void(Iod &)> expect;
    };
    const std::vector<Case> cases = {
        {"beams without fraction groups",
         [](KelItem &d) { putText(*addDatasetItem(*addSequence(d, BeamTag)), KelTagKey(0x300A, 0x00C0), "4"); },
         {},
         {"FractionGroupSequence (300A,0070) absent in RTFractionSchemeModule (type 1)"},
         [](Iod &p) {
             // An ASSERT inside a lambda leaves only the lambda. That does no harm here, because
             // the loop calls expect as its last step.
             ASSERT_EQ(p.getBeamSequence().getNumberOfItems(), 1u);
             EXPECT_TRUE(p.getFractionGroupSequence().isEmpty());
         }},
        {"an empty beam sequence", [](KelItem &d) { addSequence(d, BeamTag); },
         {"BeamSequence (300A,00B0) empty in RTBeamsModule (type 1)"}, {},
         [](Iod &p) { EXPECT_TRUE(p.getBeamSequence().isEmpty()); }},
        {"a source sequence alone",
         [](KelItem &d) { putText(*addDatasetItem(*addSequence(d, SourceTag)), KelTagKey(0x300A, 0x0212), "1"); },
         {"BrachyTreatmentTechnique (300A,0200) absent in RTBrachyApplicationSetupsModule (type 1)",
          "BrachyTreatmentType (300A,0202) absent in RTBrachyApplicationSetupsModule (type 1)",
          "TreatmentMachineSequence (300A,0206) absent in RTBrachyApplicationSetupsModule (type 1)",
          "ApplicationSetupSequence (300A,0230) absent in RTBrachyApplicationSetupsModule (type 1)"},
         {}, [](Iod &p) { EXPECT_EQ(p.getSourceSequence().getNumberOfItems(), 1u); }},
        {"a brachy treatment type alone", [](KelItem &d) { putText(d, KelTagKey(0x300A, 0x0202), "HDR"); },
         {"BrachyTreatmentTechnique (300A,0200) absent in RTBrachyApplicationSetupsModule (type 1)",
          "TreatmentMachineSequence (300A,0206) absent in RTBrachyApplicationSetupsModule (type 1)",
          "SourceSequence (300A,0210) absent in RTBrachyApplicationSetupsModule (type 1)",
          "ApplicationSetupSequence (300A,0230) absent in RTBrachyApplicationSetupsModule (type 1)"},
         {},
         [](Iod &p) { EXPECT_EQ(all(p, &Iod::getBrachyTreatmentType), "HDR"); }},
        {"a patient setup sequence",
         [](KelItem &d) { addDatasetItem(*addSequence(d, KelTagKey(0x300A, 0x0180))); }, {},
         {"RTBeamsModule"}, [](Iod &p) { EXPECT_EQ(p.getPatientSetupSequence().getNumberOfItems(), 1u); }},
        {"a position reference without the frame of reference UID",
         [](KelItem &d) { putText(d, KelTagKey(0x0020, 0x1040), "XY"); },
         {"FrameOfReferenceUID (0020,0052) absent in FrameOfReferenceModule (type 1)"}, {},
         [](Iod &p) { EXPECT_EQ(all(p, &Iod::getPositionReferenceIndicator), "XY"); }},
        {"the approval status only inside a nested item",
         [](KelItem &d) {
             // The status is put one level down, and only the date (300E,0004) stands in the
             // dataset itself.
             KelItem &beam = *addDatasetItem(*addSequence(d, KelTagKey(0x300C, 0x0080)));
             putText(beam, KelTagKey(0x300E, 0x0002), "APPROVED");
             putText(d, KelTagKey(0x300E, 0x0004), "20240101");
         },
         {}, {"ApprovalStatus (300E,0002) absent in ApprovalModule (type 1)"},
         [](Iod &p) {
             // The nested status must not be taken for the plan's own. The date comes back empty
             // although the dataset has it, which shows that the whole module was skipped: its
             // gate asks for the status at the top level, and the date alone doesn't open it.
             EXPECT_EQ(all(p, &Iod::getApprovalStatus), "");
             EXPECT_EQ(all(p, &Iod::getReviewDate), "");
         }},
        {"a prescription description, read always",
         [](KelItem &d) { putText(d, KelTagKey(0x300A, 0x000E), "60 Gy"); }, {}, {},
         [](Iod &p) { EXPECT_EQ(all(p, &Iod::getPrescriptionDescription), "60 Gy"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KelDataset dataset;
        // The base dataset comes from a plan's own write, so the modules read always find their
        // type 1 values and their empty type 2 elements. That leaves the case's addition as the
        // only source of warnings about plan members.
        Iod required;
        setRequired(required);
        check(required.write(dataset));
        c.put(dataset);
        Iod plan;
        // Opened after the base dataset has been written and the case's elements added, so that
        // only messages from the read are examined.
        LogCapture log(WarningLevel);
        EXPECT_TRUE(plan.read(dataset).good());
        const std::vector<std::string> texts = warnings(log);
        for (const std::string &text : c.reported)
            EXPECT_TRUE(saw(texts, text)) << text << " in " << ::testing::PrintToString(texts);
        for (const std::string &text : c.notReported) {
            for (const std::string &seen : texts)
                EXPECT_EQ(seen.find(text), std::string::npos) << seen;
        }
        // Every warning of a plan member concerns the module the case opens (the required values
        // are all there); the items the case adds report their own members.
        const long ofMembers = std::count_if(texts.begin(), texts.end(), [](const std::string &text) {
            // Warnings about the plan's own members contain "Module (type", as in "absent in
            // RTBeamsModule (type 1)". This separates them from the warnings of the added items,
            // whose number isn't fixed here.
            return text.find("Module (type") != std::string::npos;
        });
        // Together with the search above, the equal count rules out surplus warnings. For the
        // source sequence alone, four texts are listed and exactly four member warnings may
        // appear: the source sequence itself is there and isn't reported.
        EXPECT_EQ(ofMembers, static_cast<long>(c.reported.size())) << ::testing::PrintToString(texts);
        c.expect(plan);
    }
}

TEST(PlanRead, TheFrameOfReferenceIsReadBeforeTheEquipmentAndASecondReadReplacesEverything)
{
    KelDataset dataset;
    putText(dataset, SOPClassTag, PlanUID);
    putText(dataset, KelTagKey(0x0020, 0x1040), "XY");
    KelSequenceOfItems &beams = *addSequence(dataset, BeamTag);
    // Three beams against the five already in the plan. Appending would give eight and filling the
    // old items in place could leave five, so a count of three proves replacement.
    for (const char *number : {"1", "2", "3"})
        putText(*addDatasetItem(beams), KelTagKey(0x300A, 0x00C0), number);
    Iod plan;
    addBeams(plan, {"1", "2", "3", "4", "5"});
    // The dataset holds no approval status, so this module isn't read at all. Its old value must
    // disappear all the same, which means that clearing can't be left to the modules that are
    // read.
    check(plan.setApprovalStatus("APPROVED"));
    LogCapture log(WarningLevel);
    ASSERT_TRUE(plan.read(dataset).good());
    const std::vector<std::string> texts = warnings(log);
    // Gives the position of a message, or texts.size() when it is missing. A missing first warning
    // therefore fails the comparison below, but a missing second one would pass it.
    const auto at = [&texts](const char *text) { return std::find(texts.begin(), texts.end(), text) - texts.begin(); };
    EXPECT_LT(at("FrameOfReferenceUID (0020,0052) absent in FrameOfReferenceModule (type 1)"),
              at("Manufacturer (0008,0070) absent in GeneralEquipmentModule (type 2)"));
    // Rules out that the equipment warning is merely missing: its position would then equal the
    // size, and the order tested above would mean nothing.
    EXPECT_LT(at("Manufacturer (0008,0070) absent in GeneralEquipmentModule (type 2)"),
              static_cast<long>(texts.size()));
    EXPECT_EQ(plan.getBeamSequence().getNumberOfItems(), 3u);
    EXPECT_EQ(all(plan, &Iod::getApprovalStatus), "");
    // The current position is at the end after reading.
    EXPECT_FALSE(plan.getBeamSequence().getCurrentItem().isValid());
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(PlanWrite, AFreshPlanWritesThePatientsTypeTwoMembersAndFailsAtTheStudyUID)
{
    Iod plan;
    KelDataset dataset;
    LogCapture log(WarningLevel);
    EXPECT_EQ(plan.write(dataset), RT_EC_InvalidValue);
    // An ASSERT, because the loop below dereferences the elements 0 to 3.
    ASSERT_EQ(dataset.card(), 4u);
    for (unsigned long i = 0; i < 4; ++i) {
        // The tag is computed from the index: 0 gives (0010,0010) and 3 gives (0010,0040).
        // Elements are kept in tag order, so each index has a fixed tag.
        EXPECT_EQ(dataset.getElement(i)->getTag().getKey(), KelTagKey(0x0010, 0x0010 * (i + 1)));
        EXPECT_TRUE(dataset.getElement(i)->isEmpty(true));
    }
    // The whole list is compared. The plan lacks other type 1 values too, such as its label, but
    // the write stops at the first one and says nothing of the rest.
    EXPECT_EQ(warnings(log), std::vector<std::string>{"StudyInstanceUID (0020,000D) absent in GeneralStudyModule (type 1)"});
    EXPECT_EQ(all(plan, &Iod::getSOPClassUID), PlanUID);
}

TEST(PlanWrite, TheRequiredValuesAloneWriteTheModulesWrittenAlwaysWithTheirTypeTwoMembersEmpty)
{
    Iod plan;
    setRequired(plan);
    // A foreign UID set by the caller doesn't survive. The write puts the plan's own one into both
    // the dataset and the plan object, as the last two expectations show.
    check(plan.setSOPClassUID(StructureSetUID));
    KelDataset dataset;
    // Kept: an attribute the plan leaves out (type 3, empty). Replaced: a type-2 one it writes.
    putText(dataset, KelTagKey(0x0008, 0x0080), "Old institution");
    // The study date is type 2 and empty in this plan, so it is still written, and its empty value
    // replaces the old date. The institution name above is type 3: when empty it is skipped, and
    // the element already there is neither overwritten nor removed.
    putText(dataset, KelTagKey(0x0008, 0x0020), "20000101");
    ASSERT_TRUE(plan.write(dataset).good());
    // In ascending tag order, as the dataset keeps its elements, so the two can be compared index
    // by index. Of the 22 tags, 21 come from the write; (0008,0080) is the one put in beforehand.
    const std::vector<KelTagKey> written = {
        {0x0008, 0x0016}, {0x0008, 0x0018}, {0x0008, 0x0020}, {0x0008, 0x0030}, {0x0008, 0x0050},
        {0x0008, 0x0060}, {0x0008, 0x0070}, {0x0008, 0x0080}, {0x0008, 0x0090}, {0x0008, 0x1070},
        {0x0010, 0x0010}, {0x0010, 0x0020}, {0x0010, 0x0030}, {0x0010, 0x0040}, {0x0020, 0x000D},
        {0x0020, 0x000E}, {0x0020, 0x0010}, {0x0020, 0x0011}, {0x300A, 0x0002}, {0x300A, 0x0006},
        {0x300A, 0x0007}, {0x300A, 0x000C}};
    // Must hold before the loop, which uses the dataset's indices on this vector.
    ASSERT_EQ(dataset.card(), written.size());
    for (unsigned long i = 0; i < dataset.card(); ++i)
        EXPECT_EQ(dataset.getElement(i)->getTag().getKey(), written[i]);
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0008, 0x0080)), "Old institution");
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0008, 0x0020)), "");
    EXPECT_EQ(stringIn(dataset, SOPClassTag), PlanUID);
    EXPECT_EQ(all(plan, &Iod::getSOPClassUID), PlanUID);
}

TEST(PlanWrite, TheFirstEmptyTypeOneMemberFailsTheWriteAfterWhatPrecedesIt)
{
    // The before and after tags pin down the place of the failure in the order of writing. A
    // change to the order of modules or members therefore shows up here, even if the same member
    // still fails.
    struct Case {
        const char *name;
        std::function<void(Iod &)> change; // applied to a plan with the required values
        const char *warning;
        KelTagKey before;               // written before the failure
        std::vector<KelTagKey> after;   // not written
    };
    // Used as markers for modules. The manufacturer follows the frame of reference and precedes
    // the plan label. The geometry is the last element present before the brachy and approval
    // modules in these cases.
    const KelTagKey geometry(0x300A, 0x000C), manufacturer(0x0008, 0x0070);
    // SOPClassTag is among the unwritten tags in all cases but the last, because the SOP common
    // module reaches the dataset after the plan's modules. In the last case it is already written,
    // since the class UID precedes the instance UID.
    const std::vector<Case> cases = {
        {"FrameOfReferenceUID beside a position reference",
         [](Iod &p) { check(p.setPositionReferenceIndicator("XY")); },
         "FrameOfReferenceUID (0020,0052) absent in FrameOfReferenceModule (type 1)", KelTagKey(0x0008, 0x1070),
         {KelTagKey(0x0020, 0x1040), manufacturer, SOPClassTag}},
        {"RTPlanLabel", [](Iod &p) { check(p.setRTPlanLabel("", false)); },
         "RTPlanLabel (300A,0002) absent in RTGeneralPlanModule (type 1)", manufacturer,
         {KelTagKey(0x300A, 0x0006), SOPClassTag}},
        {"RTPlanGeometry", [](Iod &p) { check(p.setRTPlanGeometry("", false)); },
         "RTPlanGeometry (300A,000C) absent in RTGeneralPlanModule (type 1)", KelTagKey(0x300A, 0x0007),
         {SOPClassTag}},
        {"BrachyTreatmentTechnique beside a source",
         [](Iod &p) { check(add(p.getSourceSequence()).setSourceNumber("1")); },
         "BrachyTreatmentTechnique (300A,0200) absent in RTBrachyApplicationSetupsModule (type 1)", geometry,
         {SourceTag, SOPClassTag}},
        {"SourceSequence of a brachy plan",
         [](Iod &p) {
             // The members that precede the source sequence are filled so that it becomes the
             // first empty one. The application setups are missing as well, but the write has
             // stopped by then and doesn't report them.
             check(p.setBrachyTreatmentTechnique("INTRACAVITARY"));
             check(p.setBrachyTreatmentType("HDR"));
             check(add(p.getTreatmentMachineSequence()).setTreatmentMachineName("Afterloader"));
         },
         "SourceSequence (300A,0210) absent in RTBrachyApplicationSetupsModule (type 1)", KelTagKey(0x300A, 0x0206),
         {SourceTag, KelTagKey(0x300A, 0x0230), SOPClassTag}},
        {"ApprovalStatus of a reviewed plan", [](Iod &p) { check(p.setReviewDate("20240101")); },
         "ApprovalStatus (300E,0002) absent in ApprovalModule (type 1)", geometry,
         {KelTagKey(0x300E, 0x0004), SOPClassTag}},
        {"SOPInstanceUID", [](Iod &p) { check(p.setSOPInstanceUID("", false)); },
         "SOPInstanceUID (0008,0018) absent in SOPCommonModule (type 1)", SOPClassTag, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Iod plan;
        setRequired(plan);
        // Applied after the required values, because some changes empty one of them again. They
        // pass false to the setter, which turns off its check of the value.
        c.change(plan);
        KelDataset dataset;
        LogCapture log(WarningLevel);
        EXPECT_EQ(plan.write(dataset), RT_EC_InvalidValue);
        EXPECT_EQ(warnings(log), std::vector<std::string>{c.warning});
        // What was written before the failure stays in the dataset: a failed write isn't rolled
        // back, so a caller gets a partly filled dataset along with the bad condition.
        EXPECT_TRUE(dataset.tagExists(c.before)) << c.before;
        for (const KelTagKey &tag : c.after)
            EXPECT_FALSE(dataset.tagExists(tag)) << tag;
    }
}

TEST(PlanWrite, AnInvalidPlanIsRefusedUntouched)
{
    expectInvalidObjectRefused<Iod>(setRequired, StructureSetUID);
}

TEST(PlanWrite, ThePresenceTestsAskForAnyMemberOrEveryTypeOneMember)
{
    using Presence = bool (Iod::*)(bool);
    // The field any is the answer expected for the argument false, and complete the one for true.
    // The two differ where a module has some member but lacks a type 1 one.
    struct Case {
        const char *name;
        std::function<void(Iod &)> set;
        Presence test;
        bool any;
        bool complete;
    };
    // An item counts even if it has no attributes: a sequence is present as soon as it has an
    // item. The tolerance table and prescription modules have no type 1 member, so one optional
    // member already makes them complete.
    const std::vector<Case> cases = {
        {"nothing", [](Iod &) {}, &Iod::isRTBeamsModulePresent, false, false},
        {"a beam", [](Iod &p) { addBeams(p, {"1"}); }, &Iod::isRTBeamsModulePresent, true, true},
        {"a tolerance table without attributes", [](Iod &p) { add(p.getToleranceTableSequence()); },
         &Iod::isRTToleranceTablesModulePresent, true, true},
        {"a prescription description", [](Iod &p) { check(p.setPrescriptionDescription("60 Gy")); },
         &Iod::isRTPrescriptionModulePresent, true, true},
        {"a fraction group", [](Iod &p) { add(p.getFractionGroupSequence()); }, &Iod::isRTFractionSchemeModulePresent,
         true, true},
        {"a patient setup", [](Iod &p) { add(p.getPatientSetupSequence()); }, &Iod::isRTPatientSetupModulePresent,
         true, true},
        {"a source alone", [](Iod &p) { add(p.getSourceSequence()); }, &Iod::isRTBrachyApplicationSetupsModulePresent,
         true, false},
        {"every brachy member",
         [](Iod &p) {
             // All five type 1 members of the brachy module. With the source alone, as in the case
             // before, four are missing, and the answer to true is false.
             check(p.setBrachyTreatmentTechnique("INTRACAVITARY"));
             check(p.setBrachyTreatmentType("HDR"));
             add(p.getTreatmentMachineSequence());
             add(p.getSourceSequence());
             add(p.getApplicationSetupSequence());
         },
         &Iod::isRTBrachyApplicationSetupsModulePresent, true, true},
        {"a position reference", [](Iod &p) { check(p.setPositionReferenceIndicator("XY")); },
         &Iod::isFrameOfReferenceModulePresent, true, false},
        {"a review date", [](Iod &p) { check(p.setReviewDate("20240101")); }, &Iod::isApprovalModulePresent, true,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Iod plan;
        c.set(plan);
        EXPECT_EQ((plan.*c.test)(false), c.any);
        EXPECT_EQ((plan.*c.test)(true), c.complete);
    }
}

// ---------------------------------------------------------------------------------------------
// Life cycle and accessors

TEST(PlanObject, CopiesAreDeepAndStartAtTheFirstItem)
{
    // A new plan starts with its SOP Class UID set, but clear empties that too. The copy of a
    // cleared plan must take over the empty value and not come up with the UID a new plan has.
    Iod fresh;
    EXPECT_EQ(all(fresh, &Iod::getSOPClassUID), PlanUID);
    EXPECT_TRUE(fresh.isValid());
    EXPECT_TRUE(fresh.getBeamSequence().isValid());
    fresh.clear();
    EXPECT_EQ(all(fresh, &Iod::getSOPClassUID), "");
    const Iod clearedCopy(fresh);
    EXPECT_EQ(all(clearedCopy, &Iod::getSOPClassUID), "");

    Iod source;
    addBeams(source, {"1", "2"});
    // Moves the current position to the second beam, so that a copy which took over the position
    // could be told from one that starts at its first item.
    source.getBeamSequence().gotoItem(1);
    Iod copy(source);
    EXPECT_EQ(&copy.getBeamSequence().getCurrentItem(), &copy.getBeamSequence().getItem(0));
    // The first beam of the source has no name. It must still have none after the copy's beam is
    // named, which shows that the items aren't shared.
    check(copy.getBeamSequence().getItem(0).setBeamName("Changed"));
    UtString name;
    source.getBeamSequence().getItem(0).getBeamName(name, 0);
    EXPECT_EQ(name, "");

    // The target has more items than the source, so the assignment must also get rid of the
    // surplus: five beams become two.
    Iod five;
    addBeams(five, {"1", "2", "3", "4", "5"});
    five = source;
    ASSERT_EQ(five.getBeamSequence().getNumberOfItems(), 2u);
    EXPECT_NE(&five.getBeamSequence().getItem(0), &source.getBeamSequence().getItem(0));
    EXPECT_EQ(&five.getBeamSequence().getCurrentItem(), &five.getBeamSequence().getItem(0));
    LumBeamSequence::Item *first = &five.getBeamSequence().getItem(0);
    // The reference puts the same object on both sides of the assignment. The first item must keep
    // its address, so the items may not be released and built anew.
    Iod &self = five;
    five = self;
    EXPECT_EQ(&five.getBeamSequence().getItem(0), first);
    {
        // The temporary is destroyed at the end of this block, before its beam number is read
        // through the copy. An assignment that shared the items would leave the copy pointing at
        // destroyed ones.
        Iod temporary;
        addBeams(temporary, {"9"});
        copy = temporary;
    }
    int number = 0;
    check(copy.getBeamSequence().getItem(0).getBeamNumber(number, 0));
    EXPECT_EQ(number, 9);

    // After clear a write still stamps the plan UID.
    copy.clear();
    // The clear above emptied the required values along with the rest, so the write needs them
    // again. The SOP Class UID isn't set, which leaves the write as its only source.
    setRequired(copy);
    KelDataset dataset;
    check(copy.write(dataset));
    EXPECT_EQ(stringIn(dataset, SOPClassTag), PlanUID);
}

TEST(PlanObject, AccessorsFollowThePlansRows)
{
    Iod plan;
    // Two values in one string. Positions count from 0, so 1 is the second value, while -1 and -2
    // both give the whole string.
    check(plan.setTreatmentSites("Prostate\\Seminal vesicles"));
    UtString value;
    for (const signed long pos : {-1L, -2L}) {
        check(plan.getTreatmentSites(value, pos));
        EXPECT_EQ(value, "Prostate\\Seminal vesicles");
    }
    check(plan.getTreatmentSites(value, 1));
    EXPECT_EQ(value, "Seminal vesicles");
    // The name was never set, so its getter fails. It must also empty the variable, which still
    // holds "Seminal vesicles" from the call before.
    EXPECT_TRUE(plan.getRTPlanName(value, 0).bad());
    EXPECT_EQ(value, "");
    // VM 1: two values are refused when checked, stored when not.
    EXPECT_TRUE(plan.setRTPlanLabel("A\\B").bad());
    check(plan.setRTPlanLabel("A\\B", false));
    EXPECT_EQ(all(plan, &Iod::getRTPlanLabel), "A\\B");
    // Accepted with the check on, unlike the label above: this attribute is a text type in which
    // the backslash is an ordinary character and doesn't separate values.
    check(plan.setRTPlanDescription("text \\ with a backslash"));
    check(plan.setInstanceNumber("12"));
    int instance = 0;
    check(plan.getInstanceNumber(instance, 0));
    EXPECT_EQ(instance, 12);
    // The transformation matrix: sixteen numbers, one position at a time.
    for (unsigned long i = 0; i < 16; ++i)
        check(plan.setFrameOfReferenceToDisplayedCoordinateSystemTransformationMatrix(i % 5 == 0 ? 1.0 : 0.0, i));
    // Starts at -1, which the matrix doesn't contain, so a getter that left the variable alone
    // would be noticed. The loop puts 1.0 at positions 0, 5, 10 and 15, the diagonal, so the last
    // cell reads 1.0. Position 16 lies past the end and must fail.
    double cell = -1;
    check(plan.getFrameOfReferenceToDisplayedCoordinateSystemTransformationMatrix(cell, 15));
    EXPECT_EQ(cell, 1.0);
    EXPECT_TRUE(plan.getFrameOfReferenceToDisplayedCoordinateSystemTransformationMatrix(cell, 16).bad());
    // The const and the non-const getter must return the same sequence object, so addresses are
    // compared. A getter that returned a copy or a separate empty sequence would fail here.
    const Iod &constant = plan;
    EXPECT_EQ(&constant.getReferencedRTPlanSequence(), &plan.getReferencedRTPlanSequence());
    EXPECT_EQ(&constant.getTreatmentMachineSequence(), &plan.getTreatmentMachineSequence());
}

} // namespace
