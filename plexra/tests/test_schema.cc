// Every row of the schema tables (and every generated class's own tag) agrees with the data
// dictionary: the tag is known, its keyword is the row's keyword and its VR is the row's VR.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "keldata/keldata.h"

namespace {

struct SchemaRow {
    const char *cls;
    const char *keyword;
    unsigned short group;
    unsigned short element;
    const char *vrs; // the VRs the row accepts, separated by '/'
    const char *vm;
    const char *type;
    const char *file;
    int line;
};

const SchemaRow Rows[] = {
#include "plexra_schema_rows.inc"
};

std::set<std::string> split(const std::string &text)
{
    std::set<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, '/');)
        out.insert(part);
    return out;
}

// The dictionary's VR as the schema names it ("ox" for "OB or OW" and the like).
std::string dictionaryVR(KelEVR vr)
{
    switch (vr) {
    case EVR_ox: return "ox";
    case EVR_xs: return "xs";
    case EVR_lt: return "lt";
    case EVR_uw: return "uw";
    default: return KelVR(vr).getVRName();
    }
}

TEST(SchemaTables, EveryRowAgreesWithTheDictionary)
{
    ASSERT_GT(sizeof(Rows) / sizeof(Rows[0]), 100u);
    for (const SchemaRow &row : Rows) {
        std::ostringstream where;
        where << row.file << ":" << row.line << ": " << row.cls << " " << row.keyword << " "
              << KelTagKey(row.group, row.element);
        SCOPED_TRACE(where.str());
        const KelDictEntry *entry = KelDictionary::findEntry(KelTagKey(row.group, row.element));
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->keyword, row.keyword);
        EXPECT_EQ(split(row.vrs).count(dictionaryVR(entry->vr)), 1u) << "dictionary VR " << dictionaryVR(entry->vr);
        EXPECT_FALSE(entry->retired && row.type[0] == '1') << "a required attribute is retired";
    }
}

TEST(SchemaTables, ClassesAreUniqueAndCarryTheirKeywordsTag)
{
    std::set<std::string> classes;
    for (const SchemaRow &row : Rows) {
        if (row.vm[0] != '\0')
            continue; // the class's own entry has no VM
        EXPECT_TRUE(classes.insert(row.cls).second) << row.cls;
        const KelDictEntry *byKeyword = KelDictionary::findEntry(row.keyword);
        ASSERT_NE(byKeyword, nullptr) << row.keyword;
        EXPECT_EQ(KelTagKey(byKeyword->group, byKeyword->element), KelTagKey(row.group, row.element)) << row.cls;
    }
}

} // namespace
