// Tests of the data dictionary (KelDictionary) and of KelVR.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "keldata/keldict.h"
#include "keldata/kelvr.h"

namespace {

std::string tagText(unsigned short group, unsigned short element)
{
    // "(0010,0010)" takes 11 characters and the terminator, so 16 bytes suffice for two 16-bit
    // numbers.
    char buf[16];
    std::snprintf(buf, sizeof buf, "(%04X,%04X)", group, element);
    return buf;
}

// The VR is kept as text and converted by KelVR when compared, so the cases rely on its name
// parsing too.
struct KnownTag {
    unsigned short group;
    unsigned short element;
    const char *vr; ///< as in the data file: two letters or ox/xs/lt/uw/na
    const char *vm;
    const char *keyword;
    bool retired;
};

// Covers each way a lookup can succeed: an exact entry, a masked entry, and the generic answers
// for group lengths and private creators. (0002,0000) and (0008,0000) together show the
// precedence, the first giving its own keyword and the second GenericGroupLength.
TEST(KelDictionary, FindsKnownTags)
{
    const KnownTag cases[] = {
        // exact entries
        {0x0010, 0x0010, "PN", "1", "PatientName", false},
        {0x7FE0, 0x0010, "ox", "1", "PixelData", false},
        {0x3006, 0x0050, "DS", "3-3n", "ContourData", false},
        {0x300A, 0x00B0, "SQ", "1", "BeamSequence", false},
        {0x0028, 0x3006, "uw", "1-n", "LUTData", false},
        {0x0028, 0x1200, "lt", "1-n", "GrayLookupTableData", true},
        {0xFFFE, 0xE000, "na", "1", "Item", false},
        {0xFFFE, 0xE0DD, "na", "1", "SequenceDelimitationItem", false},
        // group lengths listed by name win over the generic one
        {0x0002, 0x0000, "UL", "1", "FileMetaInformationGroupLength", false},
        // repeating groups: even groups of the range, and element masks
        {0x6000, 0x3000, "ox", "1", "OverlayData", false},
        {0x6002, 0x3000, "ox", "1", "OverlayData", false},
        {0x601E, 0x0050, "SS", "2", "OverlayOrigin", false},
        {0x5010, 0x3000, "ox", "1", "CurveData", true},
        {0x7F00, 0x0010, "ox", "1", "VariablePixelData", true},
        {0x0028, 0x0420, "US", "1", "RowsForNthOrderCoefficients", true},
        {0x0028, 0x04F3, "AT", "1-n", "CoefficientCodingPointers", true},
        {0x1000, 0x1233, "US", "3", "HuffmanTableTriplet", true},
        // answered generically
        {0x0008, 0x0000, "UL", "1", "GenericGroupLength", false},
        {0x6000, 0x0000, "UL", "1", "GenericGroupLength", false},
        {0x0009, 0x0000, "UL", "1", "GenericGroupLength", false},
        {0x0009, 0x0010, "LO", "1", "PrivateCreator", false},
        {0x6001, 0x0010, "LO", "1", "PrivateCreator", false},
        {0x7FE1, 0x00FF, "LO", "1", "PrivateCreator", false},
    };
    for (const KnownTag &c : cases) {
        SCOPED_TRACE(tagText(c.group, c.element));
        const KelDictEntry *e = KelDictionary::findEntry(KelTagKey(c.group, c.element));
        // The assertion ends the test on a null entry, since the lines below dereference it.
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->keyword, c.keyword);
        EXPECT_EQ(static_cast<int>(e->vr), static_cast<int>(KelVR(c.vr).getEVR()));
        EXPECT_STREQ(e->vm, c.vm);
        EXPECT_EQ(e->retired, c.retired);
    }
}

