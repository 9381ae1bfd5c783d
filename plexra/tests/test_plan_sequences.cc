// RT Plan sequences in their nesting: leaf and jaw positions of "2-2n" values, the wedge
// positions, referenced dose references and other nested sequences of a control point, and brachy
// channels with their shields and control points. Fixtures are built through the setters and
// written; faults are made by changing what was built or by taking attributes out of what was
// written.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"

namespace {

using namespace plexratest;

// Checks nested plan sequences by building a fixture, either as raw dataset elements or through
// item setters, and passing it through read and write. Results are judged by the returned
// condition, the captured log texts and the tags or values that come out. The tests show read
// reporting a defect and keeping the data it found, while write refuses an item whose type-1
// attribute is missing and leaves the enclosing sequence out of the dataset. The parameterised
// suites pair one test body with a table of cases, and the helpers turn datasets into comparable
// containers. Each LogCapture lives in its own block, so its texts belong to the calls made there.
const KelTagKey ControlPointSequenceTag(0x300A, 0x0111);
const KelTagKey ControlPointIndexTag(0x300A, 0x0112);
const KelTagKey CumulativeMetersetWeightTag(0x300A, 0x0134);
const KelTagKey ReferencedDoseReferenceTag(0x300C, 0x0050);
const KelTagKey ReferencedDoseReferenceNumberTag(0x300C, 0x0051);
const KelTagKey DepthValueAveragingFlagTag(0x300A, 0x0093);
// Holds the sequence that the log texts call BeamDoseVerificationControlPointSequence.
const KelTagKey VerificationPointTag(0x300A, 0x008C);
const KelTagKey ReferencedDoseTag(0x300C, 0x0080);
const KelTagKey NominalBeamEnergyTag(0x300A, 0x0114);
const KelTagKey DoseRateSetTag(0x300A, 0x0115);
const KelTagKey WedgePositionSequenceTag(0x300A, 0x0116);
const KelTagKey ReferencedWedgeNumberTag(0x300C, 0x00C0);
const KelTagKey WedgePositionTag(0x300A, 0x0118);
const KelTagKey DevicePositionSequenceTag(0x300A, 0x011A);
const KelTagKey LeafJawPositionsTag(0x300A, 0x011C);
const KelTagKey GantryAngleTag(0x300A, 0x011E);

const KelTagKey ApplicationSetupSequenceTag(0x300A, 0x0230);
const KelTagKey ChannelSequenceTag(0x300A, 0x0280);
const KelTagKey ChannelLengthTag(0x300A, 0x0284);
const KelTagKey TransferTubeNumberTag(0x300A, 0x02A2);
const KelTagKey AfterloaderChannelIDTag(0x300A, 0x0273);
const KelTagKey ChannelShieldSequenceTag(0x300A, 0x02B0);
const KelTagKey ReferencedSourceNumberTag(0x300C, 0x000E);
const KelTagKey NumberOfControlPointsTag(0x300A, 0x0110);
const KelTagKey FinalCumulativeTimeWeightTag(0x300A, 0x02C8);
const KelTagKey BrachyControlPointSequenceTag(0x300A, 0x02D0);
const KelTagKey CumulativeTimeWeightTag(0x300A, 0x02D6);

const char *const RTDoseStorage = "1.2.840.10008.5.1.4.1.1.481.2";

// Copies the values into a std::vector, so that one EXPECT_EQ compares length and contents with a
// literal list and prints both sides when they differ.
std::vector<double> asVector(const UtVector<double> &values)
{
    return std::vector<double>(values.begin(), values.end());
}

// n decimal values -n/2 .. n/2-1, backslash-separated.
std::string positions(int n)
{
    std::string text;
    // The offset is the integer quotient n / 2. An even count therefore starts one further from
    // zero than it ends, as positions(120) runs from -60 to 59, while an odd count is symmetric:
    // positions(41) runs from -20 to 20. The first value gets no backslash, since a leading one
    // would add an empty value to the count.
    for (int i = 0; i < n; ++i)
        text += (i ? "\\" : "") + std::to_string(i - n / 2);
    return text;
}

// Each parameterised case below has a name, which names its test and stands for it in messages.
struct NamedCase {
    // Becomes part of the gtest test name through caseName, so it must be non-empty, unique within
    // its suite and made of letters and digits.
    const char *name;
};

// Taking the base type lets one operator serve each case struct derived from NamedCase. gtest
// finds it when it prints a parameter; without it a failing case would be shown as a dump of its
// bytes.
std::ostream &operator<<(std::ostream &os, const NamedCase &c)
{
    return os << c.name;
}

// The case type cannot be deduced where the function is passed to INSTANTIATE_TEST_SUITE_P, so
// each suite names it, as in caseName<LeafCase>.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

// Item n of the sequence with the tag in parent; an empty item (and a failure) when there is none.
KelItem &datasetItem(KelItem &parent, const KelTagKey &sequence, unsigned long n)
{
    // Static, so the reference returned for a missing item stays valid after the call. The same
    // object is handed out each time, so a caller that changed it would affect later lookups.
    static KelItem none;
    KelSequenceOfItems *found = findSequence(parent, sequence);
    // EXPECT and not ASSERT, because a fatal gtest assertion needs a function returning void. The
    // test goes on with the empty item, and the checks that follow may fail as well; the first
    // message, with tag and index, is the one to look at.
    EXPECT_TRUE(found && n < found->card()) << sequence << " item " << n;
    return found && n < found->card() ? *found->getItem(n) : none;
}

// A set leaves the order out of the comparison, but an extra tag fails it just as a missing one
// does. ControlPointWrite relies on this to pin down the whole content of a partly written item.
std::set<KelTagKey> tagsIn(const KelItem &item)
{
    std::set<KelTagKey> tags;
    for (unsigned long i = 0; i < item.card(); ++i)
        tags.insert(item.getElement(i)->getTag().getKey());
    return tags;
}

// ---------------------------------------------------------------------------------------------
// LeafJawPositions: "2-2n" values

struct LeafCase : NamedCase {
    std::string text;
    UtCondition checked; // what the checked setter answers
};

class LeafJawPositionsSetter : public ::testing::TestWithParam<LeafCase> {};

// Runs each text through the setter twice. With the check on, a bad text is refused and the old
// value has to survive; with the check off, the same text has to replace whatever is there.
TEST_P(LeafJawPositionsSetter, ChecksAnEvenCountOfDecimalsAndStoresAnythingUnchecked)
{
    const LeafCase &c = GetParam();
    LumBeamLimitingDevicePositionSequence devices;
    LumBeamLimitingDevicePositionSequence::Item &device = add(devices);
    // A valid pair goes in first, so that a refused call can be told apart from one that clears
    // the attribute. After the refused \"5\", for instance, the stored text must still be this
    // pair.
    check(device.setLeafJawPositions("-5\\5"));

    EXPECT_EQ(device.setLeafJawPositions(c.text, true), c.checked);
    UtString stored;
    // Position -1 fetches the whole backslash-separated text and not one of its values, so a
    // change in count or spelling would show up.
    check(device.getLeafJawPositions(stored, -1));
    EXPECT_EQ(std::string(stored), c.checked.good() ? c.text : std::string("-5\\5"));

    check(device.setLeafJawPositions(c.text, false));
    check(device.getLeafJawPositions(stored, -1));
    EXPECT_EQ(std::string(stored), c.text);
}

// The counts lie on both sides of the rule: 2 and 120 values pass, while 1, 3 and 119 break it.
// NotANumber has two values, so its count is fine and the character check decides the answer.
INSTANTIATE_TEST_SUITE_P(
    Values, LeafJawPositionsSetter,
    ::testing::Values(LeafCase{"OnePair", "-10\\10", EC_Normal},
                      LeafCase{"SixtyLeafPairs", positions(120), EC_Normal},
                      LeafCase{"OneValue", "5", EC_ValueMultiplicityViolated},
                      LeafCase{"ThreeValues", "1\\2\\3", EC_ValueMultiplicityViolated},
                      LeafCase{"OddLeafCount", positions(119), EC_ValueMultiplicityViolated},
                      LeafCase{"NotANumber", "1\\x", EC_InvalidCharacter}),
    caseName<LeafCase>);

// Puts an odd count into the raw dataset, where no setter can refuse it, and follows it through
// read, the getters and write. The count is reported once in each direction, but it makes neither
// call fail.
TEST(LeafJawPositions, AnOddCountIsReadKeptAndWrittenWithAWarningEachWay)
{
    KelDataset beam;
    KelItem &point = *addDatasetItem(*addSequence(beam, ControlPointSequenceTag));
    point.putAndInsertString(ControlPointIndexTag, "0");
    point.putAndInsertString(CumulativeMetersetWeightTag, "0");
    KelItem &device = *addDatasetItem(*addSequence(point, DevicePositionSequenceTag));
    device.putAndInsertString(KelTagKey(0x300A, 0x00B8), "ASYMX");
    // Three values, so the count is odd. The other attributes of the item and its control point
    // are filled in, which leaves the count as the one thing to report.
    device.putAndInsertString(LeafJawPositionsTag, "-50\\0\\50");

    // Read and write use the same wording, so one string serves both checks. Comparing the whole
    // list of texts also fails on a second message, not just on a missing one.
    const std::string warning = "LeafJawPositions (300A,011C) VM != 2-2n in BeamLimitingDevicePositionSequence";
    LumControlPointSequence points;
    {
        LogCapture log(30000);
        check(points.read(beam, "1-n", "1", "BeamSequence"));
        EXPECT_EQ(log.texts(), std::vector<std::string>{warning});
    }
    const auto &positionItem = points.getItem(0).getBeamLimitingDevicePositionSequence().getItem(0);
    UtVector<double> values;
    check(positionItem.getLeafJawPositions(values));
    EXPECT_EQ(asVector(values), (std::vector<double>{-50, 0, 50}));
    double last = 0;
    // Positions count from 0, so 2 asks for the third value, the one that has no partner. It must
    // be reachable although the count is wrong.
    check(positionItem.getLeafJawPositions(last, 2));
    EXPECT_EQ(last, 50);

    KelDataset written;
    {
        LogCapture log(30000);
        check(points.write(written, "1-n", "1", "BeamSequence"));
        EXPECT_EQ(log.texts(), std::vector<std::string>{warning});
    }
    // The comparison is with the dataset that was read, so a write that dropped the odd value or
    // padded the list to a full pair would fail here.
    expectAlike(beam, written, "beam");
}

// A beam whose counts say otherwise than its items: a 40-pair device positioned with 60 pairs,
// three control points announced and two given. Nothing compares them.
TEST(BeamSequence, CountsThatDisagreeWithTheItemsReadAndWriteWithoutAMessage)
{
    LumBeamSequence beams;
    LumBeamSequence::Item &beam = add(beams);
    check(beam.setBeamNumber("1"));
    check(beam.setBeamType("DYNAMIC"));
    check(beam.setRadiationType("PHOTON"));
    check(beam.setTreatmentMachineName("Linac1"));
    // The braced list deduces a single member pointer type, so the four setters must keep the same
    // signature. The check argument is spelled out because a call through a member pointer cannot
    // use default arguments.
    for (auto count : {&LumBeamSequence::Item::setNumberOfWedges, &LumBeamSequence::Item::setNumberOfCompensators,
                        &LumBeamSequence::Item::setNumberOfBoli, &LumBeamSequence::Item::setNumberOfBlocks})
        check((beam.*count)("0", true));
    check(beam.setNumberOfControlPoints("3"));
    LumBeamLimitingDeviceSequenceInRTBeamsModule::Item &mlc = add(beam.getBeamLimitingDeviceSequence());
    check(mlc.setRTBeamLimitingDeviceType("MLCX"));
    check(mlc.setNumberOfLeafJawPairs("40"));
    // Forty leaf pairs have 41 boundaries, so this list agrees with the announced 40, running from
    // -20 to 20. The disagreement comes from the control points below, which position 120 leaves,
    // or 60 pairs.
    check(mlc.setLeafPositionBoundaries(positions(41)));
    // Adds two control points against the three announced above. Weight and gantry angle differ
    // between them, 0 and 0 against 1 and 180.
    for (int i = 0; i < 2; ++i) {
        LumControlPointSequence::Item &point = add(beam.getControlPointSequence());
        check(point.setControlPointIndex(std::to_string(i).c_str()));
        check(point.setCumulativeMetersetWeight(i ? "1" : "0"));
        LumBeamLimitingDevicePositionSequence::Item &leaves = add(point.getBeamLimitingDevicePositionSequence());
        check(leaves.setRTBeamLimitingDeviceType("MLCX"));
        check(leaves.setLeafJawPositions(positions(120)));
        check(point.setGantryAngle(i ? "180" : "0"));
        check(point.setGantryPitchAngle(1.5f, 0));
        check(point.setIsocenterPosition("0\\-12.5\\100"));
    }

    KelDataset dataset;
    LumBeamSequence again;
    {
        // One capture spans both calls, so a message from either the write or the read fails the
        // test.
        LogCapture log(30000);
        check(beams.write(dataset, "1-n", "1", "RTBeamsModule"));
        check(again.read(dataset, "1-n", "1", "RTBeamsModule"));
        // The streamed text is evaluated when the expectation fails, and by then the list has at
        // least one entry. That is why calling front() here does not touch an empty vector on
        // success.
        EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    }
    const LumControlPointSequence::Item &second = again.getItem(0).getControlPointSequence().getItem(1);
    UtVector<double> values;
    check(second.getBeamLimitingDevicePositionSequence().getItem(0).getLeafJawPositions(values));
    // Fatal on purpose: the lines below index up to 119, which would run past the end of a shorter
    // vector.
    ASSERT_EQ(values.size(), 120u);
    EXPECT_EQ(values[0], -60);
    EXPECT_EQ(values[119], 59);
    float pitch = 0;
    check(second.getGantryPitchAngle(pitch, 0));
    // An exact comparison works because 1.5 has an exact binary form. A replacement value such as
    // 0.1 would need care as soon as it passes through another precision.
    EXPECT_EQ(pitch, 1.5f);
    check(second.getIsocenterPosition(values));
    EXPECT_EQ(asVector(values), (std::vector<double>{0, -12.5, 100}));
    int pairs = 0;
    // The announced 40 comes back as it was set, although the leaf positions just read hold 60
    // pairs: neither number is adjusted to the other.
    check(again.getItem(0).getBeamLimitingDeviceSequence().getItem(0).getNumberOfLeafJawPairs(pairs));
    EXPECT_EQ(pairs, 40);

    // Writing what was read must give the same dataset again, which covers the attributes not
    // checked one by one above.
    KelDataset rewritten;
    check(again.write(rewritten, "1-n", "1", "RTBeamsModule"));
    expectAlike(dataset, rewritten, "plan");
}

// ---------------------------------------------------------------------------------------------
// Wedge positions of a control point: type 1C, two type-1 attributes per item

enum class Wedges { Absent, PresentEmpty, TwoItems, ItemWithoutPosition, ItemWithoutNumber };

// One row describes the whole path of a fixture: the messages expected while reading, complete and
// in order, then the condition and the items of the write.
struct WedgeCase : NamedCase {
    Wedges wedges;
    std::vector<std::string> readWarnings;
    UtCondition writeResult;
    std::vector<std::string> written; // "number|position" per written item; none when the write fails
};

class WedgePositions : public ::testing::TestWithParam<WedgeCase> {};

// Builds a raw control point with the wedges of the case, reads it and writes it back. Reading
// succeeds in each case, even when a wedge item is incomplete; the defect shows as a warning then
// and as a failure when writing.
TEST_P(WedgePositions, ReadWarnAndWriteAsTheTypesSay)
{
    const WedgeCase &c = GetParam();
    KelDataset beam;
    KelItem &point = *addDatasetItem(*addSequence(beam, ControlPointSequenceTag));
    point.putAndInsertString(ControlPointIndexTag, "0");
    point.putAndInsertString(CumulativeMetersetWeightTag, "0");
    // A null argument leaves the attribute out of the item altogether and does not insert it
    // empty. The expected texts depend on this, since they say \"absent\" and not \"empty\".
    auto wedge = [&](KelSequenceOfItems &sequence, const char *number, const char *position) {
        KelItem *item = addDatasetItem(sequence);
        if (number)
            item->putAndInsertString(ReferencedWedgeNumberTag, number);
        if (position)
            item->putAndInsertString(WedgePositionTag, position);
    };
    // Absent adds no sequence element, whereas PresentEmpty adds one without items and so falls
    // through the branches below. The two differ in their read warnings but lead to the same
    // output.
    if (c.wedges != Wedges::Absent) {
        KelSequenceOfItems &wedges = *addSequence(point, WedgePositionSequenceTag);
        if (c.wedges == Wedges::TwoItems) {
            // Wedge 2 is added before wedge 1, so that keeping the order of the dataset can be
            // told apart from sorting by number.
            wedge(wedges, "2", "OUT");
            wedge(wedges, "1", "IN");
        } else if (c.wedges == Wedges::ItemWithoutPosition) {
            wedge(wedges, "1", nullptr);
        } else if (c.wedges == Wedges::ItemWithoutNumber) {
            wedge(wedges, nullptr, "IN");
        }
    }

    LumControlPointSequence points;
    {
        LogCapture log(30000);
        check(points.read(beam, "1-n", "1", "BeamSequence"));
        EXPECT_EQ(log.texts(), c.readWarnings);
    }
    // The control point is kept even if its wedge item lacks a type-1 attribute. Fatal, because
    // the write below would test nothing without it.
    ASSERT_EQ(points.getNumberOfItems(), 1u);

    KelDataset written;
    EXPECT_EQ(points.write(written, "1-n", "1", "BeamSequence"), c.writeResult);
    KelSequenceOfItems *pointsOut = findSequence(written, ControlPointSequenceTag);
    // When the nested wedge fails, the failure reaches the outer call and the control point
    // sequence is missing from the dataset as a whole. There is then nothing further to inspect.
    if (!c.writeResult.good()) {
        EXPECT_EQ(pointsOut, nullptr);
        return;
    }
    ASSERT_NE(pointsOut, nullptr);
    KelSequenceOfItems *wedgesOut = findSequence(*pointsOut->getItem(0), WedgePositionSequenceTag);
    std::vector<std::string> items;
    // The loop tests the pointer before it asks for the count, so a control point written without
    // wedges gives an empty list. Joining both attributes, as in \"2|OUT\", checks that each
    // number stays with its own position.
    for (unsigned long i = 0; wedgesOut && i < wedgesOut->card(); ++i)
        items.push_back(stringIn(*wedgesOut->getItem(i), ReferencedWedgeNumberTag) + "|" +
                        stringIn(*wedgesOut->getItem(i), WedgePositionTag));
    EXPECT_EQ(items, c.written);
    // An empty type-1C sequence is left out on writing. PresentEmpty therefore does not come back
    // as read: an element with no items goes in and no element comes out.
    EXPECT_EQ(wedgesOut != nullptr, !c.written.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WedgePositions,
    ::testing::Values(
        WedgeCase{"Absent", Wedges::Absent, {}, EC_Normal, {}},
        WedgeCase{"PresentEmpty",
                  Wedges::PresentEmpty,
                  {"WedgePositionSequence (300A,0116) empty in ControlPointSequence (type 1C)"},
                  EC_Normal,
                  {}},
        WedgeCase{"TwoItemsKeepTheirOrder", Wedges::TwoItems, {}, EC_Normal, {"2|OUT", "1|IN"}},
        WedgeCase{"ItemWithoutPosition",
                  Wedges::ItemWithoutPosition,
                  {"WedgePosition (300A,0118) absent in WedgePositionSequence (type 1)"},
                  RT_EC_InvalidValue,
                  {}},
        WedgeCase{"ItemWithoutNumber",
                  Wedges::ItemWithoutNumber,
                  {"ReferencedWedgeNumber (300C,00C0) absent in WedgePositionSequence (type 1)"},
                  RT_EC_InvalidValue,
                  {}}),
    caseName<WedgeCase>);

// ---------------------------------------------------------------------------------------------
// Referenced dose references of a beam, with a type-1 sequence of dose verification points

enum class Verification { OnePoint, Absent, PresentEmpty, PointWithoutWeight };

// Describes how complete the nested verification points are, with the messages of the read and the
// condition of the write that follow from it.
struct DoseReferenceCase : NamedCase {
    Verification verification;
    std::vector<std::string> readWarnings;
    UtCondition writeResult;
};

class ReferencedDoseReferences : public ::testing::TestWithParam<DoseReferenceCase> {};

// The reference itself has its number in each case, so the outcome depends on the verification
// points beneath it. Reading keeps the reference with a warning, and writing it then fails.
TEST_P(ReferencedDoseReferences, NeedTheirVerificationPointsUnderTheBeam)
{
    const DoseReferenceCase &c = GetParam();
    KelDataset holder;
    KelItem &reference = *addDatasetItem(*addSequence(holder, ReferencedDoseReferenceTag));
    reference.putAndInsertString(ReferencedDoseReferenceNumberTag, "2");
    if (c.verification != Verification::Absent) {
        KelSequenceOfItems &points = *addSequence(reference, VerificationPointTag);
        if (c.verification != Verification::PresentEmpty) {
            KelItem &point = *addDatasetItem(points);
            // Leaves out the weight alone. The rest of the point is still filled in, so that the
            // one expected warning is about the weight.
            if (c.verification == Verification::OnePoint)
                point.putAndInsertString(CumulativeMetersetWeightTag, "0.5");
            point.putAndInsertString(KelTagKey(0x300C, 0x00F0), "1");
            // The depth is a binary single-precision element, so it is built as an object of its
            // own and not inserted as a string like its neighbours. After insert() the item holds
            // it, and the test does not delete it.
            auto *depth = new KelFloatingPointSingle(KelTag(KelTagKey(0x300A, 0x0088)));
            check(depth->putFloat32(12.5f, 0));
            check(point.insert(depth, true));
        }
    }

    const char *const module = "BeamSequence";
    LumReferencedDoseReferenceSequenceInRTBeamsModule references;
    {
        LogCapture log(30000);
        // The sequence is passed as type 3 here, so it could be missing altogether. Once it has an
        // item, though, that item's type-1 rows apply in full.
        check(references.read(holder, "1-n", "3", module));
        EXPECT_EQ(log.texts(), c.readWarnings);
    }
    ASSERT_EQ(references.getNumberOfItems(), 1u);
    KelDataset written;
    EXPECT_EQ(references.write(written, "1-n", "3", module), c.writeResult);
    if (!c.writeResult.good()) {
        // Nothing at all may be left in the dataset, not even an empty sequence element.
        EXPECT_EQ(written.card(), 0u);
        return;
    }
    expectAlike(holder, written, module);
    float depth = 0;
    check(references.getItem(0).getBeamDoseVerificationControlPointSequence().getItem(0).getBeamDosePointDepth(
        depth, 0));
    EXPECT_EQ(depth, 12.5f);
    // An empty averaging flag (type 1C) is left out.
    EXPECT_FALSE(datasetItem(written, ReferencedDoseReferenceTag, 0).tagExists(DepthValueAveragingFlagTag));
}

// The first two faults differ in wording, \"absent\" against \"empty\", but both stop the write.
// The third lies one level deeper, in an item of the verification points, and the same condition
// is passed up through both sequences.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferencedDoseReferences,
    ::testing::Values(
        DoseReferenceCase{"OneVerificationPoint", Verification::OnePoint, {}, EC_Normal},
        DoseReferenceCase{
            "VerificationAbsent",
            Verification::Absent,
            {"BeamDoseVerificationControlPointSequence (300A,008C) absent in ReferencedDoseReferenceSequence (type 1)"},
            RT_EC_InvalidValue},
        DoseReferenceCase{
            "VerificationPresentEmpty",
            Verification::PresentEmpty,
            {"BeamDoseVerificationControlPointSequence (300A,008C) empty in ReferencedDoseReferenceSequence (type 1)"},
            RT_EC_InvalidValue},
        DoseReferenceCase{
            "PointWithoutMetersetWeight",
            Verification::PointWithoutWeight,
            {"CumulativeMetersetWeight (300A,0134) absent in BeamDoseVerificationControlPointSequence (type 1)"},
            RT_EC_InvalidValue}),
    caseName<DoseReferenceCase>);

// ---------------------------------------------------------------------------------------------
// A control point writes its nested sequences at their rows and stops at the first that fails

enum class PointFault {
    None,
    DoseReferenceWithoutNumber,
    DoseWithoutInstance,
    WedgeWithoutNumber,
    LeavesWithoutPositions
};

struct PointFaultCase : NamedCase {
    PointFault fault;
    std::set<KelTagKey> written; // exactly these tags in the control point's dataset item
};

class ControlPointWrite : public ::testing::TestWithParam<PointFaultCase> {};

// Fills in a complete control point and leaves out one required attribute for the case. The nested
// sequences are written in a fixed order among the plain attributes, so the tags found afterwards
// tell where the write stopped. A new attribute in the fixture means new tags in the expected
// sets.
TEST_P(ControlPointWrite, StopsAtTheRowOfTheFirstFailingNestedSequence)
{
    const PointFaultCase &c = GetParam();
    LumControlPointSequence points;
    LumControlPointSequence::Item &point = add(points);
    check(point.setControlPointIndex("0"));
    check(point.setCumulativeMetersetWeight("0"));
    LumReferencedDoseReferenceSequenceInControlPointSequence::Item &reference =
        add(point.getReferencedDoseReferenceSequence());
    // Skipping the setter leaves the number empty. The coefficient is set regardless, so the item
    // has content and fails just for its missing number.
    if (c.fault != PointFault::DoseReferenceWithoutNumber)
        check(reference.setReferencedDoseReferenceNumber("1"));
    check(reference.setCumulativeDoseReferenceCoefficient("0.25"));
    LumReferencedDoseSequence::Item &dose = add(point.getReferencedDoseSequence());
    check(dose.setReferencedSOPClassUID(RTDoseStorage));
    if (c.fault != PointFault::DoseWithoutInstance)
        check(dose.setReferencedSOPInstanceUID("1.2.826.0.1.3680043.2.1125.7"));
    check(point.setNominalBeamEnergy("6"));
    check(point.setDoseRateSet("600"));
    LumWedgePositionSequence::Item &wedge = add(point.getWedgePositionSequence());
    if (c.fault != PointFault::WedgeWithoutNumber)
        check(wedge.setReferencedWedgeNumber("1"));
    check(wedge.setWedgePosition("IN"));
    LumBeamLimitingDevicePositionSequence::Item &leaves = add(point.getBeamLimitingDevicePositionSequence());
    check(leaves.setRTBeamLimitingDeviceType("ASYMY"));
    if (c.fault != PointFault::LeavesWithoutPositions)
        check(leaves.setLeafJawPositions("-100\\100"));
    // This row comes after the four nested sequences, so it appears in the output of the faultless
    // case and in none of the others.
    check(point.setGantryAngle("90"));

    KelItem written;
    // Called on the item itself, so the rows written before the failure stay in it. The failing
    // sequence is not among them, not even empty.
    EXPECT_EQ(point.write(written), c.fault == PointFault::None ? EC_Normal : RT_EC_InvalidValue);
    EXPECT_EQ(tagsIn(written), c.written);

    // The beam's control point sequence goes in whole or not at all.
    KelDataset beam;
    // The same items go through the enclosing sequence this time. The partial content seen above
    // must not reach the beam, so the tag exists exactly when the result is good.
    const UtCondition result = points.write(beam, "1-n", "1", "BeamSequence");
    EXPECT_EQ(beam.tagExists(ControlPointSequenceTag), result.good());
}

// The expected tags in table order, up to the failing row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlPointWrite,
    ::testing::Values(
        PointFaultCase{"NoFault",
                       PointFault::None,
                       {ControlPointIndexTag, CumulativeMetersetWeightTag, ReferencedDoseReferenceTag,
                        ReferencedDoseTag, NominalBeamEnergyTag, DoseRateSetTag, WedgePositionSequenceTag,
                        DevicePositionSequenceTag, GantryAngleTag}},
        PointFaultCase{"DoseReferenceWithoutNumber",
                       PointFault::DoseReferenceWithoutNumber,
                       {ControlPointIndexTag, CumulativeMetersetWeightTag}},
        PointFaultCase{"ReferencedDoseWithoutInstanceUID",
                       PointFault::DoseWithoutInstance,
                       {ControlPointIndexTag, CumulativeMetersetWeightTag, ReferencedDoseReferenceTag}},
        PointFaultCase{"WedgePositionWithoutNumber",
                       PointFault::WedgeWithoutNumber,
                       {ControlPointIndexTag, CumulativeMetersetWeightTag, ReferencedDoseReferenceTag,
                        ReferencedDoseTag, NominalBeamEnergyTag, DoseRateSetTag}},
        PointFaultCase{"DevicePositionWithoutLeafJawPositions",
                       PointFault::LeavesWithoutPositions,
                       {ControlPointIndexTag, CumulativeMetersetWeightTag, ReferencedDoseReferenceTag,
                        ReferencedDoseTag, NominalBeamEnergyTag, DoseRateSetTag, WedgePositionSequenceTag}}),
    caseName<PointFaultCase>);

