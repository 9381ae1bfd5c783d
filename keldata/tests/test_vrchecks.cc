// Value checks of the text VRs and of value multiplicity; the numeric access of DS and IS;
// tags as values (AT).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "keldata/keldata.h"

namespace {

// These are references, so &OK in a table is the address of the library's own constant. The tables
// store such pointers, and the tests compare the condition they point to.
const UtConditionConst &OK = EC_Normal;
const UtConditionConst &CHAR = EC_InvalidCharacter;
const UtConditionConst &LEN = EC_MaximumLengthViolated;
const UtConditionConst &FMT = EC_ValueRepresentationViolated;
const UtConditionConst &VM = EC_ValueMultiplicityViolated;

// One row of a value table. Rows are filled by position, so a row that needs oldFormat must spell
// out vm and charset first; a row that gives three fields gets a multiplicity no count of one or
// more can break.
struct TextCase {
    KelEVR vr;
    UtString text;
    const UtConditionConst *expected;
    // Not passed on for LT, ST, UR and UT, whose checks take no multiplicity; setting it in such a
    // row changes nothing.
    const char *vm = "1-n";
    // Reaches only the checks of LO, LT, PN, SH, ST, UC and UT.
    const char *charset = "";
    // Reaches only the checks of DA and TM, where it admits the forms with separators, such as
    // 2024.01.15 and 12:30:00.
    bool oldFormat = false;
};

// The static check of the class of the VR, with the arguments that class takes.
UtCondition checkAsClass(const TextCase &c)
{
    const UtString vm(c.vm), cs(c.charset);
    // A VR without a branch ends in EC_IllegalCall, which no table expects. A row with such a VR
    // therefore fails instead of passing unnoticed, and a new text VR needs its branch here first.
    switch (c.vr) {
    case EVR_AE: return KelApplicationEntity::checkStringValue(c.text, vm);
    case EVR_AS: return KelAgeString::checkStringValue(c.text, vm);
    case EVR_AT: return KelAttributeTag::checkStringValue(c.text, vm);
    case EVR_CS: return KelCodeString::checkStringValue(c.text, vm);
    case EVR_DA: return KelDate::checkStringValue(c.text, vm, c.oldFormat);
    case EVR_DS: return KelDecimalString::checkStringValue(c.text, vm);
    case EVR_DT: return KelDateTime::checkStringValue(c.text, vm);
    case EVR_IS: return KelIntegerString::checkStringValue(c.text, vm);
    case EVR_LO: return KelLongString::checkStringValue(c.text, vm, cs);
    case EVR_LT: return KelLongText::checkStringValue(c.text, cs);
    case EVR_PN: return KelPersonName::checkStringValue(c.text, vm, cs);
    case EVR_SH: return KelShortString::checkStringValue(c.text, vm, cs);
    case EVR_ST: return KelShortText::checkStringValue(c.text, cs);
    case EVR_TM: return KelTime::checkStringValue(c.text, vm, c.oldFormat);
    case EVR_UC: return KelUnlimitedCharacters::checkStringValue(c.text, vm, cs);
    case EVR_UI: return KelUniqueIdentifier::checkStringValue(c.text, vm);
    case EVR_UR: return KelUniversalResourceIdentifierOrLocator::checkStringValue(c.text);
    case EVR_UT: return KelUnlimitedText::checkStringValue(c.text, cs);
    default: return EC_IllegalCall;
    }
}

// Uses EXPECT and not ASSERT, so one run reports each failing row. The message repeats the whole
// input of the row, since the line number of the failure is the same for all of them.
void runCases(const TextCase *begin, const TextCase *end)
{
    for (const TextCase *c = begin; c != end; ++c) {
        const UtCondition got = checkAsClass(*c);
        EXPECT_TRUE(got.condition() == *c->expected)
            << KelVR(c->vr).getVRName() << " \"" << c->text << "\" vm " << c->vm << " charset \""
            << c->charset << "\" old " << c->oldFormat << ": got \"" << got.text() << "\", expected \""
            << c->expected->text() << "\"";
    }
}

// Takes the table by reference to an array so that N is deduced from it. Rows can be added without
// keeping a count; a pointer to the first row would have lost the length.
template <std::size_t N>
void runCases(const TextCase (&cases)[N])
{
    runCases(cases, cases + N);
}

// The constructor of the string takes the count first and the character second, the reverse of the
// order here.
UtString repeat(char c, std::size_t n) { return UtString(n, c); }

// The stored bytes of an element as text.
UtString stored(const KelElement &e)
{
    // The length is passed explicitly, so NUL bytes stay in the result. Nothing is trimmed or
    // converted, which lets the tests of the put methods see the exact spaces and separators left
    // in the value.
    return UtString(reinterpret_cast<const char *>(e.getValue().data()), e.getValue().length());
}

// The VR is given with each key, so the elements built from these tags have the value type the
// test is about.
const KelTag kContourData(KelTagKey(0x3006, 0x0050), KelVR(EVR_DS));
const KelTag kNumberOfContourPoints(KelTagKey(0x3006, 0x0046), KelVR(EVR_IS));
const KelTag kFrameIncrementPointer(KelTagKey(0x0028, 0x0009), KelVR(EVR_AT));

} // namespace

// Runs the multiplicity rules through the check of CS. Each value is the single letter A, valid in
// its characters and its length, so only the count and the VM string can decide the result.
TEST(KelCheckVM, CountsAgainstEveryFormOfVMString)
{
    // The count is the number of backslash-separated CS values; 0 is the empty text.
    struct Case {
        unsigned long count;
        const char *vm;
        // A form such as 3-3n asks for a multiple of three: 3 and 9 values pass and 4 fail. An
        // empty text passes "1" and "2-2n" alike, but a malformed VM string is refused even then.
        const UtConditionConst *expected;
    } cases[] = {
        {1, "1", &OK}, {2, "1", &VM}, {0, "1", &OK}, {16, "16", &OK}, {15, "16", &VM},
        {1, "1-3", &OK}, {3, "1-3", &OK}, {4, "1-3", &VM},
        {1, "1-n", &OK}, {40, "1-n", &OK},
        {2, "3-n", &VM}, {3, "3-n", &OK}, {7, "3-n", &OK},
        {2, "2-2n", &OK}, {4, "2-2n", &OK}, {3, "2-2n", &VM}, {1, "2-2n", &VM},
        {3, "3-3n", &OK}, {9, "3-3n", &OK}, {4, "3-3n", &VM}, {6, "6-6n", &OK}, {8, "6-6n", &VM},
        {0, "2-2n", &OK},
        // malformed VM strings, whatever the count
        {1, "", &EC_IllegalParameter}, {0, "", &EC_IllegalParameter}, {1, "n", &EC_IllegalParameter},
        {1, "1-", &EC_IllegalParameter}, {2, "3-1", &EC_IllegalParameter}, {2, "1-0n", &EC_IllegalParameter},
        {1, "1-2x", &EC_IllegalParameter}, {1, "1--n", &EC_IllegalParameter}, {1, "1-n2", &EC_IllegalParameter},
        {1, "1 ", &EC_IllegalParameter}, {1, "one", &EC_IllegalParameter},
    };
    for (const Case &c : cases) {
        UtString text;
        // The separator goes before each value but the first: a count of 3 gives A\A\A, and a
        // count of 0 leaves the text empty.
        for (unsigned long i = 0; i < c.count; ++i)
            text += i ? "\\A" : "A";
        const UtCondition got = KelCodeString::checkStringValue(text, c.vm);
        EXPECT_TRUE(got.condition() == *c.expected) << c.count << " values, vm \"" << c.vm << "\": " << got.text();
    }
}

