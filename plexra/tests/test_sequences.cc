// The sequence and item pattern shared by every generated sequence class: navigation, changing
// the list, copies, placeholders, reading with card and type, writing per type, and the accessor
// forms. Most cases use LumReferencedPatientSequence, the smallest class; nesting uses the code
// and content item classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"

namespace {

using namespace plexratest;

// The tests put data in by these raw tags and read it through the class, or write it through the
// class and look it up by tag. A class that used one wrong tag for both reading and writing would
// therefore still fail.
const KelTagKey PatientSeqTag(0x0008, 0x1120);
const KelTagKey ClassUIDTag(0x0008, 0x1150);
const KelTagKey InstanceUIDTag(0x0008, 0x1155);

using RefSeq = LumReferencedPatientSequence;

// A dataset holding (0008,1120) with one item per instance UID (each with a class UID).
void addReferences(KelItem &dataset, const std::vector<std::string> &instances)
{
    // The items are built straight in the dataset, not through RefSeq::write, so a read test does
    // not depend on the write code.
    KelSequenceOfItems *sequence = addSequence(dataset, PatientSeqTag);
    for (const std::string &uid : instances) {
        KelItem *item = addDatasetItem(*sequence);
        // Both UIDs are filled because both are type 1: an item lacking one would add a message on
        // reading and upset tests that compare the captured log exactly. The class UID is the same
        // for all items, so tests tell them apart by instance UID.
        item->putAndInsertString(ClassUIDTag, "1.2.840.10008.3.1.2.3.1");
        item->putAndInsertString(InstanceUIDTag, uid.c_str());
    }
}

// Adds an item with both type-1 UIDs filled, so that it can be written without a finding. The
// returned pointer is the sequence's own item, which is why tests can compare it with what
// navigation hands out; it must not be used once the item is removed.
RefSeq::Item *addReference(RefSeq &seq, const std::string &instance, const std::string &sopClass = "1.2.3")
{
    RefSeq::Item *item = nullptr;
    EXPECT_TRUE(seq.addItem(item).good());
    EXPECT_TRUE(item->setReferencedSOPClassUID(sopClass).good());
    EXPECT_TRUE(item->setReferencedSOPInstanceUID(instance).good());
    return item;
}

// The getter's status is ignored on purpose of the callers' comparisons: an item without an
// instance UID simply gives "", as the third item in the read test below does.
std::string instanceOf(const RefSeq::Item &item)
{
    UtString value;
    item.getReferencedSOPInstanceUID(value);
    return value;
}

// Walks by index through the const getItem, which leaves the cursor alone. Tests rely on this when
// they call it first and check the current item afterwards.
std::vector<std::string> instances(const RefSeq &seq)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < seq.getNumberOfItems(); ++i)
        out.push_back(instanceOf(seq.getItem(i)));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Navigation and access

TEST(SequenceNavigation, NewSequenceHasNoCurrentItemAndHandsOutItsPlaceholder)
{
    RefSeq seq;
    // Empty and invalid are different things: a new sequence has no items but is a normal one that
    // accepts them. isValid is false for placeholders.
    EXPECT_TRUE(seq.isEmpty());
    EXPECT_EQ(seq.getNumberOfItems(), 0u);
    EXPECT_TRUE(seq.isValid());
    EXPECT_EQ(seq.gotoFirstItem(), EC_IllegalCall);
    EXPECT_EQ(seq.gotoNextItem(), EC_IllegalCall);
    // On an empty sequence every position gives EC_IllegalCall. Once there are items, a position
    // beyond them gives EC_IllegalParameter instead, as the walk over three items shows.
    EXPECT_EQ(seq.gotoItem(0), EC_IllegalCall);
    RefSeq::Item *ptr = nullptr;
    EXPECT_EQ(seq.getCurrentItem(ptr), EC_IllegalCall);
    EXPECT_EQ(seq.getItem(0, ptr), EC_IllegalCall);
    EXPECT_EQ(ptr, nullptr);
    // removeItem differs from the lookups: on an empty sequence it reports the bad position,
    // EC_IllegalParameter, and not EC_IllegalCall.
    EXPECT_EQ(seq.removeItem(0), EC_IllegalParameter);

    // One placeholder item, the same object every time, for every failed lookup.
    RefSeq::Item &placeholder = seq.getCurrentItem();
    EXPECT_FALSE(placeholder.isValid());
    EXPECT_TRUE(placeholder.isEmpty());
    EXPECT_EQ(&seq.getItem(0), &placeholder);
    EXPECT_EQ(&seq[7], &placeholder);
    const RefSeq &constSeq = seq;
    EXPECT_EQ(&constSeq.getItem(3), &placeholder);
    EXPECT_EQ(&constSeq.getCurrentItem(), &placeholder);

    // Position 5 lies far beyond the end of the empty list, which is no error for an insert: the
    // item is appended and so ends up at index 0.
    EXPECT_EQ(seq.insertItem(5, ptr), EC_Normal);
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(seq.getNumberOfItems(), 1u);
    EXPECT_EQ(&seq.getItem(0), ptr);
}

TEST(SequenceNavigation, WalksThreeItemsAndReachesTheEndPositionOnce)
{
    RefSeq seq;
    // A braced initializer list is evaluated from left to right, so the items are added in the
    // order 1.1, 1.2, 1.3 and the array index equals the position in the sequence.
    RefSeq::Item *items[3] = {addReference(seq, "1.1"), addReference(seq, "1.2"), addReference(seq, "1.3")};
    // Adding does not move the cursor from the end position.
    RefSeq::Item *ptr = nullptr;
    EXPECT_EQ(seq.getCurrentItem(ptr), EC_IllegalCall);

    ASSERT_EQ(seq.gotoFirstItem(), EC_Normal);
    // The third gotoNextItem steps from the last item to the end position and still gives
    // EC_Normal. Only a further step from there fails, so a loop has to end on getCurrentItem, or
    // on the step after the last one.
    for (RefSeq::Item *expected : items) {
        ASSERT_EQ(seq.getCurrentItem(ptr), EC_Normal);
        EXPECT_EQ(ptr, expected);
        EXPECT_EQ(&seq.getCurrentItem(), expected);
        EXPECT_EQ(seq.gotoNextItem(), EC_Normal);
    }
    // After the loop ptr still holds the last item. Resetting it makes the null check below show
    // that the failed lookup stored nothing.
    ptr = nullptr;
    EXPECT_EQ(seq.getCurrentItem(ptr), EC_IllegalCall);
    EXPECT_EQ(ptr, nullptr);
    EXPECT_FALSE(seq.getCurrentItem().isValid());
    EXPECT_EQ(seq.gotoNextItem(), EC_IllegalCall);

    EXPECT_EQ(seq.gotoItem(2), EC_Normal);
    EXPECT_EQ(&seq.getCurrentItem(), items[2]);
    EXPECT_EQ(seq.gotoItem(1), EC_Normal);
    // getItem and operator[] leave the cursor alone.
    EXPECT_FALSE(seq.getItem(3).isValid());
    EXPECT_EQ(&seq[0], items[0]);
    // Position 3 is one past the last of three items. The pointer form reports it as
    // EC_IllegalParameter, while the reference form above hands out the placeholder.
    EXPECT_EQ(seq.getItem(3, ptr), EC_IllegalParameter);
    EXPECT_EQ(&seq.getCurrentItem(), items[1]);

    // A failed gotoItem does not keep the old position: the cursor was on item 1, and afterwards
    // there is no current item.
    EXPECT_EQ(seq.gotoItem(3), EC_IllegalParameter);
    EXPECT_EQ(seq.getCurrentItem(ptr), EC_IllegalCall);
    // The largest size_t guards the range check against wrapping: a test written as position + 1
    // <= size would compute 0 and accept it.
    EXPECT_EQ(seq.gotoItem(static_cast<std::size_t>(-1)), EC_IllegalParameter);
}

