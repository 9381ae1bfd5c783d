// LumTreatmentSummaryRecordIOD: the SOP Class UID check (logged from the generated source), the
// read gates of the common modules and the two record modules read every time; the write rules
// by type, with the exact elements a default record leaves after its failed write, the first
// failure and what precedes it, the presence tests of the six optional modules; life cycle with
// nested fraction statuses.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "plexratest.h"

namespace {

using namespace plexratest;
using Iod = LumTreatmentSummaryRecordIOD;
using TextGetter = UtCondition (Iod::*)(UtString &, signed long) const;

// The storage class a record must carry to be read, and the one a write puts in whatever was set
// before.
const char *const SummaryUID = "1.2.840.10008.5.1.4.1.1.481.7";
// A well-formed UID of another class. It serves as the wrong value in the read and write checks,
// and as the class of the plan referenced in the Common Instance Reference case.
const char *const PlanUID = "1.2.840.10008.5.1.4.1.1.481.5";
const char *const SOPClassMessage = "Invalid value for attribute SOPClassUID (0008,0016)";
const KelTagKey SOPClassUIDTag(0x0008, 0x0016);
const KelTagKey SOPInstanceUIDTag(0x0008, 0x0018);
const KelTagKey FractionGroupSummaryTag(0x3008, 0x0220);

// Every value a write requires.
void setRequired(Iod &record)
{
    // These six are the type 1 values whose absence would make a write fail. The SOP Class UID is
    // left out because the write supplies it, and type 2 members because they are written empty.
    // The failure cases start from this state and then break one thing.
    check(record.setStudyInstanceUID(uid(1)));
    check(record.setModality("RTRECORD"));
    check(record.setSeriesInstanceUID(uid(2)));
    check(record.setInstanceNumber("1"));
    check(record.setCurrentTreatmentStatus("ON_TREATMENT"));
    check(record.setSOPInstanceUID(uid(3)));
}

// A fraction group summary of one group with the given fraction numbers.
void addSummary(Iod &record, const char *group, std::initializer_list<const char *> fractions)
{
    LumFractionGroupSummarySequence::Item &summary = add(record.getFractionGroupSummarySequence());
    check(summary.setReferencedFractionGroupNumber(group));
    check(summary.setNumberOfFractionsPlanned("30"));
    // The false passed to the setter lets an empty fraction number through, which a failure case
    // below needs to get an incomplete status into the record. An empty list leaves the group
    // without any status item.
    for (const char *fraction : fractions)
        check(add(summary.getFractionStatusSummarySequence()).setReferencedFractionNumber(fraction, false));
}

// The number of status items in one group. The parameter is the zero-based position in the
// sequence, not the fraction group number: position 0 may hold group "2". Callers must know that
// the item exists.
std::size_t fractions(const Iod &record, std::size_t group)
{
    return record.getFractionGroupSummarySequence().getItem(group).getFractionStatusSummarySequence().getNumberOfItems();
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(TreatmentSummaryRead, AWrongOrMissingSOPClassUIDFailsAndLeavesTheRecordCleared)
{
    // Fills members of several modules and a nested sequence, so that anything left over after the
    // refused read can be seen.
    const auto prepare = [](Iod &record) {
        setRequired(record);
        check(record.setTreatmentStatusComment("Earlier"));
        addSummary(record, "1", {"1"});
    };
    // The refused read must leave even the SOP Class UID empty, neither the storage UID a new
    // record has nor the wrong one found in the dataset.
    const auto cleared = [](Iod &record) {
        EXPECT_EQ(textOf(record, &Iod::getSOPClassUID), "");
        EXPECT_EQ(textOf(record, &Iod::getPatientName), "");
        EXPECT_EQ(textOf(record, &Iod::getTreatmentStatusComment), "");
        EXPECT_EQ(textOf(record, &Iod::getInstanceNumber), "");
        EXPECT_TRUE(record.getFractionGroupSummarySequence().isEmpty());
    };
    expectSOPClassRefused<Iod>(SummaryUID, PlanUID, prepare, cleared);
}

TEST(TreatmentSummaryRead, TheWrongUIDIsReportedFromTheGeneratedCheckWithTheCompilersLocation)
{
    KelDataset dataset;
    put(dataset, 0x0008, 0x0016, PlanUID);
    Iod record;
    LogCapture log(ErrorLevel);
    EXPECT_EQ(record.read(dataset), RT_EC_InvalidValue);
    // Exactly one error may be logged, and the assertion also protects the access to messages()[0]
    // that follows. A further error from a module read after the refusal would break the count.
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].text, SOPClassMessage);
    expectLoggedFromGeneratedSource(log.messages()[0], "LumTreatmentSummaryRecordIOD::checkDatasetForReading",
                                    "lumtreat.cc");
}