// ---------------------------------------------------------------------------------------------
// Brachy channels with shields and control points

// One application setup with one channel: two shields, two control points (the first with a
// 3D position, an orientation and a dose reference), three control points announced.
void buildSetup(LumApplicationSetupSequence &setups)
{
    LumApplicationSetupSequence::Item &setup = add(setups);
    check(setup.setApplicationSetupType("FLETCHER"));
    check(setup.setApplicationSetupNumber("1"));
    check(setup.setTotalReferenceAirKerma("0.0123"));
    LumChannelSequence::Item &channel = add(setup.getChannelSequence());
    check(channel.setChannelNumber("1"));
    check(channel.setChannelTotalTime("120"));
    check(channel.setSourceMovementType("STEPWISE"));
    check(channel.setAfterloaderChannelID("A1"));
    // The second shield gets number 2 and identifier \"S2\", which the tests use to tell it from
    // the first.
    for (const char *number : {"1", "2"}) {
        LumChannelShieldSequence::Item &shield = add(channel.getChannelShieldSequence());
        check(shield.setChannelShieldNumber(number));
        check(shield.setChannelShieldID((std::string("S") + number).c_str()));
        check(shield.setChannelShieldNominalThickness("1.5"));
    }
    check(channel.setReferencedSourceNumber("1"));
    // Announces one more control point than is added below. The round trip has to keep this 3 and
    // must not report it.
    check(channel.setNumberOfControlPoints("3"));
    check(channel.setFinalCumulativeTimeWeight("100"));
    LumBrachyControlPointSequence::Item &first = add(channel.getBrachyControlPointSequence());
    check(first.setControlPointIndex("0"));
    check(first.setCumulativeTimeWeight("0"));
    check(first.setControlPointRelativePosition("0"));
    check(first.setControlPoint3DPosition("10\\20\\30"));
    // Gives 0.25, 0.5 and 0.75 at positions 0 to 2. These have exact binary forms, so the value at
    // position 2 can be compared with 0.75f directly.
    for (unsigned long i = 0; i < 3; ++i)
        check(first.setControlPointOrientation(0.25f * static_cast<float>(i + 1), i));
    LumBrachyReferencedDoseReferenceSequence::Item &dose = add(first.getBrachyReferencedDoseReferenceSequence());
    check(dose.setReferencedDoseReferenceNumber("1"));
    check(dose.setCumulativeDoseReferenceCoefficient("0.5"));
    LumBrachyControlPointSequence::Item &second = add(channel.getBrachyControlPointSequence());
    check(second.setControlPointIndex("1"));
    check(second.setCumulativeTimeWeight("100"));
    check(second.setControlPointRelativePosition("5"));
}

