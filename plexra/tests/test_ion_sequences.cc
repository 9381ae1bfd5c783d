// RT Ion Plan sequences where the tables alone do not show the behaviour: multi-valued floats
// built one position at a time, scan spot maps of any length in the control points of one beam,
// an ion control point without its index, and the nested sequences of placeholder items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"

namespace {

using namespace plexratest;

// These tags let the tests look at the written dataset directly, without going through the
// sequence classes under test.
const KelTagKey IonControlPointSequenceTag(0x300A, 0x03A8);
const KelTagKey ControlPointIndexTag(0x300A, 0x0112);
const KelTagKey NumberOfScanSpotPositionsTag(0x300A, 0x0392);
const KelTagKey ScanSpotPositionMapTag(0x300A, 0x0394);
const KelTagKey ScanSpotMetersetWeightsTag(0x300A, 0x0396);

// The value put at a position: distinct per position, exact in single precision.
float valueAt(unsigned long pos)
{
    // Steps of 0.25 stay exact in a float at these sizes, so the tests can compare with EXPECT_EQ
    // instead of a tolerance. Position 0 gives -7.5, position 30 gives 0 and position 999 gives
    // 242.25.
    return 0.25f * static_cast<float>(pos) - 7.5f;
}

// Builds a value of count floats through a per-position setter, each put one past the last value,
// checking that every put adds exactly one value; then replaces one value in place.
template <class Item, class Owner>
void buildOnePositionAtATime(Item &item, UtCondition (Owner::*set)(float, unsigned long),
                             UtCondition (Owner::*get)(float &, unsigned long) const, unsigned long count)
{
    float value = 0;
    // The attribute must start without values, so a caller may pass one item several times but
    // each attribute only once.
    EXPECT_FALSE((item.*get)(value, 0).good());
    for (unsigned long pos = 0; pos < count; ++pos) {
        // At this point pos equals the number of values held, so the put must append. A failure
        // ends the helper at once, since every later put relies on this one; it does not end the
        // calling test.
        ASSERT_TRUE((item.*set)(valueAt(pos), pos).good()) << pos;
        // The put must not have left further values behind the new one.
        ASSERT_FALSE((item.*get)(value, pos + 1).good()) << pos;
    }
    // Reading waits until all puts are done, so a put that disturbed an earlier position would
    // show here.
    for (unsigned long pos = 0; pos < count; ++pos) {
        ASSERT_TRUE((item.*get)(value, pos).good()) << pos;
        EXPECT_EQ(value, valueAt(pos)) << pos;
    }
    // For counts of 2 and 3 this is position 1, for 1000 it is 500. In all calls 42.5 differs from
    // what valueAt stored there (-7.25 and 117.5 in these examples), so the read back proves the
    // replacement.
    check((item.*set)(42.5f, count / 2));
    check((item.*get)(value, count / 2));
    EXPECT_EQ(value, 42.5f);
    // Replacing a value in the middle must leave the number of values at count.
    EXPECT_FALSE((item.*get)(value, count).good());
}

TEST(IonFloatLists, APutOnePastTheLastValueExtendsTheValue)
{
    {
        SCOPED_TRACE("ion control point");
        // One item serves all four calls because each works on a different attribute, which is
        // still empty when its turn comes.
        LumIonControlPointSequence::Item point;
        using Point = LumIonControlPointSequence::Item;
        // The long runs are for attributes that may hold any number of values; the 2 and 3 below
        // are the full lengths of attributes with a fixed number of values.
        buildOnePositionAtATime(point, &Point::setScanSpotPositionMap, &Point::getScanSpotPositionMap, 1000);
        buildOnePositionAtATime(point, &Point::setScanSpotMetersetWeights, &Point::getScanSpotMetersetWeights, 500);
        buildOnePositionAtATime(point, &Point::setScanningSpotSize, &Point::getScanningSpotSize, 2);
        buildOnePositionAtATime(point, &Point::setExternalContourEntryPoint, &Point::getExternalContourEntryPoint, 3);
    }
    {
        SCOPED_TRACE("ion range compensator");
        LumIonRangeCompensatorSequence::Item compensator;
        using Compensator = LumIonRangeCompensatorSequence::Item;
        buildOnePositionAtATime(compensator, &Compensator::setIsocenterToCompensatorDistances,
                                &Compensator::getIsocenterToCompensatorDistances, 24);
    }
    {
        SCOPED_TRACE("ion beam and depth dose parameters");
        LumIonBeamSequence::Item beam;
        buildOnePositionAtATime(beam, &LumIonBeamSequence::Item::setVirtualSourceAxisDistances,
                                &LumIonBeamSequence::Item::getVirtualSourceAxisDistances, 2);
        LumDepthDoseParametersSequence::Item depthDose;
        using DepthDose = LumDepthDoseParametersSequence::Item;
        buildOnePositionAtATime(depthDose, &DepthDose::setNominalRangeModulatedRegionDepths,
                                &DepthDose::getNominalRangeModulatedRegionDepths, 2);
    }
}

// ---------------------------------------------------------------------------------------------
// Scan spot maps

// A control point of a scanned beam with spots spots (positions and weights) and the spot count
// it states, which need not agree.
void addScannedPoint(LumIonControlPointSequence &points, int index, unsigned long spots, const char *stated)
{
    // The reference points into the sequence, so the setters below fill the stored item and
    // nothing has to be put back.
    LumIonControlPointSequence::Item &point = add(points);
    check(point.setControlPointIndex(std::to_string(index).c_str()));
    // The first control point gets weight 0 and any other index gets 1, which suits a beam whose
    // last point is the only other one added here.
    check(point.setCumulativeMetersetWeight(index ? "1" : "0"));
    check(point.setNominalBeamEnergy("150.5"));
    check(point.setScanSpotTuneID("Spot1"));
    // The stated count comes straight from the caller and not from spots, which is what lets a
    // test make the two disagree.
    check(point.setNumberOfScanSpotPositions(stated));
    // Each spot takes two places in the position map and one in the weights. Spot 2 fills map
    // positions 4 and 5 with -6.5 and -6.25, and weight position 2 with 1.0. Going upwards makes
    // every put land one past the last value, as both attributes are built from empty.
    for (unsigned long spot = 0; spot < spots; ++spot) {
        check(point.setScanSpotPositionMap(valueAt(2 * spot), 2 * spot));
        check(point.setScanSpotPositionMap(valueAt(2 * spot + 1), 2 * spot + 1));
        check(point.setScanSpotMetersetWeights(0.5f * static_cast<float>(spot), spot));
    }
    check(point.setNumberOfPaintings("1"));
}

unsigned long floatCount(KelItem &item, const KelTagKey &tag)
{
    KelElement *element = nullptr;
    // A tag that is not found counts as 0, so callers cannot tell a missing attribute from one
    // without values.
    return item.findAndGetElement(tag, element, false).good() ? element->card() : 0;
}

TEST(IonControlPoints, ScanSpotMapsOfDifferentLengthsAndStatedCountsAreWrittenAndReadWithoutAMessage)
{
    // Three spots said to be four, then three hundred; a point without spots between them.
    LumIonControlPointSequence points;
    addScannedPoint(points, 0, 3, "4");
    LumIonControlPointSequence::Item &between = add(points);
    // This point gets an index and a weight but no spot attributes, so spots of a neighbour
    // leaking into it would be noticed.
    check(between.setControlPointIndex("1"));
    check(between.setCumulativeMetersetWeight("0.5"));
    addScannedPoint(points, 2, 300, "300");

    KelDataset beam;
    LumIonControlPointSequence again;
    {
        // 30000 is the warning level of log4cplus. The block ends the capture before the results
        // are examined.
        LogCapture log(30000);
        check(points.write(beam, "1-n", "1", "IonBeamSequence"));
        // Reading goes into a second object, so what is checked later has really passed through
        // the dataset and is not left over from the setters.
        check(again.read(beam, "1-n", "1", "IonBeamSequence"));
        EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    }
    KelSequenceOfItems *written = findSequence(beam, IonControlPointSequenceTag);
    // The sequence and its item count are asserted because the loop below dereferences both.
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(written->card(), 3u);
    // Each row holds the number of position values and of weights. Three spots give 2 * 3 = 6 and
    // 3, the point without spots gives zeros, and 300 spots give 600 and 300.
    const unsigned long expected[3][2] = {{6, 3}, {0, 0}, {600, 300}};
    for (unsigned long n = 0; n < 3; ++n) {
        KelItem &item = *written->getItem(n);
        EXPECT_EQ(floatCount(item, ScanSpotPositionMapTag), expected[n][0]) << n;
        EXPECT_EQ(floatCount(item, ScanSpotMetersetWeightsTag), expected[n][1]) << n;
    }
    // The stated count is written as it was set, although this point holds only three spots.
    EXPECT_EQ(stringIn(*written->getItem(0), NumberOfScanSpotPositionsTag), "4");

    ASSERT_EQ(again.getNumberOfItems(), 3u);
    const LumIonControlPointSequence::Item &last = again.getItem(2);
    float value = 0;
    // Position 599 is the second coordinate of the last spot, 2 * 299 + 1, and holds 0.25 * 599 -
    // 7.5 = 142.25. The last weight is 0.5 * 299 = 149.5.
    check(last.getScanSpotPositionMap(value, 599));
    EXPECT_EQ(value, valueAt(599));
    check(last.getScanSpotMetersetWeights(value, 299));
    EXPECT_EQ(value, 149.5f);
    // Neither list may have grown on the way: weight 300 is one past the end, and the middle point
    // still has no position at all.
    EXPECT_FALSE(last.getScanSpotMetersetWeights(value, 300).good());
    EXPECT_FALSE(again.getItem(1).getScanSpotPositionMap(value, 0).good());
}

// ---------------------------------------------------------------------------------------------
// An ion control point without its index

TEST(IonControlPoints, AnEmptyControlPointIndexWritesNothingOfTheItem)
{
    LumIonControlPointSequence points;
    // The control point index is left unset on purpose; everything else set below is valid, so the
    // index is the only cause of the failures.
    LumIonControlPointSequence::Item &point = add(points);
    check(point.setCumulativeMetersetWeight("0"));
    check(point.setNominalBeamEnergy("70"));
    check(point.setScanSpotPositionMap(1.5f, 0));
    check(point.setScanSpotPositionMap(-1.5f, 1));
    // Two nested sequences are filled as well, so a write that stored them before noticing the
    // missing index would leave a trace in the item.
    LumIonWedgePositionSequence::Item &wedge = add(point.getIonWedgePositionSequence());
    check(wedge.setReferencedWedgeNumber("1"));
    check(wedge.setWedgePosition("IN"));
    LumRangeShifterSettingsSequenceInRTIonBeamsModule::Item &shifter = add(point.getRangeShifterSettingsSequence());
    check(shifter.setReferencedRangeShifterNumber("1"));
    check(shifter.setRangeShifterSetting("IN"));

    KelItem item;
    {
        LogCapture log(30000);
        // The item is written on its own first, which shows the refusal comes from the item and
        // not only from the sequence around it.
        EXPECT_EQ(point.write(item), RT_EC_InvalidValue);
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{"ControlPointIndex (300A,0112) absent in IonControlPointSequence (type 1)"});
    }
    EXPECT_EQ(item.card(), 0u);