TEST(SequenceChanges, InsertPlacesTheNewItemAtItsPositionOrAppends)
{
    RefSeq seq;
    addReference(seq, "1.91");
    addReference(seq, "1.92");
    RefSeq::Item *item = nullptr;
    // Starting from 1.91, 1.92, the insert at 0 gives 1.0, 1.91, 1.92. Position 3 then equals the
    // size and appends 1.9, and position 1 puts 1.5 between 1.0 and 1.91.
    ASSERT_EQ(seq.insertItem(0, item), EC_Normal);
    item->setReferencedSOPInstanceUID("1.0", false);
    ASSERT_EQ(seq.insertItem(3, item), EC_Normal);
    item->setReferencedSOPInstanceUID("1.9", false);
    ASSERT_EQ(seq.insertItem(1, item), EC_Normal);
    item->setReferencedSOPInstanceUID("1.5", false);
    EXPECT_EQ(instances(seq), (std::vector<std::string>{"1.0", "1.5", "1.91", "1.92", "1.9"}));
    // A new item is empty and not a placeholder.
    EXPECT_TRUE(seq.insertItem(2, item).good());
    EXPECT_TRUE(item->isValid());
    EXPECT_TRUE(item->isEmpty());
}

TEST(SequenceChanges, RemoveDeletesTheItemAndNeverLeavesTheCursorOnIt)
{
    RefSeq seq;
    for (const char *uid : {"1.1", "1.2", "1.3", "1.4"})
        addReference(seq, uid);

    // The cursor on another item stays there.
    ASSERT_EQ(seq.gotoItem(3), EC_Normal);
    // The list shrinks from four items to three, so the item under the cursor moves from index 3
    // to index 2. The cursor has to follow the item; an index left at 3 would be past the end.
    EXPECT_EQ(seq.removeItem(1), EC_Normal);
    EXPECT_EQ(instanceOf(seq.getCurrentItem()), "1.4");
    EXPECT_EQ(instances(seq), (std::vector<std::string>{"1.1", "1.3", "1.4"}));

    // Removing the item under the cursor moves the cursor to the end position.
    ASSERT_EQ(seq.gotoItem(1), EC_Normal);
    // The list is 1.1, 1.3, 1.4 here and the cursor is on 1.3. It does not slide on to 1.4, and
    // gotoNextItem fails too, so code that removes items while walking must set the cursor again
    // itself.
    EXPECT_EQ(seq.removeItem(1), EC_Normal);
    RefSeq::Item *ptr = nullptr;
    EXPECT_EQ(seq.getCurrentItem(ptr), EC_IllegalCall);
    EXPECT_FALSE(seq.getCurrentItem().isValid());
    EXPECT_EQ(seq.gotoNextItem(), EC_IllegalCall);
    EXPECT_EQ(instances(seq), (std::vector<std::string>{"1.1", "1.4"}));

    // Two items are left, so position 2 equals the size. An insert would take it as an append, but
    // a removal refuses it.
    EXPECT_EQ(seq.removeItem(2), EC_IllegalParameter);
    EXPECT_EQ(seq.getNumberOfItems(), 2u);
    seq.clear();
    EXPECT_TRUE(seq.isEmpty());
    EXPECT_EQ(seq.getCurrentItem(ptr), EC_IllegalCall);
}

// ---------------------------------------------------------------------------------------------
// Copies and assignment

TEST(SequenceCopy, CopiesAreDeepAndStartOnTheFirstItem)
{
    RefSeq source;
    addReference(source, "1.1");
    addReference(source, "1.2");
    // The cursor is put on the second item so that a copy which took over the cursor would show
    // 1.2 instead of the expected 1.1.
    ASSERT_EQ(source.gotoItem(1), EC_Normal);

    RefSeq copy(source);
    EXPECT_EQ(instances(copy), instances(source));
    EXPECT_EQ(instanceOf(copy.getCurrentItem()), "1.1");
    EXPECT_NE(&copy.getItem(0), &source.getItem(0));
    copy.getItem(0).setReferencedSOPInstanceUID("9.9");
    EXPECT_EQ(instanceOf(source.getItem(0)), "1.1");

    RefSeq assigned;
    // The target starts with an item of its own, so the comparison below fails if assignment
    // appends to the old items instead of replacing them.
    addReference(assigned, "7.7");
    assigned = source;
    EXPECT_EQ(instances(assigned), instances(source));
    EXPECT_EQ(instanceOf(assigned.getCurrentItem()), "1.1");

    // Self-assignment leaves even the cursor where it was.
    RefSeq &same = source;
    // The cursor is still on 1.2 from above, and an ordinary assignment would put it on the first
    // item. Finding 1.2 afterwards shows that assignment to itself is a no-op; one that cleared
    // the target first would also lose both items. The reference keeps compilers from warning
    // about a plain self-assignment.
    source = same;
    EXPECT_EQ(instanceOf(source.getCurrentItem()), "1.2");
    EXPECT_EQ(source.getNumberOfItems(), 2u);

    // Item copies are deep too, nested sequences included.
    LumConceptCodeSequence::Item code;
    code.setCodeMeaning("meaning");
    LumEquivalentCodeSequence::Item *equivalent = nullptr;
    ASSERT_EQ(code.getEquivalentCodeSequence().addItem(equivalent), EC_Normal);
    equivalent->setCodeMeaning("other");
    LumConceptCodeSequence::Item codeCopy(code);
    // The copy is made to differ in two ways, by a second nested item and by a changed meaning in
    // the first. The source must keep its count of one and its "other". From here on the pointer
    // refers to the copy's new item.
    codeCopy.getEquivalentCodeSequence().addItem(equivalent);
    codeCopy.getEquivalentCodeSequence().getItem(0).setCodeMeaning("changed");
    EXPECT_EQ(code.getEquivalentCodeSequence().getNumberOfItems(), 1u);
    UtString meaning;
    code.getEquivalentCodeSequence().getItem(0).getCodeMeaning(meaning);
    EXPECT_EQ(meaning, "other");
    // The copy had two nested items by now; one afterwards means that assignment replaces nested
    // lists as well as plain attributes.
    codeCopy = code;
    EXPECT_EQ(codeCopy.getEquivalentCodeSequence().getNumberOfItems(), 1u);
}

