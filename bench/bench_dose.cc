// Reading a large RT Dose with LumDose: a grid of 256 x 256 x 800 unsigned 32-bit values (210 MB
// of pixel data), written by the library. Reported against baselines of the same run:
// - BM_DoseLoad: LumDose::loadFile alone against keldata's bare KelFileFormat::loadFile of the
//   same file, run beside every iteration (ratio_to_keldata_load: best against best, aim <= 1.5:
//   reading the object copies no pixel data);
// - BM_DoseLoadAndImages: loadFile plus getDoseImages (every voxel scaled to dose) against a bare
//   loop run beside every iteration, which maps the file, resizes 800 vectors of a frame each and
//   writes every voxel once, scaled, from the mapped bytes (ratio_to_bare_loop, aim <= 1.2: what
//   getDoseImages adds to the page faults of its new memory; cpu_ratio_to_bare_loop compares the
//   best processor times of this thread, which a loaded machine disturbs less); against pydicom's dcmread plus
//   pixel_array * DoseGridScaling with numpy, best of 3 runs of /usr/bin/python3
//   (pydicom_over_ours; 0 when pydicom or numpy is not there; numpy's one array of the grid lies
//   on huge pages, which 800 vectors cannot); and the
//   peak memory of that work in a fresh process of this program, as the growth of its maximum
//   resident set, against the file plus the doubles of the result (peak_over_needed, aim <= 1.1);
//   beside it, getDoseImages again into the same result, whose storage it reuses (repeat_ms);
// - BM_DoseRandomVoxels: 10^6 getDose calls at random voxels of the loaded dose (ns_per_call, aim
//   < 100), and as baselines the same random voxels read straight from the pixel data's bytes:
//   one after the other as independent reads, which the processor overlaps (memory_ns_per_read),
//   and each read waiting for the one before, as one call after another must (memory_latency_ns:
//   what reaching a random voxel of 210 MB costs by itself).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <sys/mman.h>
#include <unistd.h>

#include <keldata/keldata.h>
#include <plexra/plexra.h>

#include "benchutil.h"

