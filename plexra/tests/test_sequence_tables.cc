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

namespace {

struct RowDesc {
    const char *keyword;
    unsigned short group;
    unsigned short element;
    const char *vr;           // "SQ" for a nested sequence
    const char *elementClass; // "" for a nested sequence
    const char *vm;
    const char *type;
    const char *nested;       // the nested sequence class, "" for an element
};

struct ClassDesc;
using Exercise = void (*)(const ClassDesc &);

struct ClassDesc {
    const char *cls;
    const char *keyword;
    unsigned short group;
    unsigned short element;
    const char *module;
    const char *where;
    std::vector<RowDesc> rows;
    Exercise exercise;
};

template <class Seq>
void exercise(const ClassDesc &desc);

#define PLEXRA_SEQUENCE_ROW(keyword, group, element, vr, elementClass, vm, type, nested) \
    RowDesc{keyword, group, element, vr, elementClass, vm, type, nested},
#define PLEXRA_SEQUENCE_CLASS(cls, keyword, group, element, module, where, rows) \
    ClassDesc{#cls, keyword, group, element, module, where, {rows}, &exercise<cls>},

const std::vector<ClassDesc> &allClasses()
{
    static const std::vector<ClassDesc> classes = {
#include "plexra_sequence_classes.inc"
    };
    return classes;
}

#undef PLEXRA_SEQUENCE_ROW
#undef PLEXRA_SEQUENCE_CLASS

const ClassDesc *findClass(const std::string &name)
{
    for (const ClassDesc &desc : allClasses()) {
        if (name == desc.cls)
            return &desc;
    }
    return nullptr; // a class written by hand
}

// How many values a row gets: the least its VM allows, two where any number from one is.
unsigned long valueCount(const std::string &vm)
{
    const std::size_t dash = vm.find('-');
    const unsigned long low = std::stoul(vm.substr(0, dash));
    if (dash == std::string::npos)
        return low;
    const std::string high = vm.substr(dash + 1);
    if (high == "n")
        return std::max(low, 2ul);
    if (high.back() == 'n')
        return low;
    return std::stoul(high);
}

// A valid value of the VR for position i.
std::string textValue(const std::string &vr, unsigned long i)
{
    const std::string n = std::to_string(i + 1);
    if (vr == "AE") return "AE" + n;
    if (vr == "AS") return "03" + n + "Y";
    if (vr == "CS") return "CODE_" + n;
    if (vr == "DA") return "2024010" + n;
    if (vr == "DS") return n + ".5";
    if (vr == "DT") return "2024010" + n + "101112";
    if (vr == "IS") return n;
    if (vr == "PN") return "Doe^Jane" + n;
    if (vr == "TM") return "10111" + n;
    if (vr == "UI") return "1.2.826.0.1.3680043.2.1125." + n;
    if (vr == "UR") return "http://example.com/" + n;
    return vr + " value " + n; // LO LT SH ST UC UT
}

void putValue(KelElement &element, const RowDesc &row)
{
    const std::string vr = row.vr;
    const unsigned long count = valueCount(row.vm);
    UtCondition result = EC_Normal;
    if (vr == "US" || vr == "SS" || vr == "UL" || vr == "SL" || vr == "FL" || vr == "FD" || vr == "AT") {
        for (unsigned long i = 0; i < count && result.good(); ++i) {
            const unsigned short n = static_cast<unsigned short>(i + 3);
            if (vr == "US") result = element.putUint16(n, i);
            if (vr == "SS") result = element.putSint16(static_cast<short>(-n), i);
            if (vr == "UL") result = element.putUint32(70000u + n, i);
            if (vr == "SL") result = element.putSint32(-70000 - n, i);
            if (vr == "FL") result = element.putFloat32(n + 0.25f, i);
            if (vr == "FD") result = element.putFloat64(n + 0.125, i);
            if (vr == "AT") result = element.putTagVal(KelTagKey(0x0010, n), i);
        }
    } else if (vr == "OB" || vr == "PX") {
        const unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
        result = element.putUint8Array(bytes, sizeof bytes);
    } else if (vr == "OW") {
        const unsigned short words[] = {1, 2, 0xFFFF};
        result = element.putUint16Array(words, 3);
    } else {
        std::string text;
        const bool single = vr == "LT" || vr == "ST" || vr == "UT" || vr == "UR";
        for (unsigned long i = 0; i < (single ? 1 : count); ++i)
            text += (i ? "\\" : "") + textValue(vr, i);
        result = element.putUtStringArray(text);
    }
    ASSERT_TRUE(result.good()) << row.keyword << ": " << result.text();
}

// Puts every attribute of the rows into the dataset item; a nested sequence gets one item filled
// the same way (an item of a class written by hand gets one attribute of its own).
void fill(KelItem &item, const std::vector<RowDesc> &rows)
{
    for (const RowDesc &row : rows) {
        const KelTagKey key(row.group, row.element);
        if (std::string(row.vr) == "SQ") {
            auto *sequence = new KelSequenceOfItems(KelTag(key, KelVR(EVR_SQ)));
            auto *nestedItem = new KelItem();
            if (const ClassDesc *nested = findClass(row.nested))
                fill(*nestedItem, nested->rows);
            else
                ASSERT_TRUE(nestedItem->putAndInsertString(KelTagKey(0x0010, 0x0010), "Any^Attribute").good());
            ASSERT_TRUE(sequence->append(nestedItem).good());
            ASSERT_TRUE(item.insert(sequence, true).good()) << row.keyword;
            continue;
        }
        const std::string vr = row.vr;
        KelElement *element = kelNewElement(KelTag(key, vr == "PX" ? KelVR(EVR_OB) : KelVR(vr.c_str())));
        ASSERT_NE(element, nullptr) << row.keyword;
        putValue(*element, row);
        ASSERT_TRUE(item.insert(element, true).good()) << row.keyword;
    }
}

// Two items are alike when they hold the same tags with the same VRs and values, recursively.
void expectAlike(const KelItem &a, const KelItem &b, const std::string &path)
{
    ASSERT_EQ(a.card(), b.card()) << path;
    for (unsigned long i = 0; i < a.card(); ++i) {
        const KelElement *x = a.getElement(i);
        const KelElement *y = b.getElement(i);
        const std::string where = path + "/" + x->getTag().toString();
        ASSERT_EQ(x->getTag().getKey(), y->getTag().getKey()) << where;
        EXPECT_EQ(x->getVR(), y->getVR()) << where;
        if (x->getVR() == EVR_SQ) {
            auto *sx = static_cast<const KelSequenceOfItems *>(x);
            auto *sy = static_cast<const KelSequenceOfItems *>(y);
            ASSERT_EQ(sx->card(), sy->card()) << where;
            for (unsigned long n = 0; n < sx->card(); ++n)
                expectAlike(*sx->getItem(n), *sy->getItem(n), where + "[" + std::to_string(n) + "]");
        } else {
            const KelValue &vx = x->getValue();
            const KelValue &vy = y->getValue();
            ASSERT_EQ(vx.length(), vy.length()) << where;
            EXPECT_TRUE(std::equal(vx.data(), vx.data() + vx.length(), vy.data())) << where;
        }
    }
}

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
    fill(*full, desc.rows);
    if (testing::Test::HasFatalFailure())
        return;
    Seq sequence;
    ASSERT_TRUE(sequence.read(holder, "1-n", "1", "Holder").good());
    ASSERT_EQ(sequence.getNumberOfItems(), 1u);
    EXPECT_FALSE(sequence.getItem(0).isEmpty());
    KelItem written;
    const UtCondition result = sequence.write(written, "1-n", "1", "Holder");
    ASSERT_TRUE(result.good()) << result.text();
    expectAlike(holder, written, desc.keyword);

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

class SequenceTables : public testing::TestWithParam<const ClassDesc *> {
};

TEST_P(SequenceTables, ReadWriteAndTypesFollowTheTable)
{
    const ClassDesc &desc = *GetParam();
    SCOPED_TRACE(std::string(desc.where) + ": " + desc.cls);
    desc.exercise(desc);
}

std::vector<const ClassDesc *> classPointers()
{
    std::vector<const ClassDesc *> out;
    for (const ClassDesc &desc : allClasses())
        out.push_back(&desc);
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryClass, SequenceTables, testing::ValuesIn(classPointers()),
                         [](const testing::TestParamInfo<const ClassDesc *> &info) {
                             return std::string(info.param->cls);
                         });

TEST(SequenceTables, TheTableHoldsEveryGeneratedClass)
{
    // A class the test misses would pass unnoticed; the table is the generator's, so check that it
    // is not thin and that every nested class it names is in it or written by hand.
    EXPECT_GT(allClasses().size(), 100u);
    for (const ClassDesc &desc : allClasses()) {
        for (const RowDesc &row : desc.rows) {
            if (std::string(row.vr) == "SQ" && !findClass(row.nested)) {
                EXPECT_STREQ(row.nested, "LumModifiedAttributesSequence") << desc.cls;
            }
        }
    }
}

} // namespace