TEST(SequenceCopy, AssignmentNeverChangesThePlaceholderFlag)
{
    RefSeq seq;
    addReference(seq, "1.1");
    addReference(seq, "1.2");
    RefSeq::Item filled;
    filled.setReferencedSOPClassUID("1.2.3");
    filled.setReferencedSOPInstanceUID("4.5.6");

    // Assigning into the placeholder item changes nothing: later failed lookups still get an
    // empty placeholder that reports itself invalid.
    seq.getItem(99) = filled;
    // Positions 99 and 5 are both out of range and give the same placeholder object, so this looks
    // at the very item that was assigned to.
    RefSeq::Item &placeholder = seq.getItem(5);
    EXPECT_FALSE(placeholder.isValid());
    EXPECT_TRUE(placeholder.isEmpty());
    // The preset text shows that a placeholder's getter leaves its output alone. A getter of a
    // normal item behaves differently: for a position out of range it fails and empties the
    // output.
    UtString value = "untouched";
    EXPECT_EQ(placeholder.getReferencedSOPInstanceUID(value), EC_IllegalCall);
    EXPECT_EQ(value, "untouched");

    // Assigning the placeholder into a normal item empties it and leaves it normal.
    seq.getItem(0) = seq.getItem(42);
    EXPECT_TRUE(seq.getItem(0).isValid());
    EXPECT_TRUE(seq.getItem(0).isEmpty());
    EXPECT_EQ(seq.getItem(0).setReferencedSOPInstanceUID("3.3"), EC_Normal);

    // The same for whole sequences, and for the nested sequences of an item.
    RefSeq placeholderSeq(true);
    // The source holds two items at this point, so a count of zero means that the placeholder
    // refused them, not that there was nothing to copy.
    placeholderSeq = seq;
    EXPECT_FALSE(placeholderSeq.isValid());
    EXPECT_EQ(placeholderSeq.getNumberOfItems(), 0u);
    // In this direction the contents are taken over and the flag is not: the sequence loses its
    // two items but stays normal, and the addItem below must work.
    seq = placeholderSeq;
    EXPECT_TRUE(seq.isValid());
    EXPECT_TRUE(seq.isEmpty());
    RefSeq::Item *item = nullptr;
    EXPECT_EQ(seq.addItem(item), EC_Normal);

    LumConceptCodeSequence::Item code;
    code.setCodeMeaning("meaning");
    LumEquivalentCodeSequence::Item *equivalent = nullptr;
    code.getEquivalentCodeSequence().addItem(equivalent);
    // The nested item added above has no code meaning, which is type 1, so writing it would fail.
    // The EC_Normal from the write below thus shows both that this item is gone and that the
    // nested sequence did not turn into a placeholder, whose write gives EC_IllegalCall.
    code.getEquivalentCodeSequence() = LumEquivalentCodeSequence(true);
    EXPECT_TRUE(code.getEquivalentCodeSequence().isValid());
    EXPECT_TRUE(code.getEquivalentCodeSequence().isEmpty());
    KelItem written;
    EXPECT_EQ(code.write(written), EC_Normal);

    // Copy construction still copies the flag.
    RefSeq placeholderCopy(placeholderSeq);
    // Construction and assignment differ here: a new object has no state of its own to protect and
    // takes the flag from its source, while an existing one keeps its own.
    EXPECT_FALSE(placeholderCopy.isValid());
    RefSeq::Item placeholderItemCopy(seq.getItem(9));
    EXPECT_FALSE(placeholderItemCopy.isValid());
}

// ---------------------------------------------------------------------------------------------
// Placeholders

TEST(Placeholder, PlaceholderSequenceRefusesEveryChange)
{
    // The constructor argument true makes the sequence a placeholder. The flag stays for the
    // object's life, since assignment does not change it.
    RefSeq seq(true);
    EXPECT_FALSE(seq.isValid());
    RefSeq::Item *item = nullptr;
    EXPECT_EQ(seq.addItem(item), EC_IllegalCall);
    EXPECT_EQ(seq.insertItem(0, item), EC_IllegalCall);
    EXPECT_EQ(item, nullptr);
    // The placeholder check comes before the position check: a normal empty sequence answers the
    // same call with EC_IllegalParameter.
    EXPECT_EQ(seq.removeItem(0), EC_IllegalCall);
    KelDataset dataset;
    addReferences(dataset, {"1.1"});
    // The dataset holds a matching item, so the refusal comes from the placeholder and not from
    // missing data.
    EXPECT_EQ(seq.read(dataset, "1-n", "1", "PatientModule"), EC_IllegalCall);
    EXPECT_TRUE(seq.isEmpty());
    KelDataset target;
    // Type 2 is the telling case, because a normal empty sequence of type 2 is written as an empty
    // element. The target staying without any element shows that the write was really refused.
    EXPECT_EQ(seq.write(target, "1-n", "2", "PatientModule"), EC_IllegalCall);
    EXPECT_EQ(target.card(), 0u);
    seq.clear();
    EXPECT_FALSE(seq.getItem(0).isValid());
}

TEST(Placeholder, PlaceholderItemRefusesEveryAccessorAndHoldsPlaceholderSequences)
{
    LumProtocolContextSequence seq;
    LumProtocolContextSequence::Item &item = seq.getCurrentItem();
    ASSERT_FALSE(item.isValid());
    EXPECT_TRUE(item.isEmpty());

    // Each output starts with a value that a cleared or default result would not have, so the
    // checks after the getters show that refused calls touch none of them.
    UtString text = "keep";
    double number = 4.5;
    int integer = 7;
    unsigned int denominator = 8;
    UtVector<double> values{1.0};
    EXPECT_EQ(item.getValueType(text), EC_IllegalCall);
    EXPECT_EQ(item.getNumericValue(text, -1), EC_IllegalCall);
    EXPECT_EQ(item.getNumericValue(number), EC_IllegalCall);
    EXPECT_EQ(item.getNumericValue(values), EC_IllegalCall);
    EXPECT_EQ(item.getFloatingPointValue(number), EC_IllegalCall);
    EXPECT_EQ(item.getRationalNumeratorValue(integer), EC_IllegalCall);
    EXPECT_EQ(item.getRationalDenominatorValue(denominator), EC_IllegalCall);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(number, 4.5);
    EXPECT_EQ(integer, 7);
    EXPECT_EQ(denominator, 8u);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(item.setValueType("CODE"), EC_IllegalCall);
    // The text setter takes a check flag as its second argument. Turning the check off skips the
    // test of the value, not the test for a placeholder.
    EXPECT_EQ(item.setNumericValue("1.5", false), EC_IllegalCall);
    EXPECT_EQ(item.setFloatingPointValue(1.0), EC_IllegalCall);
    EXPECT_EQ(item.setRationalNumeratorValue(1), EC_IllegalCall);
    EXPECT_EQ(item.setRationalDenominatorValue(1), EC_IllegalCall);
    EXPECT_TRUE(item.isEmpty());

    KelDataset dataset;
    dataset.putAndInsertString(KelTagKey(0x0040, 0xA040), "TEXT");
    EXPECT_EQ(item.read(dataset), EC_IllegalCall);
    EXPECT_EQ(item.write(dataset), EC_IllegalCall);
    item.clear();

    // Nested sequences of a placeholder item are placeholders all the way down.
    LumConceptNameCodeSequence &names = item.getConceptNameCodeSequence();
    EXPECT_FALSE(names.isValid());
    LumConceptNameCodeSequence::Item *name = nullptr;
    EXPECT_EQ(names.addItem(name), EC_IllegalCall);
    // Access can be chained without a check at each step: the placeholder sequence hands out a
    // placeholder item, whose nested sequences are placeholders in turn. Validity needs testing
    // only at the end of the chain.
    EXPECT_FALSE(names.getCurrentItem().getEquivalentCodeSequence().isValid());
    EXPECT_FALSE(item.getContentItemModifierSequence().getItem(0).getReferencedSOPSequence().isValid());
    EXPECT_FALSE(item.getMeasurementUnitsCodeSequence().isValid());
    const LumProtocolContextSequence::Item &constItem = item;
    EXPECT_FALSE(constItem.getReferencedSOPSequence().isValid());
}

