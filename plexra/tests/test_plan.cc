// LumPlan: loading a file (with the default arguments, a missing file, a file of another object,
// a file format that hands out no dataset) and the six finders, each over the same cases: a
// match, a duplicate number, numbers that cannot be read, no match, an empty sequence, and a
// "not found" answer that stays a placeholder whatever the caller assigns to it.
#include <gtest/gtest.h>

#include <string>

#include "plexra/plexra.h"
#include "plexratest.h"
#include "testutil.h"

namespace {

using namespace plexratest;

// One finder of the plan: its sequence, how an item gets and tells its number, the finder.
#define PLAN_FINDER(Name, Seq, Keyword, Finder)                                                    \
    struct Name {                                                                                  \
        using Sequence = Seq;                                                                      \
        using Item = Seq::Item;                                                                    \
        static Sequence &sequence(LumPlan &plan) { return plan.get##Keyword##Sequence(); }         \
        static UtCondition set(Item &item, const char *n) { return item.set##Keyword##Number(n, false); } \
        static UtCondition get(const Item &item, int &n) { return item.get##Keyword##Number(n, 0); } \
        static Item &find(LumPlan &plan, int n) { return plan.Finder(n); }                         \
    };

// Each struct gives the typed tests one interface to a different sequence. The keyword is pasted
// into the accessor names, so Beam becomes getBeamSequence, setBeamNumber and getBeamNumber. The
// tests rely on set, which passes false as its second argument, accepting values such as "x7" and
// an empty string.
PLAN_FINDER(ApplicationSetups, LumApplicationSetupSequence, ApplicationSetup, getApplicationSetup)
PLAN_FINDER(Beams, LumBeamSequence, Beam, getBeam)
PLAN_FINDER(DoseReferences, LumDoseReferenceSequence, DoseReference, getDoseReference)
PLAN_FINDER(FractionGroups, LumFractionGroupSequence, FractionGroup, getFractionGroup)
PLAN_FINDER(PatientSetups, LumPatientSetupSequence, PatientSetup, getPatientSetup)
PLAN_FINDER(ToleranceTables, LumToleranceTableSequence, ToleranceTable, getToleranceTable)

template <class F>
class PlanFinder : public ::testing::Test {};

using Finders = ::testing::Types<ApplicationSetups, Beams, DoseReferences, FractionGroups, PatientSetups,
                                 ToleranceTables>;
// The typed tests below run once for each struct in Finders, so a new PLAN_FINDER line is tested
// only after it is added to that list too.
TYPED_TEST_SUITE(PlanFinder, Finders);

TYPED_TEST(PlanFinder, FindsTheFirstItemWithTheNumberOrHandsOutThePlaceholder)
{
    using F = TypeParam;
    LumPlan plan;
    typename F::Sequence &sequence = F::sequence(plan);
    // No items: the placeholder, the position not moved.
    EXPECT_FALSE(F::find(plan, 1).isValid());
    // Addresses are compared, not values: a miss has to hand out the very object that the sequence
    // gives as its current item.
    EXPECT_EQ(&F::find(plan, 1), &sequence.getCurrentItem());

    // Item 0 to 6: 1, 2, 2, a non-number, empty, two values (3 and 4), -1.
    for (const char *number : {"1", "2", "2", "x7", "", "3\\4", "-1"})
        check(F::set(add(sequence), number));
    // The first of two equal numbers wins, so 2 gives item 1. Only the first value of an item
    // counts: "3\\4" is found as 3 and not as 4. The unreadable "x7" and the empty number match
    // neither 7 nor 0. In the number column -1 is an ordinary value, held by item 6.
    const struct {
        int number;
        int item; // -1: the placeholder
    } cases[] = {{1, 0}, {2, 1}, {3, 5}, {4, -1}, {-1, 6}, {7, -1}, {0, -1}};
    // The cases share one plan, so each search starts where the previous one left the position.
    // The search for -1 follows the miss on 4, which left the position at the end, and must still
    // find item 6.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        typename F::Item &found = F::find(plan, c.number);
        if (c.item < 0) {
            EXPECT_FALSE(found.isValid());
            // 99 is a marker: the refused getter must leave the caller's variable as it was.
            int n = 99;
            EXPECT_EQ(F::get(found, n), EC_IllegalCall);
            EXPECT_EQ(n, 99);
            // The position is at the end.
            EXPECT_EQ(sequence.gotoNextItem(), EC_IllegalCall);
        } else {
            EXPECT_EQ(&found, &sequence.getItem(static_cast<std::size_t>(c.item)));
        }
        // Hit or miss, the answer is also the sequence's current item. Searching again from there
        // must give the same item: a second search for 2 returns item 1 again and does not go on
        // to item 2.
        EXPECT_EQ(&found, &sequence.getCurrentItem());
        EXPECT_EQ(&F::find(plan, c.number), &found);
    }
}

TYPED_TEST(PlanFinder, TheNotFoundAnswerStaysAPlaceholderWhateverIsAssignedToIt)
{
    using F = TypeParam;
    LumPlan plan;
    typename F::Sequence &sequence = F::sequence(plan);
    // In an empty sequence and in one with items.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        typename F::Sequence source;
        typename F::Item &item = add(source);
        check(F::set(item, "5"));

        // The answer is a non-const reference, so a caller can assign a valid item to it. If the
        // assignment took effect, later misses would look valid and carry the number 5.
        F::find(plan, 99) = item;
        typename F::Item &again = F::find(plan, 99);
        EXPECT_FALSE(again.isValid());
        int n = 0;
        EXPECT_EQ(F::get(again, n), EC_IllegalCall);
        EXPECT_FALSE(F::find(plan, 5).isValid());
        // The round number equals the item count: 0 in the first round, 1 in the second, after the
        // item added at the end of the first. The assignment must not add one.
        EXPECT_EQ(sequence.getNumberOfItems(), static_cast<std::size_t>(round));
        check(F::get(item, n));
        EXPECT_EQ(n, 5);
        // The number 1 is neither 5 nor 99, so both searches miss in the second round as well.
        check(F::set(add(sequence), "1"));
    }
}

TEST(PlanFinders, AFinderMovesOnlyThePositionOfItsOwnSequence)
{
    LumPlan plan;
    for (const char *n : {"1", "2"}) {
        check(add(plan.getBeamSequence()).setBeamNumber(n));
        check(add(plan.getFractionGroupSequence()).setFractionGroupNumber(n));
    }
    // The beam searches below end on index 0 and then past the last item. Index 1 differs from
    // both, so a finder that moved the wrong sequence would show.
    check(plan.getFractionGroupSequence().gotoItem(1));
    EXPECT_TRUE(plan.getBeam(1).isValid());
    EXPECT_FALSE(plan.getBeam(3).isValid());
    EXPECT_EQ(&plan.getFractionGroupSequence().getCurrentItem(), &plan.getFractionGroupSequence().getItem(1));
}

// ---------------------------------------------------------------------------------------------
// Loading

const char *const DoseUID = "1.2.840.10008.5.1.4.1.1.481.2";

// A plan with two beams (numbers only), saved as a file.
std::string savedPlan(const std::string &name)
{
    LumPlanIOD plan;
    check(plan.setStudyInstanceUID("2.25.11"));
    check(plan.setModality("RTPLAN"));
    check(plan.setSeriesInstanceUID("2.25.12"));
    check(plan.setRTPlanLabel("Saved"));
    check(plan.setRTPlanGeometry("PATIENT"));
    check(plan.setSOPInstanceUID("2.25.13"));
    KelFileFormat file;
    check(plan.write(*file.getDataset()));
    // The beams go straight into the dataset after the write, as Beam Sequence (300A,00B0) with
    // one Beam Number (300A,00C0) per item; the plan object itself never holds them.
    KelSequenceOfItems *beams = addSequence(*file.getDataset(), KelTagKey(0x300A, 0x00B0));
    // EXPECT is used because a fatal ASSERT returns without a value and does not compile in a
    // function that returns a string.
    for (const char *n : {"1", "2"})
        EXPECT_TRUE(addDatasetItem(*beams)->putAndInsertString(KelTagKey(0x300A, 0x00C0), n).good());
    const std::string path = testutil::tmpPath(name);
    check(file.saveFile(path.c_str()));
    return path;
}

TEST(PlanLoad, LoadFileWithTheDefaultsReadsThePlan)
{
    const std::string path = savedPlan("loaded_plan.dcm");
    LumPlan plan;
    check(plan.loadFile(path.c_str()));
    UtString label;
    check(plan.getRTPlanLabel(label, 0));
    EXPECT_EQ(label, "Saved");
    EXPECT_TRUE(plan.getBeam(2).isValid());
    // Beam number 2 is at index 1, so the items keep the order they have in the file.
    EXPECT_EQ(&plan.getBeam(2), &plan.getBeamSequence().getItem(1));
}

TEST(PlanLoad, AFileThatCannotBeLoadedLeavesThePlanAndAnotherObjectClearsIt)
{
    LumPlan plan;
    check(plan.setRTPlanLabel("Kept"));
    check(add(plan.getBeamSequence()).setBeamNumber("1"));
    // The load fails before anything is read into the plan, so its label and beam must survive.
    EXPECT_TRUE(plan.loadFile(testutil::tmpPath("no_such_plan.dcm").c_str()).bad());
    UtString label;
    check(plan.getRTPlanLabel(label, 0));
    EXPECT_EQ(label, "Kept");
    EXPECT_TRUE(plan.getBeam(1).isValid());

    KelFileFormat dose;
    // The file is readable, but its SOP Class UID (0008,0016) names RT Dose, so the refusal comes
    // from the plan and not from loading the file.
    ASSERT_TRUE(dose.getDataset()->putAndInsertString(KelTagKey(0x0008, 0x0016), DoseUID).good());
    ASSERT_TRUE(dose.getDataset()->putAndInsertString(KelTagKey(0x0008, 0x0018), "2.25.14").good());
    const std::string path = testutil::tmpPath("dose_not_plan.dcm");
    check(dose.saveFile(path.c_str()));
    // Unlike the missing file above, this failure costs the caller the old content: the label and
    // the beam are gone afterwards.
    EXPECT_EQ(plan.loadFile(path.c_str()), RT_EC_InvalidValue);
    EXPECT_TRUE(plan.getRTPlanLabel(label, 0).bad());
    EXPECT_FALSE(plan.getBeam(1).isValid());
}

// A file format whose load succeeds but that hands out no dataset.
struct NoDatasetFile {
    // The parameters must fit the call that loadObjectFile makes on its template argument; their
    // values are ignored, so no file is opened.
    UtCondition loadFile(const UtFilename &, E_TransferSyntax, E_GrpLenEncoding, unsigned int, E_FileReadMode)
    {
        return EC_Normal;
    }
    KelDataset *getDataset() { return nullptr; }
};

TEST(PlanLoad, ALoadedFileWithoutADatasetIsAFailureNotACrash)
{
    LumPlan plan;
    check(plan.setRTPlanLabel("Kept"));
    // The successful load followed by a null dataset must become an error before the plan is
    // touched, which the kept label shows.
    EXPECT_EQ(loadObjectFile<NoDatasetFile>(plan, "any.dcm", ERM_autoDetect, EXS_Unknown), EC_CorruptedData);
    UtString label;
    check(plan.getRTPlanLabel(label, 0));
    EXPECT_EQ(label, "Kept");
}

TEST(PlanLoad, MovingAPlanCopiesIt)
{
    LumPlan source;
    check(add(source.getBeamSequence()).setBeamNumber("3"));
    // The source still finds its beam after the move, so code that moves a plan pays for a copy
    // and leaves two full plans.
    LumPlan moved(std::move(source));
    EXPECT_TRUE(moved.getBeam(3).isValid());
    EXPECT_TRUE(source.getBeam(3).isValid()); // NOLINT(bugprone-use-after-move): the source keeps its items
    LumPlan assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(assigned.getBeam(3).isValid());
    EXPECT_TRUE(moved.getBeam(3).isValid()); // NOLINT(bugprone-use-after-move)
    // Different addresses show that the two plans hold separate items and do not share one.
    EXPECT_NE(&assigned.getBeam(3), &moved.getBeam(3));
}

} // namespace
