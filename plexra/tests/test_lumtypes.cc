// LumTypes: the attribute read, check and write helpers, their messages, and the library's
// result conditions.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "logcapture.h"
#include "plexra/lumtypes.h"

namespace {

namespace logging = korvid::log4cplus;

// Modality carries most tests; the other attributes are used where a test needs a second or third
// tag in the same item, or a sequence.
constexpr KelTagKey kModality(0x0008, 0x0060);              // CS
constexpr KelTagKey kModalitiesInStudy(0x0008, 0x0061);     // CS
constexpr KelTagKey kConversionType(0x0008, 0x0064);        // CS
constexpr KelTagKey kReferencedSeriesSeq(0x0008, 0x1115);   // SQ
const char *const kModule = "GeneralSeriesModule";

// A CS element whose value check answers a chosen condition, so that every answer of the
// data library's check can be put to the helpers.
class AnsweringCodeString : public KelCodeString {
public:
    // Only a reference to the answer is kept, so it must outlive the element. The tests pass the
    // library's global condition constants.
    AnsweringCodeString(const KelTag &tag, const UtConditionConst &answer) : KelCodeString(tag), theAnswer(answer) {}
    // Both arguments are ignored: the stored value has no influence on the answer, so a valid
    // "RTDOSE" can be made to fail in any way a row needs.
    UtCondition checkValue(const UtString &, bool) const override { return theAnswer; }
    // A copy keeps this class and refers to the same answer. If memory runs out the result is null
    // instead of an exception.
    KelObject *clone() const override { return new (std::nothrow) AnsweringCodeString(*this); }

private:
    const UtConditionConst &theAnswer;
};

// A CS element that counts the live objects of its class (which elements a write deleted,
// and that none is left behind) and the value checks made on them.
class CountedCodeString : public KelCodeString {
public:
    // Both counters belong to the class and are shared by all tests. Nothing resets live, so each
    // test must destroy what it creates or the next one starts from a wrong count; checks is set
    // to zero by the test that reads it.
    static int live;
    static int checks;
    explicit CountedCodeString(const KelTag &tag) : KelCodeString(tag) { ++live; }
    // The copy constructor has to count too. The implicit one would not, and destroying a copy
    // would then push live below the true number.
    CountedCodeString(const CountedCodeString &o) : KelCodeString(o) { ++live; }
    ~CountedCodeString() override { --live; }
    UtCondition checkValue(const UtString &vm, bool oldFormat) const override
    {
        // The counter is static, so this const method may change it. The real check still runs,
        // which keeps messages and results as they are for an ordinary element.
        ++checks;
        return KelCodeString::checkValue(vm, oldFormat);
    }
    KelObject *clone() const override { return new (std::nothrow) CountedCodeString(*this); }
};
int CountedCodeString::live = 0;
int CountedCodeString::checks = 0;

// The caller receives a raw pointer and is expected to hand it straight to addElementToDataset,
// which stores or deletes it. An empty value gives an element without values.
CountedCodeString *newCounted(const KelTagKey &key, const char *value)
{
    CountedCodeString *e = new CountedCodeString(KelTag(key));
    e->putUtStringArray(value);
    return e;
}

// Gives all values in one string with a backslash between them, so one comparison covers both
// their number and their content.
std::string allValues(const KelElement &e)
{
    UtString s;
    e.getUtStringArray(s, true);
    return s;
}

bool endsWith(const std::string &s, const std::string &end)
{
    // The length test must come first. With a shorter s the unsigned subtraction would wrap to a
    // huge position and compare would throw.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The levels a message can be captured at, and one above every level the helpers use.
const int kLevels[] = {logging::TRACE_LOG_LEVEL, logging::WARN_LOG_LEVEL, logging::ERROR_LOG_LEVEL + 1};

// ---------------------------------------------------------------------------------------------

TEST(LumTypesConditions, ModuleCodeStatusTextAndComparison)
{
    // The order matters: the condition at index i must have code i + 1, so Invalid Value is 1 and
    // Invalid Object is 3.
    const UtConditionConst *all[] = {&RT_EC_InvalidValue, &RT_EC_UnsupportedValue, &RT_EC_InvalidObject};
    const char *texts[] = {"Invalid Value", "Unsupported Value", "Invalid Object"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        const UtCondition cond(*all[i]);
        EXPECT_EQ(cond.module(), 21);
        EXPECT_EQ(cond.code(), i + 1);
        EXPECT_EQ(cond.status(), UT_STATUS_Error);
        EXPECT_TRUE(cond.bad());
        EXPECT_STREQ(cond.text(), texts[i]);
        // Comparing each condition with all three shows that equality holds for itself and for no
        // other, so callers can tell the results apart.
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(cond.condition() == *all[j], i == j) << "against " << texts[j];
        EXPECT_FALSE(cond.condition() == EC_Normal);
    }
}

static_assert(std::has_virtual_destructor_v<LumTypes>, "every class of the library is destroyed through its base");

// ---------------------------------------------------------------------------------------------
// Reading one attribute: every type string on absent, empty, valid and violating values.

enum class InItem { Absent, Empty, Value, WrongClass };
// The short names keep the rows of the table below readable.
constexpr InItem Absent = InItem::Absent, Empty = InItem::Empty, Value = InItem::Value,
                 WrongClass = InItem::WrongClass; // an element whose value a CS member cannot take

// One row describes what the item holds, how it is read and what must come of it. A null value
// goes with the rows that store no text, and level is 0 where no message is expected. The
// conditions are held by pointer or reference, so a row refers to the library's constants and
// copies none.
struct ReadCase {
    const char *type;
    InItem inItem;
    const char *value;                   // stored in the item for Value
    const char *vm;
    const UtConditionConst *checkAnswer; // null: the data library's own check
    const UtConditionConst &result;
    int level;                           // of the message
    const char *message;                 // null: nothing is logged
    const char *memberAfter;             // "": the member is empty
};

// The type is a string literal that the compiler joins with its neighbours, so ABSENT("1C") ends
// in "(type 1C)". A variable cannot be passed here.
#define ABSENT(type) "Modality (0008,0060) absent in GeneralSeriesModule (type " type ")"
#define EMPTY(type) "Modality (0008,0060) empty in GeneralSeriesModule (type " type ")"
#define TWO_VM "Modality (0008,0060) VM != 1 in GeneralSeriesModule"
// The escaped character is a single backslash, which separates values in DICOM, so this text holds
// two values and violates a VM of 1.
#define TWO "RTDOSE\\RTPLAN"
const int W = logging::WARN_LOG_LEVEL;
const UtConditionConst &Invalid = RT_EC_InvalidValue;
const UtConditionConst &NotFound = EC_TagNotFound;

// The rows show how type and state combine. Absence is a violation for types 1 and 2 and a plain
// "tag not found" for the others; emptiness is a violation for 1 and 1C only; a wrong number of
// values is a violation for every type. A member that received a value keeps it even when the read
// reports a violation.
const ReadCase kReadCases[] = {
    // type in item  value     vm    check    result     level message      member after
    {"1",   Absent,  nullptr,  "1",  nullptr, Invalid,   W, ABSENT("1"),  ""},
    {"1",   Empty,   nullptr,  "1",  nullptr, Invalid,   W, EMPTY("1"),   ""},
    {"1",   Value,   "RTDOSE", "1",  nullptr, EC_Normal, 0, nullptr,      "RTDOSE"},
    {"1",   Value,   TWO,      "1",  nullptr, Invalid,   W, TWO_VM,       TWO},
    {"1C",  Absent,  nullptr,  "1",  nullptr, NotFound,  0, nullptr,      ""},
    {"1C",  Empty,   nullptr,  "1",  nullptr, Invalid,   W, EMPTY("1C"),  ""},
    {"1C",  Value,   "RTDOSE", "1",  nullptr, EC_Normal, 0, nullptr,      "RTDOSE"},
    {"1C",  Value,   TWO,      "1",  nullptr, Invalid,   W, TWO_VM,       TWO},
    {"2",   Absent,  nullptr,  "1",  nullptr, Invalid,   W, ABSENT("2"),  ""},
    {"2",   Empty,   nullptr,  "1",  nullptr, EC_Normal, 0, nullptr,      ""},
    {"2",   Value,   "RTDOSE", "1",  nullptr, EC_Normal, 0, nullptr,      "RTDOSE"},
    {"2",   Value,   TWO,      "1",  nullptr, Invalid,   W, TWO_VM,       TWO},
    {"2C",  Absent,  nullptr,  "1",  nullptr, NotFound,  0, nullptr,      ""},
    {"2C",  Empty,   nullptr,  "1",  nullptr, EC_Normal, 0, nullptr,      ""},
    {"2C",  Value,   "RTDOSE", "1",  nullptr, EC_Normal, 0, nullptr,      "RTDOSE"},
    {"2C",  Value,   TWO,      "1",  nullptr, Invalid,   W, TWO_VM,       TWO},
    {"3",   Absent,  nullptr,  "1",  nullptr, NotFound,  0, nullptr,      ""},
    {"3",   Empty,   nullptr,  "1",  nullptr, EC_Normal, 0, nullptr,      ""},
    {"3",   Value,   "RTDOSE", "1",  nullptr, EC_Normal, 0, nullptr,      "RTDOSE"},
    {"3",   Value,   TWO,      "1",  nullptr, Invalid,   W, TWO_VM,       TWO},
    // Compared literally: lower case matches none of the types and behaves like "3".
    {"1c",  Absent,  nullptr,  "1",  nullptr, NotFound,  0, nullptr,      ""},
    {"1c",  Empty,   nullptr,  "1",  nullptr, EC_Normal, 0, nullptr,      ""},
    {"1c",  Value,   "RTDOSE", "1",  nullptr, EC_Normal, 0, nullptr,      "RTDOSE"},
    {"1c",  Value,   TWO,      "1",  nullptr, Invalid,   W, TWO_VM,       TWO},
    {"1",   Value,   TWO,      "1-n", nullptr, EC_Normal, 0, nullptr,     TWO},
    // A value that cannot be copied counts as absent; the member is emptied.
    {"1",   WrongClass, nullptr, "1", nullptr, Invalid,   W, ABSENT("1"), ""},
    {"3",   WrongClass, nullptr, "1", nullptr, EC_IllegalCall, 0, nullptr, ""},
    // Each answer of the value check, whatever the type; the value stays in the member.
    {"3",  Value, "RTDOSE", "1", &EC_InvalidCharacter, Invalid, W,
     "Modality (0008,0060) contains invalid character(s) in GeneralSeriesModule", "RTDOSE"},
    {"2",  Value, "RTDOSE", "1", &EC_ValueRepresentationViolated, Invalid, W,
     "Modality (0008,0060) violates VR definition in GeneralSeriesModule", "RTDOSE"},
    {"1",  Value, "RTDOSE", "1", &EC_ValueMultiplicityViolated, Invalid, W, TWO_VM, "RTDOSE"},
    {"1C", Value, "RTDOSE", "1", &EC_MaximumLengthViolated, Invalid, W,
     "Modality (0008,0060) violates maximum VR length in GeneralSeriesModule", "RTDOSE"},
    // Any other failure of the check is an internal error, logged at debug level; the read passes.
    {"1",  Value, "RTDOSE", "1", &EC_IllegalCall, EC_Normal, logging::DEBUG_LOG_LEVEL,
     "INTERNAL ERROR while checking value of Modality (0008,0060) in GeneralSeriesModule", "RTDOSE"},
    // An empty element never reaches the value check.
    {"3",  Empty, nullptr, "1", &EC_InvalidCharacter, EC_Normal, 0, nullptr, ""},
};

// Every row runs at three logger levels. The returned condition and the content of the member must
// be the same each time; only the message may depend on the level.
TEST(LumTypesRead, TypeTableAtEveryLoggerLevel)
{
    for (const int loggerLevel : kLevels) {
        for (const ReadCase &c : kReadCases) {
            SCOPED_TRACE(testing::Message() << "logger level " << loggerLevel << ", type \"" << c.type
                                            << "\", in item " << static_cast<int>(c.inItem) << ", value "
                                            << (c.value ? c.value : "-") << ", check answer "
                                            << (c.checkAnswer ? c.checkAnswer->text() : "-"));
            KelItem item;
            // An empty string still creates the element, which is what separates the Empty rows
            // from the Absent ones.
            if (c.inItem == Empty || c.inItem == Value) {
                ASSERT_TRUE(item.putAndInsertUtStringArray(kModality, c.value ? c.value : "").good());
            }
            if (c.inItem == WrongClass) {
                // A binary element under the tag: its value cannot be copied into a CS member.
                KelUnsignedShort *us = new KelUnsignedShort(KelTag(kModality, KelVR(EVR_US)));
                us->putUint16(7);
                ASSERT_TRUE(item.insert(us).good());
            }

            // Both branches give a pointer to the base class. Deleting through it is correct
            // because the element classes have a virtual destructor.
            std::unique_ptr<KelCodeString> member(
                c.checkAnswer ? new AnsweringCodeString(KelTag(kModality), *c.checkAnswer)
                              : new KelCodeString(KelTag(kModality)));
            // The old value makes the rows with an empty memberAfter meaningful: they pass only if
            // the read clears the member when the item offers nothing to copy.
            member->putUtStringArray("STALE");

            LogCapture log(loggerLevel);
            // The mark is set just before the call. If it is still there afterwards, no message
            // text was put together in between.
            log.markStream();
            const UtCondition cond = LumTypes::getAndCheckElementFromDataset(item, *member, c.vm, c.type, kModule);

            EXPECT_TRUE(cond.condition() == c.result) << "got " << cond.text() << ", want " << c.result.text();
            EXPECT_EQ(allValues(*member), c.memberAfter);
            // The content and the emptiness test must agree, so an empty memberAfter stands for a
            // member without a value.
            EXPECT_EQ(member->isEmpty(true), *c.memberAfter == '\0');
            // A message is due only if its level reaches that of the logger. A warning (30000)
            // therefore appears at the trace and warning levels but not at the highest one, and
            // the debug message appears at trace level only.
            if (c.message && c.level >= loggerLevel) {
                ASSERT_EQ(log.messages().size(), 1u);
                const CapturedMessage &m = log.messages()[0];
                EXPECT_EQ(m.text, c.message);
                EXPECT_EQ(m.level, c.level);
                // The compiler's location of the logging statement, with no builder's path.
                EXPECT_TRUE(endsWith(m.file, "plexra/libsrc/lumtypes.cc") && m.file[0] != '/') << m.file;
                // The message must come from checkElementValue, although the test calls
                // getAndCheckElementFromDataset, so the reading function leaves the reporting to
                // the shared check.
                EXPECT_NE(m.function.find("LumTypes::checkElementValue"), std::string::npos) << m.function;
                EXPECT_GT(m.line, 0);
            } else {
                EXPECT_TRUE(log.texts().empty()) << log.texts()[0];
                // Silence in the log is not enough here: building a text that is then thrown away
                // would cost time on each read, and the lost mark would reveal it.
                EXPECT_TRUE(log.streamMarked()) << "a message was composed though its level is off";
            }
        }
    }
}

// For a sequence the VM limits the number of items, and the message says "#items" instead of "VM".
// The type rules for an empty element stay the same: a sequence without items violates type 1 and
// passes as type 3.
TEST(LumTypesRead, SequenceElementCountsItems)
{
    struct Case {
        int items;
        const char *vm;
        const char *type;
        const UtConditionConst &result;
        const char *message;
    } cases[] = {
        {2, "1", "1", RT_EC_InvalidValue, "ReferencedSeriesSequence (0008,1115) #items != 1 in StudyModule"},
        {2, "1-n", "1", EC_Normal, nullptr},
        {0, "1", "1", RT_EC_InvalidValue, "ReferencedSeriesSequence (0008,1115) empty in StudyModule (type 1)"},
        {0, "1", "3", EC_Normal, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, VM " << c.vm << ", type " << c.type);
        KelItem item;
        KelSequenceOfItems *seq = new KelSequenceOfItems(KelTag(kReferencedSeriesSeq));
        for (int i = 0; i < c.items; ++i)
            ASSERT_TRUE(seq->append(new KelItem()).good());
        ASSERT_TRUE(item.insert(seq).good());

        // The braces are needed. With parentheses this line would declare a function that takes a
        // KelTag parameter named kReferencedSeriesSeq, and there would be no member object.
        KelSequenceOfItems member{KelTag(kReferencedSeriesSeq)};
        LogCapture log;
        const UtCondition cond = LumTypes::getAndCheckElementFromDataset(item, member, c.vm, c.type, "StudyModule");
        EXPECT_TRUE(cond.condition() == c.result) << cond.text();
        // The items are copied before the check decides, so the member holds both items even in
        // the row that fails with a VM of 1.
        EXPECT_EQ(member.card(), static_cast<unsigned long>(c.items));
        if (c.message) {
            EXPECT_EQ(log.texts(), std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(log.texts().empty());
        }
    }
}

// Three entry points are tried with a null module name, each in a way that has to log one message,
// so that none of them passes the null on into the text.
TEST(LumTypesRead, NullModuleNamePrintsRTObject)
{
    LogCapture log;
    KelItem item;
    KelCodeString member{KelTag(kModality)};
    // The EC_TagNotFound argument tells the check how the search for the attribute ended, and the
    // message therefore says "absent" although only an empty member is passed in.
    EXPECT_FALSE(LumTypes::checkElementValue(member, "1", "1", EC_TagNotFound, nullptr));
    UtString text;
    LumTypes::getAndCheckStringValueFromDataset(item, kModality, text, "1", "2", nullptr);
    // The value goes into the item only now, because the call before needed the attribute to be
    // absent. Two values under a VM of 1 then trigger the third message, even for type 3.
    ASSERT_TRUE(item.putAndInsertUtStringArray(kModality, "A\\B").good());
    LumTypes::getAndCheckElementFromDataset(item, member, "1", "3", nullptr);
    // The comparison covers the order as well: one message per call, in the order of the calls
    // above.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Modality (0008,0060) absent in RT object (type 1)",
                                                     "Modality (0008,0060) absent in RT object (type 2)",
                                                     "Modality (0008,0060) VM != 1 in RT object"}));
}

// ---------------------------------------------------------------------------------------------
// Text out of an element or an item.

TEST(LumTypesRead, StringValueFromElementByPosition)
{
    KelCodeString element{KelTag(kModality)};
    ASSERT_TRUE(element.putUtStringArray("A\\B\\C").good());
    // Position -1 asks for all values in one text, and positions from 0 pick a single value. With
    // three values, 2 is the last valid position and 3 already fails.
    const struct {
        signed long pos;
        bool good;
        const char *text;
    } cases[] = {{-1, true, "A\\B\\C"}, {0, true, "A"},  {1, true, "B"},
                 {2, true, "C"},          {3, false, ""}, {99, false, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pos);
        // The old content shows that the text is overwritten in every case, so a caller who
        // ignores a failure finds an empty string and not the value of an earlier read.
        UtString text = "left over";
        EXPECT_EQ(LumTypes::getStringValueFromElement(element, text, c.pos).good(), c.good);
        EXPECT_EQ(text, c.text);
    }
    // An empty element has nothing at position 0: a failure and an empty text.
    KelCodeString empty{KelTag(kModality)};
    UtString text = "left over";
    EXPECT_TRUE(LumTypes::getStringValueFromElement(empty, text, 0).bad());
    EXPECT_EQ(text, "");
}

TEST(LumTypesRead, StringValueFromDatasetIsTheFirstValueUnchecked)
{
    // The log is captured from the start, because the test also has to prove that neither the odd
    // value nor the missing attribute is reported.
    LogCapture log;
    KelItem item;
    // Lower case letters are not allowed in a CS value and there are two values, yet the read
    // succeeds and returns the first one as it stands.
    ASSERT_TRUE(item.putAndInsertUtStringArray(kModality, "rt dose\\B").good());
    UtString text;
    EXPECT_TRUE(LumTypes::getStringValueFromDataset(item, kModality, text).good());
    EXPECT_EQ(text, "rt dose");
    // Nothing was stored under this tag. The failure reaches the caller through the condition
    // alone.
    EXPECT_TRUE(LumTypes::getStringValueFromDataset(item, KelTagKey(0x0010, 0x0020), text).bad());
    EXPECT_TRUE(log.texts().empty());
}

TEST(LumTypesRead, AndCheckStringValueFromDataset)
{
    // Two results differ from reading into an element. Absence returns EC_TagNotFound even for
    // types 1 and 2, where the element read returns RT_EC_InvalidValue, and a violation leaves the
    // text empty where the element read keeps the values. The first row shows that a VM of "1-n"
    // accepts both values while the text still receives only the first.
    const struct {
        const char *inItem;  // null: absent
        const char *vm;
        const char *type;
        const UtConditionConst &result;
        const char *text;
        const char *message;
    } cases[] = {
        {"RTDOSE\\RTPLAN", "1-n", "1", EC_Normal, "RTDOSE", nullptr},
        {nullptr, "1", "1", EC_TagNotFound, "", ABSENT("1")},
        {nullptr, "1", "2", EC_TagNotFound, "", ABSENT("2")},
        {nullptr, "1", "1C", EC_TagNotFound, "", nullptr},
        {nullptr, "1", "3", EC_TagNotFound, "", nullptr},
        {"RTDOSE\\RTPLAN", "1", "3", RT_EC_InvalidValue, "", TWO_VM},
        {"", "1", "1", RT_EC_InvalidValue, "", EMPTY("1")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.inItem ? c.inItem : "absent") << ", VM " << c.vm << ", type " << c.type);
        KelItem item;
        if (c.inItem) {
            ASSERT_TRUE(item.putAndInsertUtStringArray(kModality, c.inItem).good());
        }
        LogCapture log;
        UtString text = "left over";
        const UtCondition cond =
            LumTypes::getAndCheckStringValueFromDataset(item, kModality, text, c.vm, c.type, kModule);
        EXPECT_TRUE(cond.condition() == c.result) << cond.text();
        EXPECT_EQ(text, c.text);
        // Rows without a message end here, so the checks below can rely on one being expected.
        if (!c.message) {
            EXPECT_TRUE(log.texts().empty());
            continue;
        }
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(log.messages()[0].text, c.message);
        EXPECT_EQ(log.messages()[0].level, logging::WARN_LOG_LEVEL);
        // When the attribute is absent there is no element to check, and the string function has
        // to log the message itself. The recorded function name confirms this.
        if (!c.inItem) {
            EXPECT_NE(log.messages()[0].function.find("LumTypes::getAndCheckStringValueFromDataset"), std::string::npos)
                << log.messages()[0].function;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writing.

TEST(LumTypesWrite, TypeTableAtEveryLoggerLevel)
{
    // For an empty value the type decides: type 1 fails and writes nothing, type 2 writes the
    // empty element, and all others leave it out and still succeed. The type 1 message says
    // "absent" and not "empty", since the attribute will be missing from the dataset.
    const struct {
        const char *type;
        const char *value;
        const char *vm;
        const UtConditionConst &result;
        bool written;
        const char *warning;  // at the warning level; null: none
    } cases[] = {
        {"1", "", "1", RT_EC_InvalidValue, false, ABSENT("1")},
        {"2", "", "1", EC_Normal, true, nullptr},
        {"1C", "", "1", EC_Normal, false, nullptr},
        {"2C", "", "1", EC_Normal, false, nullptr},
        {"3", "", "1", EC_Normal, false, nullptr},
        {"1c", "", "1", EC_Normal, false, nullptr},
        {"1", "RTDOSE", "1", EC_Normal, true, nullptr},
        {"2", "RTDOSE", "1", EC_Normal, true, nullptr},
        {"3", "RTDOSE", "1", EC_Normal, true, nullptr},
        // A violation is written all the same; the warning is its only trace.
        {"1", "RTDOSE\\RTPLAN", "1", EC_Normal, true, TWO_VM},
        {"3", "RTDOSE\\RTPLAN", "1", EC_Normal, true, TWO_VM},
    };
    for (const int loggerLevel : kLevels) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "logger level " << loggerLevel << ", type " << c.type << ", value \""
                                            << c.value << "\"");
            {
                // The item and the log live in this inner block, so the elements stored in the
                // item are gone before the live count is tested for zero.
                KelItem item;
                LogCapture log(loggerLevel);
                log.markStream();
                UtCondition result = EC_Normal;
                // The counter is shared by all rows, so it must start from zero for each of them.
                CountedCodeString::checks = 0;
                // The new element is handed over for good. The test keeps no pointer, because the
                // call either stores the element in the item or deletes it.
                const UtCondition returned =
                    LumTypes::addElementToDataset(result, item, newCounted(kModality, c.value), c.vm, c.type, kModule);
                EXPECT_TRUE(result.condition() == c.result) << result.text();
                // The outcome is reported twice, through the first argument and as the return
                // value, and the two must agree.
                EXPECT_TRUE(returned.condition() == result.condition());
                EXPECT_EQ(item.tagExists(kModality), c.written);
                // One live object means the item owns the element. Zero means an element that was
                // not written was deleted inside the call.
                EXPECT_EQ(CountedCodeString::live, c.written ? 1 : 0);
                if (c.written) {
                    EXPECT_EQ(allValues(*item.getElement(0)), c.value);
                }
                // The check of a written element only serves the log: skipped when warnings are off.
                const bool checked = *c.value && loggerLevel <= logging::WARN_LOG_LEVEL;
                // An empty element is not checked at any level. A value is checked once when
                // warnings are on, whether it turns out to be valid or not.
                EXPECT_EQ(CountedCodeString::checks, checked ? 1 : 0);
                if (c.warning && loggerLevel <= logging::WARN_LOG_LEVEL) {
                    EXPECT_EQ(log.texts(), std::vector<std::string>{c.warning});
                } else {
                    EXPECT_TRUE(log.texts().empty());
                    EXPECT_TRUE(log.streamMarked());
                }
            }
            // With the item destroyed nothing may remain; a positive count would be a leaked
            // element and a negative one a double deletion.
            EXPECT_EQ(CountedCodeString::live, 0);
        }
    }
}

