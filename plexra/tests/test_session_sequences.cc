// Session sequences where the tables alone do not show the behaviour: the attribute tag pointers
// of corrections and overrides as text, read and written back unchanged; what a write leaves in
// the target item when a member fails or is empty; the emptiness of an override through its
// operator identification; the multi-valued members of a delivered control point; the absent
// settings sequences a delivered control point may have without a message; and a session beam read
// whatever it lacks, written only with its type-1 members.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"

namespace {

using namespace plexratest;
using Correction = LumCorrectedParameterSequence::Item;
using Override = LumOverrideSequence::Item;
using Point = LumIonControlPointDeliverySequence::Item;

// The tests look these tags up in raw items, so what a write produced is judged on the dataset
// itself and not through the class that wrote it.
const KelTagKey CorrectedParameterTag(0x3008, 0x0068);
const KelTagKey OverrideTag(0x3008, 0x0060);
const KelTagKey ParameterSequencePointerTag(0x3008, 0x0061);
const KelTagKey OverrideParameterPointerTag(0x3008, 0x0062);
const KelTagKey ParameterItemIndexTag(0x3008, 0x0063);
const KelTagKey ParameterPointerTag(0x3008, 0x0065);
const KelTagKey OverrideReasonTag(0x3008, 0x0066);
const KelTagKey ParameterValueNumberTag(0x3008, 0x0067);
const KelTagKey CorrectionValueTag(0x3008, 0x006A);
const KelTagKey OperatorsNameTag(0x0008, 0x1070);
const KelTagKey OperatorIdentificationTag(0x0008, 0x1072);

// The tag values an AT element holds; empty when the item has no such element.
std::vector<KelTagKey> tagsIn(KelItem &item, const KelTagKey &tag)
{
    // A value that cannot be read is skipped, so the result may be shorter than the element's
    // value count. An absent element and one without readable values give the same empty list, so
    // two equal lists prove something only when one side is known to hold values.
    std::vector<KelTagKey> out;
    KelElement *element = nullptr;
    if (!item.findAndGetElement(tag, element).good())
        return out;
    for (unsigned long pos = 0; pos < element->card(); ++pos) {
        KelTagKey value;
        if (element->getTagVal(value, pos).good())
            out.push_back(value);
    }
    return out;
}

// The function returns void because the ASSERT macros return from the enclosing function. A failed
// assertion therefore leaves only this helper, and the calling test runs on.
void putTags(KelItem &item, const KelTagKey &tag, const std::vector<KelTagKey> &values)
{
    // The element is filled before it goes into the item. The second argument of insert lets it
    // take the place of an element with the same tag, which the first test relies on when it sets
    // one pointer twice.
    KelAttributeTag *element = new KelAttributeTag(KelTag(tag));
    for (unsigned long pos = 0; pos < values.size(); ++pos)
        ASSERT_TRUE(element->putTagVal(values[pos], pos).good());
    ASSERT_TRUE(item.insert(element, true).good());
}

// True means present and without a value; an absent element gives false. A negative result alone
// therefore does not show that a value was written, and callers have to check the tag's existence
// separately.
bool emptyIn(KelItem &item, const KelTagKey &tag)
{
    KelElement *element = nullptr;
    return item.findAndGetElement(tag, element).good() && element->isEmpty(true);
}

// ---------------------------------------------------------------------------------------------
// Attribute tag pointers

TEST(SessionPointers, TagPointersReadFromADatasetComeOutAsTextAndAreWrittenBackUnchanged)
{
    // A correction and an override as another system wrote them: the pointers are tag values.
    KelDataset point;
    // The item stays inside the dataset and is used through a reference, so it still serves as the
    // original to compare with after the write. It is given no CorrectionValue, which causes the
    // type 1 warning expected below.
    KelItem &correction = *addDatasetItem(*addSequence(point, CorrectedParameterTag));
    putTags(correction, ParameterSequencePointerTag, {KelTagKey(0x300A, 0x03A8)});
    put(correction, 0x3008, 0x0063, "3");
    putTags(correction, ParameterPointerTag, {KelTagKey(0x300A, 0x0394)});
    KelItem &override = *addDatasetItem(*addSequence(point, OverrideTag));
    putTags(override, ParameterSequencePointerTag, {KelTagKey(0x300A, 0x03A8)});
    putTags(override, OverrideParameterPointerTag, {KelTagKey(0x300A, 0x011E)});
    put(override, 0x3008, 0x0063, "0");
    put(override, 0x0008, 0x1070, "Smith^Ann");
    // Two values in a VM 1 pointer are kept, with a warning.
    putTags(override, ParameterSequencePointerTag, {KelTagKey(0x300A, 0x03A8), KelTagKey(0x300A, 0x011A)});

    LumCorrectedParameterSequence corrections;
    LumOverrideSequence overrides;
    // The capture has to exist before the two reads, since their warnings are what it is asked for
    // afterwards.
    LogCapture log(WarningLevel);
    // The missing type 1 member costs a warning but not the read: the call must still succeed and
    // deliver the item.
    check(corrections.read(point, "1-n", "3", "IonControlPointDeliverySequence"));
    check(overrides.read(point, "1-n", "3", "IonControlPointDeliverySequence"));
    EXPECT_EQ(log.count(WarningLevel, "CorrectionValue (3008,006A) absent in CorrectedParameterSequence (type 1)"),
              1);
    EXPECT_EQ(log.count(WarningLevel, "ParameterSequencePointer (3008,0061) VM != 1 in OverrideSequence"), 1)
        << ::testing::PrintToString(log.texts());

    EXPECT_EQ(textOf(corrections.getItem(0), &Correction::getParameterSequencePointer), "(300A,03A8)");
    EXPECT_EQ(textOf(corrections.getItem(0), &Correction::getParameterPointer), "(300A,0394)");
    EXPECT_EQ(textOf(overrides.getItem(0), &Override::getOverrideParameterPointer), "(300A,011E)");
    // The C++ literal holds one backslash, the separator between the two values. Both values come
    // back in their stored order although the pointer should hold a single one.
    EXPECT_EQ(textOf(overrides.getItem(0), &Override::getParameterSequencePointer), "(300A,03A8)\\(300A,011A)");
    UtString second;
    // Positions count from zero, so 1 asks for the second tag alone, without the separator.
    check(overrides.getItem(0).getParameterSequencePointer(second, 1));
    EXPECT_EQ(second, "(300A,011A)");

    // The source item had no CorrectionValue, and an empty type 1 member would make the write
    // below fail. Setting it here lets the write reach the pointers that are to be compared.
    check(corrections.getItem(0).setCorrectionValue(-1.5f, 0));
    KelDataset written;
    check(corrections.write(written, "1-n", "3", "IonControlPointDeliverySequence"));
    check(overrides.write(written, "1-n", "3", "IonControlPointDeliverySequence"));
    KelItem &correctionOut = *findSequence(written, CorrectedParameterTag)->getItem(0);
    KelItem &overrideOut = *findSequence(written, OverrideTag)->getItem(0);
    // The comparison is between tag values and not their text form. The source lists are known to
    // be filled by putTags, so equality cannot come from two missing elements.
    EXPECT_EQ(tagsIn(correctionOut, ParameterSequencePointerTag), tagsIn(correction, ParameterSequencePointerTag));
    EXPECT_EQ(tagsIn(correctionOut, ParameterPointerTag), tagsIn(correction, ParameterPointerTag));
    // The override still holds two values here, so this also shows that the write passes on a
    // surplus value instead of refusing or cutting it.
    EXPECT_EQ(tagsIn(overrideOut, ParameterSequencePointerTag), tagsIn(override, ParameterSequencePointerTag));
    EXPECT_EQ(tagsIn(overrideOut, OverrideParameterPointerTag), tagsIn(override, OverrideParameterPointerTag));
}

TEST(SessionPointers, TheSettersTakeTheDataLibrarysTagTextsAndCheckOneValueOnRequest)
{
    // Each case runs against a correction and an override pointer alike, so both setters have to
    // follow the same rules.
    struct Case {
        const char *text;
        bool check;
        bool accepted;
        const char *stored; // the text read back; null: the member keeps its earlier value
    };
    // Parentheses, the comma and upper case are optional on input, but the text read back has one
    // form: "300a,0396" becomes "(300A,0396)". Two tags are refused with the check on and kept
    // with it off. Text that is no tag is refused either way, so the flag governs the number of
    // values and not the conversion.
    const std::vector<Case> cases = {
        {"(300A,0394)", true, true, "(300A,0394)"},
        {"300a,0396", true, true, "(300A,0396)"},
        {"300A011E", true, true, "(300A,011E)"},
        {"(300A,0394)\\(300A,0396)", true, false, nullptr},
        {"(300A,0394)\\(300A,0396)", false, true, "(300A,0394)\\(300A,0396)"},
        {"not a tag", true, false, nullptr},
        {"not a tag", false, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.check ? " checked" : " unchecked"));
        Correction correction;
        Override override;
        // Both members start from a known value that no case uses. After a refused call, reading
        // it back shows that the setter left the member alone; without it, a setter that cleared
        // the member could not be told from one that kept it.
        check(correction.setParameterPointer("(3008,0044)"));
        check(override.setOverrideParameterPointer("(3008,0044)"));
        EXPECT_EQ(correction.setParameterPointer(c.text, c.check).good(), c.accepted);
        EXPECT_EQ(override.setOverrideParameterPointer(c.text, c.check).good(), c.accepted);
        // For the two-tag text with the check on, stored is null, so the expected text is the
        // starting value "(3008,0044)".
        const std::string expected = c.stored ? c.stored : "(3008,0044)";
        EXPECT_EQ(textOf(correction, &Correction::getParameterPointer), expected);
        EXPECT_EQ(textOf(override, &Override::getOverrideParameterPointer), expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Writing items

struct ItemWriteCase {
    const char *name;
    // Builds its own item, fills it and writes it into the target it is given. The condition it
    // returns is compared with result.
    std::function<UtCondition(KelItem &)> write;
    UtCondition result;
    // Together with writtenEmpty this has to name every element of the target, because the test
    // compares the element count with the sum of both lists.
    std::vector<KelTagKey> written;
    std::vector<KelTagKey> writtenEmpty;
    std::vector<KelTagKey> notWritten;
};

// The expected lists also fix the order in which members are written: what comes before the
// failing member stays in the target, what comes after it never gets there.
TEST(SessionItems, AWriteStopsAtTheFirstEmptyTypeOneMemberAndLeavesOutEmptyOptionalOnes)
{
    const std::vector<ItemWriteCase> cases = {
        {"a correction without its item index",
         [](KelItem &target) {
             // The item index is missing between the two pointers. The sequence pointer is already
             // in the target when the write fails, while the parameter pointer and the value are
             // set but come later, so they are absent.
             Correction correction;
             check(correction.setParameterSequencePointer("(300A,03A8)"));
             check(correction.setParameterPointer("(300A,0394)"));
             check(correction.setCorrectionValue(0.5f, 0));
             return correction.write(target);
         },
         RT_EC_InvalidValue, {ParameterSequencePointerTag}, {},
         {ParameterItemIndexTag, ParameterPointerTag, CorrectionValueTag}},
        {"an override with its pointers and item index only",
         [](KelItem &target) {
             // Three kinds of member show up here: those with a value are written, OperatorsName
             // is written without one, and the value number, operator identification and reason
             // are left out. The target thus holds 3 + 1 = 4 elements.
             Override override;
             check(override.setParameterSequencePointer("(300A,03A8)"));
             check(override.setOverrideParameterPointer("(300A,0114)"));
             check(override.setParameterItemIndex("2"));
             return override.write(target);
         },
         EC_Normal, {ParameterSequencePointerTag, OverrideParameterPointerTag, ParameterItemIndexTag},
         {OperatorsNameTag}, {ParameterValueNumberTag, OperatorIdentificationTag, OverrideReasonTag}},
        {"range modulator settings without gating values",
         [](KelItem &target) {
             // Here the two absent members are optional, so the write succeeds with the number as
             // its single element.
             LumRangeModulatorSettingsSequenceInRTIonBeamsSessionRecordModule::Item settings;
             check(settings.setReferencedRangeModulatorNumber("1"));
             return settings.write(target);
         },
         EC_Normal, {KelTagKey(0x300C, 0x0104)}, {}, {KelTagKey(0x300A, 0x0382), KelTagKey(0x300A, 0x0384)}},
        {"range shifter settings without the shifter's number, in their sequence",
         [](KelItem &target) {
             // This case writes through the sequence and not the item. When an item fails, the
             // sequence element does not reach the target at all, unlike the correction above,
             // whose earlier member remains.
             LumRangeShifterSettingsSequenceInRTIonBeamsSessionRecordModule settings;
             check(add(settings).setRangeShifterSetting("IN"));
             return settings.write(target, "1-n", "1C", "IonControlPointDeliverySequence");
         },
         RT_EC_InvalidValue, {}, {}, {KelTagKey(0x300A, 0x0360)}},
        {"leaf pairs without the device type",
         [](KelItem &target) {
             // The device type comes before the number of pairs, so the write fails before
             // anything is stored, even though the number has been set.
             LumBeamLimitingDeviceLeafPairsSequence::Item pairs;
             check(pairs.setNumberOfLeafJawPairs("60"));
             return pairs.write(target);
         },
         RT_EC_InvalidValue, {}, {}, {KelTagKey(0x300A, 0x00B8), KelTagKey(0x300A, 0x00BC)}},
    };
    for (const ItemWriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh target for each case keeps the element count below meaningful.
        KelDataset target;
        EXPECT_EQ(c.write(target), c.result);
        for (const KelTagKey &tag : c.written) {
            // Both checks are needed, because emptyIn is also false for a missing element.
            EXPECT_TRUE(target.tagExists(tag)) << tag;
            EXPECT_FALSE(emptyIn(target, tag)) << tag;
        }
        for (const KelTagKey &tag : c.writtenEmpty)
            EXPECT_TRUE(emptyIn(target, tag)) << tag;
        for (const KelTagKey &tag : c.notWritten)
            EXPECT_FALSE(target.tagExists(tag)) << tag;
        // Catches elements that no list mentions, for instance an optional member written although
        // it was never set.
        EXPECT_EQ(target.card(), c.written.size() + c.writtenEmpty.size());
    }
}

TEST(SessionItems, AnOverrideHoldingOnlyAnOperatorIsNotEmptyUntilCleared)
{
    LumOverrideSequence overrides;
    Override &override = add(overrides);
    // Adding an item does not give it content; a new item counts as empty.
    EXPECT_TRUE(override.isEmpty());
    // The operator item added here has no values of its own. Its presence alone is enough to make
    // the override non-empty.
    add(override.getOperatorIdentificationSequence());
    EXPECT_FALSE(override.isEmpty());
    // The copy is taken before the clear, so the item count checked at the end shows whether it
    // owns its nested operators or shares them with the source.
    LumOverrideSequence copy(overrides);
    override.clear();
    EXPECT_TRUE(override.isEmpty());
    EXPECT_EQ(override.getOperatorIdentificationSequence().getNumberOfItems(), 0u);
    EXPECT_EQ(copy.getItem(0).getOperatorIdentificationSequence().getNumberOfItems(), 1u);

    // The placeholder of an empty override sequence holds a placeholder operator sequence.
    LumOverrideSequence none;
    Override &placeholder = none.getCurrentItem();
    EXPECT_FALSE(placeholder.isValid());
    LumOperatorIdentificationSequence &operators = placeholder.getOperatorIdentificationSequence();
    // Starting from null, the pointer shows that the refused addItem hands out no item.
    LumOperatorIdentificationSequence::Item *item = nullptr;
    EXPECT_EQ(operators.addItem(item), EC_IllegalCall);
    EXPECT_EQ(item, nullptr);
    KelDataset target;
    // Being a placeholder is passed down: the nested sequence refuses to write as well as to grow,
    // with the same condition as the setter of the placeholder itself.
    EXPECT_EQ(operators.write(target, "1-n", "3", "OverrideSequence"), EC_IllegalCall);
    EXPECT_EQ(placeholder.setOverrideReason("Gantry collision"), EC_IllegalCall);
}

TEST(SessionItems, TheOperatorsNameTakesSeveralNamesAndTheReasonIsCheckedWithoutAMultiplicity)
{
    Override override;
    // The literal holds one backslash, which separates two names here, and the setter's default
    // check accepts both.
    check(override.setOperatorsName("Smith^Ann\\Jones^Bob"));
    EXPECT_EQ(textOf(override, &Override::getOperatorsName), "Smith^Ann\\Jones^Bob");
    // Short text holds backslashes as characters: one value.
    check(override.setOverrideReason("Couch moved\\re-imaged"));
    EXPECT_EQ(textOf(override, &Override::getOverrideReason), "Couch moved\\re-imaged");
    // The item index has a single value, so here the backslash is a separator and the default
    // check refuses the text.
    EXPECT_FALSE(override.setParameterItemIndex("1\\2").good());
    check(override.setParameterValueNumber(3, 0));
    unsigned short number = 0;
    check(override.getParameterValueNumber(number, 0));
    EXPECT_EQ(number, 3);
}

// ---------------------------------------------------------------------------------------------
// Delivered control points

TEST(SessionControlPoints, MultiValuedMembersKeepEveryValueWhateverTheStatedCounts)
{
    LumIonControlPointDeliverySequence points;
    Point &point = add(points);
    // The type 1 members are filled because the write below must succeed without a warning.
    check(point.setReferencedControlPointIndex("0"));
    check(point.setTreatmentControlPointDate("20261226"));
    check(point.setTreatmentControlPointTime("101500"));
    check(point.setDeliveredMeterset("12.5"));
    check(point.setNumberOfScanSpotPositions("3")); // not compared with the values below
    // The values are derived from the position so that single ones can be checked later: position
    // 1999 gets 0.001 * 2000 = 2.0 as its meterset, and position 0 gets 0 - 1000 = -1000 in the
    // map.
    for (unsigned long pos = 0; pos < 2000; ++pos) {
        check(point.setScanSpotMetersetsDelivered(0.001f * static_cast<float>(pos + 1), pos));
        check(point.setScanSpotPositionMap(static_cast<float>(pos) - 1000.0f, pos));
    }
    check(point.setScanSpotPrescribedIndices("4\\8\\15"));
    EXPECT_FALSE(point.setReferencedControlPointIndex("1\\2").good());

    KelDataset beam;
    {
        // The block ends this capture before the read starts its own, so a message is credited to
        // the step that caused it.
        LogCapture log(WarningLevel);
        check(points.write(beam, "1-n", "1", "TreatmentSessionIonBeamSequence"));
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    }
    LumIonControlPointDeliverySequence read;
    {
        LogCapture log(WarningLevel);
        check(read.read(beam, "1-n", "1", "TreatmentSessionIonBeamSequence"));
        // No settings, corrections or overrides: types 1C and 3, nothing to report.
        EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    }
    const Point &back = read.getItem(0);
    float value = 0;
    // Position 1999 is the last of 2000, so a list cut short on the way through the dataset would
    // fail here.
    check(back.getScanSpotMetersetsDelivered(value, 1999));
    EXPECT_EQ(value, 2.0f);
    check(back.getScanSpotPositionMap(value, 0));
    EXPECT_EQ(value, -1000.0f);
    // One past the last value: the getter reports an error instead of supplying a default.
    EXPECT_FALSE(back.getScanSpotPositionMap(value, 2000).good());
    int index = 0;
    check(back.getScanSpotPrescribedIndices(index, 2));
    EXPECT_EQ(index, 15);
    EXPECT_EQ(textOf(back, &Point::getScanSpotPrescribedIndices), "4\\8\\15");
    EXPECT_EQ(textOf(back, &Point::getNumberOfScanSpotPositions), "3");
    // A sequence absent from the dataset reads as one with no items, so callers can ask for its
    // count without checking first that it was there.
    EXPECT_EQ(back.getRangeShifterSettingsSequence().getNumberOfItems(), 0u);
    EXPECT_EQ(back.getOverrideSequence().getNumberOfItems(), 0u);
}

TEST(SessionControlPoints, ASettingsItemWithoutItsDeviceNumberIsKeptWithAWarningAndFailsItsWrite)
{
    KelDataset pointItem;
    // The item is built by hand in the dataset with the setting alone, so that the reader meets an
    // item lacking its type 1 number.
    KelItem &settings = *addDatasetItem(*addSequence(pointItem, KelTagKey(0x300A, 0x0360)));
    put(settings, 0x300A, 0x0362, "IN");
    LumRangeShifterSettingsSequenceInRTIonBeamsSessionRecordModule shifters;
    LogCapture log(WarningLevel);
    check(shifters.read(pointItem, "1-n", "1C", "IonControlPointDeliverySequence"));
    EXPECT_EQ(log.count(WarningLevel,
                        "ReferencedRangeShifterNumber (300C,0100) absent in RangeShifterSettingsSequence (type 1)"),
              1)
        << ::testing::PrintToString(log.texts());
    // An ASSERT, because getItem(0) below needs the item to exist.
    ASSERT_EQ(shifters.getNumberOfItems(), 1u);
    EXPECT_EQ(textOf(shifters.getItem(0), &LumRangeShifterSettingsSequenceInRTIonBeamsSessionRecordModule::Item::
                                              getRangeShifterSetting),
              "IN");
    KelDataset target;
    // What was accepted on reading is refused on writing, and the target stays without even an
    // empty sequence.
    EXPECT_EQ(shifters.write(target, "1-n", "1C", "IonControlPointDeliverySequence"), RT_EC_InvalidValue);
    EXPECT_EQ(target.card(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Session beams

const KelTagKey SessionBeamTag(0x3008, 0x0021);
const KelTagKey DeliverySequenceTag(0x3008, 0x0041);
const KelTagKey RecordedWedgeTag(0x3008, 0x00B0);
const KelTagKey NumberOfControlPointsTag(0x300A, 0x0110);
// The order matches the order of the warnings expected when all three are missing.
const std::vector<KelTagKey> TypeTwoBeamTags = {{0x3008, 0x0022}, {0x300A, 0x00CE}, {0x3008, 0x002C}};

// A beam that writes, with the type-2 members too.
void fillBeam(LumTreatmentSessionIonBeamSequence::Item &beam)
{
    fillSessionBeam(beam, 1);
    // These members must be set although a beam also writes without them: each case compares the
    // complete list of warnings, and a missing type 2 member would add its own.
    check(beam.setCurrentFractionNumber("2"));
    check(beam.setTreatmentDeliveryType("TREATMENT"));
    check(beam.setTreatmentVerificationStatus("VERIFIED"));
}

TEST(SessionBeams, ABeamIsReadWhateverItLacksAndWrittenOnlyWithItsTypeOneMembers)
{
    struct Case {
        const char *name;
        // Alters the beam item inside the written dataset, so the fault is put in after a
        // successful write and before the read.
        std::function<void(KelItem &)> change;
        // The complete list of warnings in the order they are logged; an additional one fails the
        // case.
        std::vector<std::string> reported;
        UtCondition written;
        std::vector<KelTagKey> absent;      // from the written beam
        std::vector<KelTagKey> writtenEmpty; // in the written beam
    };
    // The two sequences without items differ by their type. The type 1 delivery sequence makes the
    // later write fail, while the type 1C wedge sequence is simply left out. Reading gives a
    // warning for either and succeeds.
    const std::vector<Case> cases = {
        {"without NumberOfControlPoints", [](KelItem &b) { b.findAndDeleteElement(NumberOfControlPointsTag); },
         {"NumberOfControlPoints (300A,0110) absent in TreatmentSessionIonBeamSequence (type 1)"},
         RT_EC_InvalidValue, {}, {}},
        {"with a control point delivery sequence of no items", [](KelItem &b) { addSequence(b, DeliverySequenceTag); },
         {"IonControlPointDeliverySequence (3008,0041) empty in TreatmentSessionIonBeamSequence (type 1)"},
         RT_EC_InvalidValue, {}, {}},
        {"with a recorded wedge sequence of no items", [](KelItem &b) { addSequence(b, RecordedWedgeTag); },
         {"RecordedWedgeSequence (3008,00B0) empty in TreatmentSessionIonBeamSequence (type 1C)"}, EC_Normal,
         {RecordedWedgeTag}, {}},
        {"without its type-2 members",
         [](KelItem &b) {
             // Removing all three gives three warnings, yet the beam can be written, and the
             // elements come back without values.
             for (const KelTagKey &tag : TypeTwoBeamTags)
                 b.findAndDeleteElement(tag);
         },
         {"CurrentFractionNumber (3008,0022) absent in TreatmentSessionIonBeamSequence (type 2)",
          "TreatmentDeliveryType (300A,00CE) absent in TreatmentSessionIonBeamSequence (type 2)",
          "TreatmentVerificationStatus (3008,002C) absent in TreatmentSessionIonBeamSequence (type 2)"},
         EC_Normal, {}, TypeTwoBeamTags},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KelDataset record;
        {
            // The block limits this sequence to producing the record, so the one read below starts
            // with no items of its own.
            LumTreatmentSessionIonBeamSequence beams;
            fillBeam(add(beams));
            check(beams.write(record, "1-n", "1", "RTIonBeamsSessionRecordModule"));
        }
        // The change is made on the item within record itself, which is what the read then sees.
        c.change(*findSequence(record, SessionBeamTag)->getItem(0));
        LumTreatmentSessionIonBeamSequence beams;
        LogCapture log(WarningLevel);
        check(beams.read(record, "1-n", "1", "RTIonBeamsSessionRecordModule"));
        EXPECT_EQ(log.texts(), c.reported);
        ASSERT_EQ(beams.getNumberOfItems(), 1u);
        // A read leaves the sequence with no current item selected, although it has one; items are
        // reached by index or by moving to them first.
        EXPECT_FALSE(beams.getCurrentItem().isValid());
        KelDataset target;
        EXPECT_EQ(beams.write(target, "1-n", "1", "RTIonBeamsSessionRecordModule"), c.written);
        // A failed write leaves no sequence in the target, so there is no beam item for the checks
        // below to look into.
        if (c.written.bad()) {
            EXPECT_EQ(target.card(), 0u);
            continue;
        }
        KelItem &beam = *findSequence(target, SessionBeamTag)->getItem(0);
        for (const KelTagKey &tag : c.absent)
            EXPECT_FALSE(beam.tagExists(tag)) << tag;
        for (const KelTagKey &tag : c.writtenEmpty)
            EXPECT_TRUE(emptyIn(beam, tag)) << tag;
    }
}

TEST(SessionBeams, ANestedItemMakesABeamNonEmptyAndCopiesKeepTheirOwnControlPoints)
{
    LumTreatmentSessionIonBeamSequence beams;
    LumTreatmentSessionIonBeamSequence::Item &beam = add(beams);
    EXPECT_TRUE(beam.isEmpty());
    // The accessory item has no values, and its presence is still enough to make the beam
    // non-empty.
    add(beam.getGeneralAccessorySequence());
    EXPECT_FALSE(beam.isEmpty());
    // Filling the beam keeps the accessory added before, as the count of one at the end of the
    // copy check confirms.
    fillBeam(beam);
    LumTreatmentSessionIonBeamSequence copy(beams);
    // Clearing the copy must not reach the source, whose control point and accessory are counted
    // next.
    copy.getItem(0).clear();
    EXPECT_TRUE(copy.getItem(0).isEmpty());
    EXPECT_EQ(beam.getIonControlPointDeliverySequence().getNumberOfItems(), 1u);
    EXPECT_EQ(beam.getGeneralAccessorySequence().getNumberOfItems(), 1u);

    // The placeholder at the end position refuses its accessors and its nested sequences.
    beams.gotoFirstItem();
    // With a single item, one step from the first goes past the end, where getCurrentItem yields
    // an invalid placeholder and not the last item.
    beams.gotoNextItem();
    LumTreatmentSessionIonBeamSequence::Item &placeholder = beams.getCurrentItem();
    EXPECT_FALSE(placeholder.isValid());
    // The text set beforehand shows that a refused getter leaves its output argument as it was.
    UtString name = "unchanged";
    EXPECT_EQ(placeholder.getBeamName(name, 0), EC_IllegalCall);
    EXPECT_EQ(name, "unchanged");
    Point *point = nullptr;
    EXPECT_EQ(placeholder.getIonControlPointDeliverySequence().addItem(point), EC_IllegalCall);
    EXPECT_EQ(point, nullptr);
}

} // namespace