// ---------------------------------------------------------------------------------------------
// Reading

enum class Holds { Nothing, EmptySequence, TwoItems, NotASequence };

// One row of the read table: what the dataset holds under the sequence's tag, the card and type
// passed to read, and the outcome.
struct ReadCase {
    const char *name;
    Holds holds;
    const char *card;
    const char *type;
    // False also covers an element that is absent where its type allows that, such as type 3. A
    // bad result with no message therefore means "not there" and is no finding.
    bool good;
    std::size_t items;
    const char *message; // nullptr: no message
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class SequenceRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SequenceRead, FollowsCardAndType)
{
    const ReadCase &c = GetParam();
    KelDataset dataset;
    // The last case puts a UI element under the sequence's tag. The rows for it expect the same
    // results as for an absent element, including the wording "absent".
    if (c.holds == Holds::EmptySequence)
        addSequence(dataset, PatientSeqTag);
    else if (c.holds == Holds::TwoItems)
        addReferences(dataset, {"1.1", "1.2"});
    else if (c.holds == Holds::NotASequence)
        dataset.insert(new KelUniqueIdentifier(KelTag(PatientSeqTag, KelVR(EVR_UI))), true);

    RefSeq seq;
    // The sequence starts with an item, so the rows expecting zero items also show that read drops
    // the old contents even when it finds nothing to read.
    addReference(seq, "9.9.9");
    LogCapture capture;
    const UtCondition result = seq.read(dataset, c.card, c.type, "PatientModule");
    EXPECT_EQ(result.good(), c.good);
    // RT_EC_InvalidValue is the result of a failed write. Reading reports what it finds through
    // the log and does not return this code.
    EXPECT_NE(result, RT_EC_InvalidValue);
    EXPECT_EQ(seq.getNumberOfItems(), c.items);
    RefSeq::Item *ptr = nullptr;
    // Reading leaves the cursor at the end position even when there are items, so a caller has to
    // use gotoFirstItem before walking. A copied sequence, in contrast, starts on its first item.
    EXPECT_EQ(seq.getCurrentItem(ptr), EC_IllegalCall);
    if (c.message)
        EXPECT_EQ(capture.texts(), std::vector<std::string>{c.message});
    else
        EXPECT_TRUE(capture.texts().empty());
}

// Shared with the write tests, since a type-1 sequence that cannot be written is reported in the
// same words as one missing on reading.
const char *const AbsentType1 = "ReferencedPatientSequence (0008,1120) absent in PatientModule (type 1)";
const char *const AbsentType2 = "ReferencedPatientSequence (0008,1120) absent in PatientModule (type 2)";

// Three outcomes are easy to miss. Two items under card "1" give a good result but zero items, and
// the message is the sole sign of the loss; under card "2" both are kept. The type is matched by
// case, so an empty sequence of type "1c" is not reported although "1C" is. A present but empty
// sequence is a good result even for type 1. The lambda turns the row's name into the test name,
// so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    ReadTable, SequenceRead,
    ::testing::Values(
        ReadCase{"AbsentType1", Holds::Nothing, "1-n", "1", false, 0, AbsentType1},
        ReadCase{"AbsentType2", Holds::Nothing, "1-n", "2", false, 0, AbsentType2},
        ReadCase{"AbsentType1C", Holds::Nothing, "1-n", "1C", false, 0, nullptr},
        ReadCase{"AbsentType3", Holds::Nothing, "1-n", "3", false, 0, nullptr},
        ReadCase{"EmptyType1", Holds::EmptySequence, "1-n", "1", true, 0,
                 "ReferencedPatientSequence (0008,1120) empty in PatientModule (type 1)"},
        ReadCase{"EmptyType1C", Holds::EmptySequence, "1-n", "1C", true, 0,
                 "ReferencedPatientSequence (0008,1120) empty in PatientModule (type 1C)"},
        ReadCase{"EmptyType2", Holds::EmptySequence, "1-n", "2", true, 0, nullptr},
        ReadCase{"EmptyLowerCase1c", Holds::EmptySequence, "1-n", "1c", true, 0, nullptr},
        ReadCase{"TwoItems", Holds::TwoItems, "1-n", "1", true, 2, nullptr},
        ReadCase{"TwoItemsCardOne", Holds::TwoItems, "1", "3", true, 0,
                 "ReferencedPatientSequence (0008,1120) #items != 1 in PatientModule"},
        ReadCase{"TwoItemsCardTwo", Holds::TwoItems, "2", "3", true, 2, nullptr},
        ReadCase{"NotASequenceType1", Holds::NotASequence, "1-n", "1", false, 0, AbsentType1},
        ReadCase{"NotASequenceType3", Holds::NotASequence, "1-n", "3", false, 0, nullptr}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

TEST(SequenceReadItems, ReadsItemsInOrderAndLogsTheirFindingsUnderTheSequenceKeyword)
{
    KelDataset dataset;
    addReferences(dataset, {"1.1", "1.2"});
    KelSequenceOfItems *sequence = findSequence(dataset, PatientSeqTag);
    addDatasetItem(*sequence); // a third item holding neither UID

    RefSeq seq;
    LogCapture capture;
    // The third item lacks both type-1 UIDs, yet the read succeeds and keeps the item; the gaps
    // appear in the log alone. The null holder name has no effect here because the messages about
    // item attributes name the sequence.
    ASSERT_EQ(seq.read(dataset, "1-n", "3", nullptr), EC_Normal);
    EXPECT_EQ(instances(seq), (std::vector<std::string>{"1.1", "1.2", ""}));
    EXPECT_TRUE(seq.getItem(2).isValid());
    EXPECT_TRUE(seq.getItem(2).isEmpty());
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{
                  "ReferencedSOPClassUID (0008,1150) absent in ReferencedPatientSequence (type 1)",
                  "ReferencedSOPInstanceUID (0008,1155) absent in ReferencedPatientSequence (type 1)"}));

    // A null module name of the holder reads "RT object".
    capture.clear();
    KelDataset nothing;
    seq.read(nothing, "1-n", "1", nullptr);
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{"ReferencedPatientSequence (0008,1120) absent in RT object (type 1)"});
}

