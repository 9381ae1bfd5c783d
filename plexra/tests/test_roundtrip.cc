// Round trip through a file: sequences built with the setters are written into a dataset and
// saved; pydicom reads the same values back; the library loads the file and reads items that
// write an identical dataset.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "plexra/plexra.h"
#include "plexratest.h"
#include "testutil.h"

namespace {

using namespace plexratest;

// A template because the code items are separate classes with these three setters in common. The
// coding scheme version is no argument here, so the one code that has a version sets it after the
// call.
template <class CodeItem>
void setCode(CodeItem &item, const char *value, const char *scheme, const char *meaning)
{
    check(item.setCodeValue(value));
    check(item.setCodingSchemeDesignator(scheme));
    check(item.setCodeMeaning(meaning));
}

// The sequences of the round trip, built through the setters.
struct Content {
    LumReferencedPatientSequence patients;
    LumIssuerOfAdmissionIDSequence issuers;
    LumProtocolContextSequence contexts;

    // Nested sequences are filled in place: a getter gives the sequence inside its item, and add
    // gives the new item to fill. The test's expected map repeats these values, so both must be
    // changed together.
    void build()
    {
        // Two items with the same class and different instances, so that a lost or swapped item
        // shows: patient0 must end in .1 and patient1 in .2.
        for (const char *uid : {"1.2.826.0.1.3680043.2.1125.1", "1.2.826.0.1.3680043.2.1125.2"}) {
            LumReferencedPatientSequence::Item &patient = add(patients);
            check(patient.setReferencedSOPClassUID("1.2.840.10008.3.1.2.1.4"));
            check(patient.setReferencedSOPInstanceUID(uid));
        }
        LumIssuerOfAdmissionIDSequence::Item &issuer = add(issuers);
        check(issuer.setLocalNamespaceEntityID("Hospital"));
        check(issuer.setUniversalEntityID("1.2.3.4"));
        check(issuer.setUniversalEntityIDType("ISO"));

        LumProtocolContextSequence::Item &context = add(contexts);
        check(context.setValueType("NUM"));
        check(context.setObservationDateTime("20240102030405"));
        LumConceptNameCodeSequence::Item &name = add(context.getConceptNameCodeSequence());
        setCode(name, "113", "DCM", "Dose");
        check(name.setCodingSchemeVersion("01"));
        // The equivalent code sits inside the concept name item, which sits inside the context
        // item, so this value has to survive three levels of nesting.
        setCode(add(name.getEquivalentCodeSequence()), "E1", "SCT", "Equivalent dose");
        check(context.setDateTime("20240102"));
        check(context.setDate("20240103"));
        check(context.setTime("101112"));
        check(context.setPersonName("Doe^Jane"));
        check(context.setUID("1.2.3.4.5"));
        // The literal holds a single backslash. In free text it is an ordinary character, while in
        // setNumericValue below it parts two values, 1.5 and 2.25.
        check(context.setTextValue("Free text\\with a backslash"));
        setCode(add(context.getConceptCodeSequence()), "C1", "99LOCAL", "Concept");
        check(context.setNumericValue("1.5\\2.25"));
        // This setter takes one value and its position, counted from 0. With 0.5 at 0 and -2.0 at
        // 1 the attribute has two values, which the script prints as 0.5\-2.0. The segment numbers
        // below are built the same way.
        check(context.setFloatingPointValue(0.5, 0));
        check(context.setFloatingPointValue(-2.0, 1));
        check(context.setRationalNumeratorValue(-3, 0));
        check(context.setRationalDenominatorValue(7, 0));
        setCode(add(context.getMeasurementUnitsCodeSequence()), "Gy", "UCUM", "Gray");
        LumReferencedSOPSequence::Item &reference = add(context.getReferencedSOPSequence());
        check(reference.setReferencedSOPClassUID("1.2.840.10008.5.1.4.1.1.481.2"));
        check(reference.setReferencedSOPInstanceUID("1.2.3.4.6"));
        check(reference.setReferencedFrameNumber("1\\3"));
        check(reference.setReferencedSegmentNumber(2, 0));
        check(reference.setReferencedSegmentNumber(4, 1));
        LumContentItemModifierSequence::Item &modifier = add(context.getContentItemModifierSequence());
        check(modifier.setValueType("TEXT"));
        setCode(add(modifier.getConceptNameCodeSequence()), "M1", "99LOCAL", "Modifier");
        check(modifier.setTextValue("modifier text"));
    }

    UtCondition write(KelItem &dataset)
    {
        // A later sequence is written only if the one before it succeeded, so the caller gets the
        // first failure and not the result of the last write.
        UtCondition result = patients.write(dataset, "1-n", "3", "PatientModule");
        if (result.good())
            result = issuers.write(dataset, "1-n", "3", "PatientStudyModule");
        if (result.good())
            result = contexts.write(dataset, "1-n", "3", "ScheduledProtocolCodeSequence");
        return result;
    }

