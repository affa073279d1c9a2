/*
 * Lists what is compared with what, in which unit, how often and with which goal. On binds a
 * workload to a dataset and gives a Side; calling that prepares the workload and answers its Turn.
 * Nothing is run while the rows are made.
 */
#include "Rows.h"

#include "Workloads.h"

namespace {

// The four turn counts are odd, so that a median is a figure that one turn really gave, not the
// mean of two.
constexpr Schedule kLongTurns{11, false};
constexpr Schedule kShortTurns{101, false};
constexpr Schedule kFewBoots{3, true};
constexpr Schedule kBoots{7, true};

constexpr Unit kMicroseconds{"us", 1e-6};
constexpr Unit kMilliseconds{"ms", 1e-3};
constexpr Unit kMebibytes{"MiB", 1024 * 1024};

template <typename Workload, typename... Arguments>
Row::Side On(const Dataset& data, Workload workload, Arguments... arguments) {
    // The dataset is held by reference and must outlive the rows, while the arguments are copied.
    return [&data, workload, arguments...] { return workload(data, arguments...); };
}

}  // namespace

std::vector<Row> MakeRows(const Dataset& full, const Dataset& small, const Dataset& huge) {
    // These sides appear in several rows. Only the function is shared: each row measures it again.
    const Row::Side readByKey = On(full, SqliteReadByKey);
    const Row::Side load = On(full, SqliteLoad);
    const Row::Side commit = On(full, CommitOneAttribute);
    // From 100,000 points come 10,000 sensors, set against 1,000 in the cascade row.
    const size_t sensors = full.Count() / 10;

    // Names must be unique, as Report takes the first row that matches. A goal's text is only
    // printed and its ratio is what counts, so change both together. Rows with a goal need a
    // yardstick, or the goal is never looked at.
    return {
        {"to-observer", On(full, CommitAndObserve), nullptr, kShortTurns, kMicroseconds},
        {"slowest-commit", On(full, CommitUntilRewritten), nullptr, kFewBoots, kMilliseconds},
        {"commit-sqlite", commit, On(full, SqliteCommit), kShortTurns, kMicroseconds},

        {"read", On(full, ReadHeldObjects), readByKey, kLongTurns, kMicroseconds, Goal{"1/30", 1.0 / 30}},
        {"lookup-store", On(full, LookUpOnStore), readByKey, kLongTurns, kMicroseconds, Goal{"1/3", 1.0 / 3}},
        {"lookup-client", On(full, LookUpThroughClient), readByKey, kLongTurns, kMicroseconds, Goal{"1", 1}},
        {"commit", commit, On(full, BareAppend), kShortTurns, kMicroseconds, Goal{"1.15, 1 sync", 1.15, 1}},
        {"load", On(full, LoadStore), load, kBoots, kMilliseconds, Goal{"2", 2}},
        {"query", On(full, QueryOneTerm), On(full, SqliteScan), kShortTurns, kMicroseconds, Goal{"1", 1}},
        {"open", On(full, OpenAndReadOne), load, kBoots, kMilliseconds, Goal{"1/4", 1.0 / 4}},
        {"memory", On(full, PeakMemory), On(full, MemoryAllowance), kFewBoots, kMebibytes, Goal{"1", 1}},
        {"growth", commit, On(small, CommitOneAttribute), kShortTurns, kMicroseconds, Goal{"1.2", 1.2}},
        {"cascade", On(full, CascadeSensors, sensors), On(full, CascadeSensors, sensors / 10), kFewBoots, kMicroseconds,
         Goal{"1.5", 1.5}},
        {"reader-wait", On(full, ReaderWait, true), On(full, ReaderWait, false), kFewBoots, kMilliseconds,
         Goal{"1", 1}},
        {"commit-1m", On(huge, CommitOneAttribute), On(small, CommitOneAttribute), kShortTurns, kMicroseconds,
         Goal{"1.2", 1.2}},
    };
}