// Length is measured after the surrounding spaces are gone: 16 letters between two spaces are 18
// bytes and still pass in AE. For AS the rows also fix which fault is named: 045y has a bad
// character, 0045Y is too long, and 45Y has only good characters but the wrong form.
TEST(KelCheckText, AgeCodeAndApplicationEntity)
{
    const TextCase cases[] = {
        {EVR_AE, "STORESCP", &OK},
        {EVR_AE, "  STORE SCP  ", &OK},             // surrounding spaces do not count
        {EVR_AE, " " + repeat('A', 16) + " ", &OK},
        {EVR_AE, repeat('A', 17), &LEN},
        {EVR_AE, "STORE\x01", &CHAR},
        {EVR_AE, "STORE\x1b", &CHAR},
        {EVR_AE, "A\\    ", &FMT},                  // a value of spaces names nothing
        {EVR_AE, repeat(' ', 16), &FMT},
        {EVR_AE, "A\\B", &VM, "1"},
        {EVR_AS, "045Y", &OK},
        {EVR_AS, "003D\\012W\\006M", &OK},
        {EVR_AS, "045Y ", &OK},                     // padding
        {EVR_AS, "045y", &CHAR},
        {EVR_AS, "0045Y", &LEN},
        {EVR_AS, "45Y", &FMT},
        {EVR_AS, "4 5Y", &FMT},
        {EVR_CS, "ORIGINAL\\PRIMARY\\AXIAL", &OK, "2-n"},
        {EVR_CS, " HFS ", &OK},
        {EVR_CS, "GANTRY_ANGLE 1", &OK},
        {EVR_CS, "original", &CHAR},
        {EVR_CS, "A-B", &CHAR},
        {EVR_CS, repeat('A', 17), &LEN},
        {EVR_CS, " " + repeat('A', 16) + "  ", &OK},
        {EVR_CS, "A\\B\\C", &VM, "1-2"},
        {EVR_CS, "   ", &OK, "2"},                  // only padding: an empty value
    };
    runCases(cases);
}

TEST(KelCheckText, DatesTimesAndDateTimes)
{
    const TextCase cases[] = {
        {EVR_DA, "20240229", &OK},                  // leap year
        {EVR_DA, "20000229", &OK},
        {EVR_DA, "20240115 ", &OK},
        {EVR_DA, "20230229", &FMT},
        {EVR_DA, "19000229", &FMT},
        {EVR_DA, "20241301", &FMT},
        {EVR_DA, "20240100", &FMT},
        {EVR_DA, "20240431", &FMT},
        {EVR_DA, "2024011", &FMT},
        {EVR_DA, " 2024011", &FMT},                // leading spaces count in DA
        {EVR_DA, "202401151", &LEN},
        {EVR_DA, "20240115-20240120", &CHAR},       // a query range is no stored date
        {EVR_DA, "2024.01.15", &CHAR},
        {EVR_DA, "2024.01.15", &OK, "1-n", "", true},
        {EVR_DA, "20240115", &OK, "1-n", "", true},
        {EVR_DA, "2024.1.15", &FMT, "1-n", "", true},
        {EVR_DA, "2024.02.30", &FMT, "1-n", "", true},
        {EVR_DA, "2024.01.150", &LEN, "1-n", "", true},
        {EVR_DA, "20240101\\20240102", &VM, "1"},

        {EVR_TM, "12", &OK},
        {EVR_TM, "1230", &OK},
        {EVR_TM, "123000", &OK},
        {EVR_TM, "235960", &OK},                    // leap second
        {EVR_TM, "123000.123456", &OK},
        {EVR_TM, "1230 ", &OK},
        {EVR_TM, "123061", &FMT},
        {EVR_TM, "2400", &FMT},
        {EVR_TM, "1260", &FMT},
        {EVR_TM, "12300", &FMT},
        {EVR_TM, "123000.", &FMT},
        {EVR_TM, "1230.5", &FMT},                   // a fraction needs the seconds
        {EVR_TM, "123000.1234567", &FMT},
        {EVR_TM, "123000.12345678", &LEN},
        {EVR_TM, "12:30:00", &CHAR},
        {EVR_TM, "12:30:00", &OK, "1-n", "", true},
        {EVR_TM, "12:30", &OK, "1-n", "", true},
        {EVR_TM, "12:30:00.5", &OK, "1-n", "", true},
        {EVR_TM, "12:30:00.1234567", &FMT, "1-n", "", true},
        {EVR_TM, "12:30:00.12345678", &LEN, "1-n", "", true},
        {EVR_TM, "12:3000", &FMT, "1-n", "", true},
        {EVR_TM, "1230\\1231\\1232", &VM, "1-2"},

        {EVR_DT, "2024", &OK},
        {EVR_DT, "202402", &OK},
        {EVR_DT, "2024022912", &OK},
        {EVR_DT, "20240229123000.123456+0100", &OK}, // the longest form, 26 characters
        {EVR_DT, "20240229-1200", &OK},
        {EVR_DT, "2024+1400", &OK},
        {EVR_DT, "20240229123000.123456+01000", &LEN},
        {EVR_DT, "20240229123000.1234567", &FMT},
        {EVR_DT, "20241301", &FMT},
        {EVR_DT, "20230229", &FMT},
        {EVR_DT, "202402291260", &FMT},
        {EVR_DT, "2024022912.5", &FMT},
        {EVR_DT, "20240229+1500", &FMT},
        {EVR_DT, "20240229-1300", &FMT},
        {EVR_DT, "20240229+010", &FMT},
        {EVR_DT, "202", &FMT},
        {EVR_DT, "2024Z", &CHAR},
        {EVR_DT, "20240229T1230", &CHAR},
    };
    runCases(cases);
}

