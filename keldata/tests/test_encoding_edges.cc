// Where an encoding needs care: big-endian pixel data swapped by its word size, elements of
// known tags stored as UN, values too long for explicit VR's 2-byte length, elements whose VR
// differs in kind from the dictionary's, which implicit VR cannot carry, and the record offsets
// of a Media Storage Directory that a save moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <keldata/keldata.h>

#include "dsbytes.h"
#include "testutil.h"

using dsbytes::Writer;
using namespace dsbytes::xfer;

namespace {

constexpr const char *kRTDose = "1.2.840.10008.5.1.4.1.1.481.2";
const std::string kPydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";

KelElement *elementOf(KelItem &item, unsigned short g, unsigned short e)
{
    KelElement *elem = nullptr;
    return item.findAndGetElement(KelTagKey(g, e), elem).good() ? elem : nullptr;
}

std::string textOf(KelItem &item, unsigned short g, unsigned short e)
{
    KelElement *elem = elementOf(item, g, e);
    UtString text = "<missing>";
    if (elem)
        elem->getUtStringArray(text);
    return text;
}

std::string vrOf(KelItem &item, unsigned short g, unsigned short e)
{
    KelElement *elem = elementOf(item, g, e);
    return elem ? elem->getTag().getVR().getVRName() : "<missing>";
}

/// The numbers of a DS, FL or IS element through its own getters.
std::vector<double> numbersOf(KelItem &item, unsigned short g, unsigned short e)
{
    KelElement *elem = elementOf(item, g, e);
    if (!elem)
        return {};
    UtVector<double> decimals;
    if (elem->getFloat64Vector(decimals).good())
        return std::vector<double>(decimals.begin(), decimals.end());
    std::vector<double> values;
    for (unsigned long i = 0;; ++i) {
        float f;
        int n;
        if (elem->getFloat32(f, i).good())
            values.push_back(f);
        else if (elem->getSint32(n, i).good())
            values.push_back(n);
        else
            return values;
    }
}

std::string py(const std::string &text) { return "'" + text + "'"; }

#define REQUIRE_PYDICOM()                                                                \
    do {                                                                                 \
        if (!testutil::havePydicom())                                                    \
            GTEST_SKIP() << "pydicom is not importable";                                 \
    } while (0)

// ---------------------------------------------------------------------------------------
// Big-endian pixel data.

// pydicom writes an explicit VR big endian dose for each word size and pixel data VR, with
// values whose halves differ, and prints pixel_array; then, given a saved file, its pixel_array.
const char *const kBigEndianDoses = R"(
values = {16: [0xA47D, 1, 0x0102, 0x8000, 0xFFFF, 7], 32: [0xDDBAA47D, 1, 0x01020304, 0x80000000, 0xFFFFFFFF, 70000]}
for bits in (16, 32):
    for vr in ('OW', 'OB'):
        name = PREFIX + '%d_%s.dcm' % (bits, vr)
        write_dose(name, bits, 0, numpy.array(values[bits], dtype='>u%d' % (bits // 8)), 1, 3, 2, [0, 1], '0.5',
                   ExplicitVRBigEndian, vr, '2.25.%d' % bits)
        print(' '.join(str(int(v)) for v in pydicom.dcmread(name).pixel_array.ravel()))
)";

TEST(encodingEdges, BigEndianPixelDataIsSwappedByBitsAllocated)
{
    REQUIRE_PYDICOM();
    const std::string prefix = testutil::tmpPath("be_dose_");
    std::string printed;
    ASSERT_EQ(testutil::runPython(std::string(testutil::PydicomDose) + "PREFIX = " + py(prefix) + kBigEndianDoses,
                                  &printed),
              0)
        << printed;
    std::istringstream lines(printed);
    for (unsigned bits : {16u, 32u})
        for (const char *vr : {"OW", "OB"}) {
            const std::string name = prefix + std::to_string(bits) + "_" + vr + ".dcm";
            SCOPED_TRACE(name);
            const std::vector<double> expected = testutil::numbersOfLine(lines);
            ASSERT_EQ(expected.size(), 6u) << printed;

            // The values keldata holds, in the machine's order.
            KelFileFormat file;
            ASSERT_TRUE(file.loadFile(name).good());
            KelElement *pixels = elementOf(*file.getDataset(), 0x7FE0, 0x0010);
            ASSERT_NE(pixels, nullptr);
            const KelValue &value = pixels->getValue();
            ASSERT_EQ(value.length(), 6u * bits / 8);
            std::vector<double> ours;
            for (std::uint32_t i = 0; i < value.length(); i += bits / 8) {
                std::uint32_t v = 0;
                if (bits == 16) {
                    std::uint16_t w;
                    std::memcpy(&w, value.data() + i, 2);
                    v = w;
                } else {
                    std::memcpy(&v, value.data() + i, 4);
                }
                ours.push_back(v);
            }
            EXPECT_EQ(ours, expected);

            // And what a later reader finds in the file a save writes.
            const std::string saved = testutil::tmpPath("be_dose_saved.dcm");
            ASSERT_TRUE(file.saveFile(saved).good());
            std::string again;
            ASSERT_EQ(testutil::runPython("import pydicom\nprint(' '.join(str(int(v)) for v in pydicom.dcmread(" +
                                              py(saved) + ").pixel_array.ravel()))\n",
                                          &again),
                      0)
                << again;
            std::istringstream back(again);
            EXPECT_EQ(testutil::numbersOfLine(back), expected);
        }
}

// ---------------------------------------------------------------------------------------
// Elements stored as UN.

TEST(encodingEdges, UnOfAKnownTagReadsAsTheDictionaryVR)
{
    // The value of a UN element is the implicit VR little endian encoding of its VR, also in a
    // big endian file.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big endian" : "little endian");
        Writer w(true, big);
        Writer little(false, false);
        w.elem(0x0008, 0x0016, "UN", dsbytes::text(kRTDose, '\0'));
        w.elem(0x0028, 0x0010, "UN", little.us(0x0102));
        w.elem(0x0028, 0x0103, "US", w.us(1));
        w.elem(0x0028, 0x0106, "UN", little.us(0xFFFE)); // US or SS: Pixel Representation says SS
        w.elem(0x0029, 0x0010, "UN", "KORVID  ");          // private: stays UN
        // A sequence stored as UN with a defined length: its items are implicit VR.
        const std::string items = Writer(false).item().elem(0x0008, 0x1155, "", dsbytes::text("2.25.9", '\0')).itemEnd().str();
        w.elem(0x300C, 0x0002, "UN", items);
        w.elem(0x300C, 0x0004, "UN", "NOTITEMS"); // a sequence by the dictionary, but no items: kept
        w.elem(0x3004, 0x000E, "UN", "0.25");
        std::string spots;
        for (float f : {1.5f, -2.0f}) {
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            spots += little.ul(bits);
        }
        w.elem(0x300A, 0x0394, "UN", spots);
        const std::string bytes = dsbytes::part10(big ? kExplicitBE : kExplicitLE, w.str());
        KelFileFormat file;
        ASSERT_TRUE(file.loadBuffer(bytes.data(), bytes.size()).good());
        KelDataset &ds = *file.getDataset();
        struct Expect {
            unsigned short g, e;
            const char *vr, *text;
        };
        for (const Expect &x : std::vector<Expect>{{0x0008, 0x0016, "UI", kRTDose},
                                                   {0x0028, 0x0010, "US", "258"},
                                                   {0x0028, 0x0106, "SS", "-2"},
                                                   {0x0029, 0x0010, "UN", "4b\\4f\\52\\56\\49\\44\\20\\20"},
                                                   {0x300C, 0x0004, "UN", "4e\\4f\\54\\49\\54\\45\\4d\\53"},
                                                   {0x3004, 0x000E, "DS", "0.25"},
                                                   {0x300A, 0x0394, "FL", "1.5\\-2"}}) {
            EXPECT_EQ(vrOf(ds, x.g, x.e), x.vr) << KelTagKey(x.g, x.e);
            EXPECT_EQ(textOf(ds, x.g, x.e), x.text) << KelTagKey(x.g, x.e);
        }
        KelSequenceOfItems *seq = nullptr;
        ASSERT_TRUE(ds.findAndGetSequence(KelTagKey(0x300C, 0x0002), seq).good());
        ASSERT_EQ(seq->card(), 1u);
        EXPECT_EQ(textOf(*seq->getItem(0), 0x0008, 0x1155), "2.25.9");
    }

    // "US or SS" stays UN when nothing in the dataset says which.
    Writer w;
    w.elem(0x0028, 0x0106, "UN", w.us(5));
    const std::string bytes = dsbytes::part10(kExplicitLE, w.str());
    KelFileFormat file;
    ASSERT_TRUE(file.loadBuffer(bytes.data(), bytes.size()).good());
    EXPECT_EQ(vrOf(*file.getDataset(), 0x0028, 0x0106), "UN");
}

TEST(encodingEdges, AFileStoredAsUnReadsItsAttributes)
{
    const std::string path = kPydicomFiles + "rtdose_rle.dcm";
    if (testutil::readFile(path).empty())
        GTEST_SKIP() << path << " is not installed";
    KelFileFormat file;
    ASSERT_TRUE(file.loadFile(path).good());
    KelDataset &ds = *file.getDataset();
    EXPECT_EQ(vrOf(ds, 0x0008, 0x0016), "UI");
    EXPECT_EQ(textOf(ds, 0x0008, 0x0016), kRTDose);
    EXPECT_EQ(textOf(ds, 0x0008, 0x0060), "RTDOSE");
    EXPECT_EQ(textOf(ds, 0x0028, 0x0100), "32");
    EXPECT_EQ(textOf(ds, 0x0028, 0x0008), "15");
}

// ---------------------------------------------------------------------------------------
// Values longer than a 2-byte length.

TEST(encodingEdges, LongValuesAreSavedAsUnAndReadBack)
{
    struct Case {
        unsigned short g, e;
        const char *vr;
        std::vector<double> values;
    };
    std::vector<double> dvh, spots, frames;
    for (int i = 0; i < 14000; ++i)
        dvh.push_back(i % 2 ? 0.25 * i : 1000.5 - i / 16.0);
    for (int i = 0; i < 2 * 8300; ++i)
        spots.push_back((i % 401) * 0.5 - 100);
    for (int i = 0; i < 12000; ++i)
        frames.push_back(100000 + i);
    const std::vector<Case> cases = {
        {0x3004, 0x0058, "DS", dvh},    // DVH Data
        {0x300A, 0x0394, "FL", spots},  // Scan Spot Position Map
        {0x0008, 0x1160, "IS", frames}, // Referenced Frame Number
    };
    KelFileFormat file;
    KelDataset &ds = *file.getDataset();
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0008, 0x0016), kRTDose).good());
    ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0008, 0x0018), "2.25.17").good());
    for (const Case &c : cases) {
        std::ostringstream text;
        text.precision(17);
        for (std::size_t i = 0; i < c.values.size(); ++i)
            text << (i ? "\\" : "") << c.values[i];
        ASSERT_TRUE(ds.putAndInsertString(KelTagKey(c.g, c.e), text.str().c_str()).good()) << c.vr;
    }
    // The same in a sequence item.
    KelSequenceOfItems *seq = new KelSequenceOfItems(KelTag(KelTagKey(0x300A, 0x03A8)));
    KelItem *item = new KelItem();
    ASSERT_TRUE(item->putAndInsertString(KelTagKey(0x300A, 0x0394), textOf(ds, 0x300A, 0x0394).c_str()).good());
    ASSERT_TRUE(seq->append(item).good());
    ASSERT_TRUE(ds.insert(seq).good());

    const std::string path = testutil::tmpPath("long_values.dcm");
    ASSERT_TRUE(file.saveFile(path).good());
    const std::string bytes = testutil::readFile(path);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vr);
        // Tag, "UN", two reserved bytes and a 4-byte length.
        std::string header = Writer().u16(c.g).u16(c.e).str() + "UN" + std::string(2, '\0');
        EXPECT_NE(bytes.find(header), std::string::npos);
    }

    KelFileFormat back;
    ASSERT_TRUE(back.loadFile(path).good());
    KelSequenceOfItems *backSeq = nullptr;
    ASSERT_TRUE(back.getDataset()->findAndGetSequence(KelTagKey(0x300A, 0x03A8), backSeq).good());
    ASSERT_EQ(backSeq->card(), 1u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vr);
        EXPECT_EQ(vrOf(*back.getDataset(), c.g, c.e), c.vr);
        EXPECT_EQ(numbersOf(*back.getDataset(), c.g, c.e), c.values);
    }
    EXPECT_EQ(numbersOf(*backSeq->getItem(0), 0x300A, 0x0394), spots);

    REQUIRE_PYDICOM();
    std::string printed;
    // pydicom keeps such a UN value as bytes; its converters of the dictionary's VR read them.
    ASSERT_EQ(testutil::runPython("import pydicom\n"
                                  "from pydicom.datadict import dictionary_VR\n"
                                  "from pydicom.dataelem import RawDataElement\n"
                                  "from pydicom.values import convert_value\n"
                                  "def values(e):\n"
                                  "    assert e.VR == 'UN', e.VR\n"
                                  "    vr = dictionary_VR(e.tag)\n"
                                  "    return convert_value(vr, RawDataElement(e.tag, vr, len(e.value), e.value, 0, False, True))\n"
                                  "ds = pydicom.dcmread(" + py(path) + ")\n"
                                  "for e in (ds[0x30040058], ds[0x300A0394], ds[0x00081160], ds[0x300A03A8][0][0x300A0394]):\n"
                                  "    print(' '.join(repr(float(x)) for x in values(e)))\n",
                                  &printed),
              0)
        << printed;
    std::istringstream lines(printed);
    for (const Case &c : cases)
        EXPECT_EQ(testutil::numbersOfLine(lines), c.values) << c.vr;
    EXPECT_EQ(testutil::numbersOfLine(lines), spots);
}