TEST(SequenceReadItems, ReadIntoAnItemReplacesEveryValue)
{
    KelDataset dataset;
    dataset.putAndInsertString(InstanceUIDTag, "2.2");
    RefSeq::Item item;
    item.setReferencedSOPClassUID("1.1");
    item.setReferencedSOPInstanceUID("1.2");
    // The dataset lacks the type-1 class UID, which does not make the item's read fail. The old
    // 1.1 must not survive either, or the item would mix values from two sources.
    EXPECT_EQ(item.read(dataset), EC_Normal);
    UtString value = "x";
    item.getReferencedSOPClassUID(value);
    EXPECT_EQ(value, "");
    EXPECT_EQ(instanceOf(item), "2.2");
}

TEST(SequenceReadItems, NestedSequencesAreReadFromTheItemAndLogUnderTheirHolder)
{
    // A concept code item with two equivalent codes, the first without a code meaning.
    KelDataset dataset;
    KelSequenceOfItems *codes = addSequence(dataset, KelTagKey(0x0040, 0xA168));
    KelItem *code = addDatasetItem(*codes);
    code->putAndInsertString(KelTagKey(0x0008, 0x0100), "121");
    code->putAndInsertString(KelTagKey(0x0008, 0x0102), "DCM");
    code->putAndInsertString(KelTagKey(0x0008, 0x0104), "Meaning");
    KelSequenceOfItems *equivalents = addSequence(*code, KelTagKey(0x0008, 0x0121));
    // The first item has a code value but no meaning, the second a meaning but no code value. Just
    // one message is expected, for the missing type-1 meaning; a missing code value is silent.
    addDatasetItem(*equivalents)->putAndInsertString(KelTagKey(0x0008, 0x0100), "E1");
    addDatasetItem(*equivalents)->putAndInsertString(KelTagKey(0x0008, 0x0104), "Second");

    LumConceptCodeSequence seq;
    LogCapture capture;
    ASSERT_EQ(seq.read(dataset, "1-n", "1C", "ContentItemModifierSequence"), EC_Normal);
    ASSERT_EQ(seq.getNumberOfItems(), 1u);
    LumEquivalentCodeSequence &nested = seq.getItem(0).getEquivalentCodeSequence();
    EXPECT_EQ(nested.getNumberOfItems(), 2u);
    UtString value;
    nested.getItem(1).getCodeMeaning(value);
    EXPECT_EQ(value, "Second");
    // The message names the sequence that directly holds the item, not the outer concept code
    // sequence nor the module string passed to read.
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{"CodeMeaning (0008,0104) absent in EquivalentCodeSequence (type 1)"});

    // An item's own nested sequence is not looked for in other items: a measurement units
    // sequence reads what a purpose of reference sequence cannot find.
    KelDataset units;
    addDatasetItem(*addSequence(units, KelTagKey(0x0040, 0x08EA)))
        ->putAndInsertString(KelTagKey(0x0008, 0x0104), "mm");
    LumPurposeOfReferenceCodeSequence purposes;
    EXPECT_TRUE(purposes.read(units, "1-n", "3", "X").bad());
    LumMeasurementUnitsCodeSequence measurementUnits;
    EXPECT_EQ(measurementUnits.read(units, "1-n", "3", "X"), EC_Normal);
    EXPECT_EQ(measurementUnits.getNumberOfItems(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Writing

struct WriteCase {
    const char *type;
    bool good;
    // Told apart by the item count: the old element has one item, so 0 means replaced and 1 means
    // left as it was.
    bool replaced;      // the old (0008,1120) of one item is replaced by an empty one
    const char *message;
};

// This suite has no name generator, so gtest numbers its tests, and this text is what tells which
// type a failing test used.
void PrintTo(const WriteCase &c, std::ostream *os)
{
    *os << "type " << c.type;
}

class EmptySequenceWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(EmptySequenceWrite, FollowsTheType)
{
    const WriteCase &c = GetParam();
    KelDataset dataset;
    addReferences(dataset, {"9.9.9"});
    RefSeq seq;
    LogCapture capture;
    const UtCondition result = seq.write(dataset, "1-n", c.type, "RTDVHModule");
    // Both codes are wrapped in UtCondition to give the two branches of the conditional operator
    // one common type.
    EXPECT_EQ(result, c.good ? UtCondition(EC_Normal) : UtCondition(RT_EC_InvalidValue));
    KelSequenceOfItems *written = findSequence(dataset, PatientSeqTag);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->card(), c.replaced ? 0u : 1u);
    if (c.message)
        EXPECT_EQ(capture.texts(), std::vector<std::string>{c.message});
    else
        EXPECT_TRUE(capture.texts().empty());
}

// An empty sequence touches the dataset for type 2 alone. Type 1 fails and keeps the old element;
// 1C, 2C and 3 succeed and keep it as well. Writing an emptied sequence of those types therefore
// does not remove stale items, and a caller who wants them gone has to delete the element.
INSTANTIATE_TEST_SUITE_P(
    WriteTable, EmptySequenceWrite,
    ::testing::Values(
        WriteCase{"1", false, false, "ReferencedPatientSequence (0008,1120) absent in RTDVHModule (type 1)"},
        WriteCase{"2", true, true, nullptr}, WriteCase{"1C", true, false, nullptr},
        WriteCase{"2C", true, false, nullptr}, WriteCase{"3", true, false, nullptr}));

TEST(SequenceWrite, EmptySequenceOfTypeTwoIsWrittenEmptyIntoADatasetWithoutOne)
{
    KelDataset dataset;
    RefSeq seq;
    ASSERT_EQ(seq.write(dataset, "1-n", "2", "RTGeneralTreatmentRecordModule"), EC_Normal);
    KelSequenceOfItems *written = findSequence(dataset, PatientSeqTag);
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(written->isEmpty());
    KelDataset other;
    EXPECT_EQ(seq.write(other, "1-n", "3", "PatientModule"), EC_Normal);
    EXPECT_EQ(other.card(), 0u);
}

TEST(SequenceWrite, WritesOneDatasetItemPerItemReplacingAnOldElement)
{
    KelDataset dataset;
    // Three old items against two new ones: a count of two after the write means the old element
    // was replaced, neither appended to nor overwritten item by item.
    addReferences(dataset, {"9.1", "9.2", "9.3"});
    RefSeq seq;
    addReference(seq, "1.1", "1.2.3");
    addReference(seq, "1.2", "1.2.4");
    ASSERT_EQ(seq.write(dataset, "1-n", "3", "PatientModule"), EC_Normal);
    KelSequenceOfItems *written = findSequence(dataset, PatientSeqTag);
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(written->card(), 2u);
    KelItem *second = written->getItem(1);
    // Exactly the two UIDs that were set reach the dataset item; nothing is added for attributes
    // without a value.
    EXPECT_EQ(second->card(), 2u);
    EXPECT_EQ(stringIn(*second, ClassUIDTag), "1.2.4");
    EXPECT_EQ(stringIn(*second, InstanceUIDTag), "1.2");
    // The items are unchanged, and writing twice leaves one element of the tag.
    EXPECT_EQ(instances(seq), (std::vector<std::string>{"1.1", "1.2"}));
    ASSERT_EQ(seq.write(dataset, "1-n", "3", "PatientModule"), EC_Normal);
    EXPECT_EQ(dataset.card(), 1u);
}

TEST(SequenceWrite, NothingOfTheSequenceReachesTheDatasetWhenAnItemFails)
{
    for (const char *type : {"3", "1"}) {
        SCOPED_TRACE(type);
        KelDataset dataset;
        addReferences(dataset, {"9.9.9"});
        RefSeq seq;
        addReference(seq, "1.1");
        RefSeq::Item *broken = addReference(seq, "1.2");
        // The check is turned off so that the empty value is stored, which makes the middle item
        // fail on writing. The good item before it matters: if finished items went straight into
        // the dataset, 1.1 would be left there.
        broken->setReferencedSOPClassUID("", false);
        addReference(seq, "1.3");
        LogCapture capture;
        EXPECT_EQ(seq.write(dataset, "1-n", type, "PatientModule"), RT_EC_InvalidValue);
        KelSequenceOfItems *kept = findSequence(dataset, PatientSeqTag);
        ASSERT_NE(kept, nullptr);
        ASSERT_EQ(kept->card(), 1u);
        EXPECT_EQ(stringIn(*kept->getItem(0), InstanceUIDTag), "9.9.9");
        std::vector<std::string> expected{
            "ReferencedSOPClassUID (0008,1150) absent in ReferencedPatientSequence (type 1)"};
        // A type-1 sequence whose item fails gets a second message, for the sequence itself, after
        // the one for the attribute. The comparison is of vectors, so the order counts.
        if (std::string(type) == "1")
            expected.push_back(AbsentType1);
        EXPECT_EQ(capture.texts(), expected);
    }
}

TEST(SequenceWrite, AFailingNestedItemStopsEveryHolderAbove)
{
    // Protocol context -> concept name code -> equivalent code without its code meaning.
    LumProtocolContextSequence contexts;
    LumProtocolContextSequence::Item *context = nullptr;
    ASSERT_EQ(contexts.addItem(context), EC_Normal);
    context->setValueType("CODE");
    context->setTextValue("later");
    LumConceptNameCodeSequence::Item *name = nullptr;
    ASSERT_EQ(context->getConceptNameCodeSequence().addItem(name), EC_Normal);
    name->setCodeValue("110");
    name->setCodeMeaning("Name");
    LumEquivalentCodeSequence::Item *equivalent = nullptr;
    ASSERT_EQ(name->getEquivalentCodeSequence().addItem(equivalent), EC_Normal);
    // A code value without a meaning is enough to fail this innermost item, and its failure has to
    // travel up through two holders to the outer write.
    equivalent->setCodeValue("E");

    KelDataset dataset;
    EXPECT_EQ(contexts.write(dataset, "1-n", "3", "ScheduledProtocolCodeSequence"), RT_EC_InvalidValue);
    EXPECT_EQ(dataset.card(), 0u);

    // The code item alone: the attributes before the nested sequence reach its dataset item,
    // the nested sequence and everything after it do not.
    name->setContextIdentifier("CID");
    KelItem codeItem;
    // An item writes straight into the dataset item it is given, so what was written before the
    // failure stays there. Sequences behave differently and insert nothing on failure; whoever
    // calls an item's write directly must discard the target when it fails.
    EXPECT_EQ(name->write(codeItem), RT_EC_InvalidValue);
    EXPECT_TRUE(codeItem.tagExists(KelTagKey(0x0008, 0x0104)));
    EXPECT_FALSE(codeItem.tagExists(KelTagKey(0x0008, 0x0121)));
    EXPECT_FALSE(codeItem.tagExists(KelTagKey(0x0008, 0x010F)));

    // The failed writes left the objects as they were, so supplying the one missing meaning is
    // enough for the same call to succeed.
    equivalent->setCodeMeaning("Equivalent");
    ASSERT_EQ(contexts.write(dataset, "1-n", "3", "ScheduledProtocolCodeSequence"), EC_Normal);
    KelSequenceOfItems *written = findSequence(dataset, KelTagKey(0x0040, 0x0440));
    ASSERT_NE(written, nullptr);
    KelItem *writtenContext = written->getItem(0);
    EXPECT_EQ(stringIn(*writtenContext, KelTagKey(0x0040, 0xA160)), "later");
    KelSequenceOfItems *names = findSequence(*writtenContext, KelTagKey(0x0040, 0xA043));
    ASSERT_NE(names, nullptr);
    EXPECT_NE(findSequence(*names->getItem(0), KelTagKey(0x0008, 0x0121)), nullptr);
}

TEST(SequenceWrite, AnEmptyTypeOneNestedSequenceFailsTheItemAfterWhatPrecedesIt)
{
    LumContentItemModifierSequence::Item item;
    KelItem target;
    EXPECT_EQ(item.write(target), RT_EC_InvalidValue); // empty ValueType
    EXPECT_EQ(target.card(), 0u);
    item.setValueType("TEXT");
    // The order of writing decides what the target shows: value type and observation date and time
    // come before the concept name sequence and are written, while the text value comes after it
    // and is not.
    item.setObservationDateTime("20240102030405");
    item.setTextValue("not written");
    EXPECT_EQ(item.write(target), RT_EC_InvalidValue); // no concept name
    EXPECT_TRUE(target.tagExists(KelTagKey(0x0040, 0xA040)));
    EXPECT_TRUE(target.tagExists(KelTagKey(0x0040, 0xA032)));
    EXPECT_FALSE(target.tagExists(KelTagKey(0x0040, 0xA160)));
}

TEST(SequenceWrite, WarningLevelOffGivesTheSameResultsWithoutMessages)
{
    LogCapture capture(40000);
    KelDataset dataset;
    RefSeq seq;
    // The result must not depend on whether a message can be logged: the empty type-1 sequence
    // still fails here, only silently.
    EXPECT_EQ(seq.write(dataset, "1-n", "1", "RTDVHModule"), RT_EC_InvalidValue);
    addReference(seq, "1.1");
    addReference(seq, "1.2");
    // The card does not limit a write: both items go out although it says one. Reading the same
    // dataset back with card "1" gives EC_Normal and no items, so the two directions are not
    // symmetrical.
    EXPECT_EQ(seq.write(dataset, "1", "3", "RTDVHModule"), EC_Normal); // more items than the card
    EXPECT_EQ(findSequence(dataset, PatientSeqTag)->card(), 2u);
    RefSeq read;
    EXPECT_EQ(read.read(dataset, "1", "3", "RTDVHModule"), EC_Normal);
    EXPECT_EQ(read.getNumberOfItems(), 0u);
    EXPECT_TRUE(capture.texts().empty());
}

TEST(SequenceWrite, AValueIsCheckedAgainOnWriteUnlessItIsTheCleanOneItsReadFound)
{
    // Two code items: the first clean, the second with two values where the VM is 1.
    const KelTagKey conceptTag(0x0040, 0xA168);
    const KelTagKey codeValueTag(0x0008, 0x0100);
    const std::string twoValues = "CodeValue (0008,0100) VM != 1 in ConceptCodeSequence";
    KelDataset dataset;
    KelSequenceOfItems *sequence = addSequence(dataset, conceptTag);
    // The C++ literal stands for C2\C3, where the single backslash separates two values. That
    // breaks the VM of 1 while each part is acceptable as text.
    for (const char *value : {"C1", "C2\\C3"}) {
        KelItem *item = addDatasetItem(*sequence);
        item->putAndInsertString(codeValueTag, value);
        item->putAndInsertString(KelTagKey(0x0008, 0x0102), "99LOCAL");
        item->putAndInsertString(KelTagKey(0x0008, 0x0104), "Meaning");
    }
    LumConceptCodeSequence codes;
    LogCapture capture;
    // Breaking the VM is reported but neither fails the read nor drops the value, which is why the
    // write can report it again.
    ASSERT_EQ(codes.read(dataset, "1-n", "3", "Holder"), EC_Normal);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{twoValues});

    // Clears the log first and writes into a new dataset, so the returned messages belong to this
    // one write. The write itself must succeed: a failed value check is a warning, not an error.
    const auto writeLogs = [&](LumConceptCodeSequence &from) {
        capture.clear();
        KelDataset target;
        EXPECT_EQ(from.write(target, "1-n", "3", "Holder"), EC_Normal);
        return capture.texts();
    };
    // Unchanged: only the value that violated its check on reading is reported again.
    EXPECT_EQ(writeLogs(codes), std::vector<std::string>{twoValues});
    // A copy keeps what its source knows; a value set unchecked is checked again.
    LumConceptCodeSequence copy(codes);
    EXPECT_EQ(writeLogs(copy), std::vector<std::string>{twoValues});
    // Item 0 was clean when read, so its check could be skipped until now. The unchecked setter
    // ends that, and the next write reports both items. The source still reports one, since the
    // copy shares no state with it.
    ASSERT_EQ(copy.getItem(0).setCodeValue("C4\\C5", false), EC_Normal);
    EXPECT_EQ(writeLogs(copy), (std::vector<std::string>{twoValues, twoValues}));
    EXPECT_EQ(writeLogs(codes), std::vector<std::string>{twoValues});
    // So is every value after a clear and a fill through the setters.
    codes.getItem(0).clear();
    // After the clear the item must not count as clean any more, or C6\C7 would go out unreported.
    // The meaning is filled in again because a missing one fails the write; the value under
    // (0008,0102) is not, and its absence adds no message.
    ASSERT_EQ(codes.getItem(0).setCodeValue("C6\\C7", false), EC_Normal);
    ASSERT_EQ(codes.getItem(0).setCodeMeaning("Meaning"), EC_Normal);
    EXPECT_EQ(writeLogs(codes), (std::vector<std::string>{twoValues, twoValues}));
}

