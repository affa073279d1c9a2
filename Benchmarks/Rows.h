#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "Dataset.h"
#include "Measure.h"

struct Unit {
    const char* name;
    double size;  // In seconds or bytes.
};

struct Goal {
    const char* text;
    double ratio;  // The most that our figure may be, as a multiple of the yardstick's.
    std::optional<int> syncs = std::nullopt;
};

// How the two sides of a row take their turns.
struct Schedule {
    int turns;
    bool needsFreshProcesses;  // Otherwise each side keeps its process, and warms up with a turn that does not count.
};

// One line of the closing table.
struct Row {
    using Side = std::function<Turn()>;

    const char* name;
    Side ours;
    Side yardstick;  // May be empty when there is no goal.
    Schedule schedule;
    Unit unit;
    std::optional<Goal> goal = std::nullopt;
};

// Those without a goal come first. The rows refer to the datasets; `small` is a hundredth of `full`, and `huge` ten
// times it.
std::vector<Row> MakeRows(const Dataset& full, const Dataset& small, const Dataset& huge);
