// The sequences of the RT Image module: exposures with their beam limiting devices, applicators,
// general accessories, primary fluence modes and blocks, the fluence map and the referenced
// plans. An image written by pydicom reads, writes and saves unchanged; an exposure writes its
// rows in order and stops at the first that fails, nested items included; the multi-valued rows
// check, keep and report their own value counts.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "testutil.h"

namespace {

using namespace plexratest;

// The output dataset must carry the same two UIDs that the WriteImage script sets, or the
// comparison of the two files finds a difference.
const char *const RTImageStorage = "1.2.840.10008.5.1.4.1.1.481.1";
const char *const ImageInstance = "1.2.826.0.1.3680043.2.1125.11.1";

// The tag of the sequence itself, then an exposure's rows in the order they are written. That is
// not tag order: GantryAngle (300A,011E) comes before ApplicatorSequence (300A,0107).
const KelTagKey ExposureSequenceTag(0x3002, 0x0030);
const KelTagKey ReferencedFrameNumberTag(0x0008, 0x1160);
const KelTagKey KVPTag(0x0018, 0x0060);
const KelTagKey BeamLimitingDeviceSequenceTag(0x300A, 0x00B6);
const KelTagKey GantryAngleTag(0x300A, 0x011E);
const KelTagKey ApplicatorSequenceTag(0x300A, 0x0107);
const KelTagKey GeneralAccessorySequenceTag(0x300A, 0x0420);
const KelTagKey NumberOfBlocksTag(0x300A, 0x00F0);
const KelTagKey BlockSequenceTag(0x300A, 0x00F4);

// Copies into a standard vector so that EXPECT_EQ can compare with a literal list and print both
// on a mismatch.
std::vector<double> asVector(const UtVector<double> &values)
{
    return std::vector<double>(values.begin(), values.end());
}

// ---------------------------------------------------------------------------------------------
// An RT Image's sequences through a file that pydicom writes and reads back

// Two exposures: one with every attribute, two beam limiting devices (jaws; leaves with their
// boundaries), an applicator with its geometry, a general accessory, a primary fluence mode and
// two blocks (the second with its type-2 attributes present and empty); one with nothing but
// NumberOfBlocks 0. A fluence map and a referenced plan.
const char *const WriteImage = R"(
from pydicom.dataset import Dataset
def item(**values):
    d = Dataset()
    for keyword, value in values.items():
        setattr(d, keyword, value)
    return d
jaws = item(RTBeamLimitingDeviceType='ASYMX', SourceToBeamLimitingDeviceDistance='500', NumberOfLeafJawPairs=1,
            LeafJawPositions=['-50', '50'])
leaves = item(RTBeamLimitingDeviceType='MLCY', SourceToBeamLimitingDeviceDistance='510.5', NumberOfLeafJawPairs=4,
              LeafPositionBoundaries=['-20', '-10', '0', '10', '20'],
              LeafJawPositions=['-5', '-6', '-7', '-8', '5', '6', '7', '8'])
applicator = item(ApplicatorID='A10', AccessoryCode='AAC-10', ApplicatorType='ELECTRON_SQUARE',
                  ApplicatorGeometrySequence=[item(ApplicatorApertureShape='SYM_SQUARE', ApplicatorOpening=100.0)],
                  SourceToApplicatorMountingPositionDistance=955.5, ApplicatorDescription='Electron cone')
accessory = item(GeneralAccessoryNumber=1, GeneralAccessoryID='GRAT', GeneralAccessoryDescription='Graticule tray',
                 GeneralAccessoryType='GRATICULE', AccessoryCode='GAC-1', SourceToGeneralAccessoryDistance=600.5)
block = item(BlockTrayID='Tray 1', TrayAccessoryCode='TAC-1', AccessoryCode='BAC-1', SourceToBlockTrayDistance='650',
             BlockType='SHIELDING', BlockDivergence='PRESENT', BlockMountingPosition='PATIENT_SIDE', BlockNumber=1,
             BlockName='Cord', MaterialID='CERROBEND', BlockThickness='7.5', BlockNumberOfPoints=3,
             BlockData=['0', '0', '10', '0', '10', '10.25'])
bare_block = item(BlockType='APERTURE', BlockNumber=2, SourceToBlockTrayDistance=None, BlockDivergence=None,
                  MaterialID=None, BlockNumberOfPoints=None, BlockData=None)
exposure = item(
    ReferencedFrameNumber=[1, 2], KVP='6000',
    PrimaryFluenceModeSequence=[item(FluenceMode='NON_STANDARD', FluenceModeID='FFF')],
    XRayTubeCurrent=150, XRayTubeCurrentInmA=150.25, ExposureTime=20, ExposureTimeInms=20.5, MetersetExposure='2.5',
    DiaphragmPosition=['-100', '100', '-80', '80'], BeamLimitingDeviceSequence=[jaws, leaves], GantryAngle='90',
    GantryPitchAngle=0.5, BeamLimitingDeviceAngle='15', PatientSupportAngle='355', TableTopPitchAngle=1.5,
    TableTopRollAngle=-0.75, TableTopVerticalPosition='-120.5', TableTopLongitudinalPosition='800',
    TableTopLateralPosition='2.25', ApplicatorSequence=[applicator], GeneralAccessorySequence=[accessory],
    NumberOfBlocks=2, BlockSequence=[block, bare_block])
ds = Dataset()
ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.1'
ds.SOPInstanceUID = '1.2.826.0.1.3680043.2.1125.11.1'
ds.ExposureSequence = [exposure, item(NumberOfBlocks=0)]
ds.FluenceMapSequence = [item(FluenceDataSource='CALCULATED', FluenceDataScale='0.5')]
ds.ReferencedRTPlanSequence = [item(ReferencedSOPClassUID='1.2.840.10008.5.1.4.1.1.481.5',
                                    ReferencedSOPInstanceUID='1.2.826.0.1.3680043.2.1125.11.2')]
)";