    // Through the sequence, an Ion Control Point Sequence already in the beam stays as it was.
    KelDataset beam;
    // The older item carries index 7 as a marker to tell it from the one this test tries to write.
    KelItem &older = *addDatasetItem(*addSequence(beam, IonControlPointSequenceTag));
    older.putAndInsertString(ControlPointIndexTag, "7");
    {
        LogCapture log(30000);
        EXPECT_EQ(points.write(beam, "1-n", "1", "IonBeamSequence"), RT_EC_InvalidValue);
    }
    // The count alone would not prove that the old sequence survived, because the new one also has
    // a single item. The index 7 does.
    ASSERT_EQ(findSequence(beam, IonControlPointSequenceTag)->card(), 1u);
    EXPECT_EQ(stringIn(*findSequence(beam, IonControlPointSequenceTag)->getItem(0), ControlPointIndexTag), "7");

    // With its index the same item writes every attribute and nested sequence it holds.
    check(point.setControlPointIndex("0"));
    // The target is the same item that the failed write left empty, so the count of 6 comes from
    // this write alone: index, meterset weight, beam energy and position map, plus the wedge
    // position and range shifter sequences.
    check(point.write(item));
    EXPECT_EQ(item.card(), 6u);
    // The successful write replaces the older sequence, so the marker 7 gives way to 0.
    check(points.write(beam, "1-n", "1", "IonBeamSequence"));
    EXPECT_EQ(stringIn(*findSequence(beam, IonControlPointSequenceTag)->getItem(0), ControlPointIndexTag), "0");
}

