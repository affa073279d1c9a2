/*
 * Sets up a target for the system tests and runs their work in one lane, or in eight when HWS_SOAK
 * is above 0. A lane has a root and a random generator of its own, so lanes share no state through
 * the fixture. The same switch decides how many faults are tried.
 */
#include "System/SystemFixture.h"

#include <cstdlib>
#include <iostream>
#include <list>

namespace fs = std::filesystem;

std::chrono::seconds SoakTime() {
    const char* seconds = std::getenv("HWS_SOAK");
    return std::chrono::seconds(seconds ? std::atoi(seconds) : 0);
}

size_t BriefOrLong(size_t brief, size_t soaking) {
    return SoakTime().count() > 0 ? soaking : brief;
}

size_t Stride(size_t brief) {
#ifdef HWS_SLOW_BOOTS
    // Stride(5) becomes 20 here, so a quarter as many faults are tried; a long run still gets 1.
    brief *= 4;
#endif
    return BriefOrLong(brief, 1);
}

void CopyRoot(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

SystemFixture::SystemFixture() : m_Random(GTEST_FLAG_GET(random_seed)) {
    setenv("HWS_TRACE", "0", /*replace=*/false);
    if (hwsGetTraceFlags() == 0) RtLog_setSink(this);

    // As links the modules are cheap to copy, and keep their times, by which the server tells that they are unchanged.
    const fs::path system = m_Root.HostPath("/c/zo-rt/system");
    // The folder is read from the link hwsin.out once, before the loop replaces that link too.
    for (const fs::path& staged : fs::directory_iterator(fs::read_symlink(system / "hwsin.out").parent_path())) {
        if (staged.extension() != ".out") continue;
        fs::remove(system / staged.filename());
        fs::create_symlink(staged, system / staged.filename());
    }
}

SystemFixture::~SystemFixture() {
    RtLog_setSink(nullptr);
}

void SystemFixture::InLanes(const std::function<void(Lane&)>& work) {
    const size_t count = BriefOrLong(1, 8);
    std::list<Boot> lanes;
    for (size_t number = 0; number < count; ++number) {
        // Drawn here because a draw inside the lane's process would not move this generator on,
        // and the lanes would share one seed.
        const uint32_t seed = m_Random();
        const auto run = [&] {
            SCOPED_TRACE(testing::Message() << "lane " << number);
            const TargetRoot root;
            Lane lane{number, count, root.Path(), std::mt19937(seed)};
            work(lane);
        };
        lanes.emplace_back(run, std::chrono::hours(24));
    }
    for (Boot& lane : lanes) EXPECT_EQ(lane.Wait(), 0);
}

void SystemFixture::Report(const testing::Message& figures) const {
    const auto time = std::chrono::round<std::chrono::seconds>(std::chrono::steady_clock::now() - m_Start);
    std::cout << "[ FIGURES  ] " << figures << ", " << time.count() << " s" << std::endl;
}
