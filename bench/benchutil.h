// What the object benchmarks share: where they put their files, timing, pydicom's time for the
// same work, and the peak memory of the work measured in a fresh process of the benchmark.
#ifndef KORVID_BENCH_BENCHUTIL_H
#define KORVID_BENCH_BENCHUTIL_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <keldata/keldata.h>

namespace benchutil {

using Clock = std::chrono::steady_clock;

inline std::string benchPath(const char *name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/korvid_bench_" + name;
}

inline double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// pydicom's best time of 3 runs of /usr/bin/python3 for dcmread of the file plus the work: the
/// lines of a loop body (indented by 4) that read the dataset ds and add what they read to count.
/// The best time in seconds when count ends as expected, else 0 (also without pydicom).
inline double pydicomSeconds(const char *scriptName, const char *work, const std::string &path, long expected)
{
    const std::string saved = benchPath(scriptName);
    if (FILE *f = std::fopen(saved.c_str(), "w")) {
        std::fputs("import sys, time\n"
                   "import pydicom\n"
                   "best = None\n"
                   "for run in range(3):\n"
                   "    start = time.perf_counter()\n"
                   "    ds = pydicom.dcmread(sys.argv[1])\n"
                   "    count = 0\n",
                   f);
        std::fputs(work, f);
        std::fputs("    elapsed = time.perf_counter() - start\n"
                   "    best = elapsed if best is None else min(best, elapsed)\n"
                   "print(best, count)\n",
                   f);
        std::fclose(f);
    }
    FILE *run = ::popen(("/usr/bin/python3 " + saved + " " + path + " 2>/dev/null").c_str(), "r");
    if (!run)
        return 0;
    double best = 0;
    long count = 0;
    const int read = std::fscanf(run, "%lf %ld", &best, &count);
    ::pclose(run);
    return read == 2 && count == expected ? best : 0;
}

inline long maxResidentKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// Runs this program again as "--peak MODE FILE" and returns the growth of its maximum resident
/// set in bytes (0 on a failure); see peakMain.
inline double peakBytes(const char *mode, const std::string &path)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 0;
    self[n] = '\0';
    FILE *run = ::popen((std::string(self) + " --peak " + mode + " " + path).c_str(), "r");
    if (!run)
        return 0;
    long kib = 0;
    const int read = std::fscanf(run, "%ld", &kib);
    ::pclose(run);
    return read == 1 ? kib * 1024.0 : 0;
}

inline double fileBytes(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0;
}

/// The main function of an object benchmark. With "--peak walk|bare FILE" it is the child side
/// of peakBytes: runs walk or bare on the file and prints the growth of the maximum resident set
/// in KiB (status 1 on a failure); otherwise it runs the registered benchmarks.
template <class Walk, class Bare>
int benchMain(int argc, char **argv, Walk walk, Bare bare)
{
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
        const long before = maxResidentKiB();
        const long result = std::strcmp(argv[2], "walk") == 0 ? walk(argv[3]) : bare(argv[3]);
        if (result < 0)
            return 1;
        std::printf("%ld\n", maxResidentKiB() - before);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/// keldata's bare load of the file: the number of its top-level elements, -1 on a failure.
inline long bareLoad(const std::string &path)
{
    KelFileFormat file;
    return file.loadFile(path.c_str()).good() ? static_cast<long>(file.getDataset()->card()) : -1;
}

/// The measurement of a load and walk over the file: walk(path) must read expected values;
/// bare(path) is keldata's bare load of the same file, run beside every iteration; pydicom is
/// pydicom's best time for the same work (0 when it is not there). Sets the counters: best_ms,
/// keldata_load_ms, ratio_to_keldata_load, pydicom_ms, pydicom_over_ours, file_MB, peak_MB,
/// peak_over_file and keldata_peak_over_file.
template <class Walk, class Bare>
void measureLoadAndWalk(benchmark::State &state, const std::string &path, long expected, Walk walk, Bare bare,
                        double pydicom)
{
    if (path.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    if (walk(path) != expected) {
        state.SkipWithError("the walk does not read every value");
        return;
    }
    const double file = fileBytes(path);
    const double peak = peakBytes("walk", path);
    const double keldataPeak = peakBytes("bare", path);

    // The bare load runs beside each iteration, so that both see the same machine.
    double best = 1e30;
    double keldata = 1e30;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(bare(path));
        keldata = std::min(keldata, seconds(start));
        const auto walkStart = Clock::now();
        benchmark::DoNotOptimize(walk(path));
        const double elapsed = seconds(walkStart);
        state.SetIterationTime(elapsed);
        best = std::min(best, elapsed);
    }
    state.counters["best_ms"] = best * 1e3;
    state.counters["keldata_load_ms"] = keldata * 1e3;
    state.counters["ratio_to_keldata_load"] = best / keldata;
    state.counters["pydicom_ms"] = pydicom * 1e3;
    state.counters["pydicom_over_ours"] = pydicom / best;
    state.counters["file_MB"] = file / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_over_file"] = file > 0 ? peak / file : 0;
    state.counters["keldata_peak_over_file"] = file > 0 ? keldataPeak / file : 0;
}

} // namespace benchutil

#endif