// The private cases sit just outside the creator range: (0009,0010) and (7FE1,00FF) are answered
// in the test above, so 000F and 0100 fix both ends.
TEST(KelDictionary, UnknownTagsHaveNoEntry)
{
    const unsigned short cases[][2] = {
        {0x0009, 0x1010}, // private data element
        {0x0009, 0x000F}, // below the private creator range
        {0x0009, 0x0100}, // above it
        {0x6001, 0x3000}, // odd group: private, not an overlay
        {0x6000, 0x3001}, // no such element in the overlay group
        {0x0028, 0x0434}, // element pattern 04x4 is not defined
        {0x0010, 0x9999}, // unlisted public tag
        {0xFFFF, 0xFFFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(tagText(c[0], c[1]));
        EXPECT_EQ(KelDictionary::findEntry(KelTagKey(c[0], c[1])), nullptr);
    }
}

// Every entry is found again by its tag (so exact entries are sorted and no two masks
// overlap) and by its keyword.
TEST(KelDictionary, EveryEntryRoundTrips)
{
    const unsigned long n = KelDictionary::numberOfEntries();
    std::set<std::string> keywords;
    unsigned long withoutKeyword = 0;
    for (unsigned long i = 0; i < n; ++i) {
        // Held by reference because the lookups below compare addresses: findEntry() must return
        // this very table row, not merely one with equal contents.
        const KelDictEntry &e = KelDictionary::entry(i);
        SCOPED_TRACE(tagText(e.group, e.element) + " " + e.keyword);
        ASSERT_NE(e.vm, nullptr);
        ASSERT_NE(e.keyword, nullptr);
        EXPECT_NE(e.vr, EVR_UNKNOWN);
        // A repeating entry is probed inside its range: its base tag may be taken by an
        // exact entry or a group length, e.g. (0028,0400) or (1000,0000).
        const unsigned short group = e.group | (~e.groupMask & 0x1111);
        // The constant 0x1111 sets one bit in each hex digit, and the inverted mask keeps only the
        // bits that the entry leaves free. For OverlayData, mask FF01 leaves 0010, so group 6000
        // is probed as 6010. A full mask FFFF leaves nothing, and an exact entry is probed at its
        // own tag.
        const unsigned short element = e.element | (~e.elementMask & 0x1111);
        EXPECT_EQ(KelDictionary::findEntry(KelTagKey(group, element)), &e);
        // Entries without a keyword share the empty string, which would count as a duplicate
        // below, and findEntry("") returns null.
        if (*e.keyword == '\0') {
            ++withoutKeyword;
            continue;
        }
        // insert() reports false for a keyword already seen. Two rows sharing one would also fail
        // the next check, as the lookup can return only one of them.
        EXPECT_TRUE(keywords.insert(e.keyword).second) << "duplicate keyword";
        EXPECT_EQ(KelDictionary::findEntry(e.keyword), &e);
    }
    // A few retired attributes have no keyword; they stay findable by tag only.
    EXPECT_LT(withoutKeyword, 10u);
    // The index n is one past the last entry. It must yield an entry with EVR_UNKNOWN, a value the
    // loop has ruled out for real rows, so callers can tell the end.
    EXPECT_EQ(KelDictionary::entry(n).vr, EVR_UNKNOWN);
}

// The table holds every entry line of the data file, exact and repeating.
TEST(KelDictionary, TableMatchesDataFile)
{
    // KORVID_SOURCE_DIR must be defined as the source root when this test is compiled, because the
    // data file is read from the source tree at run time.
    std::ifstream in(std::string(KORVID_SOURCE_DIR) + "/keldata/data/dicom.dic");
    ASSERT_TRUE(in.good());
    unsigned long lines = 0;
    unsigned long repeating = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        ++lines;
        // Only an x inside the tag counts, since keywords further along the line may contain one.
        // In "(0028,04x0)" the x is at 8 and the parenthesis at 10. Without an x, find() returns
        // npos, the largest value, and the comparison is false.
        if (line.find('x') < line.find(')'))
            ++repeating;
    }
    EXPECT_EQ(KelDictionary::numberOfEntries(), lines);
    unsigned long masked = 0;
    for (unsigned long i = 0; i < KelDictionary::numberOfEntries(); ++i) {
        const KelDictEntry &e = KelDictionary::entry(i);
        // One cleared bit in either mask makes the entry cover several tags, so both must be FFFF
        // for an exact one.
        if (e.groupMask != 0xFFFF || e.elementMask != 0xFFFF)
            ++masked;
    }
    EXPECT_EQ(masked, repeating);
    // Without this, the comparison above would also pass with zero on both sides, for example if
    // the pattern notation in the data file changed.
    EXPECT_GT(repeating, 0u);
}