// An IS value must pass two limits. 1234567890123 has 13 characters and fails by length;
// 2147483648 has only 10 but does not fit a signed 32-bit integer, so it fails by format. Both
// ends of the 32-bit range are accepted.
TEST(KelCheckText, DecimalAndIntegerStrings)
{
    const TextCase cases[] = {
        {EVR_DS, "1.5", &OK},
        {EVR_DS, " -2.5e3 ", &OK},
        {EVR_DS, "+.5", &OK},
        {EVR_DS, "5.", &OK},
        {EVR_DS, "-1.25E-07", &OK},
        {EVR_DS, "1.5\\2\\3", &OK, "3"},
        {EVR_DS, "1.5\\2\\3", &VM, "2"},
        {EVR_DS, "1e", &FMT},
        {EVR_DS, ".", &FMT},
        {EVR_DS, "1.5.2", &FMT},
        {EVR_DS, "1 5", &FMT},
        {EVR_DS, "1-", &FMT},
        {EVR_DS, "1,5", &CHAR},
        {EVR_DS, "inf", &CHAR},
        {EVR_DS, "0x10", &CHAR},
        {EVR_DS, "1234567890123456", &OK},
        {EVR_DS, "12345678901234567", &LEN},
        // the checks come in order: characters, then length, then format, then the count
        {EVR_DS, "1,2345678901234567", &CHAR},
        {EVR_DS, "12345678901234567e", &LEN},
        {EVR_DS, "1e\\2\\3", &FMT, "1"},
        {EVR_DS, "2\\1e", &FMT, "1"},

        {EVR_IS, "42", &OK},
        {EVR_IS, " -7 ", &OK},
        {EVR_IS, "+12", &OK},
        {EVR_IS, "007", &OK},
        {EVR_IS, "2147483647", &OK},
        {EVR_IS, "-2147483648", &OK},
        {EVR_IS, "2147483648", &FMT},
        {EVR_IS, "-2147483649", &FMT},
        {EVR_IS, "--1", &FMT},
        {EVR_IS, "+", &FMT},
        {EVR_IS, "1.0", &CHAR},
        {EVR_IS, "1e3", &CHAR},
        {EVR_IS, "1234567890123", &LEN},
        {EVR_IS, "1\\2", &VM, "1"},
    };
    runCases(cases);
}

// Length limits count characters in the given character set, not bytes, so the same bytes can pass
// under one set and fail under another. The rows pair texts at a limit with texts one character
// beyond it.
TEST(KelCheckText, StringsTextsAndCharacterSets)
{
    // 64 two-byte characters in UTF-8 (e with acute accent), and one more
    UtString utf8_64, utf8_65;
    // Builds 128 bytes. If the check counted bytes, this text would break the limit of 64 in LO;
    // decoded as UTF-8 it meets the limit exactly.
    for (int i = 0; i < 64; ++i)
        utf8_64 += "\xC3\xA9";
    utf8_65 = utf8_64 + "\xC3\xA9";
    // 40 kanji in JIS X 0208 between escape sequences: 86 bytes, 40 characters
    const UtString kanji40 = "\x1b$B" + repeat('\x3B', 80) + "\x1b(B";

    // In PN the limit of 64 holds for each group between equals signs: 64 and 64 characters pass
    // together, 65 in the second group do not. The kanji group fails by length and not by
    // character under the default set, so its escape bytes must be accepted and counted there. The
    // text with the embedded NUL gives its length of 10, because a plain literal would end at the
    // NUL.
    const TextCase cases[] = {
        {EVR_LO, "Some description", &OK},
        {EVR_LO, "  padded  ", &OK},
        {EVR_LO, repeat('x', 64), &OK},
        {EVR_LO, repeat('x', 65), &LEN},
        {EVR_LO, "first\\second", &VM, "1"},
        {EVR_LO, "tab\there", &CHAR},
        {EVR_LO, "a\nb", &CHAR},
        {EVR_LO, "caf\xE9", &CHAR},
        {EVR_LO, "caf\xE9", &OK, "1-n", "ISO_IR 100"},
        {EVR_LO, "caf\x01", &CHAR, "1-n", "ISO_IR 100"}, // control characters stay out
        {EVR_LO, utf8_64, &CHAR},
        {EVR_LO, utf8_64, &OK, "1-n", "ISO_IR 192"},     // 128 bytes, 64 characters
        {EVR_LO, utf8_65, &LEN, "1-n", "ISO_IR 192"},
        {EVR_SH, "SHORT", &OK},
        {EVR_SH, repeat('x', 17), &LEN},
        {EVR_SH, "del\x7F", &CHAR},
        {EVR_SH, "\xE9t\xE9", &OK, "1-n", "ISO_IR 100"},
        {EVR_UC, repeat('u', 100000), &OK},              // no limit
        {EVR_UC, "a\\b", &VM, "1"},
        {EVR_UC, "a\tb", &CHAR},

        {EVR_PN, "Doe^John", &OK},
        {EVR_PN, "Doe^John^M^Dr^Jr", &OK},
        {EVR_PN, "Doe^John^M^Dr^Jr^X", &FMT},            // six components
        {EVR_PN, "A=B=C", &OK},
        {EVR_PN, "Doe^John=", &OK},
        {EVR_PN, "A=B=C=D", &FMT},                       // four groups
        {EVR_PN, repeat('x', 64) + "=" + repeat('y', 64), &OK},
        {EVR_PN, "x=" + repeat('y', 65), &LEN},
        {EVR_PN, "Doe\nJohn", &CHAR},
        {EVR_PN, "Doe^John\\Roe^Jane", &VM, "1"},
        {EVR_PN, "Yamada^Tarou=" + kanji40, &LEN},       // 86 bytes of the default set
        {EVR_PN, "Yamada^Tarou=" + kanji40, &OK, "1-n", "\\ISO 2022 IR 87"},

        {EVR_LT, "line one\r\nline two\\with a backslash\f\tend  ", &OK},
        {EVR_LT, repeat('t', 10240), &OK},
        {EVR_LT, repeat('t', 10241), &LEN},
        {EVR_LT, "bell\x07", &CHAR},
        {EVR_LT, "\xC3\xA9t\xC3\xA9", &CHAR},
        {EVR_LT, "\xC3\xA9t\xC3\xA9", &OK, "1-n", "ISO_IR 192"},
        {EVR_ST, "a\\b\\c", &OK},                        // one value: the backslash is a character
        {EVR_ST, repeat('s', 1024), &OK},
        {EVR_ST, repeat('s', 1024) + "   ", &OK},        // trailing spaces do not count
        {EVR_ST, repeat('s', 1025), &LEN},
        {EVR_ST, " " + repeat('s', 1024), &LEN},         // leading spaces count in ST
        {EVR_UT, repeat('t', 70000) + "\r\n", &OK},
        {EVR_UT, UtString("nul\0inside", 10), &CHAR},
    };
    runCases(cases);
}

