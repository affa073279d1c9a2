// Measures the server against SQLite and the bare disk. Docs/Performance.md says how, and what came out.

#include <benchmark/benchmark.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Report.h"
#include "Rows.h"
#include "Worker.h"

namespace fs = std::filesystem;

namespace {

// The middle dataset has this many points. The others follow from it: 1,000 and 1,000,000 for a
// full run, 10 and 10,000 for a tiny one.
constexpr size_t kFullCount = 100'000;
constexpr size_t kTinyCount = 1'000;
constexpr int kTinyTurns = 2;

struct Options {
    bool isTiny = false;  // Only to see that the workloads work.
    fs::path folder = ".";
};

// One side of a row, with the figures of its turns so far.
class Contender {
public:
    Contender(const Row::Side& side, const Schedule& schedule) : m_Side(side) {
        if (!schedule.needsFreshProcesses) m_Worker.emplace(side).TakeTurn();
    }

    Sample TakeTurn() {
        // A kept worker is used again. Otherwise a temporary one serves this turn alone and is
        // gone before the other side starts.
        const Sample sample = m_Worker ? m_Worker->TakeTurn() : Worker(m_Side).TakeTurn();
        m_Figures.push_back(sample.figure);
        return sample;
    }

    // Figures are in seconds or bytes: a median of 0.0000025 s with a unit size of 1e-6 gives 2.5.
    // At least one turn must have been taken.
    double MedianIn(const Unit& unit) const { return Median(m_Figures) / unit.size; }

private:
    // Only referred to, so the row must outlive its contender.
    const Row::Side& m_Side;
    std::optional<Worker> m_Worker;
    std::vector<double> m_Figures;
};

// The two sides alternate, so that a drift of the machine touches both. If a turn throws, no
// counter is set, and Report takes the lack of kOursCounter for a failure.
void RunTurnAbout(benchmark::State& state, const Row& row) try {
    Contender ours(row.ours, row.schedule);
    std::optional<Contender> yardstick;
    if (row.yardstick) yardstick.emplace(row.yardstick, row.schedule);

    int syncs = 0;
    while (state.KeepRunning()) {
        syncs = std::max(syncs, ours.TakeTurn().syncs);
        if (yardstick) yardstick->TakeTurn();
    }

    state.counters[kOursCounter] = ours.MedianIn(row.unit);
    if (yardstick) state.counters[kYardstickCounter] = yardstick->MedianIn(row.unit);
    if (syncs > 0) state.counters[kSyncsCounter] = syncs;
} catch (const std::exception& error) {
    state.SkipWithError(error.what());
}

// A new folder below the given one, removed with all that is in it.
class WorkFolder {
public:
    explicit WorkFolder(const fs::path& parent) {
        // mkdtemp replaces the six X in place, hence a string of our own. The path is absolute, so
        // it does not depend on the current folder later.
        std::string name = fs::absolute(parent / "bench-XXXXXX");
        Require(mkdtemp(name.data()) != nullptr, "the folder cannot be written to");
        m_Path = name;
    }

    ~WorkFolder() {
        // With an error code remove_all reports instead of throwing, which a destructor must not
        // do.
        std::error_code ignored;
        fs::remove_all(m_Path, ignored);
    }

    bool IsOnDisk() const {
        struct statfs system {};
        // If statfs fails, the folder counts as not on disk, and a full run stops.
        return statfs(m_Path.c_str(), &system) == 0 && system.f_type != TMPFS_MAGIC && system.f_type != RAMFS_MAGIC;
    }

    fs::path operator/(const char* name) const { return m_Path / name; }

private:
    fs::path m_Path;
};

bool Run(const Options& options) {
    const WorkFolder folder(options.folder);
    Require(options.isTiny || folder.IsOnDisk(), "the folder is in memory, where a sync is free; give a --folder=");

    const size_t count = options.isTiny ? kTinyCount : kFullCount;
    const Dataset full(folder / "full", count);
    const Dataset small(folder / "small", count / 100);
    const Dataset huge(folder / "huge", count * 10);
    std::printf("%zu objects in %ju bytes, below %s\n", count, file_size(full.StoreFile()), options.folder.c_str());

    // The benchmarks and the report refer to these rows, and the rows to the datasets, so all must
    // stay until RunSpecifiedBenchmarks returns.
    const std::vector<Row> rows = MakeRows(full, small, huge);
    for (const Row& row : rows) {
        const auto run = [&](benchmark::State& state) {
            RunTurnAbout(state, row);
            // The contenders ended with RunTurnAbout, and their workers with them, as Tidy
            // demands.
            full.Tidy();
        };
        benchmark::RegisterBenchmark(row.name, run)->Iterations(options.isTiny ? kTinyTurns : row.schedule.turns);
    }
    Report report(rows);
    // A filter that matches no row runs nothing, and that counts as a failure too.
    return benchmark::RunSpecifiedBenchmarks(&report) > 0 && !report.HasFailures();
}

Options ReadOptions(const std::vector<std::string_view>& arguments) {
    constexpr std::string_view kFolderOption = "--folder=";
    Options options;
    for (const std::string_view argument : arguments) {
        // An argument shorter than the option is no problem, as substr stops at its end. If the
        // option is repeated, the last one holds.
        if (argument.substr(0, kFolderOption.size()) == kFolderOption) {
            options.folder = argument.substr(kFolderOption.size());
        } else {
            Require(argument == "--tiny", "the options are --tiny, --folder=PATH and those of Google Benchmark");
            options.isTiny = true;
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) try {
    // Initialize takes the options of Google Benchmark out of argv, so ReadOptions can reject
    // whatever is left and unknown.
    benchmark::Initialize(&argc, argv);
    return Run(ReadOptions({argv + 1, argv + argc})) ? EXIT_SUCCESS : EXIT_FAILURE;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench: %s\n", error.what());
    return EXIT_FAILURE;
}