// Keywords must match in full and in case. "PatientNam" and "PatientNameX" catch a comparison that
// stops at the end of the shorter string, and "" must not find the entries that have no keyword.
TEST(KelDictionary, UnknownKeywordsHaveNoEntry)
{
    const char *cases[] = {"NoSuchAttribute", "patientname", "PatientNam", "PatientNameX", ""};
    for (const char *kw : cases) {
        SCOPED_TRACE(kw);
        EXPECT_EQ(KelDictionary::findEntry(kw), nullptr);
    }
    // The cast selects the keyword overload, as findEntry() also accepts a tag key.
    EXPECT_EQ(KelDictionary::findEntry(static_cast<const char *>(nullptr)), nullptr);
    const KelDictEntry *overlay = KelDictionary::findEntry("OverlayData");
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->group, 0x6000);
    // A repeating entry is found by keyword under its base tag. FF01 ignores bits 1 to 7 of the
    // group, so 6000 to 60FE match, while bit 0 still counts and keeps odd groups such as 6001
    // out.
    EXPECT_EQ(overlay->groupMask, 0xFF01);
}

TEST(KelVR, TwoLetterNamesRoundTrip)
{
    std::set<std::string> names;
    // The loop needs EVR_AE to EVR_UV to be consecutive enum values. The count of 34 after it
    // fails when a VR is added to or removed from that range.
    for (int i = EVR_AE; i <= EVR_UV; ++i) {
        const KelVR vr(static_cast<KelEVR>(i));
        SCOPED_TRACE(vr.getVRName());
        EXPECT_TRUE(vr.isStandard());
        EXPECT_EQ(std::strlen(vr.getVRName()), 2u);
        EXPECT_TRUE(names.insert(vr.getVRName()).second);
        EXPECT_EQ(KelVR(vr.getVRName()).getEVR(), vr.getEVR());
        EXPECT_EQ(vr.getValidEVR(), vr.getEVR());
    }
    EXPECT_EQ(names.size(), 34u);
}

