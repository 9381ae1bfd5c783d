// keldata loading and value copies, each reported against a baseline measured in the same run:
// - loadFile of a 200 MB file holding one pixel data element, and of a ~50 MB file of 3,000
//   contour items, as a ratio to reading the same bytes with read(2);
// - copyFrom of a 100 MB element and handing a copy of it to an item, against a 1 KB element.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <keldata/keldata.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string benchPath(const char *name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/korvid_bench_" + name;
}

// Reads the whole file with read(2) into one buffer, as a loader must at the least.
double secondsToRead(const std::string &path)
{
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return 0;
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
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void addStudyAttributes(KelDataset &ds)
{
    ds.putAndInsertString(KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.481.2");
    ds.putAndInsertString(KelTagKey(0x0008, 0x0018), "2.25.42");
    ds.putAndInsertString(KelTagKey(0x0010, 0x0010), "Bench^Patient");
}

const std::string &pixelFile()
{
    static const std::string path = [] {
        const std::string p = benchPath("pixels.dcm");
        KelFileFormat file;
        addStudyAttributes(*file.getDataset());
        std::vector<unsigned short> words(100u * 1024 * 1024);
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<unsigned short>(i * 2654435761u >> 16);
        file.getDataset()->putAndInsertUint16Array(KelTagKey(0x7FE0, 0x0010), words.data(), words.size());
        file.saveFile(p.c_str());
        return p;
    }();
    return path;
}

const std::string &contourFile()
{
    static const std::string path = [] {
        const std::string p = benchPath("contours.dcm");
        KelFileFormat file;
        addStudyAttributes(*file.getDataset());
        auto *roiContours = new KelSequenceOfItems(KelTag(KelTagKey(0x3006, 0x0039)));
        auto *roi = new KelItem();
        auto *contours = new KelSequenceOfItems(KelTag(KelTagKey(0x3006, 0x0040)));
        std::string points;
        for (int i = 0; i < 1000 * 3; ++i) {
            if (i)
                points += '\\';
            points += std::to_string(-250.0 + (i % 997) * 0.503).substr(0, 7);
        }
        for (int c = 0; c < 3000; ++c) {
            auto *contour = new KelItem();
            contour->putAndInsertString(KelTagKey(0x3006, 0x0042), "CLOSED_PLANAR");
            contour->putAndInsertString(KelTagKey(0x3006, 0x0046), "1000");
            contour->putAndInsertUtStringArray(KelTagKey(0x3006, 0x0050), points);
            contours->append(contour);
        }
        roi->insert(contours);
        roiContours->append(roi);
        file.getDataset()->insert(roiContours);
        file.saveFile(p.c_str());
        return p;
    }();
    return path;
}

void loadAgainstRead(benchmark::State &state, const std::string &path)
{
    const double baseline = secondsToRead(path);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        KelFileFormat file;
        const UtCondition result = file.loadFile(path.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (result.bad())
            state.SkipWithError(result.text());
        benchmark::DoNotOptimize(file.getDataset()->card());
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["read2_ms"] = baseline * 1e3;
    state.counters["ratio_to_read2"] = state.iterations() ? total / state.iterations() / baseline : 0;
}

void BM_LoadFile_OnePixelElement200MB(benchmark::State &state) { loadAgainstRead(state, pixelFile()); }
void BM_LoadFile_3000ContourItems(benchmark::State &state) { loadAgainstRead(state, contourFile()); }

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

BENCHMARK(BM_LoadFile_OnePixelElement200MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadFile_3000ContourItems)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CopyFromAndInsert)->Arg(1024)->Arg(100 * 1024 * 1024)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