TEST(TreatmentSummaryRead, ADatasetWithOnlyTheSOPClassUIDReportsTheAbsentRecordMembers)
{
    Iod record;
    // The record is filled first, so that the read of a nearly empty dataset has something to
    // clear; the checks at the end look for these values.
    setRequired(record);
    addSummary(record, "1", {"1"});
    // The messages name one member from each common module, and from the two record modules every
    // type 1 and type 2 member. Absent members are reported in this way for type 2 as well as type
    // 1.
    expectBareRead(record, SummaryUID,
                   {"PatientName (0010,0010) absent in PatientModule (type 2)",
                    "StudyInstanceUID (0020,000D) absent in GeneralStudyModule (type 1)",
                    "Modality (0008,0060) absent in RTSeriesModule (type 1)",
                    "Manufacturer (0008,0070) absent in GeneralEquipmentModule (type 2)",
                    "InstanceNumber (0020,0013) absent in RTGeneralTreatmentRecordModule (type 1)",
                    "TreatmentDate (3008,0250) absent in RTGeneralTreatmentRecordModule (type 2)",
                    "TreatmentTime (3008,0251) absent in RTGeneralTreatmentRecordModule (type 2)",
                    "ReferencedRTPlanSequence (300C,0002) absent in RTGeneralTreatmentRecordModule (type 2)",
                    "CurrentTreatmentStatus (3008,0200) absent in RTTreatmentSummaryRecordModule (type 1)",
                    "FirstTreatmentDate (3008,0054) absent in RTTreatmentSummaryRecordModule (type 2)",
                    "MostRecentTreatmentDate (3008,0056) absent in RTTreatmentSummaryRecordModule (type 2)",
                    "SOPInstanceUID (0008,0018) absent in SOPCommonModule (type 1)"},
                   {"ClinicalTrial", "TreatmentStatusComment", "SummarySequence", "DoseReferenceSequence",
                    "ReferencedTreatmentRecordSequence"});
    // The UID comes from the dataset, while the status and the group set before the read are gone:
    // an absent attribute empties its member instead of leaving the old value.
    EXPECT_EQ(textOf(record, &Iod::getSOPClassUID), SummaryUID);
    EXPECT_EQ(textOf(record, &Iod::getCurrentTreatmentStatus), "");
    EXPECT_TRUE(record.getFractionGroupSummarySequence().isEmpty());
}

