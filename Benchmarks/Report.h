#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "Rows.h"

// The counters in which a row's benchmark leaves its medians, in the row's unit, and the most syncs of a commit.
inline constexpr const char* kOursCounter = "ours";
inline constexpr const char* kYardstickCounter = "yardstick";
inline constexpr const char* kSyncsCounter = "syncs";

// Prints the machine, and then the table, a line as each row ends.
class Report final : public benchmark::BenchmarkReporter {
public:
    explicit Report(const std::vector<Row>& rows) : m_Rows(rows) {}

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;

    // Whether a workload went wrong. Missing a goal is no failure.
    bool HasFailures() const { return m_HasFailures; }

private:
    const std::vector<Row>& m_Rows;
    bool m_HasFailures = false;
};
