#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Support/SharedValue.h"
#include "System/Transaction.h"

// What a start may find. Anything else has lost an acknowledged commit, or holds an edit that it must not.
using Candidates = std::vector<Contents>;

// One boot's work: a start, and then transactions. It keeps note of how far it has come in memory that outlives the
// boot, so the test knows what the next start may find, however this one ends.
class Workload {
public:
    // Gives the same transactions whenever it is given the same contents.
    using Planner = std::function<std::vector<Transaction>(const Contents& found)>;
    static Planner RandomPlan(uint32_t seed, size_t transactions);

    struct alignas(uint32_t) Progress {
        static constexpr uint8_t kNotStarted = UINT8_MAX;
        bool HasStarted() const { return found != kNotStarted; }

        uint8_t found = kNotStarted;  // among the candidates
        bool committing = false;      // Commit was called for the next transaction
        uint16_t done = 0;            // transactions
    };

    Workload(Candidates candidates, Planner planner);

    Progress Now() const { return *m_Progress; }
    Candidates Expected(Progress progress) const;
    Candidates Expected() const { return Expected(Now()); }
    void CountEndings(EndingCounts& endings) const;

    // The rest is for the boot. Run() does it all, and throws at the first failure.
    void Run();

    // Connect() gets a client and has it load all that reading the store takes. Start() reads it, and throws unless
    // that is among the candidates.
    HRESULT Connect();
    void Start();

    bool IsDone() const { return Now().done == m_Plan.size(); }
    const Transaction& Next() const { return m_Plan.at(Now().done); }

    // Tries the next transaction. It stays the next one until Advance(), so after a failure it can be tried again.
    HRESULT Attempt();
    void Advance();

    // Gives up an attempt that failed before its Commit, as a client has to.
    void RevertEdits();

    // Throws unless the store shows the transactions that are done, and nothing of the next.
    void Verify();

    // Declares that nothing of the next transaction is on the disk either.
    void Stop() { *m_Progress = Progress{Now().found, false, Now().done}; }

private:
    Contents Read();

    const Candidates m_Candidates;
    const Planner m_Planner;
    SharedValue<std::atomic<Progress>> m_Progress;
    std::vector<Transaction> m_Plan;
    Ref<IhwsConfiguration> m_Client;
    bool m_IsEditing = false;
};

// RunBoot without the orderly exit, which under a sanitizer takes longer than the boot.
void RunBootAndCrash(const std::function<void()>& body);

// Boots the target in that folder, which must start unaided, hold one of the candidates and take further work.
void ExpectRestart(const std::string& root, const Candidates& candidates);
