// A dose-like tree of the RT Dose and image sequences, written by pydicom: histograms with their
// ROIs, dose ROIs, the references to a plan (fraction group, beams, control points, brachy
// setup) and to a treatment record, an icon with pixel data, a real world value mapping with
// units and quantity definitions, a modality LUT and a frame extraction. The library reads it
// without a finding, hands out its values and writes a file in which pydicom finds every
// attribute and item unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "testutil.h"

namespace {

using namespace plexratest;

// The sequences as an RT Dose holds them, each with the type and module name its holder passes.
struct DoseTree {
    // These eight members share no base class that the code relies on, so each() visits them
    // through a generic callable. read() fills them from a dataset and write() puts them into
    // another, so a sequence added here also needs a step in each() and a new expected count in
    // the test.
    LumDVHSequence dvhs;
    LumRTDoseROISequence doseROIs;
    LumReferencedRTPlanSequence plans;
    LumReferencedTreatmentRecordSequenceInRTDoseModule records;
    LumIconImageSequence icons;
    LumRealWorldValueMappingSequence mappings;
    LumModalityLUTSequence modalityLUTs;
    LumFrameExtractionSequence frames;

    // Calls f(sequence, type, module name) for each sequence in the holders' order while the
    // results are good; returns the last result.
    template <class F>
    UtCondition each(F f)
    {
        // Starting from a good result lets the first step run. Afterwards this variable holds the
        // result of the last sequence that was actually visited.
        UtCondition result = EC_Normal;
        // The auto parameter lets one lambda take eight unrelated sequence types. It captures
        // result by reference, so a failure in one step is seen by the ones after it.
        auto step = [&](auto &seq, const char *type, const char *module) {
            // Once a call fails, the remaining steps do nothing and the failed result stays in
            // place. If records failed, for example, icons, mappings, modalityLUTs and frames
            // would not be touched and the caller would get the error from records.
            if (result.good())
                result = f(seq, type, module);
        };
        // Type 1 marks an attribute as required, 1C as required under a condition and 3 as
        // optional. The same values serve reading and writing, so both directions apply the same
        // rule to a sequence.
        step(dvhs, "1", "RTDVHModule");
        step(doseROIs, "1", "RTDoseROIModule");
        step(plans, "1C", "RTDoseModule");
        step(records, "1C", "RTDoseModule");
        step(icons, "3", "GeneralImageModule");
        step(mappings, "3", "GeneralImageModule");
        step(modalityLUTs, "1C", "ModalityLUTModule");
        step(frames, "1", "FrameExtractionModule");
        return result;
    }

    UtCondition read(KelItem &dataset)
    {
        // The multiplicity 1-n is the same for all eight sequences, while type and module differ
        // and come from each().
        return each([&](auto &seq, const char *type, const char *module) {
            return seq.read(dataset, "1-n", type, module);
        });
    }