// pydicom compares the two files' datasets (without their meta groups) as a whole and counts the
// elements at every depth.
const char *const CompareImages = R"(
import difflib, pydicom
a, b = pydicom.dcmread(INPUT), pydicom.dcmread(OUTPUT)
del a.file_meta, b.file_meta
if a != b:
    print('\n'.join(difflib.unified_diff(str(a).splitlines(), str(b).splitlines(), 'pydicom', 'saved', lineterm='')))
print('equal=%d elements=%d' % (a == b, sum(1 for _ in a.iterall())))
)";

// pydicom writes the input, the library reads its three sequences and writes them to a new file,
// and pydicom compares the two. The getters in between sample some values only; the final
// comparison covers the rest.
TEST(RTImageSequenceFile, AnImageWrittenByPydicomReadsWritesAndSavesUnchanged)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    KelFileFormat in;
    std::string input;
    // A fatal failure inside the helper returns from the helper alone, so the macro is needed to
    // end this test too. input receives the path that the comparing script needs at the end.
    ASSERT_NO_FATAL_FAILURE(loadPydicomFile("rt_image_in.dcm", WriteImage, in, &input));

    // As the RT Image object holds them: type 3, 1C and 3 under "RTImageModule".
    LumExposureSequence exposures;
    LumFluenceMapSequence fluenceMaps;
    LumReferencedRTPlanSequenceInRTImageModule plans;
    {
        // The block limits the capture to the three reads. An empty log shows that neither the
        // bare second exposure nor the block with empty type 2 attributes raises a warning.
        LogCapture log(30000);
        check(exposures.read(*in.getDataset(), "1-n", "3", "RTImageModule"));
        check(fluenceMaps.read(*in.getDataset(), "1-n", "1C", "RTImageModule"));
        check(plans.read(*in.getDataset(), "1-n", "3", "RTImageModule"));
        EXPECT_TRUE(log.texts().empty()) << ::testing::PrintToString(log.texts());
    }

    // The values through their getters, in each accessor form.
    ASSERT_EQ(exposures.getNumberOfItems(), 2u);
    const LumExposureSequence::Item &exposure = exposures.getItem(0);
    UtString text;
    // Position -1 returns the whole value as text, 1\2. A position from 0 up returns one value, so
    // position 1 below gives 2.
    check(exposure.getReferencedFrameNumber(text, -1));
    EXPECT_EQ(text, "1\\2");
    int number = 0;
    check(exposure.getReferencedFrameNumber(number, 1));
    EXPECT_EQ(number, 2);
    double current = 0;
    check(exposure.getXRayTubeCurrentInmA(current, 0));
    EXPECT_EQ(current, 150.25);
    // Exact comparison works for these floating-point values because 150.25, -0.75 and 955.5 have
    // an exact binary form, in float as well as in double.
    float angle = 0;
    check(exposure.getTableTopRollAngle(angle, 0));
    EXPECT_EQ(angle, -0.75f);
    UtVector<double> values;
    check(exposure.getDiaphragmPosition(values));
    EXPECT_EQ(asVector(values), (std::vector<double>{-100, 100, -80, 80}));
    const auto &devices = exposure.getBeamLimitingDeviceSequence();
    ASSERT_EQ(devices.getNumberOfItems(), 2u);
    // values still holds the four diaphragm positions, so the match with exactly eight numbers
    // also shows that the getter replaces the contents and does not append. Eight is two positions
    // for each of the four leaf pairs.
    check(devices.getItem(1).getLeafJawPositions(values));
    EXPECT_EQ(asVector(values), (std::vector<double>{-5, -6, -7, -8, 5, 6, 7, 8}));
    double boundary = 0;
    // Four leaf pairs have five boundaries, one more than pairs, so position 4 is the last one,
    // 20.
    check(devices.getItem(1).getLeafPositionBoundaries(boundary, 4));
    EXPECT_EQ(boundary, 20);
    const auto &applicator = exposure.getApplicatorSequence().getItem(0);
    EXPECT_EQ(applicator.getApplicatorGeometrySequence().getNumberOfItems(), 1u);
    check(applicator.getSourceToApplicatorMountingPositionDistance(angle, 0));
    EXPECT_EQ(angle, 955.5f);
    const auto &blocks = exposure.getBlockSequence();
    ASSERT_EQ(blocks.getNumberOfItems(), 2u);
    check(blocks.getItem(0).getBlockData(values));
    EXPECT_EQ(asVector(values), (std::vector<double>{0, 0, 10, 0, 10, 10.25}));
    // The second block has MaterialID present without a value: the getter succeeds and yields an
    // empty string, overwriting the UID-free text 1\2 that the variable held.
    check(blocks.getItem(1).getMaterialID(text, -1));
    EXPECT_EQ(text, "");
    // number was 2 before this call, so the 0 really comes from the file. This exposure has no
    // block sequence, and an absent one reads as empty.
    check(exposures.getItem(1).getNumberOfBlocks(number));
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(exposures.getItem(1).getBlockSequence().isEmpty());
    double scale = 0;
    check(fluenceMaps.getItem(0).getFluenceDataScale(scale));
    EXPECT_EQ(scale, 0.5);
    check(plans.getItem(0).getReferencedSOPInstanceUID(text));
    EXPECT_EQ(text, "1.2.826.0.1.3680043.2.1125.11.2");

    KelFileFormat out;
    KelDataset &dataset = *out.getDataset();
    check(dataset.putAndInsertString(KelTagKey(0x0008, 0x0016), RTImageStorage));
    check(dataset.putAndInsertString(KelTagKey(0x0008, 0x0018), ImageInstance));
    {
        LogCapture log(30000);
        check(exposures.write(dataset, "1-n", "3", "RTImageModule"));
        check(fluenceMaps.write(dataset, "1-n", "1C", "RTImageModule"));
        check(plans.write(dataset, "1-n", "3", "RTImageModule"));
        EXPECT_TRUE(log.texts().empty()) << ::testing::PrintToString(log.texts());
    }
    const std::string output = testutil::tmpPath("rt_image_out.dcm");
    check(out.saveFile(output.c_str()));

    std::string compared;
    // The script prints a diff ahead of its last line when the datasets differ, so the exact match
    // of the output below then fails with the differing elements in the message.
    ASSERT_EQ(testutil::runPython("INPUT = '" + input + "'\nOUTPUT = '" + output + "'\n" + CompareImages, &compared),
              0)
        << compared;
    // The two UIDs and every element of the three sequences, at every depth.
    EXPECT_EQ(compared, "equal=1 elements=78\n");
}

