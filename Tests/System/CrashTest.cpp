// Boots that end without warning. Each goes on from what the last one left, so recoveries are interrupted too.
#include <csignal>
#include <thread>

#include "Support/ScopedFileObserver.h"
#include "System/PowerCuts.h"
#include "System/SystemFixture.h"

namespace {

// After so many a lane begins again with a target that has never been started.
constexpr size_t kBootsPerTarget = 10;

// A boot runs a workload while the simulator saves the disks that a power cut could leave. One of
// them becomes the lane's root for the next boot, and every one of them is restarted and checked.
// `candidates` goes along from boot to boot as the list of contents that the root may hold.
class PowerLoss : public SystemFixture {
protected:
    struct Figures {
        std::atomic<size_t> cuts;
        std::atomic<size_t> rewrites;
        EndingCounts endings;
    };

    // Tries the cuts of one boot, and leaves the lane with one of them. Answers how many it tried.
    size_t CutOneBoot(Lane& lane, Candidates& candidates) {
        constexpr size_t kTransactions = 14;
        Workload workload(candidates, Workload::RandomPlan(lane.random(), kTransactions));
        const size_t stride = Stride(7);
        // The offset lies between 0 and stride - 1, so boots with the same stride need not pick
        // the same calls.
        PowerCuts cuts(workload, stride, lane.random() % stride);
        RunBootAndCrash([&] {
            const PowerLossSimulator disk(lane.root, [&](const FileCall& call, const auto& disks) {
                cuts.Save(disks, "at a call on " + std::filesystem::path(call.path).filename().string());
                // Renames during the start are left out, so the figure stands for rewrites under a
                // running server.
                if (workload.Now().HasStarted() && call.operation == FileOperation::Rename) ++m_Figures->rewrites;
            });
            workload.Run();
            cuts.Save(disk.States(), "at the end");
        });
        if (HasFailure()) return 0;
        workload.CountEndings(m_Figures->endings);

        // Copied before the restarts below, so that the lane goes on from the disk as the cut left
        // it and not from one that a restart may have recovered. The root and its candidates must
        // come from the same cut.
        const size_t survivor = lane.random() % cuts.Count();
        CopyRoot(cuts.Root(survivor), lane.root);
        candidates = cuts.Expected(survivor);

        for (size_t cut = 0; cut < cuts.Count() && !HasFailure(); ++cut) cuts.ExpectRestart(cut);
        return cuts.Count();
    }

    const SharedValue<Figures> m_Figures;
};

TEST_F(PowerLoss, AtAnyFileCallKeepsWhatWasAcknowledgedAndNothingUncommitted) {
    InLanes([&](Lane& lane) {
        // With 0 wanted there are still two boots, one on a new target and one on what it left.
        // With 10'000 wanted and 4 lanes, each lane goes on until it has tried at least 2'500
        // cuts.
        const size_t wanted = BriefOrLong(0, 10'000) / lane.count;
        Candidates candidates;
        size_t tried = 0;
        for (size_t boot = 0; (boot < 2 || tried < wanted) && !HasFailure(); ++boot) {
            SCOPED_TRACE(testing::Message() << "boot " << boot);
            if (boot % kBootsPerTarget == 0) {
                MakeNew(lane);
                candidates = {Contents{}};
            }
            tried += CutOneBoot(lane, candidates);
        }
        m_Figures->cuts += tried;
    });

    Report(testing::Message() << m_Figures->cuts << " cuts, " << Describe(m_Figures->endings) << ", "
                              << m_Figures->rewrites << " rewrites");
    // A run that met no rewrite or no refusal would prove nothing about them, so it fails.
    EXPECT_GT(m_Figures->rewrites, 0u);
    EXPECT_GT(m_Figures->endings[Transaction::kRefusal], 0u);
}

class Kill : public SystemFixture {
protected:
    struct Figures {
        std::atomic<size_t> kills;
        std::atomic<size_t> inStarts;
        std::atomic<size_t> inCommits;
        EndingCounts endings;
    };

    // The moment is shortly after a random file call, so it is as well spread on a slow machine as on a fast one.
    void KillOneBoot(Lane& lane, Candidates& candidates) {
        constexpr size_t kTransactions = 60;
        constexpr uint32_t kCallsToChooseFrom = 250;
        constexpr uint32_t kLongestDelayInMicroseconds = 1'000;

        Workload workload(candidates, Workload::RandomPlan(lane.random(), kTransactions));
        // From 0 to 249. A draw of 0 gives the checkpoint at the first file call and 249 at the
        // 250th. Later calls take the count below zero, so they give none.
        std::atomic<int> callsLeft = lane.random() % kCallsToChooseFrom;
        Boot boot([&] {
            const ScopedFileObserver countdown([&](const FileCall&) {
                if (callsLeft-- == 0) Boot::Checkpoint();
                return FileVerdict::Pass();
            });
            workload.Run();
            // A boot with fewer calls than were drawn gives its checkpoint here. It then hangs,
            // because it must still be alive for Kill() to answer SIGKILL.
            Boot::Checkpoint();
            Boot::Hang();
        });
        ASSERT_TRUE(boot.WaitForCheckpoint());
        std::this_thread::sleep_for(std::chrono::microseconds(lane.random() % kLongestDelayInMicroseconds));
        ASSERT_EQ(boot.Kill(), SIGKILL);

        // Read only after the kill, when the boot can no longer move the workload on.
        candidates = workload.Expected();
        workload.CountEndings(m_Figures->endings);
        ++m_Figures->kills;
        m_Figures->inStarts += !workload.Now().HasStarted();
        m_Figures->inCommits += workload.Now().committing;
    }

    const SharedValue<Figures> m_Figures;
};

TEST_F(Kill, AtAnyMomentKeepsWhatWasAcknowledgedAndNothingUncommitted) {
    InLanes([&](Lane& lane) {
        // For 2'000 kills in 4 lanes, each lane takes 50 targets of 10 boots.
        const size_t targets = BriefOrLong(10, 2'000) / kBootsPerTarget / lane.count;
        for (size_t target = 0; target < targets && !HasFailure(); ++target) {
            SCOPED_TRACE(testing::Message() << "target " << target);
            MakeNew(lane);
            Candidates candidates = {Contents{}};
            for (size_t boot = 0; boot < kBootsPerTarget && !HasFailure(); ++boot) KillOneBoot(lane, candidates);
            // Earlier kills hand their candidates to the next boot. The last one has no next boot,
            // so a restart checks what it left.
            ExpectRestart(lane.root, candidates);
        }
    });

    Report(testing::Message() << m_Figures->kills << " kills (" << m_Figures->inStarts << " in a start, "
                              << m_Figures->inCommits << " in a commit), " << Describe(m_Figures->endings));
}

}  // namespace
