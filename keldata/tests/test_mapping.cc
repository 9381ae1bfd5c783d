// Loaded files as read-only mappings: what is mapped and for how long, that no pointer getter
// writes into a mapping, saving over the loaded file, and const access from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <keldata/keldata.h>

#include "dsbytes.h"
#include "testutil.h"

using dsbytes::Writer;
using namespace dsbytes::xfer;

namespace {

constexpr KelTagKey kPatientName(0x0010, 0x0010);
constexpr KelTagKey kPixelData(0x7FE0, 0x0010);
constexpr unsigned kWords = 40000; // pixel words: the value spans several pages

/// Whether this process has the file mapped: "mapped", "deleted" (mapped, but the name now
/// belongs to another file) or "no".
std::string mappingOf(const std::string &path)
{
    // The kernel lists mappings under resolved names, so links in the path must be resolved before
    // the comparison. realpath() needs room for PATH_MAX characters.
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real))
        return "no such file";
    std::ifstream maps("/proc/self/maps");
    std::string line, state = "no";
    const std::string name = real;
    while (std::getline(maps, line)) {
        // Compares the end of the line, where the file name stands. A replaced file has "
        // (deleted)" after its name, so it does not match here.
        if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
            return "mapped";
        // Keeps scanning after this match: when an old and a new file of this name are both
        // mapped, the live one decides and the answer is "mapped".
        if (line.find(name + " (deleted)") != std::string::npos)
            state = "deleted";
    }
    return state;
}

// A fixed pattern, so any word can be checked without keeping a copy of the data. The product is
// shifted first and then cut to 16 bits: word 1 is 40503 >> 3 = 5062, and word 100 is 506287, cut
// to 47535. For indexes below kWords the product stays within 32 bits.
unsigned short pixelWord(unsigned i) { return static_cast<unsigned short>(i * 40503u >> 3); }

