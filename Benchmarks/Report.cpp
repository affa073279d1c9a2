/*
 * Turns the counters of each finished benchmark into one line of the table. ReportContext prints
 * the machine and the headings, then ReportRuns finds the row of each run by its name and has
 * Describe compare the two medians with the goal. A run without our counter is printed as FAILED
 * and remembered for HasFailures.
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

struct Line {
    std::string name, ours, yardstick, ratio, goal, verdict;
};

void Print(const Line& line) {
    std::printf("%-15s %11s %11s  %-14s %-14s %s\n", line.name.c_str(), line.ours.c_str(), line.yardstick.c_str(),
                line.ratio.c_str(), line.goal.c_str(), line.verdict.c_str());
    // Shows the line at once, even through a pipe, while the next row is still running.
    std::fflush(stdout);
}

// With three significant digits, and never an exponent.
std::string Number(double value) {
    // Each comparison that holds adds a decimal: 123.4 gives 123, 45.67 gives 45.7, 0.5 gives
    // 0.500. There are at most four, so values below 0.01 show fewer digits.
    const int decimals = (value < 100) + (value < 10) + (value < 1) + (value < 0.1);
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

Line Describe(const Row& row, const benchmark::UserCounters& counters) {
    const double ours = counters.at(kOursCounter);
    Line line{row.name, Number(ours) + " " + row.unit.name, "-", "-", "-", "-"};
    if (!row.yardstick) return line;

    const double yardstick = counters.at(kYardstickCounter);
    const double ratio = ours / yardstick;
    line.yardstick = Number(yardstick) + " " + row.unit.name;
    // 2 against 60 is shown as 1/30.0, and 30 against 60 as 0.500.
    line.ratio = ratio < 0.5 ? "1/" + Number(1 / ratio) : Number(ratio);
    if (!row.goal) return line;

    bool isMet = ratio <= row.goal->ratio;
    if (row.goal->syncs) {
        const int syncs = static_cast<int>(counters.at(kSyncsCounter));
        line.ratio += ", " + std::to_string(syncs) + " sync";
        // The number of syncs must match exactly; fewer than the goal is a miss as well.
        isMet = isMet && syncs == row.goal->syncs;
    }
    line.goal = row.goal->text;
    line.verdict = isMet ? "met" : "missed";
    return line;
}

}  // namespace

bool Report::ReportContext(const Context& context) {
    PrintBasicContext(&GetOutputStream(), context);
    GetOutputStream() << std::endl;
    Print({"row", "ours", "yardstick", "ratio", "goal, at most", ""});
    return true;
}

void Report::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.run_type == Run::RT_Aggregate) continue;
        const auto isOfRun = [&](const Row& row) { return row.name == run.run_name.function_name; };
        // Relies on every benchmark being registered under the name of a row.
        const Row& row = *std::find_if(m_Rows.begin(), m_Rows.end(), isOfRun);

        const bool hasFailed = run.counters.count(kOursCounter) == 0;
        Print(hasFailed ? Line{row.name, "-", "-", "-", "-", "FAILED"} : Describe(row, run.counters));
        m_HasFailures = m_HasFailures || hasFailed;
    }
}
