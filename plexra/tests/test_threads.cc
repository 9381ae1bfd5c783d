// Threads: objects of one class used by several threads at once share nothing that changes.
// Each thread builds, writes, saves, loads and reads structure sets of its own and asks their
// sequences for placeholder items; meanwhile all of them ask one shared, const structure set for
// its placeholders. Threads also call the binary getters of shared const objects loaded from a
// mapped file, and copy those objects. Meant for the ThreadSanitizer build (KORVID_TSAN), which
// reports any data race; in the other builds it checks that every thread got its own values back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "plexra/plexra.h"
#include "plexratest.h"
#include "testutil.h"

namespace {

constexpr int Threads = 6;
constexpr int Rounds = 4;
constexpr int ROIs = 3;
constexpr int PointsPerContour = 4;

std::string number(int value) { return std::to_string(value); }

// The contour points of one thread, round and ROI: x\y\z per point.
std::string contourData(int thread, int round, int roi)
{
    std::string text;
    for (int p = 0; p < PointsPerContour; ++p) {
        text += (p ? "\\" : "") + number(thread) + "\\" + number(round * 10 + p) + "\\" + number(roi) + ".5";
    }
    return text;
}

// A structure set of its own for each thread and round: ROIs 1..ROIs, each with one contour.
bool build(LumStructureSetIOD &set, int thread, int round)
{
    const std::string uid = "2.25." + number(1000 + thread) + "." + number(round);
    bool good = set.setStudyInstanceUID(uid + ".1").good() && set.setSeriesInstanceUID(uid + ".2").good() &&
                set.setSOPInstanceUID(uid + ".3").good() && set.setModality("RTSTRUCT").good() &&
                set.setStructureSetLabel("T" + number(thread)).good() &&
                set.setPatientName("Thread^" + number(thread)).good();
    for (int r = 1; good && r <= ROIs; ++r) {
        LumStructureSetROISequence::Item *roi = nullptr;
        LumROIContourSequence::Item *roiContour = nullptr;
        LumContourSequence::Item *contour = nullptr;
        LumRTROIObservationsSequence::Item *observation = nullptr;
        good = set.getStructureSetROISequence().addItem(roi).good() && roi->setROINumber(number(r)).good() &&
               roi->setReferencedFrameOfReferenceUID(uid + ".4").good() &&
               roi->setROIName("ROI_" + number(thread) + "_" + number(r)).good() &&
               roi->setROIGenerationAlgorithm("MANUAL").good() &&
               set.getROIContourSequence().addItem(roiContour).good() &&
               roiContour->setReferencedROINumber(number(r)).good() &&
               roiContour->getContourSequence().addItem(contour).good() &&
               contour->setContourGeometricType("CLOSED_PLANAR").good() &&
               contour->setNumberOfContourPoints(number(PointsPerContour)).good() &&
               contour->setContourData(contourData(thread, round, r)).good() &&
               set.getRTROIObservationsSequence().addItem(observation).good() &&
               observation->setObservationNumber(number(r)).good() &&
               observation->setReferencedROINumber(number(r)).good();
    }
    return good;
}

bool save(LumStructureSetIOD &set, const std::string &path)
{
    KelFileFormat file;
    return set.write(*file.getDataset()).good() && file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good();
}

// The placeholders of a sequence of each kind: refused, and the same object at each ask.
bool placeholdersHold(const LumStructureSetIOD &set)
{
    const LumStructureSetROISequence &rois = set.getStructureSetROISequence();
    const LumStructureSetROISequence::Item &missing = rois.getItem(1000);
    UtString name;
    return !missing.isValid() && missing.getROIName(name) == EC_IllegalCall && &rois.getItem(2000) == &missing &&
           !set.getROIContourSequence().getItem(1000).isValid() &&
           !set.getROIContourSequence().getItem(1000).getContourSequence().getItem(0).isValid();
}

// One thread's work; the failures are counted, not asserted, so that every thread runs to the end.
void work(int thread, const LumStructureSetIOD &shared, std::atomic<int> &failures, std::atomic<int> &done)
{
    const std::string path = testutil::tmpPath("threads_" + number(thread) + ".dcm");
    for (int round = 0; round < Rounds; ++round) {
        LumStructureSetIOD built;
        if (!build(built, thread, round) || !save(built, path))
            ++failures;

        LumStructureSet loaded;
        if (loaded.loadFile(path.c_str()).bad())
            ++failures;
        for (int r = 1; r <= ROIs; ++r) {
            UtString name;
            if (loaded.getROI(r).getROIName(name).bad() || name != "ROI_" + number(thread) + "_" + number(r))
                ++failures;
            UtVector<LumROIContourSequence::Item *> contours;
            UtString data;
            if (loaded.getContoursForROINumber(contours, r).bad() || contours.size() != 1 ||
                contours[0]->getContourSequence().getItem(0).getContourData(data, -1).bad() ||
                data != contourData(thread, round, r))
                ++failures;
        }
        // The finders' placeholders (non-const), and the const ones of both objects.
        if (loaded.getROI(ROIs + 1).isValid() || loaded.getObservation(7).isValid() ||
            !placeholdersHold(loaded) || !placeholdersHold(shared))
            ++failures;

        // Changed, written and saved again over the same file, then read back.
        if (loaded.setStructureSetLabel("Again" + number(thread)).bad() || !save(loaded, path))
            ++failures;
        LumStructureSet again;
        UtString label;
        if (again.loadFile(path.c_str()).bad() || again.getStructureSetLabel(label).bad() ||
            label != "Again" + number(thread))
            ++failures;
    }
    ++done;
}

TEST(Threads, StructureSetsOfTheirOwnAndOneSharedConstSetRunTogether)
{
    LumStructureSetIOD shared;
    ASSERT_TRUE(build(shared, Threads, 0));
    std::atomic<int> failures{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(work, t, std::cref(shared), std::ref(failures), std::ref(done));
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(done.load(), Threads);
    EXPECT_EQ(failures.load(), 0);
    // Every thread saw the one placeholder item of the shared sequence.
    EXPECT_EQ(&shared.getStructureSetROISequence().getItem(ROIs), &shared.getStructureSetROISequence().getItem(99));
}

// An RT Image and an RT Dose whose binary values are patterns of their own (pattern(seed, n) byte i
// is (7 i + seed) mod 256): OB and OW members of the objects and of sequence items, and pixel data.
const char *const WriteBinaryValues = R"(
from pydicom.dataset import Dataset
def pattern(seed):
    return bytes((7 * i + seed) % 256 for i in range(LENGTH))
def lut(seed):
    item = Dataset()
    item.add_new(0x00283002, 'US', [LENGTH // 2, 0, 16])
    item.add_new(0x00283006, 'OW', pattern(seed))
    return item
ds = Dataset()
ds.SOPInstanceUID = '1.2.826.0.1.3680043.2.1125.19.' + str(len(KIND))
ds.PatientName = 'Shared^Values'
ds.Rows = 64
ds.Columns = LENGTH // 128
ds.add_new(0x00282000, 'OB', pattern(1))
ds.add_new(0x7FE00010, 'OW', pattern(2))
signature = Dataset()
signature.add_new(0x04000120, 'OB', pattern(3))
ds.DigitalSignaturesSequence = [signature]
if KIND == 'image':
    ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.1'
    ds.add_new(0x00281201, 'OW', pattern(4))
    ds.ModalityLUTSequence = [lut(5)]
    ds.ModalityLUTSequence[0].ModalityLUTType = 'HU'
    ds.VOILUTSequence = [lut(6)]
else:
    ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.481.2'
)";

constexpr unsigned long ValueLength = 16384; // bytes of each value

std::vector<unsigned char> pattern(unsigned seed)
{
    std::vector<unsigned char> bytes(ValueLength);
    for (unsigned long i = 0; i < ValueLength; ++i)
        bytes[i] = static_cast<unsigned char>((7 * i + seed) % 256);
    return bytes;
}

// What a binary getter handed out: its condition, the bytes and their number.
struct Handed {
    UtCondition result;
    unsigned char *bytes;
    unsigned long length;

    bool holds(unsigned seed) const
    {
        return result.good() && bytes && length == ValueLength &&
               std::memcmp(bytes, pattern(seed).data(), ValueLength) == 0;
    }
};

template <class Holder, class Owner, class T>
Handed handed(const Holder &holder, UtCondition (Owner::*getter)(T *&, unsigned long *) const)
{
    T *data = nullptr;
    unsigned long count = 0;
    const UtCondition result = (holder.*getter)(data, &count);
    return {result, reinterpret_cast<unsigned char *>(data), count * sizeof(T)};
}

struct Objects {
    const LumImageIOD &image;
    const LumDoseIOD &dose;
};

// One binary getter of the objects: the pattern of its value, and where the file holds the value (a
// path of tags, through the first item of each sequence on the way).
struct BinaryGetter {
    const char *name;
    std::function<Handed(const Objects &)> get;
    bool ofImage;
    std::vector<KelTagKey> path;
    unsigned seed;
};

const std::vector<BinaryGetter> &binaryGetters()
{
    using ModalityLUT = LumModalityLUTSequence::Item;
    using VOILUT = LumVOILUTSequence::Item;
    using Signature = LumDigitalSignaturesSequence::Item;
    static const std::vector<BinaryGetter> getters = {
        {"RT Image ICC profile (bytes of the object)",
         [](const Objects &o) { return handed(o.image, &LumImageIOD::getICCProfile); }, true,
         {{0x0028, 0x2000}}, 1},
        {"RT Image red palette data (words of the object)",
         [](const Objects &o) { return handed(o.image, &LumImageIOD::getRedPaletteColorLookupTableData); }, true,
         {{0x0028, 0x1201}}, 4},
        {"RT Image Modality LUT data (words of an item)",
         [](const Objects &o) { return handed(o.image.getModalityLUTSequence().getItem(0), &ModalityLUT::getLUTData); },
         true, {{0x0028, 0x3000}, {0x0028, 0x3006}}, 5},
        {"RT Image VOI LUT data (words of an item)",
         [](const Objects &o) { return handed(o.image.getVOILUTSequence().getItem(0), &VOILUT::getLUTData); }, true,
         {{0x0028, 0x3010}, {0x0028, 0x3006}}, 6},
        {"RT Dose ICC profile (bytes of the object)",
         [](const Objects &o) { return handed(o.dose, &LumDoseIOD::getICCProfile); }, false, {{0x0028, 0x2000}}, 1},
        {"RT Dose digital signature (bytes of an item)",
         [](const Objects &o) {
             return handed(o.dose.getDigitalSignaturesSequence().getItem(0), &Signature::getSignature);
         },
         false, {{0xFFFA, 0xFFFA}, {0x0400, 0x0120}}, 3},
    };
    return getters;
}

// The bytes of the dataset's element at the path; in a loaded file, a slice of its mapping.
const unsigned char *bytesIn(KelItem &dataset, const std::vector<KelTagKey> &path)
{
    KelItem *item = &dataset;
    for (std::size_t step = 0; step + 1 < path.size(); ++step) {
        KelSequenceOfItems *sequence = nullptr;
        if (item->findAndGetSequence(path[step], sequence).bad() || !sequence || !(item = sequence->getItem(0)))
            return nullptr;
    }
    KelElement *element = nullptr;
    return item->findAndGetElement(path.back(), element).good() ? element->getValue().data() : nullptr;
}

// Two threads call every binary getter of one shared const RT Image and RT Dose loaded from a mapped
// file, and copy both objects. The getters change nothing: each thread reads the value's bytes, the
// object's own (not the file's, so that writing through the pointer is safe), the same at every call;
// a copy's bytes are its own too, and what is written through them leaves the shared objects as they
// were, as it leaves a dataset the copy wrote. The pixel data getter hands out a view of the file.
TEST(Threads, BinaryGettersOfSharedConstObjectsChangeNothing)
{
    if (!testutil::havePydicom())
        GTEST_SKIP() << "pydicom is not importable";
    KelFileFormat imageFile, doseFile;
    const std::string length = "LENGTH = " + std::to_string(ValueLength) + "\n";
    ASSERT_NO_FATAL_FAILURE(
        plexratest::loadPydicomFile("threads_image.dcm", length + "KIND = 'image'\n" + WriteBinaryValues, imageFile));
    ASSERT_NO_FATAL_FAILURE(
        plexratest::loadPydicomFile("threads_dose.dcm", length + "KIND = 'dose'\n" + WriteBinaryValues, doseFile));
    LumImageIOD image;
    LumDoseIOD dose;
    ASSERT_TRUE(image.read(*imageFile.getDataset()).good());
    ASSERT_TRUE(dose.read(*doseFile.getDataset()).good());
    const Objects shared{image, dose};
    const std::vector<BinaryGetter> &getters = binaryGetters();
    std::vector<const unsigned char *> inFile;
    for (const BinaryGetter &g : getters) {
        inFile.push_back(bytesIn(*(g.ofImage ? imageFile : doseFile).getDataset(), g.path));
        ASSERT_NE(inFile.back(), nullptr) << g.name;
    }
    const unsigned char *pixelsInFile = bytesIn(*imageFile.getDataset(), {{0x7FE0, 0x0010}});
    ASSERT_NE(pixelsInFile, nullptr);

    constexpr int Readers = 2;
    constexpr int ReaderRounds = 20;
    std::vector<std::vector<std::string>> found(Readers);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < Readers; ++t)
        threads.emplace_back([&, t] {
            std::vector<std::string> &faults = found[t];
            std::vector<const unsigned char *> first(getters.size(), nullptr);
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < ReaderRounds; ++round) {
                for (std::size_t g = 0; g < getters.size(); ++g) {
                    const Handed h = getters[g].get(shared);
                    if (!h.holds(getters[g].seed))
                        faults.push_back(std::string(getters[g].name) + ": not the value");
                    if (h.bytes == inFile[g])
                        faults.push_back(std::string(getters[g].name) + ": the file's bytes");
                    if (first[g] && h.bytes != first[g])
                        faults.push_back(std::string(getters[g].name) + ": other bytes at another call");
                    first[g] = h.bytes;
                }
                unsigned char *pixels = nullptr;
                if (shared.image.getPixelData().getUint8Array(pixels).bad() || pixels != pixelsInFile)
                    faults.push_back("pixel data: not a view of the file");

                // Copies of the shared objects, made while the other thread reads them.
                const LumImageIOD imageCopy(shared.image);
                const LumDoseIOD doseCopy(shared.dose);
                for (std::size_t g = 0; g < getters.size(); ++g) {
                    const Handed h = getters[g].get(Objects{imageCopy, doseCopy});
                    if (!h.holds(getters[g].seed) || h.bytes == first[g] || h.bytes == inFile[g])
                        faults.push_back(std::string(getters[g].name) + ": the copy's bytes are not its own");
                    else
                        h.bytes[round] ^= 0xFF;
                }
            }
        });
    go = true;
    for (std::thread &th : threads)
        th.join();
    for (const std::vector<std::string> &faults : found)
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    for (const BinaryGetter &g : getters)
        EXPECT_TRUE(g.get(shared).holds(g.seed)) << g.name;

    // A value written into a dataset is the dataset's own: writing through the getter afterwards
    // changes the object only.
    LumImageIOD owner(image);
    KelDataset written;
    ASSERT_TRUE(owner.getModalityLUTSequence().write(written, "1", "1C", "ModalityLUTModule").good());
    const Handed lut = getters[2].get(Objects{owner, dose});
    ASSERT_TRUE(lut.holds(getters[2].seed));
    lut.bytes[0] ^= 0xFF;
    const unsigned char *inDataset = bytesIn(written, getters[2].path);
    ASSERT_NE(inDataset, nullptr);
    EXPECT_EQ(std::memcmp(inDataset, pattern(getters[2].seed).data(), ValueLength), 0);
    EXPECT_FALSE(getters[2].get(Objects{owner, dose}).holds(getters[2].seed));
}

} // namespace