TEST(encodingEdges, ALongNumberSavesOnlyWhereItReadsBackInItsVR)
{
    // Written as UN, a number too long for its 2-byte length is read in the dictionary's VR (of
    // "US or SS", by the Pixel Representation of its item): the save refuses one of another VR,
    // and leaves the target as it was.
    struct Case {
        unsigned short g, e;
        KelEVR vr;
        int pixelRepresentation; // of the dataset, -1 for none
        bool saved;
    };
    const Case cases[] = {
        {0x0018, 0x9087, EVR_FL, -1, false}, // Diffusion b-value, FD
        {0x0018, 0x9219, EVR_US, -1, false}, // Tag Angle Second Axis, SS
        {0x0028, 0x9001, EVR_US, -1, false}, // Data Point Rows, UL
        {0x0070, 0x0022, EVR_FL, -1, true},  // Graphic Data, FL
        {0x0028, 0x0106, EVR_US, 1, false},  // Smallest Image Pixel Value, US or SS
        {0x0028, 0x0106, EVR_US, 0, true},
        {0x0028, 0x0106, EVR_SS, 1, true},
        {0x0028, 0x0106, EVR_SS, -1, true},  // stays UN: nothing says which
    };
    for (const Case &c : cases) {
        const KelTagKey key(c.g, c.e);
        SCOPED_TRACE(key.toString());
        KelFileFormat file;
        KelDataset &ds = *file.getDataset();
        ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0008, 0x0016), kRTDose).good());
        ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0008, 0x0018), "2.25.18").good());
        if (c.pixelRepresentation >= 0) {
            ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0028, 0x0103), std::to_string(c.pixelRepresentation).c_str()).good());
        }
        std::string bytes(70000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + 1);
        KelValue value;
        ASSERT_TRUE(value.assign(bytes.data(), bytes.size()));
        std::unique_ptr<KelElement> e(kelNewElement(KelTag(key, KelVR(c.vr))));
        ASSERT_TRUE(e && e->setValue(value).good());
        ASSERT_TRUE(ds.insert(e.get()).good());
        e.release();

        const std::string target = testutil::tmpPath("long_number.dcm");
        ASSERT_TRUE(testutil::writeFile(target, "old content"));
        const UtCondition result = file.saveFile(target);
        if (!c.saved) {
            EXPECT_EQ(result, UtCondition(EC_CorruptedData));
            EXPECT_NE(std::string(result.text()).find(key.toString()), std::string::npos) << result.text();
            EXPECT_EQ(testutil::readFile(target), "old content");
            continue;
        }
        ASSERT_TRUE(result.good()) << result.text();
        KelFileFormat back;
        ASSERT_TRUE(back.loadFile(target).good());
        EXPECT_EQ(vrOf(*back.getDataset(), c.g, c.e), c.pixelRepresentation < 0 && c.g == 0x0028 ? "UN" : KelVR(c.vr).getVRName());
        const KelElement *again = elementOf(*back.getDataset(), c.g, c.e);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(std::string(reinterpret_cast<const char *>(again->getValue().data()), again->getValue().length()) ==
                    bytes);
    }
}