TEST(TreatmentSummaryRead, TheClinicalTrialModulesAreReadOnlyWhenTheDatasetItselfHoldsAGateTag)
{
    // One attribute put into a dataset and the getter that should or should not find it after the
    // read. An empty expected value means that the module was passed over although the dataset
    // held the attribute.
    struct Case {
        const char *name;
        std::function<void(KelItem &)> put;
        TextGetter getter;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {"subject ID alone", [](KelItem &d) { put(d, 0x0012, 0x0040, "S1"); }, &Iod::getClinicalTrialSubjectID, ""},
        {"subject ID with the protocol ID",
         [](KelItem &d) {
             // The subject ID does not open the Clinical Trial Subject module by itself, as the
             // case before shows; the protocol ID beside it does, and then the subject ID is read
             // too.
             put(d, 0x0012, 0x0040, "S1");
             put(d, 0x0012, 0x0020, "P1");
         },
         &Iod::getClinicalTrialSubjectID, "S1"},
        {"time point ID only inside a nested item",
         [](KelItem &d) {
             // The description lies in the dataset itself, but the time point ID that could open
             // the module lies in an item of another sequence. A search that went down into items
             // would find it and read the description.
             put(d, 0x0012, 0x0051, "Week 1");
             put(*addDatasetItem(*addSequence(d, KelTagKey(0x0008, 0x1110))), 0x0012, 0x0050, "TP1");
         },
         &Iod::getClinicalTrialTimePointDescription, ""},
        {"series ID alone", [](KelItem &d) { put(d, 0x0012, 0x0071, "CTS"); }, &Iod::getClinicalTrialSeriesID, ""},
        {"the treatment status, read always", [](KelItem &d) { put(d, 0x3008, 0x0200, "COMPLETED"); },
         &Iod::getCurrentTreatmentStatus, "COMPLETED"},
        {"a first treatment date, read always", [](KelItem &d) { put(d, 0x3008, 0x0054, "20260105"); },
         &Iod::getFirstTreatmentDate, "20260105"},
    };
    for (const Case &c : cases) {
        const auto value = [&c](Iod &record) { return textOf(record, c.getter); };
        // The name goes with each comparison, because all cases fail at this same line and the
        // values alone would not tell them apart.
        EXPECT_EQ(afterRead<Iod>(SummaryUID, c.put, value), c.expected) << c.name;
    }
}

TEST(TreatmentSummaryRead, FaultyRecordValuesAreReportedAndKept)
{
    KelDataset dataset;
    put(dataset, 0x0008, 0x0016, SummaryUID);
    // An element that is present but has no value, which is reported as "empty" and not as
    // "absent".
    ASSERT_TRUE(dataset.insert(new KelCodeString(KelTag(KelTagKey(0x3008, 0x0200)), 0)).good());
    // The doubled backslash is a single one in the string, the DICOM separator between values, so
    // the element holds two dates where one is allowed.
    put(dataset, 0x3008, 0x0250, "20260105\\20260106");
    Iod record;
    LogCapture log(WarningLevel);
    // Faults in the values are logged as warnings and do not fail the read, in contrast to a wrong
    // SOP Class UID.
    EXPECT_TRUE(record.read(dataset).good());
    EXPECT_EQ(log.count(WarningLevel, "CurrentTreatmentStatus (3008,0200) empty in RTTreatmentSummaryRecordModule (type 1)"),
              1);
    EXPECT_EQ(log.count(WarningLevel, "TreatmentDate (3008,0250) VM != 1 in RTGeneralTreatmentRecordModule"), 1);
    EXPECT_EQ(textOf(record, &Iod::getTreatmentDate), "20260105\\20260106");
}

