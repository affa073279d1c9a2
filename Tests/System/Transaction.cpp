/*
 * Applies one list of edits twice: to a model when the transaction is built, and to the real store
 * through a client. The constructor works out each state that a cut within Commit may leave, the
 * first being the state before and, for a commit, the last the state after. MakeEdits() and then
 * End() do the real work, and a caller compares the store with the model. Failures of the store
 * come back as an HRESULT, while a store that contradicts the model throws.
 */
#include "System/Transaction.h"

#include <stdexcept>
#include <utility>

#include "Support/Objects.h"

namespace {

using Edit = Transaction::Edit;

constexpr int32_t kDefaultMinimum = -10;
constexpr int32_t kMaximum = 10;
constexpr HRESULT kRefused = E_INVALIDARG;

// Shows the client's edits alone, before an expert has acted: a new module has no channels yet,
// and the channels of a removed module become strays.
void ApplyToModel(const Edit& edit, Contents& contents) {
    switch (edit.kind) {
        case Transaction::kPutSampler:
            contents.samplers[edit.serial] = edit.value;
            break;
        case Transaction::kRemoveSampler:
            contents.samplers.erase(edit.serial);
            break;
        case Transaction::kAddModule:
            contents.modules[edit.serial] = {};
            break;
        case Transaction::kRemoveModule:
            for (const int32_t minimum : contents.modules.at(edit.serial)) contents.strayChannels.insert(minimum);
            contents.modules.erase(edit.serial);
            break;
        case Transaction::kSetMinimum:
            contents.modules.at(edit.serial).front() = edit.value;
            break;
        case Transaction::kRemoveStrays:
            contents.strayChannels.clear();
            break;
    }
}

HRESULT PutSampler(IhwsStorage& client, const Edit& edit) {
    Ref<IhwsObject> sampler;
    HWS_RETURN_IF_FAILED(FindBySerial(client, SamplerID, edit.serial, sampler));
    if (!sampler) {
        HWS_RETURN_IF_FAILED(client.CreateInstance(SamplerID, true, sampler.put()));
        HWS_RETURN_IF_FAILED(sampler->SetU32(SamplerU32Tag, edit.serial + 1));
    }
    HWS_RETURN_IF_FAILED(sampler->SetI32(SamplerI32Tag, edit.value));
    return sampler->SetString(SamplerStringTag, TextFor(edit.value).c_str());
}

HRESULT AddModule(IhwsStorage& client, const Edit& edit) {
    Ref<IhwsObject> module;
    HWS_RETURN_IF_FAILED(client.CreateInstance(ModuleID, true, module.put()));
    HWS_RETURN_IF_FAILED(module->SetU32(DeviceSerialNumberTag, edit.serial + 1));
    return module->SetU32(ModuleChannelCountTag, edit.value);
}

// A missing object throws instead of returning a failure, because a failed call may be tried
// again, but an object that the model has and the store lacks is a wrong result.
HRESULT Remove(IhwsStorage& client, const _GUID& classID, uint32_t serial) {
    Ref<IhwsObject> object;
    HWS_RETURN_IF_FAILED(FindBySerial(client, classID, serial, object));
    if (!object) throw std::runtime_error("an object to remove is missing");
    return client.RemoveObject(IDOf(*object), nullptr);
}

HRESULT SetMinimum(IhwsStorage& client, const Edit& edit) {
    Ref<IhwsObject> module;
    HWS_RETURN_IF_FAILED(FindBySerial(client, ModuleID, edit.serial, module));
    if (!module) throw std::runtime_error("a module to edit is missing");

    Ref<IhwsObject> channel;
    uint32_t count = 0;
    // Asking for one reference gives the first channel, the one that ApplyToModel() changes with
    // front().
    HWS_RETURN_IF_FAILED(module->GetReferenceArray(ModuleChannelsTag, 1, channel.put(), &count));
    if (!channel) throw std::runtime_error("a channel to edit is missing");
    return channel->SetF64(ChannelMinimumTag, edit.value);
}

HRESULT ApplyToStore(const Edit& edit, IhwsStorage& client) {
    switch (edit.kind) {
        case Transaction::kPutSampler:
            return PutSampler(client, edit);
        case Transaction::kRemoveSampler:
            return Remove(client, SamplerID, edit.serial);
        case Transaction::kAddModule:
            return AddModule(client, edit);
        case Transaction::kRemoveModule:
            return Remove(client, ModuleID, edit.serial);
        case Transaction::kSetMinimum:
            return SetMinimum(client, edit);
        case Transaction::kRemoveStrays:
            for (const _GUID& id : FindStrayChannels(client)) HWS_RETURN_IF_FAILED(client.RemoveObject(id, nullptr));
            break;
    }
    return S_OK;
}

}  // namespace

Transaction::Transaction(Contents before, std::vector<Edit> edits, Ending ending)
    : m_Edits(std::move(edits)), m_Ending(ending), m_Stages{before, before} {
    // The front stage stays as it was, for Before(); the edits go into the second.
    for (const Edit& edit : m_Edits) ApplyToModel(edit, m_Stages.back());

    // A refusal comes after the additions and before the removals.
    AddExpertStages(kAddModule);
    if (m_Ending != kRefusal) AddExpertStages(kRemoveModule);
}