// pydicom writes an implicit VR file whose Modality LUT has 40,000 entries (80,000 bytes, too
// long for a 2-byte length), then, given the file a save wrote, prints the VR it reads for the
// LUT Data and whether apply_modality_lut maps every input as it does with the first file.
const char *const kLongLut = R"(
import numpy
from pydicom.pixel_data_handlers.util import apply_modality_lut
from pydicom.sequence import Sequence
if SAVED is None:
    lut = Dataset()
    lut.LUTDescriptor = [40000, 100, 16]
    lut.ModalityLUTType = 'HU'
    lut.add_new(0x00283006, 'US', [(i * 37) % 65536 for i in range(40000)])
    ds = Dataset()
    ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.1'
    ds.SOPInstanceUID = '2.25.40000'
    ds.ModalityLUTSequence = Sequence([lut])
    save(ds, SOURCE, ImplicitVRLittleEndian)
else:
    a, b = pydicom.dcmread(SOURCE), pydicom.dcmread(SAVED)
    inputs = numpy.arange(0, 40200, dtype=numpy.uint16)
    print(b.ModalityLUTSequence[0]['LUTData'].VR, numpy.array_equal(apply_modality_lut(inputs, a), apply_modality_lut(inputs, b)))
)";

TEST(encodingEdges, ALongLookupTableIsSavedAsOWAndReadBack)
{
    // A value of a tag whose dictionary VR allows OW goes out as OW, the VR other readers take
    // a lookup table's words from; UN is kept for the others (LongValuesAreSavedAsUnAndReadBack).
    REQUIRE_PYDICOM();
    const std::string source = testutil::tmpPath("long_lut_implicit.dcm");
    const std::string saved = testutil::tmpPath("long_lut_saved.dcm");
    const auto script = [&](const std::string &savedName) {
        return std::string(testutil::PydicomSave) + "SOURCE = " + py(source) + "\nSAVED = " + savedName + "\n" + kLongLut;
    };
    std::string printed;
    ASSERT_EQ(testutil::runPython(script("None"), &printed), 0) << printed;

    KelFileFormat file;
    ASSERT_TRUE(file.loadFile(source).good());
    KelSequenceOfItems *luts = nullptr;
    ASSERT_TRUE(file.getDataset()->findAndGetSequence(KelTagKey(0x0028, 0x3000), luts).good());
    ASSERT_EQ(luts->card(), 1u);
    KelElement *data = elementOf(*luts->getItem(0), 0x0028, 0x3006);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->getValue().length(), 80000u);
    const std::string words(reinterpret_cast<const char *>(data->getValue().data()), 80000);
    ASSERT_TRUE(file.saveFile(saved).good());

    // Tag, "OW", two reserved bytes and the 4-byte length.
    const std::string header = Writer().u16(0x0028).u16(0x3006).str() + "OW" + std::string(2, '\0') + Writer().ul(80000);
    EXPECT_NE(testutil::readFile(saved).find(header), std::string::npos);

    KelFileFormat back;
    ASSERT_TRUE(back.loadFile(saved).good());
    ASSERT_TRUE(back.getDataset()->findAndGetSequence(KelTagKey(0x0028, 0x3000), luts).good());
    ASSERT_EQ(luts->card(), 1u);
    EXPECT_EQ(vrOf(*luts->getItem(0), 0x0028, 0x3006), "OW");
    const KelElement *again = elementOf(*luts->getItem(0), 0x0028, 0x3006);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(again->getValue().data()), again->getValue().length()), words);
    unsigned short *table = nullptr;
    ASSERT_TRUE(again->getUint16Array(table).good());
    EXPECT_EQ(table[39999], (39999 * 37) % 65536);

    ASSERT_EQ(testutil::runPython(script(py(saved)), &printed), 0) << printed;
    EXPECT_EQ(printed, "OW True\n");
}

// ---------------------------------------------------------------------------------------
// Elements whose VR differs in kind from the dictionary's.

