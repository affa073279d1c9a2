// Calls that fail under a running server: each file call and each allocation of a start and of a few transactions.
#include <future>
#include <optional>

#include "Support/FileFaultInjector.h"
#include "System/Heap.h"
#include "System/PowerCuts.h"
#include "System/SystemFixture.h"

namespace {

// The values of samplers with a long text.
constexpr int32_t kLong = 3;
constexpr int32_t kUpsideDown = 50;

using Edits = std::vector<Transaction::Edit>;

// Every step of a cascade, then a refusal that has steps to undo, and then a revert.
std::vector<Transaction> PlanCascades(const Contents& found) {
    std::vector<Transaction> plan;
    const auto add = [&](const Edits& edits, Transaction::Ending ending) {
        plan.emplace_back(plan.empty() ? found : plan.back().After(), edits, ending);
    };
    add({{Transaction::kPutSampler, 1, 1}, {Transaction::kAddModule, 1, 2}, {Transaction::kAddModule, 2, 1}},
        Transaction::kCommit);
    add({{Transaction::kRemoveSampler, 1, 0},
         {Transaction::kAddModule, 3, 1},
         {Transaction::kSetMinimum, 1, kUpsideDown}},
        Transaction::kRefusal);
    add({{Transaction::kPutSampler, 1, 2}, {Transaction::kRemoveModule, 1, 0}}, Transaction::kRevert);
    add({{Transaction::kRemoveSampler, 1, 0}, {Transaction::kSetMinimum, 1, 0}, {Transaction::kRemoveModule, 2, 0}},
        Transaction::kCommit);
    return plan;
}

// The same, and enough dead bytes for a rewrite.
std::vector<Transaction> PlanCascadesAndRewrite(const Contents& found) {
    std::vector<Transaction> plan = PlanCascades(found);
    for (int32_t round = 1; round <= 5; ++round) {
        plan.emplace_back(plan.back().After(), Edits{{Transaction::kPutSampler, 2, round * kLong}});
    }
    return plan;
}

// A lock that was left held makes this wait until the boot times out.
void CommitOnAnotherTask() {
    const auto commit = [] {
        const Ref<IhwsConfiguration> client = NewClient();
        RequireOK(client->RemoveObject(CommitSampler(*client), nullptr), "RemoveObject");
        RequireOK(client->Commit(0, nullptr), "Commit");
    };
    std::async(std::launch::async, commit).get();
}

// Of one boot with one fault.
struct Outcome {
    bool struck;    // There was such a call.
    bool reported;  // The caller saw a failure.
};

class Fault : public SystemFixture {
protected:
    // Calls `trial(candidates, n)` for one in `stride` of n = 1, 2, ..., until there is no n-th call to fail: first on
    // a target that has never been started, and then on one that holds something.
    template <typename Trial>
    void TryEach(size_t stride, Trial trial) {
        Workload history({Contents{}}, [](const Contents& found) {
            return std::vector{Transaction(found, {{Transaction::kPutSampler, 4, 4}, {Transaction::kAddModule, 4, 2}})};
        });
        size_t faults = 0;
        size_t reported = 0;
        for (const bool isUsed : {false, true}) {
            Reset();
            if (isUsed) RunBoot([&] { history.Run(); });
            const TemporaryFolder original;
            CopyRoot(m_Root.Path(), original.Path());

            for (int call = 1 + m_Random() % stride; !HasFailure(); call += stride) {
                SCOPED_TRACE(testing::Message() << (isUsed ? "used" : "new") << " target, call " << call);
                Restore(original.Path());
                const Outcome outcome = trial(history.Expected(), call);
                if (!outcome.struck) break;
                ++faults;
                reported += outcome.reported;
            }
        }
        Report(testing::Message() << faults << " faults, " << reported << " of them reported to the caller");
        EXPECT_GT(reported, 0u);
    }
};

// The fault stays until a call has failed of it. That call is then made again.
void WorkThroughFileFault(Workload& workload, PowerCuts& cuts, const PowerLossSimulator& disk,
                          std::optional<FileFaultInjector>& fault, Outcome& outcome) {
    const auto endFault = [&](HRESULT result) {
        outcome = {true, Failed(result)};
        fault.reset();
        cuts.Save(disk.States(), "after the fault");
    };
    const auto hasStruck = [&] { return fault && fault->HasStruck(); };

    if (const HRESULT result = workload.Connect(); Failed(result) && hasStruck()) endFault(result);
    workload.Start();

    bool isCutDue = true;
    while (!workload.IsDone()) {
        const Transaction::Ending ending = workload.Next().HowItEnds();
        HRESULT result = workload.Attempt();

        // A refusal may hide that its rollback could not be written.
        if (hasStruck() && (Failed(result) || ending == Transaction::kRefusal)) endFault(result);
        if (Failed(result) && outcome.struck) {
            workload.RevertEdits();
            workload.RequireUntouched();
            result = workload.Attempt();
        }
        RequireOK(result, "a transaction without a fault");
        workload.Advance();

        if ((outcome.struck || hasStruck()) && ending == Transaction::kCommit && std::exchange(isCutDue, false)) {
            cuts.Save(disk.States(), "after the next commit");
        }
    }
    outcome.struck |= hasStruck();
    cuts.Save(disk.States(), "at the end");
}

class DiskFault : public Fault, public testing::WithParamInterface<FileFault> {};

TEST_P(DiskFault, IsReportedLosesNothingAndLeavesTheServerWorking) {
    TryEach(BriefOrLong(GetParam() == FileFault::FullDisk ? 13 : 29, 1), [&](const Candidates& candidates, int call) {
        Workload workload(candidates, PlanCascadesAndRewrite);
        PowerCuts cuts(workload);
        const SharedValue<Outcome> outcome;
        RunBoot([&] {
            LoadServer();
            const PowerLossSimulator disk(m_Root.Path());
            std::optional<FileFaultInjector> fault(std::in_place, call, GetParam());
            WorkThroughFileFault(workload, cuts, disk, fault, *outcome);
        });
        for (size_t cut = 0; cut < cuts.Count(); ++cut) cuts.ExpectRestart(cut);
        return *outcome;
    });
}

std::string NameOf(const testing::TestParamInfo<FileFault>& test) {
    return std::array{"IoError", "BrokenDisk", "FullDisk"}.at(static_cast<size_t>(test.param));
}

INSTANTIATE_TEST_SUITE_P(, DiskFault, testing::Values(FileFault::IoError, FileFault::BrokenDisk, FileFault::FullDisk),
                         NameOf);

// Refuses the n-th allocation that is made inside the calls of Try().
class AllocationFault {
public:
    explicit AllocationFault(int allocation) : m_Left(allocation) {}