// The expert takes the modules of one kind of edit in any order, each as one step.
void Transaction::AddExpertStages(Kind kind) {
    // Builds every subset of the experts' steps, starting from the last stage so far. With modules
    // A and B, that stage S is followed by S+A, and then by S+B and S+A+B. The last stage added
    // has all the steps done, which is why the removals can build on the finished additions, and
    // why After() may take the back.
    const size_t first = m_Stages.size() - 1;
    for (const Edit& edit : m_Edits) {
        if (edit.kind != kind) continue;
        // The end is fixed before the loop, since each pass appends a stage that must not be
        // visited for the same edit.
        for (size_t stage = first, end = m_Stages.size(); stage < end; ++stage) {
            Contents next = m_Stages[stage];
            if (kind == kAddModule) {
                next.modules.at(edit.serial).assign(edit.value, kDefaultMinimum);
            } else {
                // The edited stages no longer hold the module, so its channels are looked up in
                // Before(). A module removed here must therefore have been there at the start,
                // with its minimums unchanged by this transaction. Erasing by iterator takes out
                // one stray and leaves others with an equal minimum.
                for (const int32_t minimum : Before().modules.at(edit.serial)) {
                    next.strayChannels.erase(next.strayChannels.find(minimum));
                }
            }
            m_Stages.push_back(std::move(next));
        }
    }
}

Transaction Transaction::Random(const Contents& before, std::mt19937& random, uint32_t shelf) {
    const auto oneIn = [&](uint32_t count) { return random() % count == 0; };
    const auto number = [&](uint32_t limit) { return static_cast<int32_t>(1 + random() % limit); };
    constexpr uint32_t kValues = 1'000'000'000;

    std::vector<Edit> edits;
    // This goes first, so it clears only strays from earlier transactions and not those that the
    // removals below will make.
    if (!before.strayChannels.empty() && oneIn(2)) edits.push_back({kRemoveStrays, 0, 0});

    Ending ending = kCommit;
    // Shelves do not overlap, so transactions on different shelves edit different serials. The
    // removal of strays is the exception, as it covers the whole store.
    for (uint32_t serial = shelf * kShelfSize; serial < (shelf + 1) * kShelfSize; ++serial) {
        const bool puts = oneIn(3);
        if (puts) edits.push_back({kPutSampler, serial, number(kValues)});
        // Remove() throws for a sampler that is not there, so it must exist already or have been
        // put just above.
        if ((puts || before.samplers.count(serial) != 0) && oneIn(8)) edits.push_back({kRemoveSampler, serial, 0});

        if (!oneIn(3)) continue;
        // A module gets one edit at most, as AddExpertStages() needs. One without channels can be
        // found after a cut between the commit and the expert's step; it has no first channel to
        // edit, so it is removed.
        const auto module = before.modules.find(serial);
        if (module == before.modules.end()) {
            edits.push_back({kAddModule, serial, number(3)});
        } else if (module->second.empty() || oneIn(2)) {
            edits.push_back({kRemoveModule, serial, 0});
        } else if (oneIn(2)) {
            edits.push_back({kSetMinimum, serial, -number(kValues)});
        } else {
            // The minimum is at least 11, above the maximum of 10, so the range is upside down and
            // the whole transaction is refused.
            edits.push_back({kSetMinimum, serial, kMaximum + number(kValues)});
            ending = kRefusal;
        }
    }
    // Overrides a refusal too, as the bad minimum then never reaches Commit. One transaction in 15
    // is left open and two in 15 are reverted.
    if (oneIn(5)) ending = oneIn(3) ? kLeave : kRevert;
    return {before, std::move(edits), ending};
}

// Keeps the order of the list, since a sampler may be put and then removed. After a failure the
// earlier edits are still pending in the client, for the caller to revert.
HRESULT Transaction::MakeEdits(IhwsStorage& client) const {
    for (const Edit& edit : m_Edits) HWS_RETURN_IF_FAILED(ApplyToStore(edit, client));
    return S_OK;
}

HRESULT Transaction::End(Ref<IhwsConfiguration>& client) const {
    if (m_Ending == kRevert) return client->Revert();
    if (m_Ending == kLeave) {
        client.reset();
        return S_OK;
    }

    const HRESULT result = client->Commit(0, nullptr);
    if (m_Ending == kCommit) return result;
    // Only the expected refusal counts as success; another failure is passed on, so that the
    // caller can tell it from the planned ending.
    if (Succeeded(result)) throw std::runtime_error("an upside-down range was accepted");
    return result == kRefused ? S_OK : result;
}

std::string Describe(const EndingCounts& endings) {
    return std::to_string(endings[Transaction::kCommit]) + " commits, " +
           std::to_string(endings[Transaction::kRefusal]) + " refused, " +
           std::to_string(endings[Transaction::kRevert]) + " reverted, " +
           std::to_string(endings[Transaction::kLeave]) + " left open";
}