// Writes the setup, reads it into a second object and looks at values several levels down, then
// writes that object again. The shields and control points must stay under their channel, with no
// message on the way.
TEST(BrachyChannels, ShieldsAndControlPointsReadAndWriteInTheirChannel)
{
    LumApplicationSetupSequence setups;
    buildSetup(setups);
    KelDataset dataset;
    LumApplicationSetupSequence again;
    {
        LogCapture log(30000);
        check(setups.write(dataset, "1-n", "1", "RTBrachyApplicationSetupsModule"));
        check(again.read(dataset, "1-n", "1", "RTBrachyApplicationSetupsModule"));
        EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    }
    // The empty type-2 rows of the channel are written present and empty.
    KelItem &channelItem = datasetItem(datasetItem(dataset, ApplicationSetupSequenceTag, 0), ChannelSequenceTag, 0);
    // buildSetup sets neither the channel length nor the transfer tube number. If that function
    // starts to set them, this test loses its empty type-2 rows.
    EXPECT_TRUE(channelItem.tagExists(ChannelLengthTag));
    EXPECT_TRUE(channelItem.tagExists(TransferTubeNumberTag));
    EXPECT_EQ(stringIn(channelItem, ChannelLengthTag), "");

    const LumChannelSequence::Item &channel = again.getItem(0).getChannelSequence().getItem(0);
    ASSERT_EQ(channel.getChannelShieldSequence().getNumberOfItems(), 2u);
    UtString text;
    check(channel.getChannelShieldSequence().getItem(1).getChannelShieldID(text));
    EXPECT_EQ(text, "S2");
    ASSERT_EQ(channel.getBrachyControlPointSequence().getNumberOfItems(), 2u);
    const LumBrachyControlPointSequence::Item &first = channel.getBrachyControlPointSequence().getItem(0);
    float orientation = 0;
    check(first.getControlPointOrientation(orientation, 2));
    EXPECT_EQ(orientation, 0.75f);
    UtVector<double> position;
    check(first.getControlPoint3DPosition(position));
    EXPECT_EQ(asVector(position), (std::vector<double>{10, 20, 30}));
    double coefficient = 0;
    const auto &doseReference = first.getBrachyReferencedDoseReferenceSequence().getItem(0);
    check(doseReference.getCumulativeDoseReferenceCoefficient(coefficient));
    EXPECT_EQ(coefficient, 0.5);
    int announced = 0;
    check(channel.getNumberOfControlPoints(announced));
    // Still the announced 3, although two control points were read: the count is not derived from
    // the items.
    EXPECT_EQ(announced, 3);

    KelDataset rewritten;
    check(again.write(rewritten, "1-n", "1", "RTBrachyApplicationSetupsModule"));
    expectAlike(dataset, rewritten, "setups");
}