// The limits are met exactly and then passed by one: a UI of "1." and 62 digits has 64 characters,
// and one more digit is too many. NUL is padding only at the end of a UI, so the one before the
// backslash is a bad character. In UR the backslash separates nothing and is refused, and a
// percent sign needs two hexadecimal digits after it. AT takes its parentheses as a pair or not at
// all.
TEST(KelCheckText, UniqueIdentifiersResourceLocatorsAndTags)
{
    const TextCase cases[] = {
        {EVR_UI, "1.2.840.10008.1.2.1", &OK},
        {EVR_UI, UtString("1.2.3\0", 6), &OK},           // the padding of UI is NUL
        {EVR_UI, "0.1\\2.25.12345678901234567890", &OK, "2"},
        {EVR_UI, "1.2.3 ", &CHAR},
        {EVR_UI, UtString("1.2\0\\1.3", 8), &CHAR},
        {EVR_UI, "1.2.a", &CHAR},
        {EVR_UI, "1.2.03", &FMT},
        {EVR_UI, "1.2..3", &FMT},
        {EVR_UI, "1.2.3.", &FMT},
        {EVR_UI, ".1.2", &FMT},
        {EVR_UI, "1." + repeat('1', 62), &OK},
        {EVR_UI, "1." + repeat('1', 63), &LEN},
        {EVR_UI, "1.2\\1.3", &VM, "1"},

        {EVR_UR, "http://example.com/a%20b?x=1&y=[2]#frag", &OK},
        {EVR_UR, "relative/path", &OK},
        {EVR_UR, "http://x.org   ", &OK},                // trailing spaces are padding
        {EVR_UR, "http://x.org/" + repeat('p', 100000), &OK},
        {EVR_UR, " http://x.org", &CHAR},
        {EVR_UR, "http://x.org/a b", &CHAR},
        {EVR_UR, "http://x.org/a\\b", &CHAR},
        {EVR_UR, "http://x.org/<a>", &CHAR},
        {EVR_UR, "http://x.org/%zz", &FMT},
        {EVR_UR, "http://x.org/%4", &FMT},

        {EVR_AT, "(0010,0010)", &OK},
        {EVR_AT, "0010,0010", &OK},
        {EVR_AT, "7fe00010", &OK},
        {EVR_AT, "(0010,0010)\\ (0020,000d) ", &OK, "2"},
        {EVR_AT, "(0010,0010", &FMT},
        {EVR_AT, "001000", &FMT},
        {EVR_AT, "(0010,0010)x", &CHAR},
        {EVR_AT, "(0010;0010)", &CHAR},
        {EVR_AT, "(0010,0010,0)", &LEN},
        {EVR_AT, "(0010,0010)\\(0020,0020)", &VM, "1"},
    };
    runCases(cases);
}

// Leading spaces carry no meaning in AE, CS, DS, IS, LO and SH. In the other text VRs they
// belong to the value (LT, PN, ST, UC, UT) or are not allowed (AS, DA, DT, TM, UI, UR): the
// reader keeps them and the check counts them as characters. Trailing padding always goes.
TEST(KelByteString, LeadingSpacesAsEachVRDefinesThem)
{
    struct Case {
        KelEVR vr;
        const char *value;
        // Expected both from trimsLeadingSpaces() and from the reads below, so the property of the
        // VR and the behaviour of its element cannot drift apart.
        bool trims;
        // Shows how the kept spaces break a value: two of them make 20240131 ten characters long,
        // too long for DA but only misformed for DT, and UI does not admit spaces at all.
        const UtConditionConst *checked; // the check of the value with the spaces around it
    } cases[] = {
        {EVR_AE, "STORESCP", true, &OK},  {EVR_CS, "HFS", true, &OK},
        {EVR_DS, "-1.5", true, &OK},      {EVR_IS, "42", true, &OK},
        {EVR_LO, "Lung", true, &OK},      {EVR_SH, "GTV", true, &OK},
        {EVR_LT, "a text", false, &OK},   {EVR_PN, "Doe^John", false, &OK},
        {EVR_ST, "a text", false, &OK},   {EVR_UC, "anything", false, &OK},
        {EVR_UT, "a text", false, &OK},   {EVR_AS, "045Y", false, &LEN},
        {EVR_DA, "20240131", false, &LEN}, {EVR_DT, "20240131", false, &FMT},
        {EVR_TM, "1230", false, &FMT},    {EVR_UI, "1.2.3", false, &CHAR},
        {EVR_UR, "http://x.org", false, &CHAR},
    };
    for (const Case &c : cases) {
        const KelVR vr(c.vr);
        // The loop runs the same assertions for each VR, so failures need its name. A failed
        // ASSERT inside the loop ends the whole test, and the VRs after it are not tried.
        SCOPED_TRACE(vr.getVRName());
        EXPECT_EQ(vr.trimsLeadingSpaces(), c.trims);
        // The test owns the new element, and the smart pointer frees it also when an ASSERT leaves
        // the loop early.
        const std::unique_ptr<KelElement> element(kelNewElement(KelTag(KelTagKey(0x0011, 0x1010), vr)));
        ASSERT_NE(element, nullptr);
        // The element holds two spaces on each side of the value. The reads below must drop the
        // last two for each VR and the first two only where trims is set.
        ASSERT_TRUE(element->putUtStringArray(UtString("  ") + c.value + "  ").good());
        UtString got;
        ASSERT_TRUE(element->getUtString(got, 0, true).good());
        EXPECT_EQ(got, UtString(c.trims ? "" : "  ") + c.value);
        // With a single value the whole text and the value at position 0 must come out the same,
        // so both ways of reading have to follow the same trimming rule.
        ASSERT_TRUE(element->getUtStringArray(got, true).good());
        EXPECT_EQ(got, UtString(c.trims ? "" : "  ") + c.value);
        EXPECT_TRUE(element->checkValue("1-n", false).condition() == *c.checked)
            << element->checkValue("1-n", false).text();
        // Without its leading spaces the value is valid everywhere, NUL or space padded.
        ASSERT_TRUE(element->putUtStringArray(UtString(c.value) + (c.vr == EVR_UI ? '\0' : ' ')).good());
        // This second pass shows that the faults above came from the added spaces and not from the
        // sample value itself.
        EXPECT_TRUE(element->checkValue("1-n", false).good()) << element->checkValue("1-n", false).text();
        ASSERT_TRUE(element->getUtString(got, 0, true).good());
        EXPECT_EQ(got, c.value);
    }
}