TEST(TreatmentSummaryRead, ASecondReadLeavesNothingOfTheFirstRecord)
{
    Iod first;
    setRequired(first);
    check(first.setTreatmentStatusComment("Paused for a week"));
    // Sponsor and protocol ID go together: the write fails when the module is present without its
    // sponsor, and the protocol ID is a tag that opens the module on reading. Without the latter
    // the first read might not bring the sponsor in.
    check(first.setClinicalTrialSponsorName("Sponsor"));
    check(first.setClinicalTrialProtocolID("P1"));
    addSummary(first, "1", {"1", "2"});
    check(add(first.getTreatmentSummaryMeasuredDoseReferenceSequence()).setCumulativeDoseToDoseReference("12.5"));
    KelDataset firstDataset;
    check(first.write(firstDataset));

    Iod second;
    setRequired(second);
    // The second record differs from the first in both group number and number of fractions, so a
    // group that was kept or merged could not pass for the new one.
    addSummary(second, "2", {"1"});
    KelDataset secondDataset;
    check(second.write(secondDataset));

    Iod record;
    check(record.read(firstDataset));
    // Shows that the first dataset really arrived in the record. Without this the empty values
    // after the second read would prove nothing.
    ASSERT_EQ(fractions(record, 0), 2u);
    EXPECT_EQ(textOf(record, &Iod::getClinicalTrialSponsorName), "Sponsor");
    check(record.read(secondDataset));
    EXPECT_EQ(textOf(record, &Iod::getTreatmentStatusComment), "");
    EXPECT_EQ(textOf(record, &Iod::getClinicalTrialSponsorName), "");
    EXPECT_TRUE(record.getTreatmentSummaryMeasuredDoseReferenceSequence().isEmpty());
    // One item, not two: the second read replaces the sequence instead of appending to it. The
    // group number "2" checked below shows that the remaining item is the new one.
    ASSERT_EQ(record.getFractionGroupSummarySequence().getNumberOfItems(), 1u);
    EXPECT_EQ(fractions(record, 0), 1u);
    UtString group;
    record.getFractionGroupSummarySequence().getItem(0).getReferencedFractionGroupNumber(group, 0);
    EXPECT_EQ(std::string(group), "2");
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(TreatmentSummaryWrite, AFreshRecordWritesThePatientsTypeTwoMembersAndFailsAtTheStudyUID)
{
    expectNewObjectWriteFailsAtTheStudyUID<Iod>();
}

TEST(TreatmentSummaryWrite, TheRequiredValuesAloneWriteTheModulesWrittenAlwaysWithTheirTypeTwoMembersEmpty)
{
    Iod record;
    setRequired(record);
    // A wrong UID set on purpose. The end of the test finds the storage UID both in the dataset
    // and in the record, so the write corrects the record as well as its output.
    check(record.setSOPClassUID(PlanUID));
    KelDataset dataset;
    // Kept: an attribute the record leaves out (type 3, empty). Replaced: a type-2 one it writes.
    put(dataset, 0x3008, 0x0202, "Old comment");
    put(dataset, 0x3008, 0x0054, "20000101");
    {
        LogCapture log(WarningLevel);
        ASSERT_TRUE(record.write(dataset).good());
        EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    }
    // The 25 tags in ascending order: the SOP Class UID, the six values of setRequired, the old
    // comment put in by hand, and seventeen type 2 members that nothing set.
    const std::vector<KelTagKey> written = {
        {0x0008, 0x0016}, {0x0008, 0x0018}, {0x0008, 0x0020}, {0x0008, 0x0030}, {0x0008, 0x0050},
        {0x0008, 0x0060}, {0x0008, 0x0070}, {0x0008, 0x0090}, {0x0008, 0x1070}, {0x0010, 0x0010},
        {0x0010, 0x0020}, {0x0010, 0x0030}, {0x0010, 0x0040}, {0x0020, 0x000D}, {0x0020, 0x000E},
        {0x0020, 0x0010}, {0x0020, 0x0011}, {0x0020, 0x0013}, {0x3008, 0x0054}, {0x3008, 0x0056},
        {0x3008, 0x0200}, {0x3008, 0x0202}, {0x3008, 0x0250}, {0x3008, 0x0251}, {0x300C, 0x0002}};
    // Must stop the test on a difference, because the loop uses the dataset's count to index the
    // expected list. Comparing by position also catches a wrong tag that leaves the count right.
    ASSERT_EQ(dataset.card(), written.size());
    for (unsigned long i = 0; i < dataset.card(); ++i)
        EXPECT_EQ(dataset.getElement(i)->getTag().getKey(), written[i]);
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x3008, 0x0202)), "Old comment");
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x3008, 0x0054)), "");
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x3008, 0x0200)), "ON_TREATMENT");
    // An empty type 2 sequence is still written, as a sequence element with no items, so it is
    // checked for existence before its count.
    ASSERT_NE(findSequence(dataset, KelTagKey(0x300C, 0x0002)), nullptr);
    EXPECT_EQ(findSequence(dataset, KelTagKey(0x300C, 0x0002))->card(), 0u);
    EXPECT_EQ(stringIn(dataset, SOPClassUIDTag), SummaryUID);
    EXPECT_EQ(textOf(record, &Iod::getSOPClassUID), SummaryUID);

    // Written again into the same dataset: the same dataset.
    KelDataset again;
    put(again, 0x3008, 0x0202, "Old comment");
    put(again, 0x3008, 0x0054, "20000101");
    // The first write meets the two old values, the second meets its own output. Equality with the
    // dataset above shows that no element or item is added the second time.
    check(record.write(again));
    check(record.write(again));
    expectAlike(dataset, again, "record");
}