// Damages the written dataset in two steps, reading it after each. First the second control point
// loses its time weight, then the channel loses its control points; both reads succeed with a
// single warning.
TEST(BrachyChannels, MissingControlPointsAndTimeWeightAreReadWithWarningsAndKept)
{
    LumApplicationSetupSequence setups;
    buildSetup(setups);
    KelDataset dataset;
    check(setups.write(dataset, "1-n", "1", "RTBrachyApplicationSetupsModule"));
    // Refers into dataset and is used again for the second fault further down, so dataset must not
    // be rewritten or cleared in between.
    KelItem &channelItem = datasetItem(datasetItem(dataset, ApplicationSetupSequenceTag, 0), ChannelSequenceTag, 0);
    KelItem &secondPoint = datasetItem(channelItem, BrachyControlPointSequenceTag, 1);
    check(secondPoint.findAndDeleteElement(CumulativeTimeWeightTag));

    LumApplicationSetupSequence again;
    {
        LogCapture log(30000);
        check(again.read(dataset, "1-n", "1", "RTBrachyApplicationSetupsModule"));
        EXPECT_EQ(log.texts(), std::vector<std::string>{
                                   "CumulativeTimeWeight (300A,02D6) absent in BrachyControlPointSequence (type 2)"});
    }
    // The absent time weight (type 2) is written back present and empty.
    KelDataset rewritten;
    check(again.write(rewritten, "1-n", "1", "RTBrachyApplicationSetupsModule"));
    KelItem &rewrittenPoint = datasetItem(
        datasetItem(datasetItem(rewritten, ApplicationSetupSequenceTag, 0), ChannelSequenceTag, 0),
        BrachyControlPointSequenceTag, 1);
    EXPECT_TRUE(rewrittenPoint.tagExists(CumulativeTimeWeightTag));
    EXPECT_EQ(stringIn(rewrittenPoint, CumulativeTimeWeightTag), "");

    // Removes both control points along with the sequence. From here on secondPoint refers to an
    // item that is gone and must not be used.
    check(channelItem.findAndDeleteElement(BrachyControlPointSequenceTag));
    {
        LogCapture log(30000);
        // Reads into an object that still holds two control points from the first read. The count
        // of 0 checked below shows that reading replaces the earlier content and does not add to
        // it.
        check(again.read(dataset, "1-n", "1", "RTBrachyApplicationSetupsModule"));
        EXPECT_EQ(log.texts(), std::vector<std::string>{
                                   "BrachyControlPointSequence (300A,02D0) absent in ChannelSequence (type 1)"});
    }
    const LumChannelSequence &channels = again.getItem(0).getChannelSequence();
    ASSERT_EQ(channels.getNumberOfItems(), 1u);
    EXPECT_EQ(channels.getItem(0).getBrachyControlPointSequence().getNumberOfItems(), 0u);
    // The shields were in the dataset beside the deleted sequence, and both are still read: the
    // missing type-1 sequence does not end the reading of the channel.
    EXPECT_EQ(channels.getItem(0).getChannelShieldSequence().getNumberOfItems(), 2u);
}

