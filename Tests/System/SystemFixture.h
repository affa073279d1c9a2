#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <random>

#include "Kernel/Log.h"
#include "Support/Server.h"

// The tests are brief unless HWS_SOAK is set. Its value is the duration of the load test, in seconds.
std::chrono::seconds SoakTime();
size_t BriefOrLong(size_t brief, size_t soaking);

// A target that has never been started, and a random sequence that GTEST_RANDOM_SEED selects. The server's complaints
// about the faults are silenced unless HWS_TRACE is set.
class SystemFixture : public ServerFixture, private LogSink {
protected:
    SystemFixture();
    ~SystemFixture() override;

    // Makes the root a copy of another one, or of what it was at first.
    void Restore(const std::filesystem::path& from) const;
    void Reset() const { Restore(m_Fresh.Path()); }

    static void CopyRoot(const std::filesystem::path& from, const std::filesystem::path& to);

    // Prints a line of figures, and the time since the test began.
    void Report(const testing::Message& figures) const;

    std::mt19937 m_Random;

private:
    void Log(int32_t, const char*, const char*) override {}

    const TemporaryFolder m_Fresh;
    const std::chrono::steady_clock::time_point m_Start = std::chrono::steady_clock::now();
};
