/*
 * Checks the core types through the umbrella header: how conditions compare and share their text,
 * how strings stream, how list iterators hold up and how file names split. The tests share no
 * state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "utcore/utcore.h"

TEST(UtCondition, ComparesByModuleAndCode)
{
    const UtConditionConst mine(77, 1, UT_STATUS_Error, "Mine");
    const UtConditionConst sameCode(77, 1, UT_STATUS_Error, "Other text");
    UtCondition c(mine);
    EXPECT_TRUE(c.bad());
    EXPECT_FALSE(c.good());
    EXPECT_TRUE(c.condition() == mine);
    EXPECT_TRUE(c.condition() == sameCode);
    EXPECT_FALSE(c.condition() == EC_Normal);
    EXPECT_STREQ(c.text(), "Mine");

    UtCondition copy(c);
    // Reassigning the copy repoints only it; c still refers to mine.
    copy = EC_Normal;
    EXPECT_TRUE(copy.good());
    EXPECT_TRUE(c.bad());
}

TEST(UtCondition, OwnedTextOutlivesItsSource)
{
    UtCondition c(EC_Normal);
    {
        UtString text("file x.dcm: truncated");
        c = makeUtCondition(UT_MODULE_keldata, 99, UT_STATUS_Error, text);
    }
    UtCondition copy = c;
    // Here c drops its share, so copy alone keeps the owned text alive for the checks below.
    c = EC_Normal;
    EXPECT_TRUE(copy.bad());
    EXPECT_EQ(copy.code(), 99);
    std::ostringstream os;
    os << copy;
    EXPECT_EQ(os.str(), "file x.dcm: truncated");
}

TEST(UtString, ConvertsAndStreams)
{
    UtString s("abc");
    std::string plain = s + "def";
    UtString back = plain;
    EXPECT_EQ(back, "abcdef");
    std::ostringstream os;
    // The explicit length keeps the embedded NUL; streaming it as a C string would stop after one
    // character.
    os << UtString(std::string("a\0b", 3));
    EXPECT_EQ(os.str().size(), 3u);
}

TEST(UtList, IteratorsSurviveOtherRemovals)
{
    UtList<int> list;
    for (int i = 0; i < 4; ++i)
        list.push_back(i);
    UtIterator<int> third = std::next(list.begin(), 2);
    list.erase(list.begin());
    EXPECT_EQ(*third, 2);
    // Inserts before the element 2, so 1, 2, 3 becomes 1, 9, 2, 3.
    list.insert(third, 9);
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{1, 9, 2, 3}));
}

TEST(UtFilename, SplitsPaths)
{
    struct Case {
        const char *name, *base, *dir;
    } cases[] = {{"/a/b/c.dcm", "c.dcm", "/a/b"}, {"c.dcm", "c.dcm", ""}, {"d\\e.dcm", "e.dcm", "d"}, {"", "", ""}};
    for (const Case &c : cases) {
        UtFilename f(c.name);
        EXPECT_EQ(f.getBaseName(), c.base) << c.name;
        EXPECT_EQ(f.getDirName(), c.dir) << c.name;
        EXPECT_STREQ(f.getCharPointer(), c.name);
    }
    EXPECT_TRUE(UtFilename().isEmpty());
    // A null pointer is stored as an empty name.
    EXPECT_TRUE(UtFilename(static_cast<const char *>(nullptr)).isEmpty());
}