// ---------------------------------------------------------------------------------------------
// Items: emptiness and the accessor forms

TEST(ItemContent, EmptinessCountsNestedItemsWhateverTheyHold)
{
    LumMeasurementUnitsCodeSequence::Item item;
    EXPECT_TRUE(item.isValid());
    EXPECT_TRUE(item.isEmpty());
    LumEquivalentCodeSequence::Item *equivalent = nullptr;
    ASSERT_EQ(item.getEquivalentCodeSequence().addItem(equivalent), EC_Normal);
    // The nested item just added holds nothing, but its presence is enough. Such an item is
    // written as an empty dataset item, so treating the holder as empty would lose it.
    EXPECT_FALSE(item.isEmpty());
    item.clear();
    EXPECT_TRUE(item.isEmpty());
    item.setContextGroupExtensionCreatorUID("1.2");
    EXPECT_FALSE(item.isEmpty());
}

TEST(ItemContent, IssuerItemsWriteOnlyTheirFilledAttributes)
{
    LumIssuerOfAdmissionIDSequence seq;
    LumIssuerOfAdmissionIDSequence::Item *item = nullptr;
    ASSERT_EQ(seq.addItem(item), EC_Normal);
    item->setLocalNamespaceEntityID("HOSP");
    ASSERT_EQ(seq.addItem(item), EC_Normal); // an item without any attribute
    KelDataset dataset;
    LogCapture capture;
    ASSERT_EQ(seq.write(dataset, "1-n", "3", "PatientStudyModule"), EC_Normal);
    KelSequenceOfItems *written = findSequence(dataset, KelTagKey(0x0038, 0x0014));
    ASSERT_NE(written, nullptr);
    // The item without attributes is written as well and keeps its place, so item counts and
    // positions survive a round trip.
    ASSERT_EQ(written->card(), 2u);
    EXPECT_EQ(written->getItem(0)->card(), 1u);
    EXPECT_EQ(stringIn(*written->getItem(0), KelTagKey(0x0040, 0x0031)), "HOSP");
    EXPECT_EQ(written->getItem(1)->card(), 0u);
    EXPECT_TRUE(capture.texts().empty());

    // A present but empty type 1C attribute is reported and still read.
    written->getItem(0)->putAndInsertString(KelTagKey(0x0040, 0x0033), "");
    LumAssigningFacilitySequence facilities;
    KelDataset holder;
    KelSequenceOfItems *copy = addSequence(holder, KelTagKey(0x0040, 0x0036));
    // The item is copied because the original still belongs to the first dataset. Its content can
    // be read through another issuer class since the facility class uses the same attribute tags.
    copy->append(new KelItem(*written->getItem(0)));
    ASSERT_EQ(facilities.read(holder, "1-n", "3", "IssuerOfPatientIDQualifiersSequence"), EC_Normal);
    EXPECT_EQ(facilities.getNumberOfItems(), 1u);
    // For type 1C absent and empty differ: the write above left out this attribute without a
    // message, while the same attribute present with no value is reported.
    EXPECT_EQ(capture.texts(), std::vector<std::string>{
                                   "UniversalEntityIDType (0040,0033) empty in AssigningFacilitySequence (type 1C)"});
}