// ---------------------------------------------------------------------------------------------
// An exposure writes its rows in table order and stops at the first failure

enum class ExposureFault {
    // Apart from None, a fault leaves out one required attribute. NoNumberOfBlocks concerns the
    // exposure itself, the other four an item nested in it. They are listed in the order in which
    // the write reaches them.
    None,
    DeviceWithoutPairCount,
    ApplicatorWithoutType,
    AccessoryWithoutID,
    NoNumberOfBlocks,
    BlockWithoutType
};

// One case of ExposureWrite. name becomes the end of the test's name, so it must be unique and may
// not contain spaces or punctuation.
struct ExposureFaultCase {
    const char *name;
    ExposureFault fault;
    std::vector<std::string> warnings; // logged by the write
    std::set<KelTagKey> written;       // exactly these tags in the exposure's dataset item
};

// An exposure with a jaw pair, an applicator, a general accessory and one block of the two it
// announces, built through the setters, with the case's fault.
void buildExposure(LumExposureSequence::Item &exposure, ExposureFault fault)
{
    check(exposure.setReferencedFrameNumber("1"));
    check(exposure.setKVP("6"));
    // add returns a reference into the exposure, so an item is filled after it has joined its
    // sequence, and a fault is simply a setter that is not called. Building still succeeds; the
    // fault shows only in write.
    auto &jaws = add(exposure.getBeamLimitingDeviceSequence());
    check(jaws.setRTBeamLimitingDeviceType("X"));
    if (fault != ExposureFault::DeviceWithoutPairCount)
        check(jaws.setNumberOfLeafJawPairs("1"));
    check(jaws.setLeafJawPositions("-50\\50"));
    check(exposure.setGantryAngle("0"));
    auto &applicator = add(exposure.getApplicatorSequence());
    check(applicator.setApplicatorID("A10"));
    if (fault != ExposureFault::ApplicatorWithoutType)
        check(applicator.setApplicatorType("ELECTRON_SQUARE"));
    auto &accessory = add(exposure.getGeneralAccessorySequence());
    check(accessory.setGeneralAccessoryNumber("1"));
    if (fault != ExposureFault::AccessoryWithoutID)
        check(accessory.setGeneralAccessoryID("GRAT"));
    if (fault != ExposureFault::NoNumberOfBlocks)
        check(exposure.setNumberOfBlocks("2"));
    // The block is added even when the count is missing, and gets its number even when it has no
    // type, so that a case has one fault only.
    auto &block = add(exposure.getBlockSequence());
    if (fault != ExposureFault::BlockWithoutType)
        check(block.setBlockType("SHIELDING"));
    check(block.setBlockNumber("1"));
}