enum class ChannelFault { None, NoChannelNumber, ShieldWithoutNumber, NoControlPoints, PointWithoutRelativePosition,
                          DoseReferenceWithoutCoefficient };

// Unlike the control point cases, these check just the listed tags. A tag in neither list may be
// there or not without failing the test, so a row that matters has to be named.
struct ChannelFaultCase : NamedCase {
    ChannelFault fault;
    std::vector<KelTagKey> present; // in the channel's dataset item after the failed write
    std::vector<KelTagKey> absent;
};

class ChannelWrite : public ::testing::TestWithParam<ChannelFaultCase> {};

// Starts from the complete setup, spoils one thing in it and writes twice: the channel alone, to
// see how far it gets, and then the whole tree, to see that nothing of it goes in.
TEST_P(ChannelWrite, StopsAtTheFirstFailureAndTheSetupsAreNotWritten)
{
    const ChannelFaultCase &c = GetParam();
    LumApplicationSetupSequence setups;
    buildSetup(setups);
    // Refers to the channel inside setups and is no copy, so the fault made through it is also met
    // by the write of the setups at the end.
    LumChannelSequence::Item &channel = setups.getItem(0).getChannelSequence().getItem(0);
    LumBrachyControlPointSequence &points = channel.getBrachyControlPointSequence();
    switch (c.fault) {
    case ChannelFault::None:
        break;
    case ChannelFault::NoChannelNumber:
        // Passing false skips the check of the value, and the empty text leaves the attribute
        // without content, as if it had not been set.
        check(channel.setChannelNumber("", false));
        break;
    case ChannelFault::ShieldWithoutNumber:
        // The first shield remains complete, yet the shield sequence is expected to be missing as
        // a whole: one bad item is enough to keep its siblings out.
        check(channel.getChannelShieldSequence().getItem(1).setChannelShieldNumber("", false));
        break;
    case ChannelFault::NoControlPoints:
        points.clear();
        break;
    case ChannelFault::PointWithoutRelativePosition:
        check(points.getItem(1).setControlPointRelativePosition("", false));
        break;
    case ChannelFault::DoseReferenceWithoutCoefficient:
        // The deepest fault, in a dose reference of the first control point. It has to travel up
        // through the control point sequence to the channel and from there to the setups.
        check(points.getItem(0).getBrachyReferencedDoseReferenceSequence().getItem(0)
                  .setCumulativeDoseReferenceCoefficient("", false));
        break;
    }

    KelItem written;
    const UtCondition expected = c.fault == ChannelFault::None ? EC_Normal : RT_EC_InvalidValue;
    EXPECT_EQ(channel.write(written), expected);
    for (const KelTagKey &tag : c.present)
        EXPECT_TRUE(written.tagExists(tag)) << tag;
    for (const KelTagKey &tag : c.absent)
        EXPECT_FALSE(written.tagExists(tag)) << tag;

    KelDataset plan;
    // The condition from the innermost item arrives here unchanged, and the plan then has no
    // application setup sequence.
    EXPECT_EQ(setups.write(plan, "1-n", "1", "RTBrachyApplicationSetupsModule"), expected);
    EXPECT_EQ(plan.tagExists(ApplicationSetupSequenceTag), expected.good());
}

