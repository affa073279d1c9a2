#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "System/Contents.h"
#include "hws/Configuration.h"

// A client's transaction, and what it does to the model. The example experts take part: one makes and removes the
// channels of modules, and the other refuses a channel whose range is upside down.
class Transaction {
public:
    enum Kind { kPutSampler, kRemoveSampler, kAddModule, kRemoveModule, kSetMinimum, kRemoveStrays };
    enum Ending {
        kCommit,
        kRefusal,  // Commit is called, and an expert refuses.
        kRevert,
        kLeave,  // The client is released.
    };

    // A new module's channels are its value. A minimum is that of a module's first channel.
    struct Edit {
        Kind kind;
        uint32_t serial;
        int32_t value;
    };

    Transaction(Contents before, std::vector<Edit> edits, Ending ending = kCommit);
    static Transaction Random(const Contents& before, std::mt19937& random, uint32_t shelf = 0);

    Ending HowItEnds() const { return m_Ending; }
    bool CallsCommit() const { return m_Ending == kCommit || m_Ending == kRefusal; }
    const Contents& Before() const { return m_Stages.front(); }
    const Contents& After() const { return m_Ending == kCommit ? m_Stages.back() : Before(); }

    // All that a start may find when the last one ended inside this transaction's Commit.
    const std::vector<Contents>& Stages() const { return m_Stages; }

    HRESULT MakeEdits(IhwsStorage& client) const;

    // S_OK if the transaction ends as planned, be that in a refusal. kLeave empties `client`.
    HRESULT End(Ref<IhwsConfiguration>& client) const;

private:
    void AddExpertStages(Kind kind);

    std::vector<Edit> m_Edits;
    Ending m_Ending;
    std::vector<Contents> m_Stages;
};

// How many transactions have had each ending.
using EndingCounts = std::array<std::atomic<size_t>, Transaction::kLeave + 1>;
std::string Describe(const EndingCounts& endings);