class ExposureWrite : public ::testing::TestWithParam<ExposureFaultCase> {};

TEST_P(ExposureWrite, StopsAtTheRowOfTheFirstFailureAndTheSequenceStaysOut)
{
    const ExposureFaultCase &c = GetParam();
    LumExposureSequence exposures;
    buildExposure(add(exposures), c.fault);
    // The same result is expected at both levels: the failure of a nested item passes up through
    // the exposure and its sequence to the caller.
    const UtCondition expected = c.fault == ExposureFault::None ? EC_Normal : RT_EC_InvalidValue;

    KelItem written;
    {
        LogCapture log(30000);
        // Writing the item directly shows how far it got, since the rows before the failure stay
        // in written. Without an applicator type, the frame number, KVP, device sequence and
        // gantry angle are there, while the applicator, accessory and block rows are not.
        EXPECT_EQ(exposures.getItem(0).write(written), expected);
        EXPECT_EQ(log.texts(), c.warnings);
    }
    std::set<KelTagKey> tags;
    // Visits the item's own elements and not those nested deeper, so BlockSequence can appear in
    // tags but BlockType does not. The set loses the order of writing, which shows instead in how
    // far each case gets.
    for (unsigned long i = 0; i < written.card(); ++i)
        tags.insert(written.getElement(i)->getTag().getKey());
    EXPECT_EQ(tags, c.written);

    // Through the sequence, the same warning, and the sequence goes in whole or not at all.
    KelDataset image;
    {
        LogCapture log(30000);
        EXPECT_EQ(exposures.write(image, "1-n", "3", "RTImageModule"), expected);
        EXPECT_EQ(log.texts(), c.warnings);
    }
    // Tested in both directions: the sequence must be in image when the write succeeds and missing
    // when it fails, even though its item had got part of the way.
    EXPECT_EQ(image.tagExists(ExposureSequenceTag), expected.good());
}