// pydicom writes explicit VR files that each hold one such element between others: a sequence
// stored as UN whose items are explicit VR (of defined and of undefined length), a value under a
// sequence's tag (SH, UN bytes that are no items but for the padding byte of a save, and an
// empty SH), a sequence under a text's tag, text under a number's tag, numbers of a VR other
// than the dictionary's (of the same width and kind as its O-VR, or not), bytes and an empty
// value under a number's tag, and numbers of the VRs it allows. Last, a sequence stored as UN whose implicit VR item's
// first element has a 4-byte length whose low bytes spell "OB" (16,975 bytes of "A"): private
// and of undefined length, or Procedure Code Sequence.
const char *const kKindFixtures = R"(
import struct
from pydicom.dataelem import DataElement, RawDataElement
from pydicom.filebase import DicomBytesIO
from pydicom.filewriter import write_dataset
from pydicom.sequence import Sequence
pydicom.config.replace_un_with_known_vr = False # keeps the UN elements as written
def explicit_items(items):
    out = b''
    for item in items:
        fp = DicomBytesIO()
        fp.is_little_endian = True
        fp.is_implicit_VR = False
        write_dataset(fp, item)
        out += b'\xfe\xff\x00\xe0' + len(fp.getvalue()).to_bytes(4, 'little') + fp.getvalue()
    return out
def implicit_item(tag, value, undefined_length):
    element = (tag >> 16).to_bytes(2, 'little') + (tag & 0xFFFF).to_bytes(2, 'little') + len(value).to_bytes(4, 'little') + value
    if undefined_length:
        return b'\xfe\xff\x00\xe0\xff\xff\xff\xff' + element + b'\xfe\xff\x0d\xe0\x00\x00\x00\x00'
    return b'\xfe\xff\x00\xe0' + len(element).to_bytes(4, 'little') + element
def raw_un(tag, value, undefined_length=False):
    # Written as it stands: no padding byte after the items, and the sequence delimiter when undefined.
    return RawDataElement(pydicom.tag.Tag(tag), 'UN', 0xFFFFFFFF if undefined_length else len(value), value, 0, False, True)
plan = Dataset()
plan.ReferencedSOPClassUID = '1.2.840.10008.5.1.4.1.1.481.5'
plan.ReferencedSOPInstanceUID = '2.25.32'
group = Dataset()
group.ReferencedFractionGroupNumber = 2
plan.ReferencedFractionGroupSequence = Sequence([group])
other = Dataset()
other.ReferencedSOPClassUID = '1.2.840.10008.5.1.4.1.1.481.5'
other.ReferencedSOPInstanceUID = '2.25.33'
code = Dataset()
code.CodeValue = 'X1'
elements = {
    'un_explicit_items': DataElement(0x300C0002, 'UN', explicit_items([plan, other])),
    'un_explicit_items_undefined': DataElement(0x300C0002, 'UN', explicit_items([plan]), is_undefined_length=True),
    'sh_under_sequence': DataElement(0x300C0060, 'SH', 'RS1'),
    'un_no_items': DataElement(0x300C0060, 'UN', b'NOTITEMS'),
    'sequence_under_text': DataElement(0x00100020, 'SQ', Sequence([code])),
    'text_under_binary': DataElement(0x00280010, 'SH', '512'),
    'empty_sh_under_sequence': DataElement(0x00081115, 'SH', ''),
    'fl_under_fd': DataElement(0x00189087, 'FL', 1000.0),
    'us_under_ss': DataElement(0x00189219, 'US', 65535),
    'ul_under_us': DataElement(0x00280010, 'UL', 512),
    'us_under_ow': DataElement(0x00281202, 'US', [200, 20, 8]),
    'fl_under_of': DataElement(0x00660016, 'FL', [1.5, -2.0]),
    'ul_under_ol': DataElement(0x00660040, 'UL', [7, 70000]),
    'fd_under_od': DataElement(0x00660022, 'FD', [0.1, -3.0]),
    'uv_under_ov': DataElement(0x00720081, 'UV', [2 ** 40]),
    'od_under_fl': DataElement(0x00180013, 'OD', struct.pack('<d', 1.5)),
    'ob_under_fd': DataElement(0x00189087, 'OB', b'\x01\x02\x03\x04'),
    'empty_us_under_fd': DataElement(0x00189087, 'US', None),
    'ss_under_lut_data': DataElement(0x00283006, 'SS', [-5, 3]),
    'ss_lut_descriptor': DataElement(0x00283002, 'SS', [-1, 0, 16]),
    'un_seven_bytes_under_sequence': raw_un(0x00081115, b'\xfe\xff\x00\xe0\x00\x00\x00'),
    'allowed_numbers': [DataElement(0x00280103, 'US', 1), DataElement(0x00280106, 'SS', -5),
                        DataElement(0x00189087, 'FD', 1000.0)],
    'un_private_implicit_item': [DataElement(0x00090010, 'LO', 'ACME 1.0'),
                                 raw_un(0x00091010, implicit_item(0x00091011, b'A' * 0x424F, True), True)],
    'un_procedure_code_implicit_item': raw_un(0x00081032, implicit_item(0x00080100, b'A' * 0x424F, False)),
}
for name, element in elements.items():
    ds = Dataset()
    ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.2'
    ds.SOPInstanceUID = '2.25.31'
    ds.PatientName = 'Doe^Jane'
    ds.ApprovalStatus = 'APPROVED'
    for e in element if isinstance(element, list) else [element]:
        ds[e.tag] = e
    save(ds, PREFIX + name + '.dcm', ExplicitVRLittleEndian)
)";