// ---------------------------------------------------------------------------------------------
// Placeholders

// A sequence that a placeholder item holds: itself a placeholder, refusing every new item.
template <class Seq>
void expectPlaceholder(Seq &sequence, const char *name)
{
    SCOPED_TRACE(name);
    // The pointer starts as null and must still be null after both refused calls, so a caller
    // never receives an item that is not in the sequence.
    typename Seq::Item *item = nullptr;
    EXPECT_FALSE(sequence.isValid());
    EXPECT_EQ(sequence.addItem(item), EC_IllegalCall);
    EXPECT_EQ(sequence.insertItem(0, item), EC_IllegalCall);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(sequence.getNumberOfItems(), 0u);
    KelItem dataset;
    // Type 3 marks an optional attribute, whose absence from the empty dataset would be no
    // violation. The illegal call therefore comes from the state of the sequence and not from the
    // data.
    EXPECT_EQ(sequence.read(dataset, "1-n", "3", "Holder"), EC_IllegalCall);
    EXPECT_EQ(sequence.write(dataset, "1-n", "3", "Holder"), EC_IllegalCall);
}

TEST(IonPlaceholders, TheNestedSequencesOfAPlaceholderItemRefuseAddItem)
{
    LumIonBeamSequence beams;
    // The sequence has no items, so its current item is the placeholder that the rest of the test
    // starts from.
    LumIonBeamSequence::Item &beam = beams.getCurrentItem();
    ASSERT_FALSE(beam.isValid());
    // The names only label failures in the trace. All nested sequences go through the same checks,
    // so one that was created as a usable sequence by mistake is named in the output.
    expectPlaceholder(beam.getDepthDoseParametersSequence(), "DepthDoseParametersSequence");
    expectPlaceholder(beam.getIonBeamLimitingDeviceSequence(), "IonBeamLimitingDeviceSequence");
    expectPlaceholder(beam.getReferencedReferenceImageSequence(), "ReferencedReferenceImageSequence");
    expectPlaceholder(beam.getReferencedDoseSequence(), "ReferencedDoseSequence");
    expectPlaceholder(beam.getIonWedgeSequence(), "IonWedgeSequence");
    expectPlaceholder(beam.getIonRangeCompensatorSequence(), "IonRangeCompensatorSequence");
    expectPlaceholder(beam.getReferencedBolusSequence(), "ReferencedBolusSequence");
    expectPlaceholder(beam.getIonBlockSequence(), "IonBlockSequence");
    expectPlaceholder(beam.getSnoutSequence(), "SnoutSequence");
    expectPlaceholder(beam.getApplicatorSequence(), "ApplicatorSequence");
    expectPlaceholder(beam.getGeneralAccessorySequence(), "GeneralAccessorySequence");
    expectPlaceholder(beam.getRangeShifterSequence(), "RangeShifterSequence");
    expectPlaceholder(beam.getLateralSpreadingDeviceSequence(), "LateralSpreadingDeviceSequence");
    expectPlaceholder(beam.getRangeModulatorSequence(), "RangeModulatorSequence");
    expectPlaceholder(beam.getIonControlPointSequence(), "IonControlPointSequence");

    // One level down: the placeholder item of the placeholder control point sequence.
    LumIonControlPointSequence::Item &point = beam.getIonControlPointSequence().getCurrentItem();
    ASSERT_FALSE(point.isValid());
    // Attribute access on a placeholder is refused too. A refused get leaves the caller's variable
    // alone, which is why value must still be 3.
    EXPECT_EQ(point.setScanSpotPositionMap(1, 0), EC_IllegalCall);
    float value = 3;
    EXPECT_EQ(point.getScanSpotPositionMap(value, 0), EC_IllegalCall);
    EXPECT_EQ(value, 3);
    expectPlaceholder(point.getReferencedDoseReferenceSequence(), "ReferencedDoseReferenceSequence");
    expectPlaceholder(point.getIonWedgePositionSequence(), "IonWedgePositionSequence");
    expectPlaceholder(point.getRangeShifterSettingsSequence(), "RangeShifterSettingsSequence");
    expectPlaceholder(point.getLateralSpreadingDeviceSettingsSequence(), "LateralSpreadingDeviceSettingsSequence");
    expectPlaceholder(point.getRangeModulatorSettingsSequence(), "RangeModulatorSettingsSequence");
    expectPlaceholder(point.getBeamLimitingDevicePositionSequence(), "BeamLimitingDevicePositionSequence");

    LumIonBlockSequence blocks;
    // Asking an empty sequence for item 0 yields a placeholder as well, so this covers a second
    // way of reaching one besides getCurrentItem.
    expectPlaceholder(blocks.getItem(0).getBlockSlabSequence(), "BlockSlabSequence");
    LumIonToleranceTableSequence tables;
    expectPlaceholder(tables.getCurrentItem().getBeamLimitingDeviceToleranceSequence(),
                      "BeamLimitingDeviceToleranceSequence");

    // A control point that is no placeholder takes items in each of its nested sequences.
    LumIonControlPointSequence points;
    // This is the counterpart to the checks above: it shows the refusals depend on the parent
    // being a placeholder and not on the sequence types.
    LumIonControlPointSequence::Item &real = add(points);
    add(real.getReferencedDoseReferenceSequence());
    add(real.getIonWedgePositionSequence());
    add(real.getRangeShifterSettingsSequence());
    add(real.getLateralSpreadingDeviceSettingsSequence());
    add(real.getRangeModulatorSettingsSequence());
    add(real.getBeamLimitingDevicePositionSequence());
    // No attribute of this point was set, so the nested items alone must make it count as not
    // empty.
    EXPECT_FALSE(real.isEmpty());
}

} // namespace