// The expected sets grow with the row that fails: 2 tags, then 4, 5, 6 and 7, and 8 without a
// fault. A nested failure keeps the tag of the enclosing sequence out too, and the warning names
// the sequence whose item lacks the attribute. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExposureWrite,
    ::testing::Values(
        // Two blocks announced and one given: nothing compares them.
        ExposureFaultCase{"NoFault",
                          ExposureFault::None,
                          {},
                          {ReferencedFrameNumberTag, KVPTag, BeamLimitingDeviceSequenceTag, GantryAngleTag,
                           ApplicatorSequenceTag, GeneralAccessorySequenceTag, NumberOfBlocksTag, BlockSequenceTag}},
        ExposureFaultCase{"DeviceWithoutPairCount",
                          ExposureFault::DeviceWithoutPairCount,
                          {"NumberOfLeafJawPairs (300A,00BC) absent in BeamLimitingDeviceSequence (type 1)"},
                          {ReferencedFrameNumberTag, KVPTag}},
        ExposureFaultCase{"ApplicatorWithoutType",
                          ExposureFault::ApplicatorWithoutType,
                          {"ApplicatorType (300A,0109) absent in ApplicatorSequence (type 1)"},
                          {ReferencedFrameNumberTag, KVPTag, BeamLimitingDeviceSequenceTag, GantryAngleTag}},
        ExposureFaultCase{"AccessoryWithoutID",
                          ExposureFault::AccessoryWithoutID,
                          {"GeneralAccessoryID (300A,0421) absent in GeneralAccessorySequence (type 1)"},
                          {ReferencedFrameNumberTag, KVPTag, BeamLimitingDeviceSequenceTag, GantryAngleTag,
                           ApplicatorSequenceTag}},
        ExposureFaultCase{"NoNumberOfBlocks",
                          ExposureFault::NoNumberOfBlocks,
                          {"NumberOfBlocks (300A,00F0) absent in ExposureSequence (type 1)"},
                          {ReferencedFrameNumberTag, KVPTag, BeamLimitingDeviceSequenceTag, GantryAngleTag,
                           ApplicatorSequenceTag, GeneralAccessorySequenceTag}},
        ExposureFaultCase{"BlockWithoutType",
                          ExposureFault::BlockWithoutType,
                          {"BlockType (300A,00F8) absent in BlockSequence (type 1)"},
                          {ReferencedFrameNumberTag, KVPTag, BeamLimitingDeviceSequenceTag, GantryAngleTag,
                           ApplicatorSequenceTag, GeneralAccessorySequenceTag, NumberOfBlocksTag}}),
    [](const ::testing::TestParamInfo<ExposureFaultCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The multi-valued rows: their own value counts, checked by the setters and reported both ways

using Exposure = LumExposureSequence::Item;

// The first beam limiting device and the first block of an exposure.
LumBeamLimitingDeviceSequenceInRTImageModule::Item &device(Exposure &e)
{
    // Takes item 0 without asking for the count, so the exposure must already have a device.
    return e.getBeamLimitingDeviceSequence().getItem(0);
}
// The const overload serves the get functions of CountCase, which take a const exposure; the set
// functions use the other one.
const LumBeamLimitingDeviceSequenceInRTImageModule::Item &device(const Exposure &e)
{
    return e.getBeamLimitingDeviceSequence().getItem(0);
}
LumBlockSequenceInRTImageModule::Item &block(Exposure &e)
{
    return e.getBlockSequence().getItem(0);
}
const LumBlockSequenceInRTImageModule::Item &block(const Exposure &e)
{
    return e.getBlockSequence().getItem(0);
}

// Puts attributes at different depths behind one pair of functions, so that a single loop can test
// them. The bool passed to set turns the value check on or off, and get returns the whole value as
// text. The same warning is expected on write and on read.
struct CountCase {
    const char *keyword;
    const char *fitting; // a value count the row takes
    const char *wrong;   // one it does not
    std::string warning;
    std::function<UtCondition(Exposure &, const UtString &, bool)> set;
    std::function<UtCondition(const Exposure &, UtString &)> get;
};

TEST(ExposureValueCounts, CheckedSettersRefuseWrongCountsWhichAreKeptAndReportedOnWriteAndRead)
{
    // The order must be that in which the rows are written, because warnings is collected in this
    // order and compared with the log: the diaphragm, two device rows, then the block. The wrong
    // values fail by count alone: 3 instead of 4, 2 where at least 3 are needed, and 3 where the
    // count must be even.
    const std::vector<CountCase> cases = {
        {"DiaphragmPosition", "-100\\100\\-80\\80", "-100\\100\\-80",
         "DiaphragmPosition (3002,0034) VM != 4 in ExposureSequence",
         [](Exposure &e, const UtString &v, bool c) { return e.setDiaphragmPosition(v, c); },
         [](const Exposure &e, UtString &v) { return e.getDiaphragmPosition(v, -1); }},
        {"LeafPositionBoundaries", "-10\\0\\10", "-10\\10",
         "LeafPositionBoundaries (300A,00BE) VM != 3-n in BeamLimitingDeviceSequence",
         [](Exposure &e, const UtString &v, bool c) { return device(e).setLeafPositionBoundaries(v, c); },
         [](const Exposure &e, UtString &v) { return device(e).getLeafPositionBoundaries(v, -1); }},
        {"LeafJawPositions", "-5\\-5\\5\\5", "-5\\0\\5",
         "LeafJawPositions (300A,011C) VM != 2-2n in BeamLimitingDeviceSequence",
         [](Exposure &e, const UtString &v, bool c) { return device(e).setLeafJawPositions(v, c); },
         [](const Exposure &e, UtString &v) { return device(e).getLeafJawPositions(v, -1); }},
        {"BlockData", "0\\0\\10\\0\\10\\10", "0\\0\\10", "BlockData (300A,0106) VM != 2-2n in BlockSequence",
         [](Exposure &e, const UtString &v, bool c) { return block(e).setBlockData(v, c); },
         [](const Exposure &e, UtString &v) { return block(e).getBlockData(v, -1); }},
    };

    LumExposureSequence exposures;
    Exposure &exposure = add(exposures);
    // NumberOfBlocks, and below it the pair count and the block type, are required: a write
    // without one of them would stop before it reported the rows that follow.
    check(exposure.setNumberOfBlocks("1"));
    // Any number of frames.
    check(exposure.setReferencedFrameNumber("1\\2\\3"));
    auto &leaves = add(exposure.getBeamLimitingDeviceSequence());
    check(leaves.setRTBeamLimitingDeviceType("MLCX"));
    check(leaves.setNumberOfLeafJawPairs("2"));
    auto &blocked = add(exposure.getBlockSequence());
    check(blocked.setBlockType("APERTURE"));
    check(blocked.setBlockNumber("1"));
    check(blocked.setBlockNumberOfPoints("3"));

    std::vector<std::string> warnings;
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.keyword);
        // The checked setter takes the fitting value, then refuses the wrong one and leaves the
        // fitting one stored; the unchecked setter finally stores the wrong one. That step must
        // come last, since the write below needs an exposure with the wrong counts.
        check(c.set(exposure, c.fitting, true));
        EXPECT_EQ(c.set(exposure, c.wrong, true), EC_ValueMultiplicityViolated);
        UtString stored;
        check(c.get(exposure, stored));
        EXPECT_EQ(stored, c.fitting);
        check(c.set(exposure, c.wrong, false));
        warnings.push_back(c.warning);
    }

    // Written and read back with one warning each way per wrong count, and kept.
    KelDataset image;
    LumExposureSequence again;
    {
        LogCapture log(30000);
        // A wrong count gives a warning and not a failure, unlike an absent type 1 attribute, so
        // check passes.
        check(exposures.write(image, "1-n", "3", "RTImageModule"));
        EXPECT_EQ(log.texts(), warnings);
        // Without this the write's warnings would still be in the log when the read's are
        // compared.
        log.clear();
        check(again.read(image, "1-n", "3", "RTImageModule"));
        EXPECT_EQ(log.texts(), warnings);
    }
    for (const CountCase &c : cases) {
        UtString stored;
        // The wrong value comes back as it was set, for example -10\10 for the leaf boundaries,
        // neither cut nor padded.
        check(c.get(again.getItem(0), stored));
        EXPECT_EQ(stored, c.wrong) << c.keyword;
    }
    UtVector<double> diaphragm;
    check(again.getItem(0).getDiaphragmPosition(diaphragm));
    EXPECT_EQ(asVector(diaphragm), (std::vector<double>{-100, 100, -80}));
    // Three diaphragm values are stored, so position 3, the fourth, does not exist and the getter
    // must report a failure.
    double fourth = 0;
    EXPECT_FALSE(again.getItem(0).getDiaphragmPosition(fourth, 3).good());
}

} // namespace