TEST(TreatmentSummaryWrite, TheFirstFailureEndsTheWriteAfterWhatPrecedesIt)
{
    const KelTagKey manufacturer(0x0008, 0x0070), treatmentDate(0x3008, 0x0250), treatmentTime(0x3008, 0x0251);
    const KelTagKey mostRecent(0x3008, 0x0056), measured(0x3008, 0x00E0), calculated(0x3008, 0x0050);
    // Each case names what it breaks, the message expected, and two tags around the point of
    // failure: one written before it and one that is not reached. For InstanceNumber, Manufacturer
    // from the earlier equipment module is there and TreatmentDate, which follows in the same
    // module, is not.
    const std::vector<WriteFailureCase<Iod>> cases = {
        {"InstanceNumber", [](Iod &r) { check(r.setInstanceNumber("", false)); },
         "InstanceNumber (0020,0013) absent in RTGeneralTreatmentRecordModule (type 1)", manufacturer, treatmentDate},
        {"CurrentTreatmentStatus", [](Iod &r) { check(r.setCurrentTreatmentStatus("", false)); },
         "CurrentTreatmentStatus (3008,0200) absent in RTTreatmentSummaryRecordModule (type 1)", treatmentTime,
         KelTagKey(0x3008, 0x0054)},
        {"a fraction status without its number", [](Iod &r) { addSummary(r, "1", {"1", ""}); },
         "ReferencedFractionNumber (3008,0223) absent in FractionStatusSummarySequence (type 1)", mostRecent,
         FractionGroupSummaryTag},
        {"a calculated summary dose without its cumulative dose",
         [](Iod &r) {
             // The measured dose is complete and its sequence goes into the dataset; the
             // calculated one has only a description and stops the write. The pair shows that the
             // measured sequence is written first and is not taken back.
             check(add(r.getTreatmentSummaryMeasuredDoseReferenceSequence()).setCumulativeDoseToDoseReference("60"));
             check(add(r.getTreatmentSummaryCalculatedDoseReferenceSequence()).setDoseReferenceDescription("PTV"));
         },
         "CumulativeDoseToDoseReference (3008,0052) absent in TreatmentSummaryCalculatedDoseReferenceSequence (type 1)",
         measured, calculated},
        {"ClinicalTrialSponsorName beside a site name", [](Iod &r) { check(r.setClinicalTrialSiteName("Site")); },
         "ClinicalTrialSponsorName (0012,0010) absent in ClinicalTrialSubjectModule (type 1)",
         KelTagKey(0x0010, 0x0040), KelTagKey(0x0012, 0x0031)},
    };
    // Each failure comes before the SOP Common module: neither UID goes in.
    expectWriteFailures(cases, setRequired, {SOPClassUIDTag, SOPInstanceUIDTag});
}

TEST(TreatmentSummaryWrite, ASOPClassUIDIsTheStorageUIDOnceWrittenAndAnInvalidRecordIsRefused)
{
    // Set to another UID: the storage UID afterwards, also when the write fails.
    Iod other;
    // Nothing else is set, so the write fails for lack of the required values. The record's UID
    // has been replaced all the same, while the failed dataset is not looked at.
    check(other.setSOPClassUID(PlanUID));
    KelDataset failed;
    EXPECT_EQ(other.write(failed), RT_EC_InvalidValue);
    EXPECT_EQ(textOf(other, &Iod::getSOPClassUID), SummaryUID);

    // Cleared and copied: empty in the copy too, until its write.
    Iod cleared;
    // Clearing empties the UID that the constructor sets. The copy must take over that empty value
    // instead of starting with the storage UID, and setRequired does not set it, so the UID found
    // in the dataset comes from the write.
    cleared.clear();
    Iod copy(cleared);
    EXPECT_EQ(textOf(copy, &Iod::getSOPClassUID), "");
    setRequired(copy);
    KelDataset dataset;
    check(copy.write(dataset));
    EXPECT_EQ(stringIn(dataset, SOPClassUIDTag), SummaryUID);


    expectInvalidObjectRefused<Iod>(setRequired, PlanUID);
}