    UtCondition write(KelItem &dataset)
    {
        return each([&](auto &seq, const char *type, const char *module) {
            return seq.write(dataset, "1-n", type, module);
        });
    }
};

// The script uses INPUT without defining it, so an assignment has to be put in front before it
// runs. The values here are the ones the getter checks in the test expect, and the element count
// checked at the end also depends on them, so a change here has to be carried over there.
const char *const WriteTree = R"(
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian

def item(**values):
    d = Dataset()
    for k, v in values.items():
        setattr(d, k, v)
    return d

def code(value, scheme, meaning):
    return item(CodeValue=value, CodingSchemeDesignator=scheme, CodeMeaning=meaning)

ds = Dataset()
ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.2'
ds.SOPInstanceUID = '1.2.826.0.1.3680043.2.1125.7.1'
ds.DVHSequence = Sequence([
    item(DVHReferencedROISequence=Sequence([item(ReferencedROINumber=1, DVHROIContributionType='INCLUDED'),
                                            item(ReferencedROINumber=4, DVHROIContributionType='EXCLUDED')]),
         DVHType='CUMULATIVE', DoseUnits='GY', DoseType='PHYSICAL', DVHDoseScaling='1.0',
         DVHVolumeUnits='CM3', DVHNumberOfBins=3, DVHData=['0.5', '120.0', '0.5', '80.25', '0.5', '10.0'],
         DVHMinimumDose='0.1', DVHMaximumDose='1.6', DVHMeanDose='0.9'),
    item(DVHReferencedROISequence=Sequence([item(ReferencedROINumber=2, DVHROIContributionType='INCLUDED')]),
         DVHType='DIFFERENTIAL', DoseUnits='GY', DoseType='PHYSICAL', DVHDoseScaling='0.01',
         DVHVolumeUnits='PERCENT', DVHNumberOfBins=1, DVHData=['150', '100']),
])
ds.RTDoseROISequence = Sequence([item(ReferencedROINumber=3, DoseUnits='GY', DoseValue='2.5')])
beam = lambda number, ranges: item(ReferencedBeamNumber=number, ReferencedControlPointSequence=Sequence(
    [item(ReferencedStartControlPointIndex=a, ReferencedStopControlPointIndex=b) for a, b in ranges]))
ds.ReferencedRTPlanSequence = Sequence([item(
    ReferencedSOPClassUID='1.2.840.10008.5.1.4.1.1.481.5', ReferencedSOPInstanceUID='1.2.826.0.1.3680043.2.1125.7.2',
    ReferencedFractionGroupSequence=Sequence([item(
        ReferencedFractionGroupNumber=1,
        ReferencedBeamSequence=Sequence([beam(1, [(0, 4), (10, 2)]), item(ReferencedBeamNumber=2)]),
        ReferencedBrachyApplicationSetupSequence=Sequence([item(ReferencedBrachyApplicationSetupNumber=7)]))]))])
ds.ReferencedTreatmentRecordSequence = Sequence([item(
    ReferencedSOPClassUID='1.2.840.10008.5.1.4.1.1.481.4', ReferencedSOPInstanceUID='1.2.826.0.1.3680043.2.1125.7.3',
    ReferencedBeamSequence=Sequence([beam(1, [(0, 4)])]))])
icon = item(SamplesPerPixel=1, PhotometricInterpretation='MONOCHROME2', Rows=4, Columns=4, BitsAllocated=8,
            BitsStored=8, HighBit=7, PixelRepresentation=0, SmallestImagePixelValue=0, LargestImagePixelValue=255)
icon.add_new(0x7FE00010, 'OB', bytes(range(0, 256, 16)))
ds.IconImageSequence = Sequence([icon])
mapping = item(RealWorldValueFirstValueMapped=0, RealWorldValueLastValueMapped=65535,
               RealWorldValueIntercept=0.0, RealWorldValueSlope=0.001, LUTExplanation='Dose in Gy', LUTLabel='DOSE',
               MeasurementUnitsCodeSequence=Sequence([code('Gy', 'UCUM', 'Gray')]),
               QuantityDefinitionSequence=Sequence([item(
                   ValueType='CODE', ConceptNameCodeSequence=Sequence([code('246205007', 'SCT', 'Quantity')]),
                   ConceptCodeSequence=Sequence([code('113', 'DCM', 'Absorbed dose')]))]))
ds.RealWorldValueMappingSequence = Sequence([mapping])
lut = item(LUTExplanation='Linear', ModalityLUTType='US')
lut.add_new(0x00283002, 'US', [4, 0, 16])
lut.add_new(0x00283006, 'OW', bytes([0, 0, 1, 0, 2, 0, 255, 255]))
ds.ModalityLUTSequence = Sequence([lut])
ds.FrameExtractionSequence = Sequence([item(MultiFrameSourceSOPInstanceUID='1.2.826.0.1.3680043.2.1125.7.4',
                                            SimpleFrameList=[1, 3, 5])])
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = ds.SOPClassUID
meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.file_meta = meta
ds.is_little_endian = True
ds.is_implicit_VR = False
pydicom.dcmwrite(INPUT, ds, write_like_original=False)
)";

