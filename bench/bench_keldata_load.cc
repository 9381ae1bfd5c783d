// keldata loading and value copies, each reported against baselines measured in the same run
// on the same file (best of the runs against best of the runs):
// - map_ms: map the file read-only, touch one byte per page, unmap; the limit of a loader that
//   maps. ratio_to_map is the figure the aims speak of.
// - map_read_ms (where every pixel byte is read): map, read every byte as the benchmark does,
//   unmap; what reading the bytes costs by itself (ratio_to_map_read).
// - read2_ms: read(2) of the whole file into a freshly allocated buffer, what a copying loader
//   costs at the least (ratio_to_read2).
// Benchmarks:
// - loadFile (and the release of what it loaded) of a 210 MB dose-like file, 256x256x800
//   32-bit pixels (aim: ratio_to_map at most 3);
// - the same plus reading every pixel byte through the const pointer getter (aim: at most 2);
// - loadFile of a 25 MB structure-set-like file: 50 ROIs of 400 contours of 50 points, each
//   contour an item of small text values and a decimal string of 150 numbers (aim: at most 3);
// - copyFrom of a 100 MB element and handing a copy of it to an item, against a 1 KB element.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <keldata/keldata.h>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string benchPath(const char *name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/korvid_bench_" + name;
}

/// Best of a few runs of f, in seconds.
template <typename F>
double bestOf(int runs, F f)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        f();
        best = std::min(best, since(start));
    }
    return best;
}

/// The sum of n bytes read eight at a time, so that reading them costs what memory costs.
std::uint64_t sumOf(const unsigned char *data, std::size_t n)
{
    std::uint64_t sum = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, data + i, 8);
        sum += eight;
    }
    for (; i < n; ++i)
        sum += data[i];
    return sum;
}

// Maps the file read-only, touches one byte per page (or, with everyByte, reads every byte)
// and unmaps it.
double secondsToMap(const std::string &path, bool everyByte = false)
{
    return bestOf(5, [&] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return;
        struct stat st;
        ::fstat(fd, &st);
        const std::size_t size = static_cast<std::size_t>(st.st_size);
        void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED)
            return;
        if (everyByte) {
            benchmark::DoNotOptimize(sumOf(static_cast<const unsigned char *>(map), size));
        } else {
            const volatile unsigned char *bytes = static_cast<const unsigned char *>(map);
            const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
            unsigned sum = 0;
            for (std::size_t i = 0; i < size; i += page)
                sum += bytes[i];
            benchmark::DoNotOptimize(sum);
        }
        ::munmap(map, size);
    });
}

// Reads the whole file with read(2) into a freshly allocated buffer.
double secondsToRead(const std::string &path)
{
    return bestOf(3, [&] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return;
        const off_t size = ::lseek(fd, 0, SEEK_END);
        ::lseek(fd, 0, SEEK_SET);
        std::vector<char> buffer(static_cast<std::size_t>(size));
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    });
}

void addStudyAttributes(KelDataset &ds, const char *sopClass)
{
    ds.putAndInsertString(KelTagKey(0x0008, 0x0016), sopClass);
    ds.putAndInsertString(KelTagKey(0x0008, 0x0018), "2.25.42");
    ds.putAndInsertString(KelTagKey(0x0010, 0x0010), "Bench^Patient");
}

constexpr std::size_t kDosePixelBytes = 256u * 256u * 800u * 4u;

const std::string &doseFile()
{
    static const std::string path = [] {
        const std::string p = benchPath("dose.dcm");
        KelFileFormat file;
        KelDataset &ds = *file.getDataset();
        addStudyAttributes(ds, "1.2.840.10008.5.1.4.1.1.481.2");
        ds.putAndInsertString(KelTagKey(0x0028, 0x0008), "800");
        ds.putAndInsertUint16(KelTagKey(0x0028, 0x0010), 256);
        ds.putAndInsertUint16(KelTagKey(0x0028, 0x0011), 256);
        ds.putAndInsertUint16(KelTagKey(0x0028, 0x0100), 32);
        ds.putAndInsertUint16(KelTagKey(0x0028, 0x0101), 32);
        ds.putAndInsertString(KelTagKey(0x3004, 0x000E), "1.5e-05");
        std::vector<unsigned short> words(kDosePixelBytes / 2);
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<unsigned short>(i * 2654435761u >> 16);
        ds.putAndInsertUint16Array(KelTagKey(0x7FE0, 0x0010), words.data(), words.size());
        file.saveFile(p.c_str());
        return p;
    }();
    return path;
}