// The dictionary forms have three separate answers: getEVR() keeps the form, getVRName() gives
// letters, and getValidEVR() gives a concrete VR. The last two need not agree: lt and uw are named
// "US" but resolve to EVR_OW.
TEST(KelVR, DictionaryFormsAndUnknownNames)
{
    struct Case {
        const char *name;
        KelEVR vr;
        const char *vrName;
        KelEVR valid;
    };
    const Case cases[] = {
        {"OB or OW", EVR_ox, "OB", EVR_OB},
        {"ox", EVR_ox, "OB", EVR_OB},
        {"US or SS", EVR_xs, "US", EVR_US},
        {"xs", EVR_xs, "US", EVR_US},
        {"US or SS or OW", EVR_lt, "US", EVR_OW},
        {"lt", EVR_lt, "US", EVR_OW},
        {"US or OW", EVR_uw, "US", EVR_OW},
        {"uw", EVR_uw, "US", EVR_OW},
        {"na", EVR_item, "na", EVR_item},
        {"LT", EVR_LT, "LT", EVR_LT}, // not the short form lt
        {"ob", EVR_UNKNOWN, "??", EVR_UNKNOWN},
        {"O", EVR_UNKNOWN, "??", EVR_UNKNOWN},
        {"OBX", EVR_UNKNOWN, "??", EVR_UNKNOWN},
        {"OW or OB", EVR_UNKNOWN, "??", EVR_UNKNOWN},
        {"", EVR_UNKNOWN, "??", EVR_UNKNOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KelVR vr(c.name);
        EXPECT_EQ(vr.getEVR(), c.vr);
        EXPECT_STREQ(vr.getVRName(), c.vrName);
        EXPECT_EQ(vr.getValidEVR(), c.valid);
        // This relies on the enum order, with the dictionary forms and EVR_UNKNOWN placed after
        // EVR_UV.
        EXPECT_EQ(vr.isStandard(), c.vr <= EVR_UV);
    }
    EXPECT_EQ(KelVR(static_cast<const char *>(nullptr)).getEVR(), EVR_UNKNOWN);
}

// The explicit-VR header layout and the text VRs decide how values are read and written.
TEST(KelVR, LengthEncodingAndTextSets)
{
    // Here ox, lt and uw appear because they can stand for OW, which has a 4-byte length. The form
    // xs is absent, since US and SS both use the 2-byte length.
    const std::set<std::string> extended = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV",
                                            "UC", "UN", "UR", "UT", "UV", "ox", "lt", "uw"};
    const std::set<std::string> text = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT",
                                        "PN", "SH", "ST", "TM", "UC", "UI", "UR", "UT"};
    const char *shortForms[] = {"ox", "xs", "lt", "uw", "na"};
    for (int i = EVR_AE; i <= EVR_UNKNOWN; ++i) {
        const KelVR vr(static_cast<KelEVR>(i));
        std::string name = vr.getVRName();
        if (i > EVR_UV && i < EVR_UNKNOWN)
            name = shortForms[i - EVR_ox];
        SCOPED_TRACE(name);
        EXPECT_EQ(vr.usesExtendedLengthEncoding(), extended.count(name) == 1);
        EXPECT_EQ(vr.isString(), text.count(name) == 1);
        if (vr.isString()) {
            EXPECT_EQ(vr.getValueWidth(), 1u);
        }
    }
}

TEST(KelVR, ValueWidthsAndMaximumLengths)
{
    struct Case {
        KelEVR vr;
        unsigned width;
        unsigned long maxLength;
    };
    // A maxLength of 0 means unlimited: FD is limited to one 8-byte number, while OD has the same
    // width and no limit. For text it counts characters, so LO allows 64. The form xs is limited
    // like US, but lt and uw are unlimited like OW.
    const Case cases[] = {
        {EVR_AT, 4, 4},      {EVR_FL, 4, 4},    {EVR_FD, 8, 8},    {EVR_SS, 2, 2},
        {EVR_US, 2, 2},      {EVR_SL, 4, 4},    {EVR_UL, 4, 4},    {EVR_SV, 8, 8},
        {EVR_UV, 8, 8},      {EVR_OD, 8, 0},    {EVR_OF, 4, 0},    {EVR_OL, 4, 0},
        {EVR_OV, 8, 0},      {EVR_OW, 2, 0},    {EVR_OB, 1, 0},    {EVR_UN, 1, 0},
        {EVR_SQ, 0, 0},      {EVR_ox, 1, 0},    {EVR_xs, 2, 2},    {EVR_lt, 2, 0},
        {EVR_uw, 2, 0},      {EVR_AE, 1, 16},   {EVR_AS, 1, 4},    {EVR_CS, 1, 16},
        {EVR_DA, 1, 8},      {EVR_DS, 1, 16},   {EVR_DT, 1, 26},   {EVR_IS, 1, 12},
        {EVR_LO, 1, 64},     {EVR_LT, 1, 10240}, {EVR_PN, 1, 64},  {EVR_SH, 1, 16},
        {EVR_ST, 1, 1024},   {EVR_TM, 1, 14},   {EVR_UI, 1, 64},   {EVR_UC, 1, 0},
        {EVR_UR, 1, 0},      {EVR_UT, 1, 0},
    };
    for (const Case &c : cases) {
        const KelVR vr(c.vr);
        // The trace shows the written name, so a failure for xs, lt or uw is labelled "US", and
        // the reported numbers must tell them apart.
        SCOPED_TRACE(vr.getVRName());
        EXPECT_EQ(vr.getValueWidth(), c.width);
        EXPECT_EQ(vr.getMaxValueLength(), c.maxLength);
    }
}

} // namespace