// pydicom compares the sequences of both files and counts what it compared.
const char *const CompareTrees = R"(
import pydicom
a = pydicom.dcmread(INPUT)
b = pydicom.dcmread(OUTPUT)
for element in a:
    if element.VR == 'SQ' and b.get(element.tag) != element:
        print('difference in %s:\n%s\n----\n%s' % (element.keyword, element, b.get(element.tag)))
print('sequences=%d' % sum(1 for e in a if e.VR == 'SQ'))
print('elements=%d' % sum(1 for _ in a.iterall()))
print('added=%d' % sum(1 for e in b if e.VR == 'SQ' and e.tag not in a))
)";

std::string pyString(const std::string &text)
{
    // The quotes turn a path into a Python string literal that can be assigned to INPUT or OUTPUT
    // ahead of a script.
    return "'" + text + "'";
}

TEST(DoseSequenceFile, ATreeWrittenByPydicomReadsWritesAndSavesUnchanged)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const std::string input = testutil::tmpPath("dose_tree.dcm");
    const std::string output = testutil::tmpPath("dose_tree_saved.dcm");
    std::string printed;
    // This is an assertion because everything below needs the file the script writes. The script's
    // output is shown if it fails.
    ASSERT_EQ(testutil::runPython("INPUT = " + pyString(input) + "\n" + WriteTree, &printed), 0) << printed;

    KelFileFormat file;
    check(file.loadFile(input.c_str()));
    DoseTree tree;
    {
        // The capture has to exist before read() runs, and the block ends it before the getters
        // are called, so only messages from reading count. A good result alone would not show that
        // a finding was merely logged.
        LogCapture log(30000);
        check(tree.read(*file.getDataset()));
        EXPECT_TRUE(log.texts().empty()) << ::testing::PrintToString(log.texts());
    }

    // The values through the getters, down to the innermost items.
    UtVector<double> bins;
    // Three bins give six numbers, as each bin is a pair of dose width and volume. All of them are
    // exact in binary, so comparing doubles for equality is sound.
    check(tree.dvhs.getItem(0).getDVHData(bins));
    EXPECT_EQ(bins, (UtVector<double>{0.5, 120.0, 0.5, 80.25, 0.5, 10.0}));
    UtString text;
    check(tree.dvhs.getItem(0).getDVHReferencedROISequence().getItem(1).getDVHROIContributionType(text));
    EXPECT_EQ(text, "EXCLUDED");
    double dose = 0;
    check(tree.doseROIs.getItem(0).getDoseValue(dose));
    EXPECT_EQ(dose, 2.5);
    // The reference is const and points to the group used in several checks below, so the removals
    // further down are made on a copy.
    const LumReferencedFractionGroupSequence::Item &group =
        tree.plans.getItem(0).getReferencedFractionGroupSequence().getItem(0);
    int index = 0;
    // Beam 1 was written with the ranges (0, 4) and (10, 2). Item 1 is the second range, which
    // starts at 10 and stops at 2.
    check(group.getReferencedBeamSequence().getItem(0).getReferencedControlPointSequence().getItem(1)
              .getReferencedStopControlPointIndex(index));
    EXPECT_EQ(index, 2) << "a stop index below its start index is kept as it is";
    // The second beam was written with its number alone. Its missing control point sequence shows
    // up as one with zero items.
    EXPECT_EQ(group.getReferencedBeamSequence().getItem(1).getReferencedControlPointSequence().getNumberOfItems(), 0u);
    check(group.getReferencedBrachyApplicationSetupSequence().getItem(0).getReferencedBrachyApplicationSetupNumber(index));
    EXPECT_EQ(index, 7);
    unsigned char *pixels = nullptr;
    check(tree.icons.getItem(0).getPixelData().getUint8Array(pixels));
    ASSERT_NE(pixels, nullptr);
    // The icon holds 4 x 4 = 16 bytes that rise in steps of 16, so the last one, at index 15, is
    // 15 * 16 = 240.
    EXPECT_EQ(pixels[15], 240);
    double slope = 0;
    check(tree.mappings.getItem(0).getRealWorldValueSlope(slope, 0));
    // 0.001 has no exact binary form, but the slope is stored as a 64-bit double, so the script
    // and this literal round to the same value.
    EXPECT_EQ(slope, 0.001);
    check(tree.mappings.getItem(0).getQuantityDefinitionSequence().getItem(0).getConceptCodeSequence().getItem(0)
              .getCodeMeaning(text));
    EXPECT_EQ(text, "Absorbed dose");
    unsigned short *words = nullptr;
    unsigned long count = 0;
    // The count is in 16-bit words, not bytes. The eight bytes 0,0, 1,0, 2,0, 255,255 are little
    // endian and give 0, 1, 2 and 65535. The assertion on the count protects the access to
    // words[3].
    check(tree.modalityLUTs.getItem(0).getLUTData(words, &count));
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(words[3], 65535);
    unsigned int frame = 0;
    // The position counts from zero, so 2 selects the third entry of 1, 3, 5.
    check(tree.frames.getItem(0).getSimpleFrameList(frame, 2));
    EXPECT_EQ(frame, 5u);

    // The same beam under the fraction group (its first range only) and under the treatment
    // record writes alike.
    KelDataset underGroup, underRecord;
    // The removals must not reach the tree, which is written in full further down. If the copy
    // shared its items with the tree, pydicom would report the plan sequence as different.
    LumReferencedBeamSequenceInRTDoseModule first(group.getReferencedBeamSequence());
    // Dropping item 1 removes beam 2, which the treatment record does not have.
    check(first.removeItem(1));
    // Dropping the range (10, 2) leaves beam 1 with (0, 4), exactly what the record's beam holds.
    check(first.getItem(0).getReferencedControlPointSequence().removeItem(1));
    check(first.write(underGroup, "1-n", "1C", "ReferencedFractionGroupSequence"));
    check(tree.records.getItem(0).getReferencedBeamSequence().write(underRecord, "1-n", "1C",
                                                                     "ReferencedTreatmentRecordSequence"));
    expectAlike(underGroup, underRecord, "ReferencedBeamSequence");

    KelFileFormat saved;
    // The reference leads to the dataset inside saved, so what is written to out is what
    // saveFile() stores.
    KelDataset &out = *saved.getDataset();
    // The tree carries sequences only, so the class and instance UIDs are set by hand to the
    // values of the input file.
    check(out.putAndInsertString(KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.481.2"));
    check(out.putAndInsertString(KelTagKey(0x0008, 0x0018), "1.2.826.0.1.3680043.2.1125.7.1"));
    {
        LogCapture log(30000);
        check(tree.write(out));
        EXPECT_TRUE(log.texts().empty()) << ::testing::PrintToString(log.texts());
    }
    check(saved.saveFile(output.c_str()));

    std::string compared;
    // An exit code of 0 only shows that the script ran to its end. Differences are printed rather
    // than raised, so the checks on the text below decide the outcome.
    ASSERT_EQ(testutil::runPython("INPUT = " + pyString(input) + "\nOUTPUT = " + pyString(output) + "\n" +
                                      CompareTrees,
                                  &compared),
              0)
        << compared;
    EXPECT_EQ(compared.find("difference"), std::string::npos) << compared;
    // This count keeps the check for differences from passing because nothing was compared. The
    // line break in the pattern stops a number such as 80 from matching.
    EXPECT_NE(compared.find("sequences=8\n"), std::string::npos) << compared;
    // The script's loop walks the input's elements and so cannot notice a sequence that exists
    // only in the saved file. This count covers that direction at the top level.
    EXPECT_NE(compared.find("added=0\n"), std::string::npos) << compared;
    // Every element the script wrote, in every item, was compared.
    EXPECT_NE(compared.find("elements=96\n"), std::string::npos) << compared;
}

} // namespace
