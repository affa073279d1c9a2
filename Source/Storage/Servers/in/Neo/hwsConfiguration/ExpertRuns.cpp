// Expert runs and upgrade calls. What experts change in them is not cascaded.
#include <cstdio>
#include <vector>

#include "Changes/ChangeList.h"
#include "Common/ScopeExit.h"
#include "Common/Timing.h"
#include "Servers/in/Neo/hwsConfiguration/Configuration.h"

namespace {

TimingSwitch s_RunTimer;

HRESULT ReadUpgrades(IhwsStorage& storage, std::vector<_hwsStorageUpgrade>& upgrades) {
    constexpr uint32_t kFirstCapacity = 100;

    Ref<IhwsStorageUpgraded> upgraded;
    HWS_RETURN_IF_FAILED(Query(&storage, upgraded));
    uint32_t count = kFirstCapacity;
    HRESULT result = S_FALSE;
    while (result == S_FALSE && count > upgrades.size()) {
        upgrades.resize(count);
        result = upgraded->GetUpgradeInformation(count, upgrades.data(), &count);
    }
    upgrades.resize(result == S_OK ? count : 0);
    return result;
}

}  // namespace

HRESULT ChwsCfgConfiguration::RunResourceExperts(uint32_t count, const _GUID* ids) {
    return RunResourceExperts2(count, ids, 0, nullptr);
}

HRESULT ChwsCfgConfiguration::RunResourceExperts2(uint32_t count, const _GUID* ids, uint32_t length,
                                                  const uint8_t* data) {
    return RunResourceExpertsForObjects(count, ids, length, data);
}

// Nobody else is handed the list, so it is announced here.
HRESULT ChwsCfgConfiguration::RunResourceExpertsForObjects(uint32_t count, const _GUID* ids, uint32_t length,
                                                           const uint8_t* data) {
    if (length != 0 && !data) return E_POINTER;
    return RunExperts(false, count, ids, length, data, [&](IhwsChangeList& changes) {
        if (changes.IsDirty() == S_OK) QueueChanges(&changes);
    });
}

HRESULT ChwsCfgConfiguration::RunResourceExperts(int32_t serverKind, int32_t, uint32_t count, const _GUID* ids,
                                                 uint32_t length, const uint8_t* data, IhwsChangeList** changes) {
    if (!changes || (length != 0 && !data)) return E_POINTER;
    *changes = nullptr;
    return RunExperts(serverKind != 0, count, ids, length, data,
                      [&](IhwsChangeList& list) { *changes = Ref<IhwsChangeList>(&list).detach(); });
}

HRESULT ChwsCfgConfiguration::RunExperts(bool serverKind, uint32_t count, const _GUID* ids, uint32_t length,
                                         const uint8_t* data, const Announcement& announce,
                                         const Announcement& number) {
    if (m_TaskLock.IsInOperation()) return E_UNEXPECTED;

    const auto operation = BeginOperation();
    if (!m_Storage) return E_FAIL;  // read once operations are held off, as SetStorage changes it meanwhile
    ChwsCfgExpertManager::ResourceExperts experts;
    HRESULT result = m_Experts.GetResourceExperts(count, ids, /*includeDisabled=*/false, experts);
    HWS_RETURN_IF_FAILED(result);
    auto list =
        MakeRef<ChwsChangeList>(serverKind ? hwsServerSource : hwsCascadeSource, HWS_CHANGELIST_EXPERTS_COMPOSITE);

    // The caller's own changes are put out of reach of whatever goes wrong from here on. Those that its other tasks
    // make meanwhile join them.
    StartWritesMeanwhile();
    const ScopeExit stop([&] { StopWritesMeanwhile(); });
    Ref<IhwsChangeList> earlier;
    HWS_RETURN_IF_FAILED(SetAside(earlier));

    const auto runPasses = [&] {
        ScopeExit rollBack([&] { m_Journal.RollBack(); });
        list->AppendChanges(earlier.get());
        for (uint32_t pass = 0; pass < ChwsCfgExpertManager::m_NumberOfPasses; ++pass) {
            const HRESULT outcome = RunPass(pass, experts, length, data, *list);
            HWS_RETURN_IF_FAILED(outcome);
            if (outcome != S_OK) result = outcome;
        }
        for (const auto& written : StopWritesMeanwhile()) HWS_RETURN_IF_FAILED(list->AppendChanges(written.get()));
        HWS_RETURN_IF_FAILED(FinishAndAnnounce(*list, announce));
        rollBack.Dismiss();
        return S_OK;
    };
    if (const HRESULT failure = runPasses(); Failed(failure)) {
        QueueSetAside(*earlier, number);  // They stay, and the caller gets no list.
        return failure;
    }
    return result;
}

HRESULT ChwsCfgConfiguration::RunPass(uint32_t pass, const ChwsCfgExpertManager::ResourceExperts& experts,
                                      uint32_t length, const uint8_t* data, IhwsChangeList& list) {
    char description[sizeof "Pass 4294967295"];
    char function[sizeof "RunResourceExperts, " + sizeof description];
    std::snprintf(description, sizeof description, "Pass %u", pass);
    std::snprintf(function, sizeof function, "RunResourceExperts, %s", description);
    const ChwsTimingScope passTiming(s_RunTimer, function, "hwsin", description);

    HRESULT result = S_OK;
    for (ChwsCfgResourceExpert* expert : experts) {
        const ChwsCfgExpertManager::XExpertCall bracket(m_Experts, expert);
        if (Failed(expert->Synchronize(m_ConfigurationForExperts.get(), pass, hwsSynchronizationRequested, length,
                                       data))) {
            HWS_RETURN_IF_FAILED(RevertExpertChanges(expert->Source(), list));
            result = HWS_S_EXPERT_FAILED;
            continue;
        }
        const ChwsTimingScope timing(s_RunTimer, "CommitChanges", expert->NarrowName(), "");
        HWS_RETURN_IF_FAILED(CollectExpertChanges(expert->Source(), list));
    }
    return result;
}

HRESULT ChwsCfgConfiguration::CheckStorageUpgraded() {
    std::vector<_hwsStorageUpgrade> upgrades;
    HWS_RETURN_IF_FAILED(ReadUpgrades(*m_Storage, upgrades));
    if (upgrades.empty()) return S_OK;

    const ChwsCfgTransactionLock::XOperation operation(m_TaskLock);
    ChwsCfgExpertManager::ResourceExperts experts;
    HWS_RETURN_IF_FAILED(m_Experts.GetResourceExperts(0, nullptr, /*includeDisabled=*/true, experts));
    for (const _hwsStorageUpgrade& upgrade : upgrades) {
        for (ChwsCfgResourceExpert* expert : experts) UpgradeResources(*expert, upgrade);
    }
    return m_Journal.Finish();
}

// Each call stands or falls by itself, and nobody is told of its changes.
void ChwsCfgConfiguration::UpgradeResources(ChwsCfgResourceExpert& expert, const _hwsStorageUpgrade& upgrade) {
    const ChwsCfgExpertManager::XExpertCall bracket(m_Experts, &expert, /*dispatch=*/true);
    Ref<IhwsChangeList> changes;
    if (Succeeded(expert.UpgradeResources(m_ConfigurationForExperts.get(), 0, upgrade.dictionaryID,
                                          upgrade.firstVersion, upgrade.secondVersion)) &&
        Succeeded(m_Journal.Collect(changes))) {
        m_Journal.Keep();
    } else {
        m_Journal.Revert();
    }
}
