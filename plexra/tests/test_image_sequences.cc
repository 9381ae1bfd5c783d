// What the tables of the image sequences carry beyond the pattern: the icon image's pixel data
// (and that a placeholder item keeps none), look-up table data as 16-bit words whatever element
// class the dataset holds it in, and the multi-valued binary numbers of the real world value
// mapping and frame extraction items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"

namespace {

using namespace plexratest;

// Drives the sequence classes and raw datasets against each other. Items filled through setters
// are written and then looked up in the dataset by tag, while elements put into a dataset by hand
// are read and then queried through the getters. The tags and icon bytes at the top are constants,
// and each test builds the sequences and datasets it works on, so the tests do not depend on their
// order. Where messages matter, the log capture is opened just before the call under test, so that
// no earlier message gets into the comparison.
const KelTagKey PixelDataTag(0x7FE0, 0x0010);
const KelTagKey IconImageSeqTag(0x0088, 0x0200);
const KelTagKey VOILUTSeqTag(0x0028, 0x3010);
const KelTagKey ModalityLUTSeqTag(0x0028, 0x3000);
const KelTagKey LUTDescriptorTag(0x0028, 0x3002);
const KelTagKey LUTDataTag(0x0028, 0x3006);

// One byte for each pixel of the icon that describeIcon() describes: 2 rows x 2 columns x 1 sample
// x 8 bits = 4 bytes. The values differ, so a changed order would show in a comparison.
const std::vector<unsigned char> IconPixels = {10, 20, 30, 40};

using Icon = LumIconImageSequence::Item;

// The eight type-1 pixel description attributes of a 2 x 2 icon of 8-bit grey values.
void describeIcon(Icon &icon)
{
    check(icon.setSamplesPerPixel(1));
    check(icon.setPhotometricInterpretation("MONOCHROME2"));
    check(icon.setRows(2));
    check(icon.setColumns(2));
    check(icon.setBitsAllocated(8));
    check(icon.setBitsStored(8));
    // The high bit is one less than the bits stored, 8 - 1 = 7, since bits count from 0.
    check(icon.setHighBit(7));
    check(icon.setPixelRepresentation(0));
}

// Copies the bytes out, so the result stays usable after the element is cleared or gone. Failed
// access and absent data both give an empty vector, which never equals IconPixels.
std::vector<unsigned char> bytesOf(const KelPixelData &pixels)
{
    unsigned char *data = nullptr;
    if (pixels.getUint8Array(data).bad() || !data)
        return {};
    // The array getter yields only a pointer, so the number of bytes has to come from the
    // element's own length.
    const std::size_t length = pixels.getLength(EXS_LittleEndianImplicit, EET_UndefinedLength);
    return std::vector<unsigned char>(data, data + length);
}

// ---------------------------------------------------------------------------------------------
// The icon image's pixel data

TEST(IconImagePixelData, IsHeldByTheItemAndWrittenReadAndCopiedWithIt)
{
    LumIconImageSequence icons;
    Icon &icon = add(icons);
    // The pixels go in before the description: with the eight attributes already set, the check
    // for a non-empty item would say nothing about the pixel data.
    check(icon.getPixelData().putUint8Array(IconPixels.data(), IconPixels.size()));
    EXPECT_FALSE(icon.isEmpty()) << "pixel data alone makes the item non-empty";
    describeIcon(icon);

    KelDataset dataset;
    check(icons.write(dataset, "1-n", "3", "GeneralImageModule"));
    KelItem *written = findSequence(dataset, IconImageSeqTag)->getItem(0);
    ASSERT_NE(written, nullptr);
    // The exact count also shows that attributes left unset did not end up as empty elements in
    // the item.
    EXPECT_EQ(written->card(), 9u) << "the eight type-1 descriptions and the pixel data";
    KelElement *element = nullptr;
    ASSERT_TRUE(written->findAndGetElement(PixelDataTag, element).good());

    LumIconImageSequence again;
    check(again.read(dataset, "1-n", "3", "GeneralImageModule"));
    ASSERT_EQ(again.getNumberOfItems(), 1u);
    EXPECT_EQ(bytesOf(again.getItem(0).getPixelData()), IconPixels);

    // The copy is made before the original's pixels are cleared. Were the storage shared, the
    // clear would empty the copy too.
    const LumIconImageSequence copy(again);
    again.getItem(0).getPixelData().clear();
    EXPECT_EQ(bytesOf(copy.getItem(0).getPixelData()), IconPixels) << "a copy holds pixel data of its own";
    // Up to here the item still holds its eight descriptions, as only its pixel data was cleared.
    // Clearing the item itself removes those as well.
    again.getItem(0).clear();
    EXPECT_TRUE(again.getItem(0).isEmpty());
}

// Writing is strict and reading is lenient. The sequence is passed as type 3, yet an item in it
// that lacks a type 1 element makes the write fail, whereas the read succeeds and keeps the item.
TEST(IconImagePixelData, AnItemWithoutPixelDataIsReadButNotWritten)
{
    LumIconImageSequence icons;
    describeIcon(add(icons));
    KelDataset dataset;
    {
        LogCapture log(30000);
        EXPECT_EQ(icons.write(dataset, "1-n", "3", "GeneralImageModule"), RT_EC_InvalidValue);
        EXPECT_EQ(log.texts(), std::vector<std::string>{"PixelData (7FE0,0010) absent in IconImageSequence (type 1)"});
    }
    // A failed write leaves no partial sequence behind, so the sequence added by hand below is the
    // only one in this dataset.
    EXPECT_EQ(findSequence(dataset, IconImageSeqTag), nullptr);

    // The same item in a dataset: read and kept, the absence logged.
    KelSequenceOfItems *sequence = addSequence(dataset, IconImageSeqTag);
    KelItem *item = addDatasetItem(*sequence);
    check(item->putAndInsertUint16(KelTagKey(0x0028, 0x0010), 2));
    LogCapture log(30000);
    check(icons.read(dataset, "1-n", "3", "GeneralImageModule"));
    // The sequence still held the item described at the start of the test. A count of 1 rather
    // than 2 shows that the read replaces the items and does not append to them.
    EXPECT_EQ(icons.getNumberOfItems(), 1u);
    EXPECT_TRUE(icons.getItem(0).getPixelData().isEmpty());
    // The item has Rows but none of the other descriptions, so further messages can be expected.
    // The captured texts are therefore searched for the one about pixel data, not compared as a
    // whole list.
    bool absenceLogged = false;
    for (const std::string &text : log.texts())
        absenceLogged |= text == "PixelData (7FE0,0010) absent in IconImageSequence (type 1)";
    EXPECT_TRUE(absenceLogged);
}

// Every way of reaching a placeholder icon item.
struct PlaceholderCase {
    const char *name;
    // Returns a reference so that the test works on the sequence's own placeholder and not on a
    // copy. The lambdas in the table capture nothing, which lets them convert to this plain
    // function pointer.
    Icon &(*reach)(LumIconImageSequence &);
};

// These routes lead to a placeholder because the sequence they are given is empty. After six items
// had been added, s[5] would be an ordinary item.
const PlaceholderCase PlaceholderCases[] = {
    {"current item of an empty sequence", [](LumIconImageSequence &s) -> Icon & { return s.getCurrentItem(); }},
    {"item beyond the last", [](LumIconImageSequence &s) -> Icon & { return s.getItem(99); }},
    {"operator[] beyond the last", [](LumIconImageSequence &s) -> Icon & { return s[5]; }},
};

// getPixelData() returns a reference and so has no status with which to refuse. A put into a
// placeholder therefore reports success and the bytes are dropped, unlike a setter such as
// setRows(), which answers EC_IllegalCall.
TEST(IconImagePixelData, APlaceholderItemKeepsNothingPutIntoItsPixelData)
{
    for (const PlaceholderCase &c : PlaceholderCases) {
        SCOPED_TRACE(c.name);
        LumIconImageSequence icons;
        Icon &placeholder = c.reach(icons);
        ASSERT_FALSE(placeholder.isValid());
        check(placeholder.getPixelData().putUint8Array(IconPixels.data(), IconPixels.size()));

        // A later caller finds nothing there, through any route and either overload.
        EXPECT_TRUE(c.reach(icons).getPixelData().isEmpty());
        // Together with the outer loop this pairs each route with each other one, 3 x 3 = 9
        // combinations, so bytes put in through one route cannot linger unnoticed for another.
        for (const PlaceholderCase &other : PlaceholderCases) {
            check(other.reach(icons).getPixelData().putUint8Array(IconPixels.data(), IconPixels.size()));
            // The const reference selects the const overload of getPixelData(). The put on the
            // line before went through the non-const one.
            const Icon &constView = other.reach(icons);
            EXPECT_TRUE(constView.getPixelData().isEmpty()) << other.name;
            EXPECT_TRUE(other.reach(icons).isEmpty()) << other.name;
        }
        // Copies of the placeholder and of the sequence carry nothing either.
        Icon copied(placeholder);
        // The copy is not const, so this goes through the non-const overload, while the const
        // sequence below uses the const one.
        EXPECT_TRUE(copied.getPixelData().isEmpty());
        const LumIconImageSequence copiedSequence(icons);
        EXPECT_TRUE(copiedSequence.getCurrentItem().getPixelData().isEmpty());
        // And the placeholder still refuses the rest.
        KelDataset dataset;
        EXPECT_EQ(placeholder.write(dataset), EC_IllegalCall);
        EXPECT_EQ(placeholder.setRows(2), EC_IllegalCall);
        // Checked after the refused write: the error came without any element being inserted.
        EXPECT_EQ(dataset.card(), 0u);
    }
}

TEST(IconImagePixelData, AnItemBuiltAsPlaceholderKeepsNothingWhileAnOrdinaryItemKeepsIt)
{
    // The constructor's flag makes a placeholder without any sequence around it. Both items then
    // get the same put, so the flag alone accounts for the different outcome.
    Icon placeholder(true);
    Icon ordinary;
    for (Icon *icon : {&placeholder, &ordinary})
        check(icon->getPixelData().putUint8Array(IconPixels.data(), IconPixels.size()));
    EXPECT_TRUE(placeholder.getPixelData().isEmpty());
    EXPECT_TRUE(placeholder.isEmpty());
    EXPECT_EQ(bytesOf(ordinary.getPixelData()), IconPixels);

    // Assigning an ordinary item to a placeholder leaves the placeholder as it is.
    placeholder = ordinary;
    // The variable is not const, so the cast is what brings in the const overload here.
    EXPECT_TRUE(static_cast<const Icon &>(placeholder).getPixelData().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Look-up table data as 16-bit words

// A dataset holding the sequence with one item: a descriptor and LUT data, each put into an
// element of the class given (as explicit VR files hold them: US or SS, US or OW).
KelItem &addLUTItem(KelDataset &dataset, const KelTagKey &sequenceTag, KelElement *descriptor, KelElement *data)
{
    // The sequence and its item are created first, then the two elements are inserted. The caller
    // makes the elements with new and does not delete them, so each one is meant for a single
    // call.
    KelItem *item = addDatasetItem(*addSequence(dataset, sequenceTag));
    EXPECT_TRUE(item->insert(descriptor, true).good());
    EXPECT_TRUE(item->insert(data, true).good());
    return *item;
}

TEST(LUTData, DescriptorAndWordsAreReadFromWhicheverElementClassTheDatasetUses)
{
    // The largest word is 4095 x 7 = 28665, below 65536, so the cast does not wrap and the words
    // are all different. A shifted or swapped word would be noticed.
    std::vector<unsigned short> words(4096);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<unsigned short>(i * 7);
    struct Case {
        const char *name;
        KelElement *descriptor;
        KelElement *data;
    };
    // Two separate pairs of elements are needed, because each case inserts its pair into a dataset
    // that ends with its pass through the loop.
    auto *signedDescriptor = new KelSignedShort(KelTag(LUTDescriptorTag, KelVR(EVR_SS)));
    auto *usData = new KelUnsignedShort(KelTag(LUTDataTag, KelVR(EVR_US)));
    auto *unsignedDescriptor = new KelUnsignedShort(KelTag(LUTDescriptorTag, KelVR(EVR_US)));
    auto *owData = new KelOtherByteOtherWord(KelTag(LUTDataTag, KelVR(EVR_OW)));
    // Number of entries, first value mapped and bits per entry. All three lie between 0 and 32767,
    // so they are the same number as signed and as unsigned 16-bit values, and both cases can
    // expect the same results.
    const short descriptor[] = {4096, 0, 12};
    for (unsigned long i = 0; i < 3; ++i) {
        check(signedDescriptor->putSint16(descriptor[i], i));
        check(unsignedDescriptor->putUint16(static_cast<unsigned short>(descriptor[i]), i));
    }
    for (unsigned long i = 0; i < words.size(); ++i)
        check(usData->putUint16(words[i], i));
    check(owData->putUint16Array(words.data(), words.size()));

    for (const Case &c : {Case{"SS descriptor, US data", signedDescriptor, usData},
                          Case{"US descriptor, OW data", unsignedDescriptor, owData}}) {
        SCOPED_TRACE(c.name);
        KelDataset dataset;
        addLUTItem(dataset, VOILUTSeqTag, c.descriptor, c.data);
        LumVOILUTSequence luts;
        {
            LogCapture log(30000);
            check(luts.read(dataset, "1-n", "1C", "VOILUTModule"));
            EXPECT_EQ(log.texts(), std::vector<std::string>{}) << "every value fits its row";
        }
        ASSERT_EQ(luts.getNumberOfItems(), 1u);
        const LumVOILUTSequence::Item &item = luts.getItem(0);
        unsigned short value = 0;
        // The getter fills an unsigned short in both cases, although one of the descriptors is
        // held as signed values.
        check(item.getLUTDescriptor(value, 0));
        EXPECT_EQ(value, 4096);
        check(item.getLUTDescriptor(value, 2));
        EXPECT_EQ(value, 12);
        // The descriptor has the positions 0 to 2, so position 3 is an error.
        EXPECT_TRUE(item.getLUTDescriptor(value, 3).bad());

        unsigned short *data = nullptr;
        unsigned long count = 0;
        check(item.getLUTData(data, &count));
        ASSERT_EQ(count, 4096u);
        EXPECT_EQ(std::vector<unsigned short>(data, data + count), words);
        unsigned short *again = nullptr;
        // The count may be left out by passing null. As the pointer leads into the element, it
        // must not be used once the item is changed or gone.
        check(item.getLUTData(again, nullptr));
        EXPECT_EQ(again, data) << "the getter hands out the element's storage, not a copy";
    }
}

TEST(LUTData, WordCountsDropAnOddByteAndSetDataIsCopied)
{
    LumModalityLUTSequence luts;
    LumModalityLUTSequence::Item &item = add(luts);
    const unsigned short source[] = {1, 2, 3};
    check(item.setLUTData(source, 3));
    unsigned short *data = nullptr;
    // Starts at a number that cannot be right, so a getter that succeeded without setting the
    // count would be caught.
    unsigned long count = 99;
    check(item.getLUTData(data, &count));
    EXPECT_EQ(count, 3u);
    // Different addresses with equal contents: the item has words of its own, and the caller's
    // array need not outlive the call.
    EXPECT_NE(data, source);
    EXPECT_EQ(std::vector<unsigned short>(data, data + 3), (std::vector<unsigned short>{1, 2, 3}));

    // An ICC profile of n bytes counts n; palette data of 2n + 1 bytes counts n words.
    LumIconImageSequence icons;
    Icon &icon = add(icons);
    // Five bytes serve both purposes: counted in bytes as the profile they give 5, counted in
    // words as the palette they give 5 / 2 = 2, with the last byte left over.
    const unsigned char profile[] = {1, 2, 3, 4, 5};
    check(icon.setICCProfile(profile, 5));
    unsigned char *bytes = nullptr;
    check(icon.getICCProfile(bytes, &count));
    EXPECT_EQ(count, 5u);
    KelDataset dataset;
    KelItem *raw = addDatasetItem(*addSequence(dataset, IconImageSeqTag));
    auto *palette = new KelOtherByteOtherWord(KelTag(KelTagKey(0x0028, 0x1201), KelVR(EVR_OB)));
    check(palette->putUint8Array(profile, 5));
    check(raw->insert(palette, true));
    check(icons.read(dataset, "1-n", "3", "GeneralImageModule"));
    check(icons.getItem(0).getRedPaletteColorLookupTableData(data, &count));
    EXPECT_EQ(count, 2u);
    // An empty one counts 0.
    check(icons.getItem(0).getGreenPaletteColorLookupTableData(data, &count));
    // The count still held 2 from the red table, so 0 shows that the getter sets it even when the
    // item has no such element, and that absence is not an error here.
    EXPECT_EQ(count, 0u);
}

TEST(LUTData, TheModalityTypeIsWhatSetsTheTwoTablesApart)
{
    for (bool modality : {true, false}) {
        SCOPED_TRACE(modality ? "modality" : "VOI");
        KelDataset dataset;
        const unsigned short words[] = {5, 6};
        UtCondition result = EC_Normal;
        if (modality) {
            LumModalityLUTSequence luts;
            LumModalityLUTSequence::Item &item = add(luts);
            // Only the first descriptor value is set, 2 for the two words. The VOI table gets the
            // same values and is written, so the short descriptor is not what makes the modality
            // table fail.
            check(item.setLUTDescriptor(2, 0));
            check(item.setLUTData(words, 2));
            result = luts.write(dataset, "1-n", "1C", "ModalityLUTModule");
        } else {
            LumVOILUTSequence luts;
            LumVOILUTSequence::Item &item = add(luts);
            check(item.setLUTDescriptor(2, 0));
            check(item.setLUTData(words, 2));
            result = luts.write(dataset, "1-n", "1C", "VOILUTModule");
        }
        // Without ModalityLUTType the modality table cannot be written; the VOI table has none.
        EXPECT_EQ(result, modality ? RT_EC_InvalidValue : EC_Normal);
        // Success and presence go together: the refused modality sequence is absent from the
        // dataset, the VOI sequence is there.
        EXPECT_EQ(findSequence(dataset, modality ? ModalityLUTSeqTag : VOILUTSeqTag) != nullptr, !modality);
    }
}

// ---------------------------------------------------------------------------------------------
// Multi-valued binary numbers

TEST(BinaryNumberLists, RealWorldValueTableIsSetAndReadBackOneDoubleAtATime)
{
    LumRealWorldValueMappingSequence mappings;
    LumRealWorldValueMappingSequence::Item &item = add(mappings);
    // 1e-300 is far below the range of a float and would become 0 if any step went through one.
    // The other values are exact in binary, so the comparison needs no tolerance.
    const double table[] = {0.0, 0.25, -1.5, 1e-300};
    for (unsigned long i = 0; i < 4; ++i)
        check(item.setRealWorldValueLUTData(table[i], i));
    check(item.setRealWorldValueFirstValueMapped(0, 0));
    // 65535 is the largest unsigned 16-bit value, and would come back as -1 if it were taken as
    // signed.
    check(item.setRealWorldValueLastValueMapped(65535, 0));
    check(item.setLUTExplanation("Dose"));
    check(item.setLUTLabel("GY"));
    LumMeasurementUnitsCodeSequence::Item &units = add(item.getMeasurementUnitsCodeSequence());
    check(units.setCodeValue("Gy"));
    check(units.setCodingSchemeDesignator("UCUM"));
    check(units.setCodeMeaning("Gray"));

    KelDataset dataset;
    check(mappings.write(dataset, "1-n", "3", "GeneralImageModule"));
    LumRealWorldValueMappingSequence again;
    check(again.read(dataset, "1-n", "3", "GeneralImageModule"));
    const LumRealWorldValueMappingSequence::Item &read = again.getItem(0);
    for (unsigned long i = 0; i < 4; ++i) {
        // 7 is not in the table, so a getter that succeeded without setting the value would fail
        // the comparison.
        double value = 7;
        check(read.getRealWorldValueLUTData(value, i));
        EXPECT_EQ(value, table[i]) << i;
    }
    double beyond = 7;
    // Four values occupy the positions 0 to 3, so position 4 must fail instead of giving a value.
    EXPECT_TRUE(read.getRealWorldValueLUTData(beyond, 4).bad());
    unsigned short last = 0;
    check(read.getRealWorldValueLastValueMapped(last, 0));
    EXPECT_EQ(last, 65535);
}

TEST(BinaryNumberLists, FrameListsOfAnyLengthAreKeptAndOnlyTheirVMIsLogged)
{
    // A calculated frame list of four values (not triplets) and a time range of three (not two).
    KelDataset dataset;
    KelItem *raw = addDatasetItem(*addSequence(dataset, KelTagKey(0x0008, 0x1164)));
    check(raw->putAndInsertString(KelTagKey(0x0008, 0x1167), "1.2.3.4"));
    auto *calculated = new KelUnsignedLong(KelTag(KelTagKey(0x0008, 0x1162), KelVR(EVR_UL)));
    auto *range = new KelFloatingPointDouble(KelTag(KelTagKey(0x0008, 0x1163), KelVR(EVR_FD)));
    // Numbers from 100000 up do not fit in 16 bits, so the frame read back below also shows that
    // the full 32-bit value is kept.
    for (unsigned long i = 0; i < 4; ++i)
        check(calculated->putUint32(static_cast<unsigned int>(100000 + i), i));
    for (unsigned long i = 0; i < 3; ++i)
        check(range->putFloat64(0.5 * i, i));
    check(raw->insert(calculated, true));
    check(raw->insert(range, true));

    LumFrameExtractionSequence frames;
    {
        LogCapture log(30000);
        check(frames.read(dataset, "1-n", "1", "FrameExtractionModule"));
        EXPECT_EQ(log.texts(), (std::vector<std::string>{
                                   "CalculatedFrameList (0008,1162) VM != 3-3n in FrameExtractionSequence",
                                   "TimeRange (0008,1163) VM != 2 in FrameExtractionSequence"}));
    }
    const LumFrameExtractionSequence::Item &item = frames.getItem(0);
    unsigned int frame = 0;
    // Position 3 is the fourth value, just past the one complete triplet at 0 to 2. Reading it
    // shows that a wrong number of values is reported but not cut down.
    check(item.getCalculatedFrameList(frame, 3));
    EXPECT_EQ(frame, 100003u);
    double time = 0;
    check(item.getTimeRange(time, 2));
    // The range holds 0, 0.5 and 1, so its surplus third value is 0.5 x 2 = 1, which is exact as a
    // double.
    EXPECT_EQ(time, 1.0);

    // Written back unchanged; the write succeeds (only type 1 is strict).
    KelDataset written;
    check(frames.write(written, "1-n", "1", "FrameExtractionModule"));
    expectAlike(dataset, written, "FrameExtractionSequence");
}

} // namespace