const std::string &structureSetFile()
{
    static const std::string path = [] {
        const std::string p = benchPath("keldata_structure_set.dcm");
        KelFileFormat file;
        KelDataset &ds = *file.getDataset();
        addStudyAttributes(ds, "1.2.840.10008.5.1.4.1.1.481.3");
        auto *roiContours = new KelSequenceOfItems(KelTag(KelTagKey(0x3006, 0x0039)));
        UtString points;
        char number[32];
        for (int r = 1; r <= 50; ++r) {
            auto *roi = new KelItem();
            roi->putAndInsertString(KelTagKey(0x3006, 0x002A), "255\\0\\0");
            roi->putAndInsertString(KelTagKey(0x3006, 0x0084), std::to_string(r).c_str());
            auto *contours = new KelSequenceOfItems(KelTag(KelTagKey(0x3006, 0x0040)));
            for (int c = 0; c < 400; ++c) {
                points.clear();
                for (int i = 0; i < 150; ++i) {
                    std::snprintf(number, sizeof number, "%s%.3f", i ? "\\" : "",
                                  i % 3 == 2 ? -100.0 + c * 2.5 : -120.0 + ((i * 37 + c) % 2400) * 0.1);
                    points += number;
                }
                auto *contour = new KelItem();
                auto *images = new KelSequenceOfItems(KelTag(KelTagKey(0x3006, 0x0016)));
                auto *image = new KelItem();
                image->putAndInsertString(KelTagKey(0x0008, 0x1150), "1.2.840.10008.5.1.4.1.1.2");
                image->putAndInsertString(KelTagKey(0x0008, 0x1155), ("2.25.77." + std::to_string(c)).c_str());
                images->append(image);
                contour->insert(images);
                contour->putAndInsertString(KelTagKey(0x3006, 0x0042), "CLOSED_PLANAR");
                contour->putAndInsertString(KelTagKey(0x3006, 0x0046), "50");
                contour->putAndInsertString(KelTagKey(0x3006, 0x0048), std::to_string(c + 1).c_str());
                contour->putAndInsertUtStringArray(KelTagKey(0x3006, 0x0050), points);
                contours->append(contour);
            }
            roi->insert(contours);
            roiContours->append(roi);
        }
        ds.insert(roiContours);
        file.saveFile(p.c_str());
        return p;
    }();
    return path;
}

/// Runs one iteration per state iteration (timed by hand) and reports the ratios of the best
/// iteration to the baselines of the same file; returns the best iteration's seconds.
template <typename F>
double againstBaselines(benchmark::State &state, const std::string &path, F iteration)
{
    const double map = secondsToMap(path), read2 = secondsToRead(path);
    double best = 1e30;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!iteration()) {
            state.SkipWithError("loadFile failed");
            return 0;
        }
        const double seconds = since(start);
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    struct stat st;
    ::stat(path.c_str(), &st);
    state.counters["file_MB"] = static_cast<double>(st.st_size) / 1e6;
    state.counters["best_ms"] = best * 1e3;
    state.counters["map_ms"] = map * 1e3;
    state.counters["read2_ms"] = read2 * 1e3;
    state.counters["ratio_to_map"] = best / map;
    state.counters["ratio_to_read2"] = best / read2;
    return best;
}

bool load(const std::string &path)
{
    KelFileFormat file;
    const bool good = file.loadFile(path.c_str()).good();
    benchmark::DoNotOptimize(file.getDataset()->card());
    return good;
}

void BM_LoadFile_Dose210MB(benchmark::State &state)
{
    againstBaselines(state, doseFile(), [] { return load(doseFile()); });
}

void BM_LoadFileAndReadEveryPixelByte_Dose210MB(benchmark::State &state)
{
    const double mapRead = secondsToMap(doseFile(), true);
    const double best = againstBaselines(state, doseFile(), [] {
        KelFileFormat file;
        if (file.loadFile(doseFile().c_str()).bad())
            return false;
        KelElement *found = nullptr;
        if (file.getDataset()->findAndGetElement(KelTagKey(0x7FE0, 0x0010), found).bad())
            return false;
        const KelElement *pixels = found;
        unsigned char *data = nullptr;
        if (pixels->getUint8Array(data).bad() || pixels->getLength() != kDosePixelBytes)
            return false;
        benchmark::DoNotOptimize(sumOf(data, kDosePixelBytes));
        return true;
    });
    state.counters["map_read_ms"] = mapRead * 1e3;
    state.counters["ratio_to_map_read"] = best / mapRead;
}

void BM_LoadFile_StructureSet25MB(benchmark::State &state)
{
    againstBaselines(state, structureSetFile(), [] { return load(structureSetFile()); });
}

// copyFrom of an element of `bytes` bytes and a copy handed to an item: constant in the size.
void BM_CopyFromAndInsert(benchmark::State &state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::vector<unsigned char> data(bytes, 0x5A);
    KelOtherByteOtherWord source(KelTag(KelTagKey(0x7FE0, 0x0010), KelVR(EVR_OB)));
    source.putUint8Array(data.data(), data.size());
    KelItem item;
    for (auto _ : state) {
        KelOtherByteOtherWord member(KelTag(KelTagKey(0x7FE0, 0x0010), KelVR(EVR_OB)));
        member.copyFrom(source);
        item.insert(new KelOtherByteOtherWord(member), true);
        benchmark::DoNotOptimize(item.card());
    }
}

} // namespace

BENCHMARK(BM_LoadFile_Dose210MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoadFileAndReadEveryPixelByte_Dose210MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoadFile_StructureSet25MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CopyFromAndInsert)->Arg(1024)->Arg(100 * 1024 * 1024)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
