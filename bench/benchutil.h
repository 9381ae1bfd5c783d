// What the object benchmarks share: where their files go, saving an object and keldata's bare
// load as the baseline, wall-clock seconds, the file size, the peak memory of a run of the
// program itself in a fresh process, and pydicom runs timed by the script itself.
#ifndef KORVID_BENCH_BENCHUTIL_H
#define KORVID_BENCH_BENCHUTIL_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <keldata/keldata.h>

namespace benchutil {

using Clock = std::chrono::steady_clock;

/// A file of the benchmarks: $TMPDIR (or /tmp)/korvid_bench_<name>.
inline std::string benchPath(const char *name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/korvid_bench_" + name;
}

inline double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The time of one run of work, in seconds.
template <class Work>
double timeOf(Work work)
{
    const auto start = Clock::now();
    work();
    return seconds(start);
}

/// Runs the benchmark's iterations: each runs beside() untimed, then times work() as its manual
/// time. Returns the best time of work, in seconds.
template <class Work, class Beside>
double bestIterations(benchmark::State &state, Work work, Beside beside)
{
    double best = 1e30;
    for (auto _ : state) {
        beside();
        const double elapsed = timeOf(work);
        state.SetIterationTime(elapsed);
        best = std::min(best, elapsed);
    }
    return best;
}

template <class Work>
double bestIterations(benchmark::State &state, Work work)
{
    return bestIterations(state, work, [] {});
}

inline double fileBytes(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0;
}

/// Writes the object into a new dataset and saves that as the file; false on a failure.
template <class Object>
bool saveObject(Object &object, const std::string &path)
{
    KelFileFormat file;
    return object.write(*file.getDataset()).good() && file.saveFile(path.c_str()).good();
}

/// keldata's bare load of the file: the number of elements at its top level, -1 on a failure.
inline long bareLoad(const std::string &path)
{
    KelFileFormat file;
    return file.loadFile(path.c_str()).good() ? static_cast<long>(file.getDataset()->card()) : -1;
}

/// The maximum resident set of this process so far.
inline long maxResidentKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// Runs this program again as "--peak MODE FILE" (which prints the growth of its maximum resident
/// set in KiB, see peakMain) and returns that growth in bytes; 0 on a failure.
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

/// The "--peak MODE FILE" run of a benchmark program: runs work(MODE, FILE), which returns a
/// negative number on a failure, and prints the growth of the maximum resident set it caused.
template <class Work>
int peakMain(const char *mode, const char *path, Work work)
{
    const long before = maxResidentKiB();
    if (work(mode, path) < 0)
        return 1;
    std::printf("%ld\n", maxResidentKiB() - before);
    return 0;
}

/// Writes the script into the benchmarks' directory and runs it with Debian's /usr/bin/python3
/// (pydicom's) on the file; the script prints its best time in seconds and a count. False when
/// it cannot run or prints something else.
inline bool runPython(const char *name, const char *script, const std::string &path, double &best, long &count)
{
    const std::string file = benchPath(name);
    FILE *f = std::fopen(file.c_str(), "w");
    if (!f)
        return false;
    std::fputs(script, f);
    std::fclose(f);
    FILE *run = ::popen(("/usr/bin/python3 " + file + " " + path + " 2>/dev/null").c_str(), "r");
    if (!run)
        return false;
    const int read = std::fscanf(run, "%lf %ld", &best, &count);
    ::pclose(run);
    return read == 2;
}

/// pydicom's best of 3 for dcmread of the file plus the work, Python lines indented by four
/// spaces that add what they read to count; 0 when it fails or counts other than expected.
inline double pydicomSeconds(const char *name, const char *work, const std::string &path, long expected)
{
    const std::string script = std::string("import sys, time\n"
                                           "import pydicom\n"
                                           "best = None\n"
                                           "for run in range(3):\n"
                                           "    start = time.perf_counter()\n"
                                           "    ds = pydicom.dcmread(sys.argv[1])\n"
                                           "    count = 0\n") +
                               work +
                               "    elapsed = time.perf_counter() - start\n"
                               "    best = elapsed if best is None else min(best, elapsed)\n"
                               "print(best, count)\n";
    double best = 0;
    long count = 0;
    return runPython(name, script.c_str(), path, best, count) && count == expected ? best : 0;
}

/// The benchmark of loading an object and walking it: walk(path) returns what it read (expected
/// on success), bare(path) is keldata's bare load run beside each iteration, so that both see the
/// same machine; reports the ratios to the bare load and to pydicom, and the peak memory of a
/// walk and of a bare load in a fresh process against the file size.
template <class Walk, class Bare>
void measureLoadAndWalk(benchmark::State &state, const std::string &path, long expected, Walk walk, Bare bare,
                        double pydicom)
{
    if (path.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    if (walk(path) != expected) {
        state.SkipWithError("the walk does not read everything");
        return;
    }
    const double file = fileBytes(path);
    const double peak = peakBytes("walk", path);
    const double keldataPeak = peakBytes("bare", path);
    double keldata = 1e30;
    const double best = bestIterations(
        state, [&] { benchmark::DoNotOptimize(walk(path)); },
        [&] { keldata = std::min(keldata, timeOf([&] { benchmark::DoNotOptimize(bare(path)); })); });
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

/// main of a load-and-walk benchmark: "--peak walk|bare FILE" measures one run's peak memory,
/// anything else runs the benchmarks.
template <class Walk, class Bare>
int benchMain(int argc, char **argv, Walk walk, Bare bare)
{
    if (argc == 4 && std::string(argv[1]) == "--peak")
        return peakMain(argv[2], argv[3], [&](const std::string &mode, const std::string &path) {
            return mode == "walk" ? walk(path) : bare(path);
        });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchutil

#endif