// A module is written as a run of calls that share one result. The caller can test it once at the
// end, because a call that finds a failure in it writes nothing more.
TEST(LumTypesWrite, RunStopsAtFirstFailureAndDisposesOfEveryElement)
{
    LogCapture log;
    {
        KelItem item;
        // The run has to start from a good condition, since every call looks at what the one
        // before left here.
        UtCondition result = EC_Normal;
        LumTypes::addElementToDataset(result, item, newCounted(kModality, "RTDOSE"), "1", "1", kModule);
        EXPECT_TRUE(result.good());

        // An empty type-1 attribute stops the run: what follows is deleted unwritten and unchecked.
        LumTypes::addElementToDataset(result, item, newCounted(kModalitiesInStudy, ""), "1-n", "1", kModule);
        EXPECT_TRUE(result.condition() == RT_EC_InvalidValue);
        // Two values under a VM of 1 would normally cause a warning. The single message expected
        // below shows that this element was never checked.
        LumTypes::addElementToDataset(result, item, newCounted(kConversionType, "A\\B"), "1", "1", kModule);
        // An empty type 2 element would normally be written and succeed, so the unchanged failure
        // and the count of one show that the call did nothing but delete it.
        LumTypes::addElementToDataset(result, item, newCounted(kConversionType, ""), "1", "2", kModule);
        EXPECT_TRUE(result.condition() == RT_EC_InvalidValue);
        EXPECT_EQ(item.card(), 1u);
        // Of the four elements created so far only the stored Modality is alive; the one that
        // failed and the two after it are gone.
        EXPECT_EQ(CountedCodeString::live, 1);
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{"ModalitiesInStudy (0008,0061) absent in GeneralSeriesModule (type 1)"});

        // A null element is a copy that could not be allocated: it overrides the earlier failure.
        const UtCondition returned = LumTypes::addElementToDataset(result, item, nullptr, "1", "1", kModule);
        EXPECT_TRUE(result.condition() == EC_MemoryExhausted);
        EXPECT_TRUE(returned.condition() == EC_MemoryExhausted);
        // The memory failure stops the run just as the earlier one did, so this second Modality
        // must not replace the first.
        LumTypes::addElementToDataset(result, item, newCounted(kModality, "RTPLAN"), "1", "1", kModule);
        EXPECT_TRUE(result.condition() == EC_MemoryExhausted);
        EXPECT_EQ(item.card(), 1u);
        // Nothing is rolled back after a failure: what was written before it stays in the item
        // with its old value, and the caller has to decide what to do with a partly filled item.
        EXPECT_EQ(allValues(*item.getElement(0)), "RTDOSE");
        EXPECT_EQ(CountedCodeString::live, 1);
    }
    // The item deletes the element it owns when it goes out of scope.
    EXPECT_EQ(CountedCodeString::live, 0);
}