TEST(encodingEdges, EachSaveLoadsAgainWithTheSameValuesOrIsRefused)
{
    REQUIRE_PYDICOM();
    const std::string prefix = testutil::tmpPath("kind_");
    std::string printed;
    ASSERT_EQ(testutil::runPython(std::string(testutil::PydicomSave) + "PREFIX = " + py(prefix) + kKindFixtures, &printed), 0)
        << printed;
    // Which saves refuse the element, as no reader would read it back as it is.
    enum Refused { NoSave, Implicit, Both };
    // How the implicit VR save reads back where it reads the element in another VR.
    enum Back { Same, Empty, SameBytes };
    struct Case {
        const char *name;
        unsigned short g, e;
        const char *vr;                   // of the element as loaded
        Refused refused;
        const char *implicitVR = nullptr; // what an implicit VR reader reads it as, when not vr
        Back back = Same;                 // and what it holds then
        // pydicom's path to a value of 16,975 bytes of "A" it must find in each saved file, where it
        // takes the source's items for explicit VR and so cannot be compared with it
        const char *longValue = nullptr;
    };
    const std::vector<Case> cases = {
        {"un_explicit_items", 0x300C, 0x0002, "SQ", NoSave},
        {"un_explicit_items_undefined", 0x300C, 0x0002, "SQ", NoSave},
        {"sh_under_sequence", 0x300C, 0x0060, "SH", Implicit},
        {"un_no_items", 0x300C, 0x0060, "UN", Implicit},
        {"sequence_under_text", 0x0010, 0x0020, "SQ", Implicit},
        {"text_under_binary", 0x0028, 0x0010, "SH", Implicit},
        {"empty_sh_under_sequence", 0x0008, 0x1115, "SH", NoSave, "SQ", Empty}, // an empty sequence
        {"fl_under_fd", 0x0018, 0x9087, "FL", Implicit},
        {"us_under_ss", 0x0018, 0x9219, "US", Implicit},
        {"ul_under_us", 0x0028, 0x0010, "UL", Implicit},
        // Numbers under an O-VR of the same width and kind read back as its words, the same numbers.
        {"us_under_ow", 0x0028, 0x1202, "US", NoSave, "OW", SameBytes},
        {"fl_under_of", 0x0066, 0x0016, "FL", NoSave, "OF", SameBytes},
        {"ul_under_ol", 0x0066, 0x0040, "UL", NoSave, "OL", SameBytes},
        {"fd_under_od", 0x0066, 0x0022, "FD", NoSave, "OD", SameBytes},
        {"uv_under_ov", 0x0072, 0x0081, "UV", NoSave, "OV", SameBytes},
        {"od_under_fl", 0x0018, 0x0013, "OD", Implicit}, // would be read as FL 0\1.9375
        {"ob_under_fd", 0x0018, 0x9087, "OB", Implicit}, // 4 bytes are no FD
        {"empty_us_under_fd", 0x0018, 0x9087, "US", NoSave, "FD", Empty},
        {"ss_under_lut_data", 0x0028, 0x3006, "SS", Implicit}, // read as US
        // A lookup table descriptor reads as US, the same bytes, as the standard reads it.
        {"ss_lut_descriptor", 0x0028, 0x3002, "SS", NoSave, "US", SameBytes},
        // Padded to even length, the bytes would read as an item.
        {"un_seven_bytes_under_sequence", 0x0008, 0x1115, "UN", Both},
        {"allowed_numbers", 0x0028, 0x0106, "SS", NoSave},
        {"un_private_implicit_item", 0x0009, 0x1010, "SQ", NoSave, nullptr, Same, "[0x00091010][0][0x00091011]"},
        {"un_procedure_code_implicit_item", 0x0008, 0x1032, "SQ", NoSave, nullptr, Same, "[0x00081032][0][0x00080100]"},
    };
    std::string compare = "import pydicom, struct, warnings\n"
                          "warnings.simplefilter('ignore') # a Code Value longer than SH allows\n"
                          "def raw(e):\n"
                          "    if isinstance(e.value, (bytes, bytearray)):\n"
                          "        return bytes(e.value)\n"
                          "    values = list(e.value) if isinstance(e.value, (list, pydicom.multival.MultiValue)) else [e.value]\n"
                          "    if e.VR in ('FL', 'FD'):\n"
                          "        return struct.pack('<%d' % len(values) + dict(FL='f', FD='d')[e.VR], *values)\n"
                          "    # whole numbers as their bytes, whichever sign the reader gave them\n"
                          "    size = dict(US=2, SS=2, UL=4, UV=8)[e.VR]\n"
                          "    return b''.join((int(v) % (1 << 8 * size)).to_bytes(size, 'little') for v in values)\n";
    int saved = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = prefix + c.name + ".dcm";
        KelFileFormat file;
        const UtCondition read = file.loadFile(source);
        ASSERT_TRUE(read.good()) << read.text();
        EXPECT_EQ(vrOf(*file.getDataset(), c.g, c.e), c.vr);
        const KelElement *loadedElement = elementOf(*file.getDataset(), c.g, c.e);
        ASSERT_NE(loadedElement, nullptr);
        const std::string loadedBytes(reinterpret_cast<const char *>(loadedElement->getValue().data()),
                                      loadedElement->getValue().length());
        // What keldata holds, as an explicit VR save writes it.
        const std::string reference = source + ".reference";
        if (c.refused != Both) {
            ASSERT_TRUE(file.saveFile(reference).good());
        }
        for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
            // Each save is checked apart: a failure in one leaves the others to run.
            [&] {
                SCOPED_TRACE(KelXfer(xfer).getXferName());
                const bool implicit = xfer == EXS_LittleEndianImplicit;
                const std::string target = source + (implicit ? ".implicit" : ".explicit");
                ASSERT_TRUE(testutil::writeFile(target, "old content"));
                const UtCondition result = file.saveFile(target, xfer);
                if (c.refused == Both || (implicit && c.refused == Implicit)) {
                    EXPECT_EQ(result, UtCondition(EC_CorruptedData));
                    EXPECT_NE(std::string(result.text()).find(KelTagKey(c.g, c.e).toString()), std::string::npos)
                        << result.text();
                    EXPECT_EQ(testutil::readFile(target), "old content");
                    return;
                }
                ASSERT_TRUE(result.good()) << result.text();
                KelFileFormat back;
                const UtCondition loaded = back.loadFile(target);
                ASSERT_TRUE(loaded.good()) << loaded.text();
                const bool otherVR = implicit && c.implicitVR;
                EXPECT_EQ(vrOf(*back.getDataset(), c.g, c.e), otherVR ? c.implicitVR : c.vr);
                const KelElement *backElement = elementOf(*back.getDataset(), c.g, c.e);
                ASSERT_NE(backElement, nullptr);
                const std::string again = target + ".again";
                if (otherVR && c.back == Empty) {
                    EXPECT_TRUE(backElement->isEmpty());
                } else if (otherVR) { // the same bytes in another VR, which saves again the same
                    EXPECT_EQ(std::string(reinterpret_cast<const char *>(backElement->getValue().data()),
                                          backElement->getValue().length()),
                              loadedBytes);
                    ASSERT_TRUE(back.saveFile(again, xfer).good());
                    EXPECT_TRUE(testutil::readFile(again) == testutil::readFile(target)) << "the second save differs";
                } else {
                    ASSERT_TRUE(back.saveFile(again).good());
                    EXPECT_TRUE(testutil::readFile(again) == testutil::readFile(reference)) << "the values read back differ";
                }
                compare += "print('pair', " + py(target) + ")\n";
                if (c.longValue) { // found without the padding byte a save adds to an odd length
                    compare += "v = pydicom.dcmread(" + py(target) + ")" + c.longValue + ".value\n"
                               "v = v.encode() if isinstance(v, str) else bytes(v)\n"
                               "print('compared 1' if v.rstrip(b'\\0 ') == b'A' * 16975 else 'long value of %d bytes' % len(v))\n";
                } else if (otherVR && c.back == SameBytes) {
                    char tag[16];
                    std::snprintf(tag, sizeof tag, "0x%04X%04X", c.g, c.e);
                    compare += "a, b = pydicom.dcmread(" + py(source) + ")[" + std::string(tag) + "], pydicom.dcmread(" +
                               py(target) + ")[" + tag + "]\n"
                               "print('compared 1' if (a.VR, b.VR) == (" + py(c.vr) + ", " + py(c.implicitVR) +
                               ") and raw(a) == raw(b) else 'value %s %s %r %r' % (a.VR, b.VR, raw(a), raw(b)))\n";
                } else {
                    compare += testutil::compareScript(source, target);
                }
                ++saved;
            }();
        }
    }
    // And pydicom reads each saved file as it reads the file it came from, or finds the long value.
    ASSERT_EQ(testutil::runPython(compare, &printed), 0) << printed;
    std::istringstream lines(printed);
    std::string line, pair;
    int pairs = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("pair ", 0) == 0) {
            pair = line;
            ++pairs;
        } else if (line.rfind("syntax ", 0) != 0 && line.rfind("compared ", 0) != 0) {
            ADD_FAILURE() << pair << ": " << line;
        }
    }
    EXPECT_EQ(pairs, saved);
}