TEST(TreatmentSummaryWrite, PresenceTestsDecideWhichOptionalModulesAreWritten)
{
    // Each case gives the presence test, a value that makes the module present, a second step
    // where the module needs more values before it can be written, and a tag that tells whether it
    // was. For the trial subject the site name makes it present, but sponsor and protocol ID must
    // follow. Its tag, like those of the trial study and series, is a member that the case does
    // not set.
    const std::vector<PresenceCase<Iod>> cases = {
        {"ClinicalTrialSubject", &Iod::isClinicalTrialSubjectModulePresent,
         [](Iod &r) { check(r.setClinicalTrialSiteName("Site")); },
         [](Iod &r) {
             check(r.setClinicalTrialSponsorName("Sponsor"));
             check(r.setClinicalTrialProtocolID("P1"));
         },
         KelTagKey(0x0012, 0x0021)},
        {"PatientStudy", &Iod::isPatientStudyModulePresent, [](Iod &r) { check(r.setPatientAge("054Y")); }, nullptr,
         KelTagKey(0x0010, 0x1010)},
        {"ClinicalTrialStudy", &Iod::isClinicalTrialStudyModulePresent,
         [](Iod &r) { check(r.setLongitudinalTemporalEventType("ENROLLMENT")); }, nullptr, KelTagKey(0x0012, 0x0050)},
        {"ClinicalTrialSeries", &Iod::isClinicalTrialSeriesModulePresent,
         [](Iod &r) { check(r.setClinicalTrialSeriesDescription("Series")); }, nullptr, KelTagKey(0x0012, 0x0060)},
        {"GeneralReference", &Iod::isGeneralReferenceModulePresent,
         [](Iod &r) { check(r.setDerivationDescription("Summed from the session records")); }, nullptr,
         KelTagKey(0x0008, 0x2111)},
        {"CommonInstanceReference", &Iod::isCommonInstanceReferenceModulePresent,
         [](Iod &r) {
             // The plan of another study, by its study, series and instance.
             LumStudiesContainingOtherReferencedInstancesSequence::Item &study =
                 add(r.getStudiesContainingOtherReferencedInstancesSequence());
             // Study, series and instance each carry their own UIDs at their own level of nesting,
             // and each item is added to the one just created above it.
             check(study.setStudyInstanceUID(uid(10)));
             LumReferencedSeriesSequence::Item &series = add(study.getReferencedSeriesSequence());
             check(series.setSeriesInstanceUID(uid(11)));
             LumReferencedInstanceSequence::Item &plan = add(series.getReferencedInstanceSequence());
             check(plan.setReferencedSOPClassUID(PlanUID));
             check(plan.setReferencedSOPInstanceUID(uid(12)));
         },
         nullptr, KelTagKey(0x0008, 0x1200)},
    };
    expectPresenceDecidesWrite(cases, setRequired);

    // A present Clinical Trial Series module writes its coordinating centre empty, its series ID
    // not at all.
    Iod series;
    setRequired(series);
    check(series.setClinicalTrialSeriesDescription("Series"));
    KelDataset dataset;
    check(series.write(dataset));
    // Existence is asserted apart from the value, since the point is an element that is there and
    // empty, unlike the series ID, which must not be there at all.
    ASSERT_TRUE(dataset.tagExists(KelTagKey(0x0012, 0x0060)));
    EXPECT_EQ(stringIn(dataset, KelTagKey(0x0012, 0x0060)), "");
    EXPECT_FALSE(dataset.tagExists(KelTagKey(0x0012, 0x0071)));
}

// ---------------------------------------------------------------------------------------------
// Life cycle and accessors