TEST(Accessors, TextGettersAndCheckedSetters)
{
    LumReferencedSOPSequence::Item item;
    // Check against VR and VM with check true; stored unchecked with check false.
    EXPECT_TRUE(item.setReferencedSOPInstanceUID("1.2\\1.3", true).bad());
    UtString value;
    item.getReferencedSOPInstanceUID(value);
    EXPECT_EQ(value, "");
    EXPECT_EQ(item.setReferencedSOPInstanceUID("1.2\\1.3", false), EC_Normal);
    EXPECT_EQ(item.getReferencedSOPInstanceUID(value, -1), EC_Normal);
    EXPECT_EQ(value, "1.2\\1.3");
    // Positions count from 0, so 1 is the second value of 1.2\1.3, while -1 asks for the whole
    // text with its backslash.
    EXPECT_EQ(item.getReferencedSOPInstanceUID(value, 1), EC_Normal);
    EXPECT_EQ(value, "1.3");
    // There is no third value. The getter fails and also empties the output, so a caller cannot go
    // on with the 1.3 of the call before.
    EXPECT_TRUE(item.getReferencedSOPInstanceUID(value, 2).bad());
    EXPECT_EQ(value, "");
    // An ST attribute's check takes no VM: backslashes are ordinary characters there.
    EXPECT_EQ(item.setHL7InstanceIdentifier("a\\b", true), EC_Normal);
    // IS: text setter, int and text getters.
    EXPECT_EQ(item.setReferencedFrameNumber("3\\5", true), EC_Normal);
    int frame = 0;
    EXPECT_EQ(item.getReferencedFrameNumber(frame, 1), EC_Normal);
    EXPECT_EQ(frame, 5);
    EXPECT_TRUE(item.setReferencedFrameNumber("1.5", true).bad());
    // The refused "1.5", which is no integer, left the earlier 3\5 in place.
    item.getReferencedFrameNumber(value, -1);
    EXPECT_EQ(value, "3\\5");
    // US: number getter and setter at a position, nothing checked.
    EXPECT_EQ(item.setReferencedSegmentNumber(0, 0), EC_Normal);
    EXPECT_EQ(item.setReferencedSegmentNumber(65535, 1), EC_Normal);
    unsigned short segment = 1;
    EXPECT_EQ(item.getReferencedSegmentNumber(segment, 1), EC_Normal);
    EXPECT_EQ(segment, 65535);
    EXPECT_EQ(item.getReferencedSegmentNumber(segment, 0), EC_Normal);
    EXPECT_EQ(segment, 0);

    // A setter's refused value keeps the previous one; an unchecked one is written with a warning.
    LumConceptCodeSequence::Item code;
    ASSERT_EQ(code.setContextGroupVersion("20240101", true), EC_Normal);
    EXPECT_TRUE(code.setContextGroupVersion("not a date", true).bad());
    code.getContextGroupVersion(value);
    EXPECT_EQ(value, "20240101");
    // Here the backslash does separate values and breaks the VM of 1, unlike in the ST attribute
    // above.
    EXPECT_TRUE(code.setLongCodeValue("a\\b", true).bad());
    EXPECT_EQ(code.setLongCodeValue("a\\b", false), EC_Normal);
    // The meaning is type 1, so without it the write would fail instead of merely warning about
    // the long code value.
    code.setCodeMeaning("meaning");
    KelItem target;
    LogCapture capture;
    EXPECT_EQ(code.write(target), EC_Normal);
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{"LongCodeValue (0008,0119) VM != 1 in ConceptCodeSequence"});
}