TEST(KelDecimalString, NumbersFromTheStoredText)
{
    KelDecimalString ds(kContourData);
    // Filled beforehand so that the test can tell a vector that was emptied from one that was not
    // touched.
    UtVector<double> values = {9, 9};
    ASSERT_TRUE(ds.getFloat64Vector(values).good());
    EXPECT_TRUE(values.empty()) << "an empty element gives no numbers";

    ASSERT_TRUE(ds.putUtStringArray("1.5\\-2.5e3\\ 7 ").good());
    ASSERT_TRUE(ds.getFloat64Vector(values).good());
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(values[1], -2500.0);
    EXPECT_EQ(values[2], 7.0);
    double d = 0;
    ASSERT_TRUE(ds.getFloat64(d, 2).good());
    EXPECT_EQ(d, 7.0);
    // Positions start at 0, so 3 is the first one beyond the three values. A missing position
    // gives EC_IllegalParameter, which keeps it apart from a position that exists but holds no
    // number.
    EXPECT_TRUE(ds.getFloat64(d, 3).condition() == EC_IllegalParameter);

    // Malformed values: the vector comes back empty, the getter by position fails only there.
    struct Case {
        const char *text;
        // Position of the malformed value, or -1 for a text in which each value is a number. An
        // empty value between two separators counts as malformed here, and so does 1e400, which is
        // too large for a double.
        long badPos;
    } malformed[] = {
        {"1.5\\abc\\3", 1}, {"1.5\\\\3", 1}, {"1.5\\2 3", 1}, {"+-1\\2", 0},
        {"1e400\\0", 0}, {"nan", 0}, {"1.5\\3\\2.", -1},
    };
    for (const Case &c : malformed) {
        ASSERT_TRUE(ds.putUtStringArray(c.text).good());
        // The leftover 9 must be gone after a failed read, even when the fault comes after values
        // that were already good, such as the 1.5 before abc.
        values = {9};
        const UtCondition got = ds.getFloat64Vector(values);
        if (c.badPos < 0) {
            EXPECT_TRUE(got.good()) << c.text << " is well formed";
            continue;
        }
        EXPECT_TRUE(got.condition() == EC_ValueRepresentationViolated) << c.text;
        EXPECT_TRUE(values.empty()) << c.text;
        EXPECT_TRUE(ds.getFloat64(d, static_cast<unsigned long>(c.badPos)).condition() ==
                    EC_ValueRepresentationViolated) << c.text;
    }

    // The two ends of the range differ: 1e400 is refused above, while 1e-400 is accepted and read
    // as zero.
    ASSERT_TRUE(ds.putUtStringArray("1e-400\\-0.5E+2").good());
    ASSERT_TRUE(ds.getFloat64Vector(values).good()) << "too small a magnitude reads as zero";
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(values[1], -50.0);
}