// An empty channel number stops the write ahead of the channel length, and a bad shield stops it
// after the afterloader identifier. The last three cases reach the final time weight and fail at
// the control points, whether these are missing, incomplete or hold an incomplete dose reference.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelWrite,
    ::testing::Values(
        ChannelFaultCase{"NoFault",
                         ChannelFault::None,
                         {ChannelShieldSequenceTag, ReferencedSourceNumberTag, BrachyControlPointSequenceTag},
                         {}},
        ChannelFaultCase{"EmptyChannelNumber",
                         ChannelFault::NoChannelNumber,
                         {},
                         {ChannelLengthTag, AfterloaderChannelIDTag}},
        ChannelFaultCase{"ShieldWithoutNumber",
                         ChannelFault::ShieldWithoutNumber,
                         {ChannelLengthTag, AfterloaderChannelIDTag},
                         {ChannelShieldSequenceTag, ReferencedSourceNumberTag, BrachyControlPointSequenceTag}},
        ChannelFaultCase{"NoControlPoints",
                         ChannelFault::NoControlPoints,
                         {ChannelShieldSequenceTag, ReferencedSourceNumberTag, NumberOfControlPointsTag,
                          FinalCumulativeTimeWeightTag},
                         {BrachyControlPointSequenceTag}},
        ChannelFaultCase{"ControlPointWithoutRelativePosition",
                         ChannelFault::PointWithoutRelativePosition,
                         {ChannelShieldSequenceTag, FinalCumulativeTimeWeightTag},
                         {BrachyControlPointSequenceTag}},
        ChannelFaultCase{"DoseReferenceWithoutCoefficient",
                         ChannelFault::DoseReferenceWithoutCoefficient,
                         {ChannelShieldSequenceTag, FinalCumulativeTimeWeightTag},
                         {BrachyControlPointSequenceTag}}),
    caseName<ChannelFaultCase>);

} // namespace