namespace {

using namespace benchutil;

constexpr unsigned short Columns = 256;
constexpr unsigned short Rows = 256;
constexpr int Frames = 800;
constexpr std::uint64_t Voxels = std::uint64_t(Columns) * Rows * Frames;
constexpr int RandomCalls = 1000000;

// The dose, built through the setters and saved by the library; empty on failure.
std::string writeDose()
{
    const std::string path = benchPath("dose.dcm");
    LumDoseIOD dose;
    dose.setStudyInstanceUID("2.25.4811", true);
    dose.setSeriesInstanceUID("2.25.4812", true);
    dose.setFrameOfReferenceUID("2.25.4813", true);
    dose.setSOPInstanceUID("2.25.4814", true);
    dose.setModality("RTDOSE", true);
    dose.setDoseUnits("GY", true);
    dose.setDoseType("PHYSICAL", true);
    dose.setDoseSummationType("PLAN", true);
    dose.setPixelSpacing("2\\2", true);
    dose.setImageOrientationPatient("1\\0\\0\\0\\1\\0", true);
    dose.setImagePositionPatient("-256\\-256\\-400", true);
    dose.setRows(Rows, 0);
    dose.setColumns(Columns, 0);
    dose.setNumberOfFrames(std::to_string(Frames), true);
    dose.setFrameIncrementPointer("(3004,000C)", true);
    dose.setSamplesPerPixel(1, 0);
    dose.setPhotometricInterpretation("MONOCHROME2", true);
    dose.setBitsAllocated(32, 0);
    dose.setBitsStored(32, 0);
    dose.setHighBit(31, 0);
    dose.setPixelRepresentation(0, 0);
    dose.setDoseGridScaling("1.5e-06", true);
    std::string offsets;
    for (int frame = 0; frame < Frames; ++frame)
        offsets += (frame ? "\\" : "") + std::to_string(frame);
    dose.setGridFrameOffsetVector(offsets, true);
    {
        std::vector<std::uint32_t> values(Voxels);
        for (std::uint64_t i = 0; i < Voxels; ++i)
            values[i] = static_cast<std::uint32_t>((i * 2654435761u) % 40000000u);
        if (dose.getPixelData().putUint16Array(reinterpret_cast<const unsigned short *>(values.data()),
                                               values.size() * 2).bad())
            return "";
    }
    return saveObject(dose, path) ? path : "";
}

const std::string &doseFile()
{
    static const std::string path = writeDose();
    return path;
}

long doseLoad(const std::string &path)
{
    LumDose dose;
    return dose.loadFile(path).good() ? dose.getDoseImageWidth() : -1;
}

// Load and every voxel as dose; the number of voxels read (-1 on a failure).
long loadAndImages(const std::string &path)
{
    LumDose dose;
    UtVector<UtVector<double>> images;
    if (dose.loadFile(path).bad() || dose.getDoseImages(images).bad())
        return -1;
    std::uint64_t voxels = 0;
    for (const UtVector<double> &image : images)
        voxels += image.size();
    return static_cast<long>(voxels);
}

// The processor time of one run of work on this thread, in seconds, page faults included: on a
// loaded machine it counts what the work itself costs, without the waits for a processor.
template <class Work>
double cpuTimeOf(Work work)
{
    const auto now = [] {
        timespec at{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
        return at.tv_sec + at.tv_nsec * 1e-9;
    };
    const double start = now();
    work();
    return now() - start;
}

// The least that loading the grid as 800 images of doses can cost: map the file, resize the 800
// vectors and write each voxel once from the mapped pixel data (the file's last bytes); the
// number of voxels written (-1 on a failure).
long bareLoop(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    const auto size = static_cast<std::uint64_t>(fileBytes(path));
    void *map = size >= Voxels * 4 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED)
        return -1;
    const unsigned char *pixels = static_cast<const unsigned char *>(map) + (size - Voxels * 4);
    std::vector<std::vector<double>> images(Frames);
    std::uint64_t voxels = 0;
    for (std::vector<double> &image : images) {
        image.resize(std::uint64_t(Columns) * Rows);
        for (double &dose : image) {
            std::uint32_t value;
            std::memcpy(&value, pixels + 4 * voxels++, sizeof value);
            dose = 1.5e-06 * value;
        }
    }
    benchmark::DoNotOptimize(images.back().back());
    ::munmap(map, size);
    return static_cast<long>(voxels);
}

const char *const PydicomScript = "import sys, time\n"
                                  "import numpy\n"
                                  "import pydicom\n"
                                  "best = None\n"
                                  "for run in range(3):\n"
                                  "    start = time.perf_counter()\n"
                                  "    ds = pydicom.dcmread(sys.argv[1])\n"
                                  "    doses = ds.pixel_array * float(ds.DoseGridScaling)\n"
                                  "    elapsed = time.perf_counter() - start\n"
                                  "    best = elapsed if best is None else min(best, elapsed)\n"
                                  "    voxels = doses.size\n"
                                  "    del doses, ds\n"
                                  "print(best, voxels)\n";

void BM_DoseLoad(benchmark::State &state)
{
    const std::string &path = doseFile();
    if (path.empty() || doseLoad(path) != Columns) {
        state.SkipWithError("cannot write or load the dose");
        return;
    }
    double keldata = 1e30;
    const double best = bestIterations(
        state, [&path] { benchmark::DoNotOptimize(doseLoad(path)); },
        [&] { keldata = std::min(keldata, timeOf([&path] { benchmark::DoNotOptimize(bareLoad(path)); })); });
    state.counters["best_ms"] = best * 1e3;
    state.counters["keldata_load_ms"] = keldata * 1e3;
    state.counters["ratio_to_keldata_load"] = best / keldata;
    state.counters["file_MB"] = fileBytes(path) / 1e6;
}

void BM_DoseLoadAndImages(benchmark::State &state)
{
    const std::string &path = doseFile();
    if (path.empty() || loadAndImages(path) != static_cast<long>(Voxels)) {
        state.SkipWithError("cannot write the dose or read every voxel");
        return;
    }
    double pydicom = 0;
    long voxels = 0;
    if (!runPython("dose_pydicom.py", PydicomScript, path, pydicom, voxels) || voxels != static_cast<long>(Voxels))
        pydicom = 0;
    const double file = fileBytes(path);
    const double needed = file + Voxels * sizeof(double);
    const double peak = peakBytes("images", path);
    double bare = 1e30;
    double oursCpu = 1e30;
    double bareCpu = 1e30;
    const double best = bestIterations(
        state, [&] { oursCpu = std::min(oursCpu, cpuTimeOf([&path] { benchmark::DoNotOptimize(loadAndImages(path)); })); },
        [&] {
            const double cpu = cpuTimeOf([&] {
                bare = std::min(bare, timeOf([&path] { benchmark::DoNotOptimize(bareLoop(path)); }));
            });
            bareCpu = std::min(bareCpu, cpu);
        });
    double repeat = 1e30;
    LumDose dose;
    UtVector<UtVector<double>> images;
    if (dose.loadFile(path).good() && dose.getDoseImages(images).good()) {
        for (int i = 0; i < 3; ++i)
            repeat = std::min(repeat, timeOf([&] { benchmark::DoNotOptimize(dose.getDoseImages(images).good()); }));
    }
    state.counters["best_ms"] = best * 1e3;
    state.counters["repeat_ms"] = repeat * 1e3;
    state.counters["bare_loop_ms"] = bare * 1e3;
    state.counters["ratio_to_bare_loop"] = best / bare;
    state.counters["cpu_ratio_to_bare_loop"] = oursCpu / bareCpu;
    state.counters["pydicom_ms"] = pydicom * 1e3;
    state.counters["pydicom_over_ours"] = pydicom / best;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["needed_MB"] = needed / 1e6;
    state.counters["peak_over_needed"] = peak / needed;
}

void BM_DoseRandomVoxels(benchmark::State &state)
{
    const std::string &path = doseFile();
    LumDose dose;
    if (path.empty() || dose.loadFile(path).bad()) {
        state.SkipWithError("cannot write or load the dose");
        return;
    }
    std::mt19937 random(4711);
    std::vector<unsigned int> voxels(3 * RandomCalls);
    for (int i = 0; i < RandomCalls; ++i) {
        voxels[3 * i] = random() % Columns;
        voxels[3 * i + 1] = random() % Rows;
        voxels[3 * i + 2] = random() % Frames;
    }
    const unsigned char *bytes = dose.getPixelData().getValue().data();
    const auto bareRead = [bytes, &voxels](int i, std::uint64_t shift) {
        const std::uint64_t index = voxels[3 * i] + std::uint64_t(voxels[3 * i + 1]) * Columns +
                                    std::uint64_t(voxels[3 * i + 2]) * Columns * Rows;
        std::uint32_t value;
        std::memcpy(&value, bytes + 4 * ((index + shift) % Voxels), sizeof value);
        return 1.5e-06 * value;
    };
    double memory = 1e30;
    double latency = 1e30;
    const auto calls = [&] {
        double sum = 0;
        for (int i = 0; i < RandomCalls; ++i)
            sum += dose.getDose(voxels[3 * i], voxels[3 * i + 1], voxels[3 * i + 2]);
        benchmark::DoNotOptimize(sum);
    };
    const auto baselines = [&] {
        memory = std::min(memory, timeOf([&] {
            double bare = 0;
            for (int i = 0; i < RandomCalls; ++i)
                bare += bareRead(i, 0);
            benchmark::DoNotOptimize(bare);
        }));
        // The next address depends on the value just read (the shift is always 0).
        latency = std::min(latency, timeOf([&] {
            double chained = 0;
            for (int i = 0; i < RandomCalls; ++i)
                chained += bareRead(i, chained < 0 ? 1 : 0);
            benchmark::DoNotOptimize(chained);
        }));
    };
    const double best = bestIterations(state, calls, baselines);
    state.counters["ns_per_call"] = best / RandomCalls * 1e9;
    state.counters["memory_ns_per_read"] = memory / RandomCalls * 1e9;
    state.counters["memory_latency_ns"] = latency / RandomCalls * 1e9;
}

} // namespace

BENCHMARK(BM_DoseLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DoseLoadAndImages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_DoseRandomVoxels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return peakMain(argv[2], argv[3], [](const std::string &mode, const std::string &path) {
            return mode == "bare" ? bareLoop(path) : loadAndImages(path);
        });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