// Random decimal strings, most of them well formed, through the check and the vector getter,
// against the rules of DS written out plainly here and against strtod: every number must be the
// one strtod reads, and the check must report the first bad value as the rules say.
TEST(KelDecimalString, ChecksAndNumbersAgreeWithTheRulesAndStrtod)
{
    // The fixed seed gives the same sequence from the engine in each run, so a failure can be
    // repeated.
    std::mt19937 random(8);
    // Returns a number from 0 to n - 1, so n must be at least 1. A chance of one in n is written
    // as pick(n) == 0.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // A count of 0 gives an empty string; the generators below rely on it for numbers with no
    // digits on one side of the point.
    auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i)
            d += static_cast<char>('0' + pick(10));
        return d;
    };
    // One value: spaces, a sign, digits with or without a point, an exponent, now and then a
    // character that does not belong.
    auto anyValue = [&]() {
        std::string v(static_cast<std::size_t>(pick(8) == 0 ? 1 + pick(2) : 0), ' ');
        // Half of the values get no sign. The others draw plus or minus anew, with the second
        // pick.
        v += "  +-"[pick(4)] == ' ' ? "" : std::string(1, "+-"[pick(2)]);
        // Six shapes in ten have digits on both sides of the point or end in it, one is a plain
        // integer and one starts with the point. The last two draw up to 19 digits for each side,
        // so they can exceed 16 characters or have no digit at all.
        const int shape = pick(10);
        if (shape < 6)
            v += digits(1 + pick(4)) + "." + digits(pick(7));
        else if (shape < 7)
            v += digits(1 + pick(12));
        else if (shape < 8)
            v += "." + digits(pick(3));
        else
            v += digits(pick(20)) + (pick(2) ? "." : "") + digits(pick(20));
        // The exponent can have no digits, which makes a format fault, or as many as three, which
        // can take the number beyond the range of doubles.
        if (pick(6) == 0)
            v += std::string(1, "eE"[pick(2)]) + (pick(2) ? std::string(1, "+-"[pick(2)]) : "") + digits(pick(4));
        // The position may also be one past the last character, so the stray character can land at
        // the end. Some of them leave a valid number, such as a point put into an integer; the
        // rules below decide, not the generator.
        if (pick(40) == 0)
            v.insert(static_cast<std::size_t>(pick(static_cast<int>(v.size()) + 1)), 1, " .+-eEx,\t:"[pick(10)]);
        v += std::string(static_cast<std::size_t>(pick(8) == 0 ? 1 + pick(2) : 0), ' ');
        return v;
    };
    // One value as large objects hold them: a sign, up to 16 characters with or without a
    // point; once in a while one of the faults that a plain number may have.
    auto plainValue = [&]() {
        std::string v = pick(3) ? "" : std::string(1, "+-"[pick(2)]);
        const int integer = pick(9);
        v += digits(integer);
        // The fraction is cut to fit: after a sign and 8 digits, pick(7) gives at most 6 more, and
        // with the point that makes 16 characters. Without an integer part at least one digit
        // follows the point, so the result is a number in either case.
        if (pick(4))
            v += "." + digits(std::max(integer ? 0 : 1, pick(16 - static_cast<int>(v.size()))));
        else if (!integer)
            v += digits(1);
        // Faults are rare because a single one spoils a text of up to 200 values for the
        // comparison of numbers.
        if (pick(150) == 0) {
            const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(v.size()) + 1));
            // Case 1 leaves nothing or a lone sign or point. Case 2 fills the value up to 17, 18
            // or 19 characters, too long for the check but still a number for the getter. The
            // default takes the remaining three picks of six and puts in a character DS does not
            // know.
            switch (pick(6)) {
            case 0: v.insert(at, 1, "+-.e "[pick(5)]); break;
            case 1: v = std::string(static_cast<std::size_t>(pick(2)), "+-."[pick(3)]); break;
            case 2: v += digits(17 - static_cast<int>(v.size()) + pick(3)); break;
            default: v.insert(at, 1, "x,\t:"[pick(4)]); break;
            }
        }
        return v;
    };
    // The rules of a DS value, written out plainly: spaces around it do not count; the
    // characters are digits, signs, points, E, e and spaces; at most 16 of them; the number
    // is a sign, digits with at most one point (one digit at least), then maybe an exponent.
    auto trimmed = [](const std::string &v) {
        // Only the outer spaces go. A space inside, as in "1 5", stays, passes as a character and
        // is then refused by isNumber.
        const std::size_t b = v.find_first_not_of(' ');
        return b == std::string::npos ? std::string() : v.substr(b, v.find_last_not_of(' ') - b + 1);
    };
    auto isNumber = [](const std::string &t) {
        std::size_t i = t.size() && (t[0] == '+' || t[0] == '-') ? 1 : 0, digits = 0;
        // Stops at the first character that cannot belong to the digits and their single point.
        // For 1.5.2 that is the second point, which is no exponent letter, so the text is refused
        // below.
        for (bool point = false; i < t.size(); ++i) {
            if (t[i] >= '0' && t[i] <= '9')
                ++digits;
            else if (t[i] == '.' && !point)
                point = true;
            else
                break;
        }
        // A text that ends here is a number if it had a digit: "5." is one, "." is not.
        if (!digits || i == t.size())
            return digits > 0;
        if (t[i] != 'e' && t[i] != 'E')
            return false;
        // Steps over the exponent letter and over a sign if one follows. For "1e" and "1e+" this
        // reaches the end of the text, and the next line then refuses an exponent without digits.
        i += i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-') ? 2 : 1;
        return i < t.size() && t.find_first_not_of("0123456789", i) == std::string::npos;
    };
    // The check of one value by the rules: null when it is valid.
    auto verdict = [&](const std::string &v) -> const UtConditionConst * {
        const std::string t = trimmed(v);
        // An empty value is valid for the check although it is no number for the getter, so
        // isNumber must not be asked about it here.
        if (t.empty())
            return nullptr;
        if (t.find_first_not_of("0123456789+-.Ee ") != std::string::npos)
            return &CHAR;
        // Comes after the characters and before the form, since a value with several faults must
        // be reported by the first of these rules it breaks.
        if (t.size() > 16)
            return &LEN;
        return isNumber(t) ? nullptr : &FMT;
    };

    // The check and the vector getter of one text against the rules and strtod; true when the
    // text holds numbers only.
    KelDecimalString ds(kContourData);
    // Kept from one call to the next, like the element above, so the getter also has to replace
    // whatever the text before left in the vector.
    UtVector<double> got;
    auto agrees = [&](const std::string &text) {
        // Starts with one value and adds another at each backslash, so a separator at the end of
        // the text gives an empty last value, as the element has to see it too.
        std::vector<std::string> values(1);
        for (char c : text)
            if (c == '\\')
                values.emplace_back();
            else
                values.back() += c;
        const UtConditionConst *expected = nullptr;
        std::vector<double> numbers;
        bool allNumbers = true;
        for (const std::string &v : values) {
            // Once a value has failed, later ones no longer change the verdict: the check reports
            // the first bad value. The loop still goes on, because the getter needs to know
            // whether each value is a number.
            if (!expected)
                expected = verdict(v);
            const std::string t = trimmed(v);
            if (!isNumber(t)) {
                allNumbers = false;
                continue;
            }
            // strtod sets errno on a range error but does not clear it on success, so an old
            // ERANGE would be taken for a new one.
            errno = 0;
            const double d = std::strtod(t.c_str(), nullptr);
            // ERANGE can come from both ends of the range. Only an infinite result means too
            // large, which the getter must refuse; a result too small stays in the list as the
            // zero or subnormal that strtod gives.
            if (errno == ERANGE && std::isinf(d))
                allNumbers = false;
            numbers.push_back(d);
        }
        // The VM "1-n" lets any number of values through, so the result depends on the values
        // alone.
        const UtCondition check = KelDecimalString::checkStringValue(UtString(text), "1-n");
        if (!expected)
            expected = &OK;
        EXPECT_TRUE(check.condition() == *expected)
            << "\"" << text << "\": got \"" << check.text() << "\", expected \"" << expected->text() << "\"";

        EXPECT_TRUE(ds.putUtStringArray(UtString(text)).good());
        const UtCondition read = ds.getFloat64Vector(got);
        // The getter does not apply the limit of 16 characters: a value of 17 digits fails the
        // check with a length fault and must still be read as a number.
        EXPECT_EQ(read.good(), allNumbers) << "\"" << text << "\"";
        if (!allNumbers || !read.good())
            return false;
        EXPECT_EQ(got.size(), numbers.size()) << text;
        // Compares the bytes of the doubles, which tells -0 from 0 and catches an error in the
        // last bit; a comparison with == would miss the sign of zero. The bound uses both sizes
        // because the EXPECT above does not stop on a mismatch.
        for (std::size_t i = 0; i < numbers.size() && i < got.size(); ++i)
            EXPECT_EQ(std::memcmp(&got[i], &numbers[i], sizeof(double)), 0)
                << "\"" << values[i] << "\": " << got[i] << " against strtod's " << numbers[i];
        return true;
    };

    int converted = 0;
    // Ends at the first text that fails, so one fault does not fill the log with thousands of
    // messages.
    for (int round = 0; round < 20000 && !HasFailure(); ++round) {
        // One round in eight uses the plain values, with up to 200 to a text. Of the others, those
        // with a remainder of 1 by 4 have up to 40 values and the rest up to 4, so that short
        // texts often stay free of faults.
        const bool plain = round % 8 == 0;
        const int count = 1 + pick(plain ? 200 : round % 4 == 1 ? 40 : 4);
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i ? "\\" : "") + (plain ? plainValue() : anyValue());
        // Adds one for a text whose numbers were all compared and nothing for the others.
        converted += agrees(text);
    }
    // Guards the test itself: if a change to the generators made most texts malformed, the
    // comparison with strtod would hardly run and the loop would still pass.
    EXPECT_GT(converted, 10000) << "most texts are well formed";

    // Numbers at the ends of the range of doubles and with many digits, as strtod reads them:
    // subnormal ones, too small ones (zero) and too large ones (no number).
    const std::string many(400, '0');
    // 1.7976931348623157e308 is the largest double, and the one ending in 159 already rounds to
    // infinity. 9007199254740993 is 2 to the power 53 plus 1, halfway between two doubles, and
    // goes to the even one, 9007199254740992. Many of these texts are longer than 16 characters,
    // so the check refuses them while the getter must still read them.
    const std::string extremes[] = {"4e-320", "-2.2250738585072011e-308", "1.7976931348623157e308",
                                    "1.7976931348623159e308", "0." + many + "1", "-0." + many + "1",
                                    "1" + many, "1e-400\\-0", "123456789012345678901234567890.5",
                                    "9007199254740993", "0.30000000000000004441"};
    for (const std::string &text : extremes)
        agrees(text);

    // Each fault at each byte of a text of several 64-byte blocks, so that it also falls on
    // the bytes around the blocks' edges.
    std::string base;
    // Gives 14 values of 4 characters, 26 of 5 and 39 separators, 225 bytes in all, or three full
    // blocks and part of a fourth. The two lengths differ so that the separators do not fall at
    // the same offsets in each block.
    for (int i = 0; i < 40; ++i)
        base += (i ? "\\" : "") + std::string(i % 3 ? "-12.5" : "7.25");
    // The empty fault removes a byte when it replaces one. The twelve digits bring 7.25 to exactly
    // 16 characters, still valid, but -12.5 to 17, one too many.
    const char *const faults[] = {".", "-", "+", "\\", "", "123456789012", "e", " "};
    // Runs one past the last byte so that a fault is also appended to the end.
    for (std::size_t at = 0; at <= base.size() && !HasFailure(); ++at)
        for (const char *fault : faults) {
            agrees(base.substr(0, at) + fault + base.substr(at));
            // Replacing needs a byte at this position; at the end of the text, substr(at + 1)
            // would throw.
            if (at < base.size())
                agrees(base.substr(0, at) + fault + base.substr(at + 1));
        }
}

