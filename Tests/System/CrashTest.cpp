// Boots that end without warning. Each goes on from what the last one left, so recoveries are interrupted too.
#include <csignal>
#include <thread>

#include "Support/ScopedFileObserver.h"
#include "System/PowerCuts.h"
#include "System/SystemFixture.h"

namespace {

using Crash = SystemFixture;

constexpr size_t kTransactionsPerBoot = 14;
constexpr size_t kBootsPerTarget = 10;

TEST_F(Crash, APowerCutAtAnyFileCallKeepsWhatWasAcknowledgedAndNothingUncommitted) {
    const size_t wanted = BriefOrLong(50, 10'000);
    const size_t stride = BriefOrLong(7, 1);
    const SharedValue<size_t> rewrites;
    size_t tried = 0;
    size_t boots = 0;
    EndingCounts endings{};

    Candidates candidates;
    for (; (tried < wanted || boots < 2) && !HasFailure(); ++boots) {
        SCOPED_TRACE(testing::Message() << "boot " << boots);
        if (boots % kBootsPerTarget == 0) {
            Reset();
            candidates = {Contents{}};
        }

        Workload workload(candidates, Workload::RandomPlan(m_Random(), kTransactionsPerBoot));
        PowerCuts cuts(workload);
        RunBoot([&] {
            const PowerLossSimulator disk(m_Root.Path(), [&](const FileCall& call, const auto& disks) {
                const std::string name = std::filesystem::path(call.path).filename();
                cuts.Save(disks, "at a call on " + name);
                if (workload.Now().HasStarted() && call.operation == FileOperation::Rename) ++*rewrites;
            });
            workload.Run();
            cuts.Save(disk.States(), "at the end");
        });
        if (HasFailure()) break;
        workload.CountEndings(endings);

        const size_t survivor = m_Random() % cuts.Count();
        Restore(cuts.Root(survivor));
        candidates = cuts.Expected(survivor);

        for (size_t cut = boots % stride; cut < cuts.Count() && !HasFailure(); cut += stride, ++tried) {
            cuts.ExpectRestart(cut);
        }
    }

    Report(testing::Message() << tried << " cuts in " << boots << " boots, " << Describe(endings) << ", " << *rewrites
                              << " rewrites");
    EXPECT_GT(*rewrites, 0u);
    EXPECT_GT(endings[Transaction::kRefusal], 0u);
}

TEST_F(Crash, AKillAtAnyMomentKeepsWhatWasAcknowledgedAndNothingUncommitted) {
    constexpr uint32_t kCallsToChooseFrom = 120;
    constexpr uint32_t kLongestDelayInMicroseconds = 1'000;
    constexpr size_t kTransactionsToInterrupt = 60;

    size_t kills = 0;
    size_t inStarts = 0;
    size_t inCommits = 0;
    EndingCounts endings{};

    Candidates candidates = {Contents{}};
    for (; kills < BriefOrLong(10, 2'000) && !HasFailure(); ++kills) {
        SCOPED_TRACE(testing::Message() << "boot " << kills);
        if (kills % kBootsPerTarget == kBootsPerTarget - 1) {
            ExpectRestart(m_Root.Path(), candidates);
            Reset();
            candidates = {Contents{}};
        }

        // The moment is shortly after a random file call, so it is as well spread on a slow machine as on a fast one.
        Workload workload(candidates, Workload::RandomPlan(m_Random(), kTransactionsToInterrupt));
        std::atomic<int> callsLeft = m_Random() % kCallsToChooseFrom;
        Boot boot([&] {
            const ScopedFileObserver countdown([&](const FileCall&) {
                if (callsLeft-- == 0) Boot::Checkpoint();
                return FileVerdict::Pass();
            });
            workload.Run();
            Boot::Checkpoint();
            Boot::Hang();
        });
        ASSERT_TRUE(boot.WaitForCheckpoint());
        std::this_thread::sleep_for(std::chrono::microseconds(m_Random() % kLongestDelayInMicroseconds));
        ASSERT_EQ(boot.Kill(), SIGKILL);

        candidates = workload.Expected();
        workload.CountEndings(endings);
        inStarts += !workload.Now().HasStarted();
        inCommits += workload.Now().committing;
    }
    ExpectRestart(m_Root.Path(), candidates);

    Report(testing::Message() << kills << " kills (" << inStarts << " in a start, " << inCommits << " in a commit), "
                              << Describe(endings));
}

}  // namespace