// A file saved and loaded again saves to the same bytes, in each encoding: group 0002 elements
// held in the dataset or in the meta group read, a text value of odd length that ends in padding
// bytes, text values whose VR differs from the dictionary's text VR (an implicit VR reader
// takes the dictionary's, so the padding must be that VR's), and Pixel Data stored as UN before
// the Bits Allocated that says its VR (a save puts them in order).
TEST(encodingEdges, ASavedFileLoadedAgainSavesTheSameBytes)
{
    const std::string dose = Writer().elem(0x0008, 0x0016, "UI", dsbytes::text(kRTDose, '\0')).str();
    const std::string instance = Writer().elem(0x0008, 0x0018, "UI", dsbytes::text("2.25.7", '\0')).str();
    Writer meta;
    meta.elem(0x0002, 0x0001, "OB", std::string("\0\1", 2))
        .elem(0x0002, 0x0002, "UI", dsbytes::text(kRTDose, '\0'))
        .elem(0x0002, 0x0003, "UI", dsbytes::text("2.25.7", '\0'))
        .elem(0x0002, 0x0010, "UI", dsbytes::text(kExplicitLE, '\0'))
        .elem(0x0002, 0x0016, "AE", "PLANNER ")
        .elem(0x0002, 0x0100, "UI", dsbytes::text("2.25.99", '\0'))
        .elem(0x0002, 0x0102, "OB", std::string("\1\2\3\0", 4));
    Writer length;
    length.elem(0x0002, 0x0000, "UL", length.ul(static_cast<std::uint32_t>(meta.size())));
    struct Case {
        const char *name;
        std::string bytes;
        unsigned short g, e; // an element whose value must read back as it was first read
    };
    const std::vector<Case> cases = {
        {"meta elements in the dataset",
         Writer(false).elem(0x0002, 0x0016, "AE", "SRCAE ").str() + Writer(false).elem(0x0008, 0x0016, "UI",
         dsbytes::text(kRTDose, '\0')).str() + Writer(false).elem(0x0008, 0x0018, "UI", dsbytes::text("2.25.7", '\0')).str(),
         0x0008, 0x0018},
        {"meta elements read", std::string(128, '\0') + "DICM" + length.str() + meta.str() + dose + instance, 0x0008, 0x0018},
        {"odd text ending in padding",
         dsbytes::part10(kExplicitLE, dose + instance + Writer().elem(0x0010, 0x0010, "PN", std::string("A\0\0", 3)).str()),
         0x0010, 0x0010},
        {"short string under a UID tag",
         dsbytes::part10(kExplicitLE, dose + instance + Writer().elem(0x0020, 0x000D, "SH", "1").str()), 0x0020, 0x000D},
        {"UID under a private creator tag",
         dsbytes::part10(kExplicitLE, dose + instance + Writer().elem(0x0009, 0x0010, "UI", "1.2").str()), 0x0009, 0x0010},
        {"empty value under a sequence's tag",
         dsbytes::part10(kExplicitLE, dose + instance + Writer().elem(0x0008, 0x1115, "SH", "").str()), 0x0008, 0x0018},
        {"UN ending in NUL under a private creator tag",
         dsbytes::part10(kExplicitLE, dose + instance + Writer().elem(0x0009, 0x0010, "UN", std::string("AB\0\0", 4)).str()),
         0x0008, 0x0018},
        {"UN Pixel Data before Bits Allocated",
         dsbytes::part10(kExplicitLE, dose + instance + Writer().elem(0x7FE0, 0x0010, "UN", "\1\2\3\4").str() +
                                          Writer().elem(0x0028, 0x0100, "US", Writer().us(16)).str()),
         0x7FE0, 0x0010},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = testutil::tmpPath("resave.dcm");
        ASSERT_TRUE(testutil::writeFile(source, c.bytes));
        KelFileFormat file;
        ASSERT_TRUE(file.loadFile(source).good());
        const std::string first = textOf(*file.getDataset(), c.g, c.e);
        for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
            SCOPED_TRACE(KelXfer(xfer).getXferName());
            const std::string saved = testutil::tmpPath("resave_first.dcm"), again = testutil::tmpPath("resave_again.dcm");
            ASSERT_TRUE(file.saveFile(saved, xfer).good());
            KelFileFormat back;
            ASSERT_TRUE(back.loadFile(saved).good());
            EXPECT_EQ(textOf(*back.getDataset(), c.g, c.e), first);
            if (xfer == EXS_LittleEndianExplicit) { // the VR written is the one read back
                EXPECT_EQ(vrOf(*back.getDataset(), c.g, c.e), vrOf(*file.getDataset(), c.g, c.e));
            }
            ASSERT_TRUE(back.saveFile(again, xfer).good());
            EXPECT_TRUE(testutil::readFile(again) == testutil::readFile(saved)) << "the second save differs";
            if (std::string(c.name).rfind("meta", 0) == 0) {
                KelMetaInfo *saveMeta = back.getMetaInfo();
                EXPECT_TRUE(saveMeta->tagExists(KelTagKey(0x0002, 0x0016)));
            }
        }
    }
    // The odd value is read as it stands, padding bytes and all.
    KelFileFormat odd;
    ASSERT_TRUE(testutil::writeFile(testutil::tmpPath("resave.dcm"), cases[2].bytes));
    ASSERT_TRUE(odd.loadFile(testutil::tmpPath("resave.dcm")).good());
    EXPECT_EQ(elementOf(*odd.getDataset(), 0x0010, 0x0010)->getValue().length(), 3u);
}

// ---------------------------------------------------------------------------------------
// Media Storage Directories.

/// For each file, pydicom's walk of its directory by the record offsets: one line per record
/// (depth, type and key), then the root's last record; a KeyError for an offset that names no
/// record.
const char *const kDirectoryWalk = R"(
import warnings
import pydicom
from pydicom.fileset import FileSet
warnings.simplefilter('ignore') # the files the records name are not there
def walk(path):
    ds = pydicom.dcmread(path)
    FileSet(ds)
    at = {r.seq_item_tell: r for r in ds.DirectoryRecordSequence}
    out = []
    seen = set() # a record reached again ends its walk
    def records(offset, depth):
        while offset and offset not in seen:
            seen.add(offset)
            r = at[offset]
            key = r.get('ReferencedFileID') or r.get('PatientID') or r.get('StudyInstanceUID') or r.get('SeriesInstanceUID')
            out.append('%d %s %s' % (depth, r.DirectoryRecordType, key))
            records(r.OffsetOfReferencedLowerLevelDirectoryEntity, depth + 1)
            offset = r.OffsetOfTheNextDirectoryRecord
    records(ds.OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity, 0)
    last = ds.OffsetOfTheLastDirectoryRecordOfTheRootDirectoryEntity
    out.append('last ' + (at[last].DirectoryRecordType if last else '-'))
    return out
for original, saved in PAIRS:
    a, b = walk(original), walk(saved)
    print(len(a), 'same' if a == b else 'differs: %s / %s' % (a, b))
)";