TEST(KelDecimalString, PutsFitSixteenCharactersAndReadBack)
{
    // A three-digit exponent leaves room for nine significant digits only.
    struct Case {
        double value;
        // The error allowed as a share of the value. With 0 the bound of EXPECT_NEAR is 0 too, so
        // the number must come back exactly, as it does for 5e-324, the smallest positive double.
        double relativeError;
    } cases[] = {{1.5, 0}, {-2500, 0}, {0.1, 0}, {1.0 / 3, 1e-13}, {-2.0 / 3, 1e-13},
                 {123456789.123456789, 1e-14}, {1e300, 0}, {-1.2345678901234567e-200, 1e-8},
                 {5e-324, 0}, {0, 0}};
    for (const Case &c : cases) {
        const double v = c.value;
        KelDecimalString ds(kContourData);
        ASSERT_TRUE(ds.putFloat64(v, 0).good()) << v;
        const UtString text = stored(ds);
        // Tight for -1.2345678901234567e-200: the sign, the point and e-200 take 7 of the 16
        // characters and leave 9 for digits, hence its larger error.
        EXPECT_LE(text.size(), 16u) << text;
        EXPECT_TRUE(KelDecimalString::checkStringValue(text, "1").good()) << text;
        double back = 1;
        ASSERT_TRUE(ds.getFloat64(back, 0).good()) << text;
        EXPECT_NEAR(back, v, std::fabs(v) * c.relativeError) << text;
    }
    KelDecimalString ds(kContourData);
    ds.putFloat64(1.5, 0);
    EXPECT_EQ(stored(ds), "1.5") << "short values keep their shortest form";
    // DS has no way to write these: its characters do not include the letters of nan or inf, so
    // the put has to refuse them.
    EXPECT_TRUE(ds.putFloat64(NAN, 0).condition() == EC_IllegalParameter);
    EXPECT_TRUE(ds.putFloat64(INFINITY, 0).condition() == EC_IllegalParameter);
}

TEST(KelDecimalString, PutReplacesOrAppendsByPosition)
{
    struct Step {
        double value;
        // A position below the count replaces that value, the count itself appends, and anything
        // beyond is refused with the stored text unchanged.
        unsigned long pos;
        const UtConditionConst *expected;
        const char *after;
    } steps[] = {
        {1, 1, &EC_IllegalParameter, ""},  // beyond an empty value
        {1, 0, &OK, "1"},
        {2, 1, &OK, "1\\2"},
        {3, 2, &OK, "1\\2\\3"},
        {9, 4, &EC_IllegalParameter, "1\\2\\3"},
        {-4, 1, &OK, "1\\-4\\3"},
        {5, 2, &OK, "1\\-4\\5"},
        {6, 0, &OK, "6\\-4\\5"},
    };
    // The steps share this element and build on each other, so their order matters and a new step
    // must continue from the text the one before it left.
    KelDecimalString ds(kContourData);
    for (const Step &s : steps) {
        EXPECT_TRUE(ds.putFloat64(s.value, s.pos).condition() == *s.expected) << s.after;
        EXPECT_EQ(stored(ds), s.after);
    }
    // Padding and spaces around the replaced value go with it; an append goes after the padding.
    ASSERT_TRUE(ds.putUtStringArray(" 1 \\ 2 \\3 ").good());
    // Takes out the whole part between the separators, both spaces around the 2 included, and
    // leaves the neighbours with theirs.
    ASSERT_TRUE(ds.putFloat64(7, 1).good());
    EXPECT_EQ(stored(ds), " 1 \\7\\3 ");
    // The space after the 3 was padding at the end of the value. It is gone once the 8 is
    // appended, while the spaces around the 1 stay.
    ASSERT_TRUE(ds.putFloat64(8, 3).good());
    EXPECT_EQ(stored(ds), " 1 \\7\\3\\8");
    ASSERT_TRUE(ds.putFloat64(9, 3).good());
    EXPECT_EQ(stored(ds), " 1 \\7\\3\\9");
}