/// An RT-dose-like dataset: text, a sequence, numbers and a pixel data value of kWords words.
void buildDataset(KelDataset &ds)
{
    ds.putAndInsertString(KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.481.2");
    ds.putAndInsertString(KelTagKey(0x0008, 0x0018), "2.25.987654321");
    ds.putAndInsertString(kPatientName, "Doe^Jane");
    ds.putAndInsertString(KelTagKey(0x3004, 0x000C), "0\\2.5\\5\\7.5");
    // The items are handed to the sequence and the sequence to the dataset; nothing here deletes
    // them afterwards.
    auto *seq = new KelSequenceOfItems(KelTag(KelTagKey(0x300C, 0x0002)));
    for (int i = 0; i < 3; ++i) {
        auto *item = new KelItem();
        item->putAndInsertString(KelTagKey(0x0008, 0x1150), "1.2.840.10008.5.1.4.1.1.481.5");
        // Instance UIDs 2.25.1000 to 2.25.1002. This tag occurs inside the items and not at the
        // top level, which the thread test uses to force a search into sequences.
        item->putAndInsertString(KelTagKey(0x0008, 0x1155), ("2.25.100" + std::to_string(i)).c_str());
        seq->append(item);
    }
    ds.insert(seq);
    ds.putAndInsertUint16(KelTagKey(0x0028, 0x0100), 16);
    std::vector<unsigned short> words(kWords);
    for (unsigned i = 0; i < kWords; ++i)
        words[i] = pixelWord(i);
    ds.putAndInsertUint16Array(kPixelData, words.data(), words.size());
}

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. The file
// object is gone on return, so the mappings seen later come from the test's own loads.
std::string writeDoseFile(const std::string &name)
{
    const std::string path = testutil::tmpPath(name);
    KelFileFormat file;
    buildDataset(*file.getDataset());
    EXPECT_TRUE(file.saveFile(path).good());
    return path;
}

// Takes a const element so that the const getter is used and checking does not make the value the
// element's own. The length, 80000 bytes, is asserted before the loop so that it cannot run past
// the end, and mismatches are counted to give one failure instead of thousands.
void expectPixelWords(const KelElement &pixels)
{
    unsigned short *words = nullptr;
    ASSERT_TRUE(pixels.getUint16Array(words).good());
    ASSERT_EQ(pixels.getLength(), kWords * 2);
    unsigned wrong = 0;
    for (unsigned i = 0; i < kWords; ++i)
        wrong += words[i] != pixelWord(i);
    EXPECT_EQ(wrong, 0u);
}

TEST(mapping, RegularFilesAreMappedOthersRead)
{
    Writer w;
    w.elem(0x0010, 0x0010, "PN", "Doe^Jane").elem(0x0028, 0x0100, "US", w.us(16));
    const std::string plain = w.str();
    // The second argument selects big endian, and the length and number fields follow it; the
    // words have to be swapped on a little endian host, so the file's bytes cannot serve as they
    // are.
    Writer big(true, true);
    big.elem(0x0010, 0x0010, "PN", "Doe^Jane").elem(0x0028, 0x0100, "US", big.us(16));
    Writer implicitSet(false);
    implicitSet.elem(0x0010, 0x0010, "", "Doe^Jane").elem(0x0028, 0x0100, "", implicitSet.us(16));
    struct Case {
        const char *name;
        std::string bytes;
        bool mapped; ///< deflated and big endian data take a buffer
    } cases[] = {
        {"explicit little endian", dsbytes::part10(kExplicitLE, plain), true},
        {"implicit little endian", dsbytes::part10(kImplicitLE, implicitSet.str()), true},
        {"bare dataset", plain, true},
        {"deflated", dsbytes::part10(kDeflated, dsbytes::storedDeflate(plain)), false},
        {"big endian", dsbytes::part10(kExplicitBE, big.str()), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same path, so a mapping left over from one case would show up in the
        // next; the clear() at the end of each round rules that out.
        const std::string path = testutil::tmpPath("small.dcm");
        ASSERT_TRUE(testutil::writeFile(path, c.bytes));
        KelFileFormat file;
        ASSERT_TRUE(file.loadFile(path).good());
        EXPECT_EQ(mappingOf(path), c.mapped ? "mapped" : "no");
        UtString name;
        unsigned short bits = 0;
        EXPECT_TRUE(file.getDataset()->findAndGetUtString(kPatientName, name).good());
        EXPECT_TRUE(file.getDataset()->findAndGetUint16(KelTagKey(0x0028, 0x0100), bits).good());
        EXPECT_EQ(name, "Doe^Jane");
        EXPECT_EQ(bits, 16);
        // The name read above is still alive here, yet the mapping must go: a UtString holds its
        // own copy of the text, unlike a KelValue.
        file.clear();
        EXPECT_EQ(mappingOf(path), "no");
    }

    // A pipe cannot be mapped: it is read.
    const std::string fifo = testutil::tmpPath("pipe.dcm");
    ::unlink(fifo.c_str());
    // A pipe left by an earlier run would make mkfifo() fail, hence the unlink before it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes = cases[0].bytes;
    // Opening a pipe for reading waits until someone opens it for writing, so the writer needs a
    // thread of its own or the load would hang.
    std::thread writer([&] { testutil::writeFile(fifo, bytes); });
    KelFileFormat file;
    const UtCondition result = file.loadFile(fifo);
    // Joined before the result is asserted: a failed ASSERT returns from the test, and destroying
    // a thread that is still joinable ends the program.
    writer.join();
    ASSERT_TRUE(result.good()) << result.text();
    UtString name;
    EXPECT_TRUE(file.getDataset()->findAndGetUtString(kPatientName, name).good());
    EXPECT_EQ(name, "Doe^Jane");
}

TEST(mapping, AValueKeepsTheMappingUntilItGoes)
{
    const std::string path = writeDoseFile("dose_keep.dcm");
    // Both are declared outside the block so that they outlive the file object they are taken
    // from.
    std::unique_ptr<KelElement> pixels;
    KelValue name;
    {
        KelFileFormat file;
        ASSERT_TRUE(file.loadFile(path).good());
        EXPECT_EQ(mappingOf(path), "mapped");
        KelElement *e = nullptr;
        ASSERT_TRUE(file.getDataset()->findAndGetElement(kPixelData, e).good());
        // The clone belongs to the test, hence the unique_ptr; the element found in the dataset
        // still belongs to the dataset.
        pixels.reset(static_cast<KelElement *>(e->clone()));
        ASSERT_TRUE(file.getDataset()->findAndGetElement(kPatientName, e).good());
        name = e->getValue();
    }
    // The file object has been destroyed at the brace above. Reading all the pixel words after
    // that shows that the clone does not depend on it.
    EXPECT_EQ(mappingOf(path), "mapped");
    expectPixelWords(*pixels);
    pixels.reset();
    EXPECT_EQ(mappingOf(path), "mapped") << "the name value still holds it";
    // The value bytes are not a terminated string, so the length is passed along. The name has 8
    // characters, an even number, so no padding follows it.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(name.data()), name.length()), "Doe^Jane");
    // Clears the last holder; the mapping must end here and not before.
    name.clear();
    EXPECT_EQ(mappingOf(path), "no");
}

TEST(mapping, PointerGettersNeverWriteIntoTheMapping)
{
    const std::string path = writeDoseFile("dose_write.dcm");
    // The file's content before any write, compared again at the end to show that nothing reached
    // the disk.
    const std::string onDisk = testutil::readFile(path);
    KelFileFormat file;
    ASSERT_TRUE(file.loadFile(path).good());
    KelElement *pixels = nullptr;
    ASSERT_TRUE(file.getDataset()->findAndGetElement(kPixelData, pixels).good());
    // The same element seen through a const reference: this is what picks the const getters below,
    // while calls through pixels pick the non-const ones.
    const KelElement &view = *pixels;
    const KelOtherByteOtherWord sibling(*dynamic_cast<KelOtherByteOtherWord *>(pixels)); // shares the bytes

    // Const access is a view of the mapping: nothing copied, the same pointer each time.
    unsigned char *seen = nullptr, *again = nullptr;
    ASSERT_TRUE(view.getUint8Array(seen).good());
    ASSERT_TRUE(view.getUint8Array(again).good());
    // Equal to the address of the value itself, so the getter handed out the bytes in place and
    // made no second buffer.
    EXPECT_EQ(seen, view.getValue().data());
    EXPECT_EQ(again, seen);

    // Non-const access makes the value the element's own before it can be written.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "bytes" : "words");
        unsigned char *bytes = nullptr;
        unsigned short *words = nullptr;
        if (pass == 0) {
            ASSERT_TRUE(pixels->getUint8Array(bytes).good());
            bytes[0] = 0x5A;
        } else {
            ASSERT_TRUE(pixels->getUint16Array(words).good());
            // Word 1 is bytes 2 and 3, clear of byte 0 written in the first pass.
            words[1] = 0xBEEF;
            bytes = reinterpret_cast<unsigned char *>(words);
        }
        EXPECT_NE(bytes, seen);
    }
    // Reads the word back through the element, which shows that the buffer handed out is the
    // element's value and not a scratch copy.
    unsigned short word = 0;
    EXPECT_TRUE(pixels->getUint16(word, 1).good());
    EXPECT_EQ(word, 0xBEEF);
    // The copy made before the writes must still hold the old pattern; had the writes gone into
    // the shared bytes, words 0 and 1 would be wrong.
    expectPixelWords(sibling);
    EXPECT_EQ(testutil::readFile(path), onDisk);
}

TEST(mapping, SavingOverTheLoadedFileLosesNothing)
{
    const std::string path = writeDoseFile("dose_resave.dcm");
    KelFileFormat first;
    ASSERT_TRUE(first.loadFile(path).good());
    const KelDataset before(*first.getDataset()); // its values are slices of the mapping

    KelDataset &ds = *first.getDataset();
    // Twelve characters replace eight, so what follows the name lies four bytes further on in the
    // saved file than in the mapped one.
    ASSERT_TRUE(ds.putAndInsertString(kPatientName, "Changed^Name").good());
    KelElement *pixels = nullptr;
    ASSERT_TRUE(ds.findAndGetElement(kPixelData, pixels).good());
    unsigned short *words = nullptr;
    ASSERT_TRUE(pixels->getUint16Array(words).good());
    words[7] = 0xCAFE;
    ASSERT_TRUE(first.saveFile(path).good());
    // Asked before the second load, because that load maps the new file under the same name and
    // the answer would then be "mapped".
    EXPECT_EQ(mappingOf(path), "deleted") << "the first load still maps the file it read";

    KelFileFormat second;
    ASSERT_TRUE(second.loadFile(path).good());
    UtString name;
    ASSERT_TRUE(second.getDataset()->findAndGetUtString(kPatientName, name).good());
    EXPECT_EQ(name, "Changed^Name");
    ASSERT_TRUE(second.getDataset()->findAndGetElement(kPixelData, pixels).good());
    unsigned short word = 0;
    ASSERT_TRUE(pixels->getUint16(word, 7).good());
    EXPECT_EQ(word, 0xCAFE);

    // With the two changes undone, the reloaded file encodes as the first load did.
    KelFileFormat expected, actual;
    *expected.getDataset() = before;
    *actual.getDataset() = *second.getDataset();
    ASSERT_TRUE(actual.getDataset()->putAndInsertString(kPatientName, "Doe^Jane").good());
    ASSERT_TRUE(actual.getDataset()->findAndGetElement(kPixelData, pixels).good());
    ASSERT_TRUE(pixels->getUint16Array(words).good());
    // Puts back the pattern word that 0xCAFE replaced, so that the two datasets should differ in
    // nothing.
    words[7] = pixelWord(7);
    const std::string expectedPath = testutil::tmpPath("resave_expected.dcm"),
                      actualPath = testutil::tmpPath("resave_actual.dcm");
    ASSERT_TRUE(expected.saveFile(expectedPath).good());
    ASSERT_TRUE(actual.saveFile(actualPath).good());
    const std::string expectedBytes = testutil::readFile(expectedPath);
    // Guards the comparison that follows: two empty strings from failed reads would be equal too.
    EXPECT_GT(expectedBytes.size(), kWords * 2);
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of more than 80000
    // bytes.
    EXPECT_TRUE(expectedBytes == testutil::readFile(actualPath));
}

// Const member functions change nothing, so threads may share one loaded dataset. Each
// thread reads every element through const access, and copies and writes its own copy.
TEST(threads, ConstAccessToOneDatasetFromManyThreads)
{
    const std::string path = writeDoseFile("dose_threads.dcm");
    const std::string bytes = testutil::readFile(path);
    for (bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "mapped file" : "buffer");
        KelFileFormat file;
        ASSERT_TRUE((mapped ? file.loadFile(path) : file.loadBuffer(bytes.data(), bytes.size())).good());
        const KelDataset &ds = *file.getDataset();
        // Collected by this thread alone before the others start, as the reference for what they
        // read at the same time.
        std::vector<std::string> expected;
        for (unsigned long i = 0; i < ds.card(); ++i) {
            UtString text;
            static_cast<const KelElement *>(ds.getElement(i))->getUtString(text, 0);
            expected.push_back(text);
        }
        const KelElement *pixels = nullptr;
        for (unsigned long i = 0; i < ds.card(); ++i)
            if (ds.getElement(i)->getTag().getKey() == kPixelData)
                pixels = ds.getElement(i);
        ASSERT_NE(pixels, nullptr);

        // The threads count failures in an atomic, and the test asserts once after joining them.
        std::atomic<unsigned> failures{0};
        // A starting gate: the threads spin until all eight exist, so that their reads overlap
        // instead of running one after another.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                while (!go.load())
                    std::this_thread::yield();
                for (int round = 0; round < 20; ++round) {
                    unsigned char *data = nullptr;
                    unsigned short *words = nullptr;
                    // Both getters must return the same address; a getter that made a copy for one
                    // of the two types would break this.
                    if (pixels->getUint8Array(data).bad() || pixels->getUint16Array(words).bad() ||
                        reinterpret_cast<unsigned char *>(words) != data)
                        ++failures;
                    unsigned wrong = 0;
                    // Samples every 97th word, 413 of the 40000, to keep the rounds short while
                    // still reaching across the whole value.
                    for (unsigned i = 0; i < kWords; i += 97)
                        wrong += words[i] != pixelWord(i);
                    unsigned short part[4];
                    // Offset and length are in bytes: offset 200 is word 100, and the 8 bytes read
                    // fill the four words of part.
                    if (wrong || pixels->getPartialValue(part, 200, sizeof part).bad() || part[0] != pixelWord(100))
                        ++failures;
                    // The second argument asks for a search inside sequences, where this tag is
                    // found, so the threads walk the shared items too.
                    if (!ds.tagExists(KelTagKey(0x0008, 0x1155), true))
                        ++failures;
                    for (unsigned long i = 0; i < ds.card(); ++i) {
                        const KelElement *e = ds.getElement(i);
                        UtString text;
                        e->getUtString(text, 0);
                        if (text != expected[i])
                            ++failures;
                    }
                    // A copy of its own, written through non-const access.
                    KelOtherByteOtherWord mine(*static_cast<const KelOtherByteOtherWord *>(pixels));
                    if (mine.getUint16Array(words).bad())
                        ++failures;
                    // Each thread writes its own number. In the shared value word 0 is 0, so a
                    // write by threads 1 to 7 that leaked into it would show up in the final
                    // check.
                    words[0] = static_cast<unsigned short>(t);
                }
            });
        go = true;
        for (std::thread &th : threads)
            th.join();
        EXPECT_EQ(failures.load(), 0u);
        expectPixelWords(*pixels);
    }
}