TEST(Accessors, DecimalAndBinaryNumberForms)
{
    LumContentItemModifierSequence::Item item;
    EXPECT_EQ(item.setNumericValue("1.5\\2.25", true), EC_Normal);
    UtVector<double> values;
    EXPECT_EQ(item.getNumericValue(values), EC_Normal);
    // 1.5 and 2.25 have exact binary forms, so comparing for equality is sound; a value such as
    // 0.1 would make the test depend on how the text is converted.
    EXPECT_EQ(values, (UtVector<double>{1.5, 2.25}));
    double number = 0;
    EXPECT_EQ(item.getNumericValue(number, 1), EC_Normal);
    EXPECT_EQ(number, 2.25);
    UtString text;
    EXPECT_EQ(item.getNumericValue(text, -1), EC_Normal);
    EXPECT_EQ(text, "1.5\\2.25");
    EXPECT_TRUE(item.setNumericValue("abc", true).bad());
    // Unchecked text is stored even when it is no number, and the text getter is the way to see it
    // unchanged.
    EXPECT_EQ(item.setNumericValue("abc", false), EC_Normal);
    item.getNumericValue(text, 0);
    EXPECT_EQ(text, "abc");

    EXPECT_EQ(item.setFloatingPointValue(-0.125, 0), EC_Normal);
    EXPECT_EQ(item.setRationalNumeratorValue(-3, 0), EC_Normal);
    EXPECT_EQ(item.setRationalDenominatorValue(0, 0), EC_Normal);
    EXPECT_EQ(item.setRationalDenominatorValue(7, 1), EC_Normal);
    int numerator = 0;
    unsigned int denominator = 0;
    EXPECT_EQ(item.getFloatingPointValue(number, 0), EC_Normal);
    EXPECT_EQ(number, -0.125);
    EXPECT_EQ(item.getRationalNumeratorValue(numerator, 0), EC_Normal);
    EXPECT_EQ(numerator, -3);
    EXPECT_EQ(item.getRationalDenominatorValue(denominator, 1), EC_Normal);
    EXPECT_EQ(denominator, 7u);
    // One numerator was set, at position 0, so position 5 does not exist and the getter reports
    // it.
    EXPECT_TRUE(item.getRationalNumeratorValue(numerator, 5).bad());
}

TEST(Accessors, SameItemLayoutUnderTwoClassesWritesAlike)
{
    // Classes sharing an item differ only in tag and keyword.
    LumConceptCodeSequence concepts;
    LumConceptNameCodeSequence names;
    LumConceptCodeSequence::Item *concept = nullptr;
    LumConceptNameCodeSequence::Item *name = nullptr;
    concepts.addItem(concept);
    names.addItem(name);
    concept->setCodeValue("X");
    concept->setCodeMeaning("X");
    name->setCodeValue("X");
    name->setCodeMeaning("X");
    KelDataset dataset;
    // Both sequences go into one dataset. They can stand side by side because their tags differ,
    // (0040,A168) and (0040,A043), and neither write replaces the other's element.
    ASSERT_EQ(concepts.write(dataset, "1-n", "1", "M"), EC_Normal);
    ASSERT_EQ(names.write(dataset, "1-n", "1", "M"), EC_Normal);
    KelItem *a = findSequence(dataset, KelTagKey(0x0040, 0xA168))->getItem(0);
    KelItem *b = findSequence(dataset, KelTagKey(0x0040, 0xA043))->getItem(0);
    ASSERT_EQ(a->card(), 2u);
    ASSERT_EQ(b->card(), 2u);
    EXPECT_EQ(stringIn(*a, KelTagKey(0x0008, 0x0100)), stringIn(*b, KelTagKey(0x0008, 0x0100)));
}

} // namespace