TEST(TreatmentSummaryObject, CopiesOwnTheirFractionGroupSummariesDownToTheStatuses)
{
    // A new record already has the storage UID, whereas a cleared one has an empty UID, as the end
    // of this test shows. The two states are not interchangeable.
    Iod fresh;
    EXPECT_TRUE(fresh.isValid());
    EXPECT_EQ(textOf(fresh, &Iod::getSOPClassUID), SummaryUID);
    EXPECT_EQ(textOf(fresh, &Iod::getCurrentTreatmentStatus), "");
    EXPECT_TRUE(fresh.getFractionGroupSummarySequence().isValid());

    // Held by pointer so that the source can be destroyed before the copies are looked at again; a
    // copy that shared its items would then refer to freed ones.
    auto source = std::make_unique<Iod>();
    setRequired(*source);
    addSummary(*source, "1", {"1", "2", "3"});
    Iod copy(*source);
    Iod assigned;
    // The target of the assignment already holds two groups, so the assignment has to drop them.
    // If it appended, three groups would be found below instead of one.
    addSummary(assigned, "9", {"1"});
    addSummary(assigned, "8", {});
    assigned = *source;
    for (Iod *target : {&copy, &assigned}) {
        ASSERT_EQ(target->getFractionGroupSummarySequence().getNumberOfItems(), 1u);
        // Each target loses one of its three statuses. The source must still count 3 afterwards
        // and each target 2, which could not be if two of the records shared the nested sequence.
        check(target->getFractionGroupSummarySequence().getItem(0).getFractionStatusSummarySequence().removeItem(0));
        check(target->setCurrentTreatmentStatus("COMPLETED"));
    }
    EXPECT_EQ(fractions(*source, 0), 3u);
    EXPECT_EQ(textOf(*source, &Iod::getCurrentTreatmentStatus), "ON_TREATMENT");
    source.reset();
    EXPECT_EQ(fractions(copy, 0), 2u);
    EXPECT_EQ(fractions(assigned, 0), 2u);

    // Self-assignment must leave the items where they are. The same address before and after shows
    // that the sequence was not emptied and built anew, which would also invalidate references
    // held by callers.
    LumFractionGroupSummarySequence::Item *first = &assigned.getFractionGroupSummarySequence().getItem(0);
    Iod &self = assigned;
    assigned = self;
    EXPECT_EQ(&assigned.getFractionGroupSummarySequence().getItem(0), first);
    EXPECT_EQ(fractions(assigned, 0), 2u);

    // Clearing leaves the sequence valid and empty, so the record can be filled again.
    assigned.clear();
    EXPECT_TRUE(assigned.isValid());
    EXPECT_TRUE(assigned.getFractionGroupSummarySequence().isEmpty());
    EXPECT_EQ(textOf(assigned, &Iod::getSOPClassUID), "");
}

TEST(TreatmentSummaryObject, TheRecordAccessorsFollowTheirRows)
{
    Iod record;
    check(record.setInstanceNumber("12"));
    int number = 0;
    // This getter converts the stored text to a number; the 0 is the position of the value,
    // counted from zero.
    check(record.getInstanceNumber(number, 0));
    EXPECT_EQ(number, 12);
    // With true as second argument the setter checks the value and refuses it: text where a number
    // belongs, two values where one is allowed, and a date not in the form YYYYMMDD. With false,
    // as in the failure cases above, an empty type 1 value is let through.
    EXPECT_TRUE(record.setInstanceNumber("x", true).bad());
    EXPECT_TRUE(record.setCurrentTreatmentStatus("ON_TREATMENT\\PAUSED", true).bad());
    EXPECT_TRUE(record.setFirstTreatmentDate("5 Jan 2026", true).bad());
    // A refused value is not stored, so the member stays as empty as it was.
    EXPECT_EQ(textOf(record, &Iod::getFirstTreatmentDate), "");
    check(record.setTreatmentStatusComment("a \\ backslash")); // ST: no VM check
    EXPECT_EQ(textOf(record, &Iod::getTreatmentStatusComment), "a \\ backslash");
    // Compares addresses, not contents: the const and the non-const accessor must both give the
    // record's own sequence, otherwise items added through one would be missing from the other.
    const Iod &constant = record;
    EXPECT_EQ(&constant.getReferencedRTPlanSequence(), &record.getReferencedRTPlanSequence());
    EXPECT_EQ(&constant.getTreatmentSummaryCalculatedDoseReferenceSequence(),
              &record.getTreatmentSummaryCalculatedDoseReferenceSequence());
}

} // namespace