TEST(LumTypesWrite, WritingTwiceReplaces)
{
    KelItem item;
    // The second round writes the same two tags to the same item, with a value that differs from
    // the first so that a kept old element would show.
    for (const char *value : {"RTDOSE", "RTPLAN"}) {
        // Each round is a run of its own and needs a fresh result.
        UtCondition result = EC_Normal;
        LumTypes::addElementToDataset(result, item, newCounted(kModality, value), "1", "1", kModule);
        LumTypes::addElementToDataset(result, item, newCounted(kConversionType, value), "1", "3", kModule);
        EXPECT_TRUE(result.good());
        EXPECT_EQ(item.card(), 2u);
        // Four elements have been created by the end of the second round. A live count of 2 shows
        // that replacing an element also deletes the old one.
        EXPECT_EQ(CountedCodeString::live, 2);
        for (unsigned long i = 0; i < item.card(); ++i)
            EXPECT_EQ(allValues(*item.getElement(i)), value);
    }
}

TEST(LumTypesWrite, PutStringValue)
{
    // An empty text succeeds in both settings: without allowEmpty nothing is stored, and with it
    // an empty element is. The first row stores two values, as this function takes no VM to
    // compare them with.
    const struct {
        const char *text;
        bool allowEmpty;
        bool present;
        const char *value;
    } cases[] = {{"RTDOSE\\RTPLAN", false, true, "RTDOSE\\RTPLAN"}, {"", false, false, ""}, {"", true, true, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\", allowEmpty " << c.allowEmpty);
        KelItem item;
        EXPECT_TRUE(LumTypes::putStringValueToDataset(item, KelTag(kModality), c.text, c.allowEmpty).good());
        // This must be an assertion, because the element is fetched by position below and has to
        // exist.
        ASSERT_EQ(item.tagExists(kModality), c.present);
        if (c.present) {
            EXPECT_EQ(allValues(*item.getElement(0)), c.value);
        }
    }
    // A second put replaces the first.
    KelItem item;
    // The item is new, so the count of one after two puts can only mean that the second took the
    // place of the first.
    LumTypes::putStringValueToDataset(item, KelTag(kModality), "RTDOSE", false);
    EXPECT_TRUE(LumTypes::putStringValueToDataset(item, KelTag(kModality), "RTPLAN", false).good());
    EXPECT_EQ(item.card(), 1u);
    EXPECT_EQ(allValues(*item.getElement(0)), "RTPLAN");
}

} // namespace
