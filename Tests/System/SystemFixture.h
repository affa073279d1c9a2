#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <random>

#include "Kernel/Log.h"
#include "Support/Server.h"

// The tests are brief unless HWS_SOAK is set. Its value is the duration of the load test, in seconds.
std::chrono::seconds SoakTime();
size_t BriefOrLong(size_t brief, size_t soaking);

// One in so many faults is tried: all in a long run, and fewer than `brief` says under a sanitizer or an emulator.
size_t Stride(size_t brief);

// Makes `to` a copy of `from`, and nothing else.
void CopyRoot(const std::filesystem::path& from, const std::filesystem::path& to);

// GTEST_RANDOM_SEED selects the random sequence. The server's complaints about the faults are silenced unless HWS_TRACE
// is set.
class SystemFixture : public ServerFixture, private LogSink {
protected:
    // One of the targets that a long run tries side by side. A brief run has only one.
    struct Lane {
        size_t number;
        size_t count;
        std::filesystem::path root;
        std::mt19937 random;
    };

    SystemFixture();
    ~SystemFixture() override;

    // Each lane is a process, so its results go into a SharedValue.
    void InLanes(const std::function<void(Lane&)>& work);

    // Gives the lane a target that has never been started.
    void MakeNew(const Lane& lane) const { CopyRoot(m_Root.Path(), lane.root); }

    // Prints a line of figures, and the time since the test began.
    void Report(const testing::Message& figures) const;

    std::mt19937 m_Random;

private:
    void Log(int32_t, const char*, const char*) override {}

    const std::chrono::steady_clock::time_point m_Start = std::chrono::steady_clock::now();
};