    template <typename Work>
    HRESULT Try(Work work) {
        const int before = g_Mallocs.attempts;
        g_Mallocs.Refuse(m_Left);
        HRESULT result = E_OUTOFMEMORY;
        try {
            result = work();
        } catch (...) {
            // It is as good an answer as a code.
        }
        g_Mallocs.StopRefusing();
        m_Left -= g_Mallocs.attempts - before;
        return result;
    }

    bool HasStruck() const { return m_Left <= 0; }

private:
    int m_Left;
};

// Ends with the transaction that meets the fault. That is not tried again, because an expert that an exception has
// passed through is out of service until the next start.
Outcome WorkUntilAllocationFails(Workload& workload, AllocationFault& fault) {
    HRESULT result = fault.Try([&] { return workload.Connect(); });
    if (fault.HasStruck()) {
        CommitOnAnotherTask();
        workload.Run();
        return {true, Failed(result)};
    }

    workload.Start();
    while (!workload.IsDone() && !fault.HasStruck()) {
        result = fault.Try([&] { return workload.Attempt(); });
        if (!fault.HasStruck()) RequireOK(result, "a transaction without a fault");
        if (Succeeded(result)) {
            workload.Advance();
        } else {
            workload.RevertEdits();
            workload.RequireUntouched();
        }
    }
    CommitOnAnotherTask();
    workload.Stop();
    return {fault.HasStruck(), Failed(result)};
}

TEST_F(Fault, AFailedAllocationLeavesNoLockHeldAndNoTransactionHalfDone) {
    TryEach(BriefOrLong(701, 1), [&](const Candidates& candidates, int allocation) {
        Workload workload(candidates, PlanCascades);
        const SharedValue<Outcome> outcome;
        RunBoot([&] {
            LoadServer();
            AllocationFault fault(allocation);
            *outcome = WorkUntilAllocationFails(workload, fault);
        });
        ExpectRestart(m_Root.Path(), workload.Expected());
        return *outcome;
    });
}

}  // namespace
