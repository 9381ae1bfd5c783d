// Every generated sequence class against its own table: a dataset item holding every attribute
// of the item reads into an item whose write gives the same dataset item back (under the class's
// tag); an empty item's write fails exactly when the table has a type-1 row; reading an empty
// dataset item reports each absent type-1 and type-2 row in the item's module string.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "schematables.h"

namespace {

using schematables::RowDesc;
using schematables::SequenceDesc;

// Each generated class with the test instantiated for it.
using ClassDesc = SequenceDesc;
using Exercise = void (*)(const ClassDesc &);

struct ClassHook {
    const char *cls;
    Exercise exercise;
};

template <class Seq>
void exercise(const ClassDesc &desc);

#define PLEXRA_SEQUENCE_ROW(keyword, group, element, vr, elementClass, vm, type, nested)
#define PLEXRA_SEQUENCE_CLASS(cls, keyword, group, element, module, where, rows) ClassHook{#cls, &exercise<cls>},

const std::vector<ClassHook> &allHooks()
{
    static const std::vector<ClassHook> hooks = {
#include "plexra_sequence_classes.inc"
    };
    return hooks;
}

#undef PLEXRA_SEQUENCE_ROW
#undef PLEXRA_SEQUENCE_CLASS

template <class Seq>
void exercise(const ClassDesc &desc)
{
    const KelTagKey tag(desc.group, desc.element);

    // Every attribute, read through the sequence of the class's tag and written back.
    KelItem holder;
    auto *element = new KelSequenceOfItems(KelTag(tag, KelVR(EVR_SQ)));
    auto *full = new KelItem();
    ASSERT_TRUE(element->append(full).good());
    ASSERT_TRUE(holder.insert(element, true).good());
    schematables::fill(*full, desc.rows);
    if (testing::Test::HasFatalFailure())
        return;
    Seq sequence;
    ASSERT_TRUE(sequence.read(holder, "1-n", "1", "Holder").good());
    ASSERT_EQ(sequence.getNumberOfItems(), 1u);
    EXPECT_FALSE(sequence.getItem(0).isEmpty());
    KelItem written;
    const UtCondition result = sequence.write(written, "1-n", "1", "Holder");
    ASSERT_TRUE(result.good()) << result.text();
    plexratest::expectAlike(holder, written, desc.keyword);

    // An empty item: its write fails exactly when a row is type 1.
    const bool hasType1 = std::any_of(desc.rows.begin(), desc.rows.end(),
                                      [](const RowDesc &row) { return std::string(row.type) == "1"; });
    typename Seq::Item empty;
    KelItem emptyWritten;
    const UtCondition emptyResult = empty.write(emptyWritten);
    EXPECT_EQ(emptyResult == RT_EC_InvalidValue, hasType1) << emptyResult.text();
    EXPECT_EQ(emptyResult.good(), !hasType1) << emptyResult.text();

    // Reading nothing: one warning per absent type-1 or type-2 row, naming the item's module.
    std::multiset<std::string> expected;
    for (const RowDesc &row : desc.rows) {
        const std::string type = row.type;
        if (type != "1" && type != "2")
            continue;
        std::ostringstream text;
        text << row.keyword << " " << KelTagKey(row.group, row.element) << " absent in " << desc.module
             << " (type " << type << ")";
        expected.insert(text.str());
    }
    KelItem nothing;
    typename Seq::Item item;
    std::multiset<std::string> logged;
    {
        LogCapture log(30000);
        EXPECT_TRUE(item.read(nothing).good());
        for (const std::string &text : log.texts())
            logged.insert(text);
    }
    EXPECT_EQ(logged, expected);
}

class SequenceTables : public testing::TestWithParam<const ClassHook *> {
};

TEST_P(SequenceTables, ReadWriteAndTypesFollowTheTable)
{
    const ClassDesc *desc = schematables::findSequenceClass(GetParam()->cls);
    ASSERT_NE(desc, nullptr);
    SCOPED_TRACE(std::string(desc->where) + ": " + desc->cls);
    GetParam()->exercise(*desc);
}

std::vector<const ClassHook *> hookPointers()
{
    std::vector<const ClassHook *> out;
    for (const ClassHook &hook : allHooks())
        out.push_back(&hook);
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryClass, SequenceTables, testing::ValuesIn(hookPointers()),
                         [](const testing::TestParamInfo<const ClassHook *> &info) {
                             return std::string(info.param->cls);
                         });

TEST(SequenceTables, TheTableHoldsEveryGeneratedClass)
{
    // A class the test misses would pass unnoticed; the table is the generator's, so check that it
    // is not thin and that every nested class it names is in it or written by hand.
    EXPECT_GT(allHooks().size(), 100u);
    for (const ClassDesc &desc : schematables::sequenceClasses()) {
        for (const RowDesc &row : desc.rows) {
            if (row.isSequence() && !schematables::findSequenceClass(row.nested)) {
                EXPECT_STREQ(row.nested, "LumModifiedAttributesSequence") << desc.cls;
            }
        }
    }
}

} // namespace
