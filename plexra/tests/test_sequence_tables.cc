// Every generated sequence class against its own table: a dataset item holding every attribute
// of the item reads into an item whose write gives the same dataset item back (under the class's
// tag); an empty item's write fails exactly when the table has a type-1 row; reading an empty
// dataset item reports each absent type-1 and type-2 row in the item's module string.
//
// The classes come in per schema file (see sequencetables.h); the test itself is this file's.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexratest.h"
#include "schematables.h"
#include "sequencetables.h"

namespace sequencetables {

namespace {

using schematables::RowDesc;
using schematables::SequenceDesc;

std::set<std::string> &testedClasses()
{
    static std::set<std::string> classes;
    return classes;
}

void exercise(const ClassHook &hook, const SequenceDesc &desc)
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
    KelItem written;
    const RoundTrip trip = hook.roundTrip(holder, written);
    ASSERT_TRUE(trip.read.good()) << trip.read.text();
    ASSERT_EQ(trip.items, 1u);
    EXPECT_FALSE(trip.firstItemEmpty);
    ASSERT_TRUE(trip.written.good()) << trip.written.text();
    plexratest::expectAlike(holder, written, desc.keyword);

    // An empty item: its write fails exactly when a row is type 1.
    const bool hasType1 = std::any_of(desc.rows.begin(), desc.rows.end(),
                                      [](const RowDesc &row) { return std::string(row.type) == "1"; });
    KelItem emptyWritten;
    const UtCondition emptyResult = hook.writeEmptyItem(emptyWritten);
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
    std::multiset<std::string> logged;
    {
        LogCapture log(30000);
        EXPECT_TRUE(hook.readItem(nothing).good());
        for (const std::string &text : log.texts())
            logged.insert(text);
    }
    EXPECT_EQ(logged, expected);
}

} // namespace

std::size_t noteTested(const std::vector<ClassHook> &hooks)
{
    for (const ClassHook &hook : hooks)
        testedClasses().insert(hook.cls);
    return testedClasses().size();
}

std::vector<const ClassHook *> pointers(const std::vector<ClassHook> &hooks)
{
    std::vector<const ClassHook *> out;
    for (const ClassHook &hook : hooks)
        out.push_back(&hook);
    return out;
}

std::string nameOf(const testing::TestParamInfo<const ClassHook *> &info)
{
    return info.param->cls;
}

TEST_P(SequenceTables, ReadWriteAndTypesFollowTheTable)
{
    const SequenceDesc *desc = schematables::findSequenceClass(GetParam()->cls);
    ASSERT_NE(desc, nullptr);
    SCOPED_TRACE(std::string(desc->where) + ": " + desc->cls);
    exercise(*GetParam(), *desc);
}

TEST(SequenceTableClasses, EveryGeneratedClassIsTested)
{
    // A class the test misses would pass unnoticed: every class of the generator's table must
    // have come in through its schema file's test source, and every nested class the table names
    // is in it or written by hand.
    const std::vector<SequenceDesc> &classes = schematables::sequenceClasses();
    EXPECT_GT(classes.size(), 100u);
    std::set<std::string> inTable;
    for (const SequenceDesc &desc : classes) {
        inTable.insert(desc.cls);
        for (const RowDesc &row : desc.rows) {
            if (row.isSequence() && !schematables::findSequenceClass(row.nested)) {
                EXPECT_STREQ(row.nested, "LumModifiedAttributesSequence") << desc.cls;
            }
        }
    }
    EXPECT_EQ(testedClasses(), inTable);
}

} // namespace sequencetables