/// The value of a 4-byte offset element in the item; 0 when absent.
std::uint32_t offsetOf(KelItem &item, unsigned short g, unsigned short e)
{
    unsigned int value = 0;
    KelElement *elem = elementOf(item, g, e);
    return elem && elem->getUint32(value).good() ? value : 0;
}

/// The records of a directory's Directory Record Sequence; null when it has none.
KelSequenceOfItems *recordsOf(KelFileFormat &file)
{
    KelSequenceOfItems *records = nullptr;
    return file.getDataset()->findAndGetSequence(KelTagKey(0x0004, 0x1220), records).good() ? records : nullptr;
}

/// Puts the records at two positions (first < second) in each other's place.
void swapRecords(KelSequenceOfItems &records, unsigned long first, unsigned long second)
{
    KelItem *b = records.remove(second);
    KelItem *a = records.remove(first);
    ASSERT_TRUE(records.insert(b, first).good());
    ASSERT_TRUE(records.insert(a, second).good());
}

const std::string kDicomdirs = kPydicomFiles + "dicomdirtests/";

/// pydicom walks pydicom's 52-record directories and the files saved from them (pairs of
/// paths): each saved file's walk is that of its original.
void expectTheSameTrees(const std::vector<std::pair<std::string, std::string>> &files)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    std::string pairs = "PAIRS = [";
    std::string expected;
    for (const auto &pair : files) {
        pairs += "(" + py(pair.first) + ", " + py(pair.second) + "), ";
        expected += "53 same\n"; // 52 records and the last of the root
    }
    std::string printed;
    ASSERT_EQ(testutil::runPython(pairs + "]\n" + kDirectoryWalk, &printed), 0) << printed;
    EXPECT_EQ(printed, expected);
}

TEST(encodingEdges, ASavedDirectoryPointsAtItsRecords)
{
    // Two records, the second below the first; the first's empty next offset and a value of
    // the first record that keldata writes padded move the second. Read from a file, the
    // offsets are where the records are; built in memory, any ascending offsets name the
    // records in sequence order.
    const auto dataset = [](std::uint32_t first, std::uint32_t lower) {
        Writer w;
        w.elem(0x0004, 0x1200, "UL", w.ul(first));
        w.elem(0x0004, 0x1202, "UL", w.ul(first));
        w.seq(0x0004, 0x1220);
        w.item().elem(0x0004, 0x1400, "UL", "").elem(0x0004, 0x1420, "UL", w.ul(lower)).elem(0x0004, 0x1430, "CS", "PATIENT").itemEnd();
        w.item().elem(0x0004, 0x1400, "UL", w.ul(0)).elem(0x0004, 0x1420, "UL", w.ul(0)).elem(0x0004, 0x1430, "CS", "STUDY ").itemEnd();
        w.seqEnd();
        return dsbytes::part10(kExplicitLE, w.str());
    };
    const std::string item = Writer().u16(0xFFFE).u16(0xE000).str();
    const std::string layout = dataset(0, 0);
    const std::size_t patient = layout.find(item), study = layout.find(item, patient + 1);
    const std::string source = dataset(static_cast<std::uint32_t>(patient), static_cast<std::uint32_t>(study));

    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "built in memory" : "read");
        KelFileFormat built;
        if (inMemory) {
            KelDataset &ds = *built.getDataset();
            ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0004, 0x1200), "1000").good());
            ASSERT_TRUE(ds.putAndInsertString(KelTagKey(0x0004, 0x1202), "1000").good());
            KelSequenceOfItems *records = new KelSequenceOfItems(KelTag(KelTagKey(0x0004, 0x1220)));
            ASSERT_TRUE(ds.insert(records).good());
            const struct { const char *next, *lower, *type; } rows[] = {{"", "2000", "PATIENT"}, {"0", "0", "STUDY"}};
            for (const auto &row : rows) {
                KelItem *record = new KelItem();
                ASSERT_TRUE(records->append(record).good());
                ASSERT_TRUE(record->putAndInsertString(KelTagKey(0x0004, 0x1400), row.next).good());
                ASSERT_TRUE(record->putAndInsertString(KelTagKey(0x0004, 0x1420), row.lower).good());
                ASSERT_TRUE(record->putAndInsertString(KelTagKey(0x0004, 0x1430), row.type).good());
            }
        } else {
            ASSERT_TRUE(built.loadBuffer(source.data(), source.size()).good());
        }
        const std::string path = testutil::tmpPath("two_records_DICOMDIR");
        ASSERT_TRUE(built.saveFile(path).good());
        KelFileFormat back;
        ASSERT_TRUE(back.loadFile(path).good());
        const std::string bytes = testutil::readFile(path);
        KelSequenceOfItems *records = recordsOf(back);
        ASSERT_TRUE(records);
        ASSERT_EQ(records->card(), 2u);
        const std::uint32_t first = offsetOf(*back.getDataset(), 0x0004, 0x1200);
        const std::uint32_t lower = offsetOf(*records->getItem(0), 0x0004, 0x1420);
        EXPECT_EQ(offsetOf(*back.getDataset(), 0x0004, 0x1202), first);
        for (const auto &at : {std::make_pair(first, std::string("PATIENT ")), std::make_pair(lower, std::string("STUDY "))}) {
            ASSERT_LT(at.first + 8u, bytes.size());
            EXPECT_EQ(bytes.substr(at.first, 4), item) << at.first;
            EXPECT_NE(bytes.substr(at.first, 60).find(at.second), std::string::npos) << at.first;
        }
    }

    if (testutil::readFile(kDicomdirs + "DICOMDIR").empty())
        GTEST_SKIP() << kDicomdirs << " is not installed";
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> names = {"DICOMDIR", "DICOMDIR-implicit", "DICOMDIR-bigEnd", "DICOMDIR-reordered"};
    for (const std::string &name : names)
        for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
            SCOPED_TRACE(name);
            KelFileFormat file;
            ASSERT_TRUE(file.loadFile(kDicomdirs + name).good());
            const std::string saved = testutil::tmpPath(name + (xfer == EXS_LittleEndianExplicit ? ".explicit" : ".implicit"));
            ASSERT_TRUE(file.saveFile(saved, xfer).good());
            // The dataset keeps the offsets it read: a second save writes the same file.
            ASSERT_TRUE(file.saveFile(saved + ".again", xfer).good());
            EXPECT_EQ(testutil::readFile(saved + ".again"), testutil::readFile(saved));
            pairs.emplace_back(kDicomdirs + name, saved);
        }
    expectTheSameTrees(pairs);
}

