// Each RT object when memory runs out: every allocation of a load, a read, setters (of the object
// and of a nested item), a write and a save is made to fail in turn, on a file of each object and
// on pydicom's dose saved in big endian and deflated. The step that meets the failure returns
// EC_MemoryExhausted (never throws; a failure the library works around must lose nothing), leaks
// nothing (the sanitizer build checks leaks at exit), and the objects stay usable: a failed read
// leaves the object cleared, a failed setter, write or save leaves it as it was, and once memory
// is there again the same objects give the very file a run without failures gives.
#include <gtest/gtest.h>

#include <cstddef>
#include <iostream>
#include <string>

#include "failingalloc.h"
#include "plexra/plexra.h"
#include "plexratest.h"
#include "test_image_fixture.h"
#include "testutil.h"

namespace {

using namespace plexratest;

// A patient identifier with its issuer's qualifiers: two levels of sequences in every object.
template <class Object>
void addOtherPatientID(Object &object)
{
    LumOtherPatientIDsSequence::Item &other = add(object.getOtherPatientIDsSequence());
    check(other.setPatientID("ID-2"));
    check(other.setTypeOfPatientID("TEXT"));
    LumIssuerOfPatientIDQualifiersSequence::Item &issuer = add(other.getIssuerOfPatientIDQualifiersSequence());
    check(issuer.setUniversalEntityID(uid(9)));
    check(issuer.setUniversalEntityIDType("ISO"));
}

template <class Object>
void setPatient(Object &object, const char *modality)
{
    check(object.setPatientName("Doe^John"));
    check(object.setPatientID("ID-1"));
    check(object.setStudyInstanceUID(uid(1)));
    check(object.setModality(modality));
    check(object.setSeriesInstanceUID(uid(2)));
    check(object.setSOPInstanceUID(uid(3)));
    addOtherPatientID(object);
}

void fill(LumPlanIOD &plan)
{
    setPatient(plan, "RTPLAN");
    check(plan.setRTPlanLabel("Prostate"));
    check(plan.setRTPlanGeometry("PATIENT"));
    LumReferencedStructureSetSequence::Item &structures = add(plan.getReferencedStructureSetSequence());
    check(structures.setReferencedSOPClassUID("1.2.840.10008.5.1.4.1.1.481.3"));
    check(structures.setReferencedSOPInstanceUID(uid(5)));
}

void fill(LumIonPlanIOD &plan)
{
    setPatient(plan, "RTPLAN");
    check(plan.setFrameOfReferenceUID(uid(4)));
    check(plan.setRTPlanLabel("Proton plan"));
    check(plan.setRTPlanGeometry("TREATMENT_DEVICE"));
}

void fill(LumDoseIOD &dose)
{
    setPatient(dose, "RTDOSE");
    check(dose.setFrameOfReferenceUID(uid(4)));
    check(dose.setDoseUnits("GY"));
    check(dose.setDoseType("PHYSICAL"));
    check(dose.setDoseSummationType("PLAN"));
    LumReferencedRTPlanSequence::Item &plan = add(dose.getReferencedRTPlanSequence());
    check(plan.setReferencedSOPClassUID("1.2.840.10008.5.1.4.1.1.481.5"));
    check(plan.setReferencedSOPInstanceUID(uid(5)));
}

void fill(LumImageIOD &image)
{
    imagetest::setRequired(image);
    check(image.setPatientName("Doe^John"));
    addOtherPatientID(image);
    const unsigned short words[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    check(image.getPixelData().putUint16Array(words, 12));
}

void fill(LumStructureSetIOD &set)
{
    setPatient(set, "RTSTRUCT");
    check(set.setStructureSetLabel("Plan A"));
    check(set.setInstanceCreationDate("20240105"));
    LumStructureSetROISequence::Item &roi = add(set.getStructureSetROISequence());
    check(roi.setROINumber("1"));
    check(roi.setReferencedFrameOfReferenceUID(uid(4)));
    check(roi.setROIName("PTV"));
    check(add(set.getROIContourSequence()).setReferencedROINumber("1"));
    LumRTROIObservationsSequence::Item &observation = add(set.getRTROIObservationsSequence());
    check(observation.setObservationNumber("1"));
    check(observation.setReferencedROINumber("1"));
}

void fill(LumIonBeamsTreatmentRecordIOD &record)
{
    setPatient(record, "RTRECORD");
    check(record.setInstanceNumber("1"));
    check(add(record.getTreatmentMachineSequence()).setTreatmentMachineName("Gantry 1"));
    check(record.setPrimaryDosimeterUnit("NP"));
    fillSessionBeam(add(record.getTreatmentSessionIonBeamSequence()), 1);
}

void fill(LumTreatmentSummaryRecordIOD &record)
{
    setPatient(record, "RTRECORD");
    check(record.setInstanceNumber("1"));
    check(record.setCurrentTreatmentStatus("ON_TREATMENT"));
}

// Where a round stopped.
enum Step { Load, Read, SetName, SetItem, Write, Save, Done };
const char *const StepNames[] = {"load", "read", "setter", "item's setter", "write", "save", "done"};

// The type of the first other patient identifier; empty when there is none.
template <class Object>
std::string firstIDType(Object &object)
{
    LumOtherPatientIDsSequence &others = object.getOtherPatientIDsSequence();
    UtString type;
    if (others.gotoFirstItem().good())
        others.getCurrentItem().getTypeOfPatientID(type);
    return type;
}

// A write of the object into a new dataset and its save to output.
template <class Object>
UtCondition writeAndSave(Object &object, const UtFilename &output, Step &step)
{
    KelFileFormat written;
    step = Write;
    UtCondition result = object.write(*written.getDataset());
    if (result.good()) {
        step = Save;
        result = written.saveFile(output);
    }
    if (result.good())
        step = Done;
    return result;
}

// One load of the file, read into the object, a setter of the object and one of an item, a write
// into a new dataset and a save to output (the file names are made beforehand: a caller's
// conversions are not the library's). Returns the condition of the step that failed (or of the
// save) and that step.
template <class Object>
UtCondition round(Object &object, const UtFilename &input, const UtFilename &output, Step &step)
{
    step = Load;
    KelFileFormat file;
    UtCondition result = file.loadFile(input);
    if (result.good()) {
        step = Read;
        result = object.read(*file.getDataset());
    }
    if (result.good()) {
        step = SetName;
        result = object.setPatientName("Roe^Jane");
    }
    if (result.good()) {
        step = SetItem;
        LumOtherPatientIDsSequence &others = object.getOtherPatientIDsSequence();
        result = others.gotoFirstItem();
        if (result.good())
            result = others.getCurrentItem().setTypeOfPatientID("RFID");
    }
    if (result.good())
        step = Write;
    return result.good() ? writeAndSave(object, output, step) : result;
}

// Fails each allocation of a round over the file at input (which holds the patient that fill
// gives) in turn and checks what the failed step leaves.
template <class Object>
void expectEveryAllocationFailureIsMemoryExhausted(const std::string &name, const std::string &input)
{
    const std::string output = testutil::tmpPath(name + "-out.dcm");
    const std::string expectedPath = testutil::tmpPath(name + "-expected.dcm");
    Object reference;
    Step step = Load;
    check(round(reference, input, expectedPath, step));
    const std::string expected = testutil::readFile(expectedPath);
    ASSERT_FALSE(expected.empty());

    // One object for every round: what a failed round leaves is what the next one starts from.
    Object object;
    const UtFilename inputName(input), outputName(output);
    std::size_t allocations = 0;
    for (std::size_t n = 1; n < 1000000; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        UtCondition result = EC_Normal;
        bool failed = false;
        {
            failingalloc::Failing failing(failingalloc::nthAllocation(n));
            try {
                result = round(object, inputName, outputName, step);
            } catch (...) {
                failing.disarm();
                ADD_FAILURE() << "an exception left the " << StepNames[step];
                return;
            }
            failing.disarm();
            failed = failing.failed();
            allocations = failing.count();
        }
        if (result.good()) {
            // A failure the library could work around (a file it could not map is read) must
            // lose nothing.
            EXPECT_TRUE(testutil::readFile(output) == expected) << "a value lost";
            if (!failed) {
                std::cout << name << ": " << allocations << " allocations, each failed in turn\n";
                return;
            }
            continue;
        }
        EXPECT_EQ(result, EC_MemoryExhausted) << "after the " << StepNames[step];
        if (step == Read) {
            EXPECT_EQ(textOf(object, &Object::getPatientName), "") << "a failed read leaves a part";
            EXPECT_EQ(textOf(object, &Object::getSOPInstanceUID), "") << "a failed read leaves a part";
        } else if (step == SetName) {
            EXPECT_EQ(textOf(object, &Object::getPatientName), "Doe^John") << "a failed setter changes";
        } else if (step == SetItem) {
            EXPECT_EQ(firstIDType(object), "TEXT") << "a failed setter changes";
        } else if (step == Write || step == Save) {
            // Unchanged by the failure: the same object writes the whole file.
            check(writeAndSave(object, outputName, step));
            EXPECT_TRUE(testutil::readFile(output) == expected) << "changed by a failed " << StepNames[step];
        }
        if (::testing::Test::HasFailure())
            return; // one allocation's report is enough
    }
    ADD_FAILURE() << "no round ran without a failure";
}

template <class Object>
class OutOfMemory : public ::testing::Test {};

using Objects = ::testing::Types<LumPlanIOD, LumIonPlanIOD, LumDoseIOD, LumImageIOD, LumStructureSetIOD,
                                 LumIonBeamsTreatmentRecordIOD, LumTreatmentSummaryRecordIOD>;

// The test names, in the order of Objects.
struct ObjectNames {
    template <class Object>
    static std::string GetName(int i)
    {
        static const char *const names[] = {"Plan", "IonPlan", "Dose", "Image", "StructureSet",
                                            "IonTreatmentRecord", "TreatmentSummaryRecord"};
        return names[i];
    }
};

TYPED_TEST_SUITE(OutOfMemory, Objects, ObjectNames);

// One test per object, so that they run in parallel; each object is built with fill and saved.
TYPED_TEST(OutOfMemory, EveryFailedAllocationIsMemoryExhausted)
{
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->type_param();
    const std::string input = testutil::tmpPath(name + ".dcm");
    TypeParam built;
    fill(built);
    KelFileFormat file;
    check(built.write(*file.getDataset()));
    check(file.saveFile(input.c_str()));
    expectEveryAllocationFailureIsMemoryExhausted<TypeParam>(name, input);
}

// pydicom's RT Dose with the patient that fill gives the other objects.
const char *const PydicomDose = R"(
import pydicom
from pydicom.dataset import Dataset
ds = pydicom.dcmread('/usr/lib/python3/dist-packages/pydicom/data/test_files/rtdose.dcm')
ds.PatientName = 'Doe^John'
issuer = Dataset()
issuer.UniversalEntityID = '1.2.3.9'
issuer.UniversalEntityIDType = 'ISO'
other = Dataset()
other.PatientID = 'ID-2'
other.TypeOfPatientID = 'TEXT'
other.IssuerOfPatientIDQualifiersSequence = [issuer]
ds.OtherPatientIDsSequence = [other]
)";

// The encodings whose files are read into buffers of their own (a copy that is swapped, an
// inflated dataset), given by their pydicom names.
class OutOfMemoryInEncoding : public ::testing::TestWithParam<const char *> {};

TEST_P(OutOfMemoryInEncoding, EveryFailedAllocationOfADoseIsMemoryExhausted)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    const std::string name = std::string("PydicomDose") + GetParam();
    const std::string input = testutil::tmpPath(name + ".dcm");
    ASSERT_NO_FATAL_FAILURE(writePydicomFile(input, PydicomDose, GetParam()));
    expectEveryAllocationFailureIsMemoryExhausted<LumDoseIOD>(name, input);
}

INSTANTIATE_TEST_SUITE_P(Buffered, OutOfMemoryInEncoding,
                         ::testing::Values("ExplicitVRBigEndian", "DeflatedExplicitVRLittleEndian"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