// The calls readers write, chained on a shared const dataset: every element and item they
// reach is const, so the getters they get are views of the mapping and never copy the value
// (which, from two threads at once, would free it under the other). The icon item holds a
// byte value of its own inside a sequence.
TEST(threads, ReadersOfASharedConstDatasetGetViews)
{
    constexpr KelTagKey kIcon(0x0088, 0x0200);
    const std::string path = testutil::tmpPath("dose_shared_views.dcm");
    {
        KelFileFormat file;
        buildDataset(*file.getDataset());
        auto *icon = new KelSequenceOfItems(KelTag(kIcon));
        auto *item = new KelItem();
        std::vector<unsigned char> iconBytes(kWords);
        for (unsigned i = 0; i < kWords; ++i)
            iconBytes[i] = static_cast<unsigned char>(pixelWord(i));
        // The item's one element, which is why getElement(0) is enough to reach it later.
        ASSERT_TRUE(item->putAndInsertUint8Array(kPixelData, iconBytes.data(), kWords).good());
        ASSERT_TRUE(icon->append(item).good());
        ASSERT_TRUE(file.getDataset()->insert(icon).good());
        ASSERT_TRUE(file.saveFile(path).good());
    }
    KelFileFormat file;
    ASSERT_TRUE(file.loadFile(path).good());
    // The address checks below are about views of a mapping, so the test stops here if the file
    // was read into a buffer.
    ASSERT_EQ(mappingOf(path), "mapped");
    const KelDataset &ds = *file.getDataset();
    // card() stands for "not found", as valid positions lie below it; the two ASSERT_LT checks
    // rely on that.
    unsigned long pixelPos = ds.card(), iconPos = ds.card();
    for (unsigned long i = 0; i < ds.card(); ++i) {
        if (ds.getElement(i)->getTag().getKey() == kPixelData)
            pixelPos = i;
        if (ds.getElement(i)->getTag().getKey() == kIcon)
            iconPos = i;
    }
    ASSERT_LT(pixelPos, ds.card());
    ASSERT_LT(iconPos, ds.card());
    // Addresses of the values as loaded, taken before the threads start. A getter that returns any
    // other address has made a copy.
    const unsigned char *pixelBytes = ds.getElement(pixelPos)->getValue().data();
    const unsigned char *iconBytes = ds.getElement(iconPos)->asSequence()->getItem(0)->getElement(0)->getValue().data();

    std::atomic<unsigned> copies{0}, failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < 50; ++round) {
                unsigned char *bytes = nullptr;
                unsigned short *words = nullptr;
                if (ds.getElement(pixelPos)->getUint8Array(bytes).bad() ||
                    ds.getElement(pixelPos)->getUint16Array(words).bad())
                    ++failures;
                // The comparison adds 1 when the address differs, so copies are counted apart from
                // wrong data and failed calls.
                copies += bytes != pixelBytes;
                copies += reinterpret_cast<unsigned char *>(words) != pixelBytes;
                // The round number doubles as the index, so the 50 rounds check words 0 to 49.
                if (words && words[round] != pixelWord(round))
                    ++failures;
                unsigned char *icon = nullptr;
                if (ds.getElement(iconPos)->asSequence()->getItem(0)->getElement(0)->getUint8Array(icon).bad())
                    ++failures;
                copies += icon != iconBytes;
                if (icon && icon[round] != static_cast<unsigned char>(pixelWord(round)))
                    ++failures;
            }
        });
    go = true;
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(copies.load(), 0u) << "a reader of the const dataset made a value its own";
    EXPECT_EQ(failures.load(), 0u);
    // Checked after the join, with no other reader running, to show that the shared value came
    // through unchanged.
    expectPixelWords(*ds.getElement(pixelPos));
}

} // namespace