TEST(encodingEdges, ADirectoryEditedInMemorySavesTheTreeItRead)
{
    // pydicom's directory with records moved (in place, or in a copy of the dataset) or with
    // an offset-like element in a Referenced Series item after the records, whose value is no
    // record's: each offset follows the record it named, and the stray value is written as read.
    const std::string original = kDicomdirs + "DICOMDIR";
    const std::string bytes = testutil::readFile(original);
    if (bytes.empty())
        GTEST_SKIP() << kDicomdirs << " is not installed";
    struct Case {
        const char *name;
        unsigned long first, second; // the positions, from 0, of the records swapped (0, 0: none)
        bool copied;                 // in a copy of the dataset read
        std::uint32_t stray;         // the stray offset (0: none)
    };
    const Case cases[] = {
        {"the second and third records swapped", 1, 2, false, 0},
        {"the sixth and tenth records swapped in a copy", 5, 9, true, 0},
        {"a stray offset past the end", 0, 0, false, 0xFFFFFFF0u},
        {"a stray offset before the records", 0, 0, false, 0x100},
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Case &c : cases)
        for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
            SCOPED_TRACE(c.name);
            std::string source = bytes;
            if (c.stray) {
                Writer w;
                w.seq(0x0008, 0x1115).item().elem(0x0004, 0x1400, "UL", w.ul(c.stray)).itemEnd().seqEnd();
                source += w.str(); // (0008,1115) follows every element of the directory
            }
            KelFileFormat read, copy;
            ASSERT_TRUE(read.loadBuffer(source.data(), source.size()).good());
            KelFileFormat &file = c.copied ? copy : read;
            if (c.copied) {
                *copy.getMetaInfo() = *read.getMetaInfo();
                *copy.getDataset() = *read.getDataset();
                read.clear();
            }
            if (c.first != c.second) {
                ASSERT_TRUE(recordsOf(file));
                swapRecords(*recordsOf(file), c.first, c.second);
            }
            const std::string saved = testutil::tmpPath(std::string("edited_DICOMDIR_") + std::to_string(&c - cases) +
                                                        (xfer == EXS_LittleEndianExplicit ? ".explicit" : ".implicit"));
            ASSERT_EQ(file.saveFile(saved, xfer), UtCondition(EC_Normal));
            if (c.stray) {
                KelFileFormat back;
                ASSERT_TRUE(back.loadFile(saved).good());
                KelSequenceOfItems *series = nullptr;
                ASSERT_TRUE(back.getDataset()->findAndGetSequence(KelTagKey(0x0008, 0x1115), series).good());
                EXPECT_EQ(offsetOf(*series->getItem(0), 0x0004, 0x1400), c.stray);
            }
            pairs.emplace_back(original, saved);
        }
    expectTheSameTrees(pairs);
}

/// pydicom's directory with the lower-level offset of its first SERIES record set past the end.
const char *const kDamagedDirectory = R"(
import struct
import warnings
import pydicom
warnings.simplefilter('ignore')
data = bytearray(open(SOURCE, 'rb').read())
series = next(r for r in pydicom.dcmread(SOURCE).DirectoryRecordSequence if r.DirectoryRecordType == 'SERIES')
at = data.index(b'\x04\x00\x20\x14UL\x04\x00', series.seq_item_tell) + 8
data[at:at + 4] = struct.pack('<I', 0x00FFFFF0)
open(TARGET, 'wb').write(bytes(data))
)";

TEST(encodingEdges, ADirectoryWhoseOffsetsDoNotNameEachRecordIsNotSaved)
{
    // Two records, the second named by no offset: where it goes cannot be told.
    const auto directory = [](std::uint32_t first) {
        Writer w;
        w.elem(0x0004, 0x1130, "CS", "FILESET1");
        w.elem(0x0004, 0x1200, "UL", w.ul(first));
        w.elem(0x0004, 0x1202, "UL", w.ul(first));
        w.seq(0x0004, 0x1220);
        for (int i = 0; i < 2; ++i)
            w.item().elem(0x0004, 0x1400, "UL", w.ul(0)).elem(0x0004, 0x1420, "UL", w.ul(0))
                .elem(0x0004, 0x1430, "CS", "PATIENT ").itemEnd();
        w.seqEnd();
        return dsbytes::part10(kExplicitLE, w.str());
    };
    const std::string bytes = directory(static_cast<std::uint32_t>(directory(0).find(Writer().u16(0xFFFE).u16(0xE000).str())));
    const std::string target = testutil::tmpPath("refused_DICOMDIR");
    const std::string original = kDicomdirs + "DICOMDIR";
    const std::string damaged = testutil::tmpPath("damaged_DICOMDIR");
    const bool havePydicomFiles = !testutil::readFile(original).empty();
    const bool haveDamaged = havePydicomFiles && testutil::havePydicom();
    if (haveDamaged) {
        ASSERT_EQ(testutil::runPython("SOURCE = " + py(original) + "\nTARGET = " + py(damaged) + kDamagedDirectory), 0);
    }

    // How a record comes to be named by no offset, or twice. The records edited in memory
    // (numbered from 0) are IMAGE records without offsets of their own, so the offsets read
    // stay as they were.
    enum Edit { None, Copied, MadeAnew };
    struct Case {
        const char *name;
        std::string source; // empty: the two records above
        Edit edit;          // of record 5, in memory
        bool available;
        const char *fault;  // what the condition names
    };
    const Case cases[] = {
        {"a record named by no offset", "", None, true, "no offset names DirectoryRecordSequence[1] (read at byte "},
        {"a record named twice", kDicomdirs + "DICOMDIR-nopatient", None, havePydicomFiles,
         "DirectoryRecordSequence[0] is named twice, by the offset 396 in (0004,1200) of the root and the offset 396 in "
         "(0004,1420) of DirectoryRecordSequence[1]"},
        {"an offset past the end", damaged, None, haveDamaged,
         "offset 16777200 in (0004,1420) of DirectoryRecordSequence[2] names no record"},
        {"a copy of record 3 in place of record 5", original, Copied, havePydicomFiles,
         "DirectoryRecordSequence[5] is a copy of DirectoryRecordSequence[3] (both were read at byte 856)"},
        {"record 5 made anew in memory", original, MadeAnew, havePydicomFiles,
         "DirectoryRecordSequence[5] was made in memory, so no offset read names it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.available)
            continue;
        KelFileFormat file;
        if (c.source.empty())
            ASSERT_TRUE(file.loadBuffer(bytes.data(), bytes.size()).good());
        else
            ASSERT_TRUE(file.loadFile(c.source).good());
        if (c.edit != None) {
            KelSequenceOfItems *records = recordsOf(file);
            ASSERT_TRUE(records);
            const std::unique_ptr<KelItem> replaced(records->remove(5));
            std::unique_ptr<KelItem> edited(c.edit == Copied ? static_cast<KelItem *>(records->getItem(3)->clone())
                                                             : new KelItem());
            ASSERT_TRUE(edited && replaced);
            if (c.edit == MadeAnew) {
                ASSERT_TRUE(edited->copyFrom(*replaced).good());
            }
            ASSERT_TRUE(records->insert(edited.get(), 5).good());
            edited.release();
        }
        ASSERT_TRUE(testutil::writeFile(target, "old content"));
        const UtCondition result = file.saveFile(target);
        EXPECT_EQ(result, UtCondition(EC_CorruptedData));
        EXPECT_NE(std::string(result.text()).find("directory record offsets"), std::string::npos) << result.text();
        EXPECT_NE(std::string(result.text()).find(c.fault), std::string::npos) << result.text();
        EXPECT_EQ(testutil::readFile(target), "old content");
    }
}

} // namespace