TEST(KelIntegerString, GetsAndPutsIntegers)
{
    KelIntegerString is(kNumberOfContourPoints);
    ASSERT_TRUE(is.putUtStringArray(" 12\\-7\\+3 ").good());
    const int expected[] = {12, -7, 3};
    for (unsigned long i = 0; i < 3; ++i) {
        int v = 0;
        ASSERT_TRUE(is.getSint32(v, i).good()) << i;
        EXPECT_EQ(v, expected[i]);
    }
    int v = 0;
    EXPECT_TRUE(is.getSint32(v, 3).condition() == EC_IllegalParameter);

    // Each text is placed behind a good first value and read at position 1. The empty one is
    // therefore a value that exists without a number, which is a format fault and not a missing
    // position.
    const char *malformed[] = {"2147483648", "-2147483649", "1.5", "", "+-3", "1 2"};
    for (const char *text : malformed) {
        ASSERT_TRUE(is.putUtStringArray(UtString("5\\") + text).good());
        // A failed read must leave the caller's variable alone, so it starts with a number that
        // none of the texts contain.
        v = 99;
        EXPECT_TRUE(is.getSint32(v, 1).condition() == EC_ValueRepresentationViolated) << text;
        EXPECT_EQ(v, 99) << text;
    }

    KelIntegerString put(kNumberOfContourPoints);
    // Written as a subtraction because 2147483648 does not fit an int, so the literal with a minus
    // sign would have a wider type.
    ASSERT_TRUE(put.putSint32(-2147483647 - 1, 0).good());
    ASSERT_TRUE(put.putSint32(2147483647, 1).good());
    ASSERT_TRUE(put.putSint32(0, 2).good());
    EXPECT_TRUE(put.putSint32(1, 4).condition() == EC_IllegalParameter);
    // The new value is much shorter than the 2147483647 it replaces, so the value after it has to
    // move up without being damaged.
    ASSERT_TRUE(put.putSint32(42, 1).good());
    EXPECT_EQ(stored(put), "-2147483648\\42\\0");
    EXPECT_TRUE(put.checkValue("3").good());
}

TEST(KelAttributeTag, TextRoundTripAndPositions)
{
    KelAttributeTag at(kFrameIncrementPointer);
    // Three spellings of a tag: with parentheses, without them but with a space behind, and as
    // eight digits in lower case after a space.
    ASSERT_TRUE(at.putUtStringArray("(0018,1063)\\0018,1065 \\ 7fe00010").good());
    EXPECT_EQ(at.card(), 3u);
    // Three tags of 4 bytes each. The value is kept in binary form and not as the text that was
    // put, so the text read back is in one uniform spelling with upper-case digits.
    EXPECT_EQ(at.getLength(), 12u);
    UtString text;
    ASSERT_TRUE(at.getUtStringArray(text).good());
    EXPECT_EQ(text, "(0018,1063)\\(0018,1065)\\(7FE0,0010)");
    EXPECT_TRUE(KelAttributeTag::checkStringValue(text, "3").good());
    ASSERT_TRUE(at.getUtString(text, 2).good());
    EXPECT_EQ(text, "(7FE0,0010)");
    EXPECT_TRUE(at.getUtString(text, 3).condition() == EC_IllegalParameter);

    // stored as two 16-bit numbers per tag, group first, in the machine's byte order
    unsigned short words[2];
    // Skips the 4 bytes of the first tag and copies the second. Copying avoids reading 16-bit
    // numbers through a byte pointer that may not be aligned for them.
    std::memcpy(words, at.getValue().data() + 4, 4);
    EXPECT_EQ(words[0], 0x0018);
    EXPECT_EQ(words[1], 0x1065);

    KelTagKey key;
    ASSERT_TRUE(at.getTagVal(key, 1).good());
    EXPECT_EQ(key, KelTagKey(0x0018, 0x1065));
    EXPECT_TRUE(at.getTagVal(key, 3).condition() == EC_IllegalParameter);
    ASSERT_TRUE(at.putTagVal(KelTagKey(0x0020, 0x0013), 0).good());
    ASSERT_TRUE(at.putTagVal(KelTagKey(0xABCD, 0xEF01), 3).good()) << "a put at the end appends";
    // The value now holds four tags, so position 4 would append and 5 is the first one refused.
    EXPECT_TRUE(at.putTagVal(KelTagKey(1, 1), 5).condition() == EC_IllegalParameter);
    at.getUtStringArray(text);
    EXPECT_EQ(text, "(0020,0013)\\(0018,1065)\\(7FE0,0010)\\(ABCD,EF01)");

    EXPECT_TRUE(at.checkValue("4").good());
    EXPECT_TRUE(at.checkValue("2-2n").good());
    EXPECT_TRUE(at.checkValue("1-3").condition() == EC_ValueMultiplicityViolated);

    // The first text starts with a valid tag and still must not be stored in part. An empty value
    // between separators is refused as well, since a tag has no binary form for it.
    const char *bad[] = {"(0010,0010)\\xyz", "(0010,0010)\\\\(0020,0020)", "0010:0010", "(0010,00100)"};
    for (const char *t : bad) {
        EXPECT_TRUE(at.putUtStringArray(t).condition() == EC_ValueRepresentationViolated) << t;
        EXPECT_EQ(at.card(), 4u) << "a refused text leaves the value as it was: " << t;
    }
    // An empty text is accepted and clears the value, unlike an empty part within a longer text.
    ASSERT_TRUE(at.putUtStringArray("").good());
    EXPECT_EQ(at.card(), 0u);
    EXPECT_TRUE(at.getUtStringArray(text).good());
    EXPECT_EQ(text, "");

    // Six bytes are one tag and a half. They are set directly as bytes, past the parsing of text,
    // and the length is given because the literal contains NUL bytes.
    KelValue sixBytes;
    ASSERT_TRUE(sixBytes.assign("\x10\x00\x10\x00\x20\x00", 6));
    at.setValue(sixBytes);
    EXPECT_TRUE(at.checkValue("1-n").condition() == EC_ValueRepresentationViolated);
}
