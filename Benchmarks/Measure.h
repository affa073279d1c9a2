// What all workloads are made of. Whatever goes wrong throws, and fails the run.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <vector>

// What one turn found.
struct Sample {
    double figure = 0;  // Seconds, unless its row says otherwise.
    int syncs = 0;      // The most that one of its commits took, where they are counted.
};

// Does the measured work once, and checks its outcome. It owns whatever was prepared for it.
using Turn = std::function<Sample()>;

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

inline void Require(bool holds, const char* complaint) {
    if (!holds) throw std::runtime_error(complaint);
}

template <typename Work>
double Time(Work work) {
    const Clock::time_point start = Clock::now();
    work();
    return Seconds(Clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return (values[(values.size() - 1) / 2] + values[values.size() / 2]) / 2;
}

// A turn for work that waits for the disk: short, so that both sides of a row meet the disk in the same mood.
inline Turn ShortBurstOf(Turn once) {
    return [once = std::move(once)] {
        constexpr int kLength = 15;
        std::vector<double> figures;
        int syncs = 0;
        for (int i = 0; i < kLength; ++i) {
            const Sample sample = once();
            figures.push_back(sample.figure);
            syncs = std::max(syncs, sample.syncs);
        }
        return Sample{Median(figures), syncs};
    };
}