    void read(KelItem &dataset)
    {
        // The count, type and module strings are those of write, so a sequence is read under the
        // same rules it was written under.
        check(patients.read(dataset, "1-n", "3", "PatientModule"));
        check(issuers.read(dataset, "1-n", "3", "PatientStudyModule"));
        check(contexts.read(dataset, "1-n", "3", "ScheduledProtocolCodeSequence"));
    }
};

// Prints key=value lines for parseLines and joins multiple values with a backslash, as in the
// setters' strings. A keyword missing in c.get prints as None and spoils the comparison; a missing
// attribute read with a dot raises an exception and ends the script with an error.
const char *const ReadBack = R"(
import sys
import pydicom
ds = pydicom.dcmread(sys.argv[1] if len(sys.argv) > 1 else PATH)
def show(key, value):
    if isinstance(value, (list, pydicom.multival.MultiValue)):
        value = '\\'.join(str(v) for v in value)
    print('%s=%s' % (key, value))
for i, p in enumerate(ds.ReferencedPatientSequence):
    show('patient%d.class' % i, p.ReferencedSOPClassUID)
    show('patient%d.instance' % i, p.ReferencedSOPInstanceUID)
issuer = ds.IssuerOfAdmissionIDSequence[0]
show('issuer', '%s|%s|%s' % (issuer.LocalNamespaceEntityID, issuer.UniversalEntityID, issuer.UniversalEntityIDType))
c = ds.ProtocolContextSequence[0]
for k in ['ValueType', 'ObservationDateTime', 'DateTime', 'Date', 'Time', 'PersonName', 'UID', 'TextValue',
          'NumericValue', 'FloatingPointValue', 'RationalNumeratorValue', 'RationalDenominatorValue']:
    show(k, c.get(k))
name = c.ConceptNameCodeSequence[0]
show('name', '%s|%s|%s|%s' % (name.CodeValue, name.CodingSchemeDesignator, name.CodingSchemeVersion, name.CodeMeaning))
eq = name.EquivalentCodeSequence[0]
show('equivalent', '%s|%s|%s' % (eq.CodeValue, eq.CodingSchemeDesignator, eq.CodeMeaning))
show('concept', c.ConceptCodeSequence[0].CodeMeaning)
show('units', c.MeasurementUnitsCodeSequence[0].CodeValue)
r = c.ReferencedSOPSequence[0]
show('reference', '%s|%s' % (r.ReferencedSOPClassUID, r.ReferencedSOPInstanceUID))
show('frames', r.ReferencedFrameNumber)
show('segments', r.ReferencedSegmentNumber)
m = c.ContentItemModifierSequence[0]
show('modifier', '%s|%s|%s' % (m.ValueType, m.ConceptNameCodeSequence[0].CodeMeaning, m.TextValue))
)";

// Splits at the first equals sign, so a value may hold further ones: units=Gy gives the key units
// and the value Gy. A line without one is skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> parseLines(const std::string &text)
{
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

TEST(RoundTrip, SavedSequencesReadBackAlikeByPydicomAndByTheLibrary)
{
    // Without pydicom the whole test is skipped, the library's own reading of the file included.
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    Content original;
    original.build();
    KelFileFormat file;
    // A reference into file, so what is put here is what saveFile writes out.
    KelDataset &dataset = *file.getDataset();
    dataset.putAndInsertString(KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.481.3");
    dataset.putAndInsertString(KelTagKey(0x0008, 0x0018), "1.2.826.0.1.3680043.2.1125.99");
    check(original.write(dataset));
    const std::string path = testutil::tmpPath("sequences.dcm");
    check(file.saveFile(path));

    std::string printed;
    // The script falls back on PATH when it has no argument, so the assignment goes in front of
    // it. On failure the printed output joins the message.
    ASSERT_EQ(testutil::runPython("PATH = '" + path + "'\n" + ReadBack, &printed), 0) << printed;
    const std::map<std::string, std::string> expected = {
        {"patient0.class", "1.2.840.10008.3.1.2.1.4"},
        {"patient0.instance", "1.2.826.0.1.3680043.2.1125.1"},
        {"patient1.class", "1.2.840.10008.3.1.2.1.4"},
        {"patient1.instance", "1.2.826.0.1.3680043.2.1125.2"},
        {"issuer", "Hospital|1.2.3.4|ISO"},
        {"ValueType", "NUM"},
        {"ObservationDateTime", "20240102030405"},
        {"DateTime", "20240102"},
        {"Date", "20240103"},
        {"Time", "101112"},
        {"PersonName", "Doe^Jane"},
        {"UID", "1.2.3.4.5"},
        {"TextValue", "Free text\\with a backslash"},
        {"NumericValue", "1.5\\2.25"},
        {"FloatingPointValue", "0.5\\-2.0"},
        {"RationalNumeratorValue", "-3"},
        {"RationalDenominatorValue", "7"},
        {"name", "113|DCM|01|Dose"},
        {"equivalent", "E1|SCT|Equivalent dose"},
        {"concept", "Concept"},
        {"units", "Gy"},
        {"reference", "1.2.840.10008.5.1.4.1.1.481.2|1.2.3.4.6"},
        {"frames", "1\\3"},
        {"segments", "2\\4"},
        {"modifier", "TEXT|Modifier|modifier text"},
    };
    // Whole maps are compared, so a missing or an extra key fails as well as a wrong value.
    EXPECT_EQ(parseLines(printed), expected);

    KelFileFormat loaded;
    check(loaded.loadFile(path));
    Content again;
    again.read(*loaded.getDataset());
    // The original is written afresh because dataset also holds the two UIDs, which again does not
    // write.
    KelDataset first, second;
    check(original.write(first));
    check(again.write(second));
    expectAlike(first, second, "");

    // A few values through the getters of the items read again.
    UtString value;
    // Position -1 asks for the whole value as one string, while position 1 below asks for the
    // second number alone.
    again.contexts.getItem(0).getReferencedSOPSequence().getItem(0).getReferencedFrameNumber(value, -1);
    EXPECT_EQ(value, "1\\3");
    double number = 0;
    again.contexts.getItem(0).getFloatingPointValue(number, 1);
    EXPECT_EQ(number, -2.0);
    again.contexts.getItem(0).getConceptNameCodeSequence().getItem(0).getEquivalentCodeSequence().getItem(0)
        .getCodeMeaning(value);
    EXPECT_EQ(value, "Equivalent dose");
}

} // namespace
