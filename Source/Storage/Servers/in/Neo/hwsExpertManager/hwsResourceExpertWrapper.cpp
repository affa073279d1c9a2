#include "Servers/in/Neo/hwsExpertManager/hwsResourceExpertWrapper.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <utility>

#include "Changes/ChangeList.h"
#include "Common/Timing.h"
#include "Common/Trace.h"
#include "Servers/in/Neo/hwsExpertManager/ExpertManager.h"
#include "hws/Utility.h"

namespace {

TimingSwitch s_RunTimer;

}  // namespace

// Lives on the stack for one call.
class ChwsCfgResourceExpert::XContext final : public IhwsResourceExpertContext {
public:
    XContext(uint32_t pass, _hwsSynchronizationReason reason, uint32_t length, const uint8_t* data)
        : m_Pass(pass), m_Reason(reason), m_Length(length), m_Data(data) {}

    HRESULT QueryInterface(const _GUID&, void**) override { return E_FAIL; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 0; }

    HRESULT GetPass(uint32_t* pass) override {
        if (!pass) return E_POINTER;
        *pass = m_Pass;
        return S_OK;
    }

    HRESULT GetSynchronizationReason(_hwsSynchronizationReason* reason) override {
        if (!reason) return E_POINTER;
        *reason = m_Reason;
        return S_OK;
    }

    HRESULT GetUserData(uint32_t size, uint8_t* buffer, uint32_t* written) override {
        if (!buffer || !written) return E_POINTER;

        *written = size == 0 ? m_Length : std::min(size, m_Length);
        if (size != 0) std::copy_n(m_Data, *written, buffer);
        return *written == m_Length ? S_OK : S_FALSE;
    }

private:
    const uint32_t m_Pass;
    const _hwsSynchronizationReason m_Reason;
    const uint32_t m_Length;
    const uint8_t* const m_Data;
};

ChwsCfgExpert::ChwsCfgExpert(ChwsCfgExpertManager& manager, ChwsCfgComponent component)
    : m_Manager(manager),
      m_Component(std::move(component)),
      m_Name(ModuleBaseName(m_Component->modulePath)),
      m_NarrowName(m_Name) {}

HRESULT ChwsCfgExpert::LoadLibrary() {
    ChwsCfgExpertLibrary* library = nullptr;
    return IsCreated() ? S_OK : m_Manager.GetExpertLibrary(m_Component->modulePath, library);
}

ChwsCfgExpert::~ChwsCfgExpert() {
    Ref<IhwsResourceExpert>::Adopt(m_Expert.exchange(nullptr));
}

IhwsResourceExpert* ChwsCfgExpert::GetExpert() {
    if (IhwsResourceExpert* const published = m_Expert.load(std::memory_order_acquire)) return published;

    Ref<IhwsResourceExpert> made;
    if (Failed(m_Manager.CreateResourceExpert(m_Component->modulePath, ID(), made.put()))) return nullptr;
    try {
        made->Initialize(m_Manager.ConfigurationForExperts(), 0);
    } catch (...) {
        Publish(std::move(made));
        throw;
    }
    return Publish(std::move(made));
}

IhwsResourceExpert* ChwsCfgExpert::Publish(Ref<IhwsResourceExpert> made) {
    IhwsResourceExpert* kept = nullptr;
    if (!m_Expert.compare_exchange_strong(kept, made.get(), std::memory_order_acq_rel)) return kept;
    return made.detach();
}

ChwsCfgResourceExpert::ChwsCfgResourceExpert(ChwsCfgExpertManager& manager, ChwsCfgComponent component,
                                             _hwsExpertCategory category, bool offline)
    : ChwsCfgExpert(manager, std::move(component)), m_Category(category), m_Offline(offline) {}

_hwsChangeSource ChwsCfgResourceExpert::Source() const {
    const auto kind = m_Category == hwsExpertCategory2 ? hwsResourceExpert2Source : hwsResourceExpert3Source;
    return MakeChangeSource(kind, ID(), Name().c_str());
}

template <typename Call>
HRESULT ChwsCfgResourceExpert::CallExpert(Call call) {
    return m_Latch.Guard([&] {
        HWS_RETURN_IF_FAILED(LoadLibrary());
        IhwsResourceExpert* const expert = GetExpert();
        return expert ? call(*expert) : m_Latch.Trip();
    });
}

// For the operations that both interfaces have under one name.
template <typename Call>
HRESULT ChwsCfgResourceExpert::CallOnlineOrOffline(Call call) {
    return CallExpert([&](IhwsResourceExpert& expert) {
        if (!m_Offline) return call(expert);
        const auto offline = TryQuery<IhwsOfflineResourceExpert>(&expert);
        return offline ? call(*offline) : S_OK;
    });
}

HRESULT ChwsCfgResourceExpert::SetConfiguration(IhwsConfiguration* configuration) {
    return m_Latch.Guard([&] {
        if (!IsCreated()) return S_OK;
        return CallOnlineOrOffline([&](auto& expert) { return expert.SetConfiguration(configuration); });
    });
}

HRESULT ChwsCfgResourceExpert::AddResourceForObject(IhwsObject* object, uint32_t flag) {
    const ChwsTimingScope timing(s_RunTimer, "AddResourceForObject", NarrowName(), "");
    return CallOnlineOrOffline([&](auto& expert) { return expert.AddResourceForObject(object, flag); });
}

HRESULT ChwsCfgResourceExpert::RemoveResourceForObject(IhwsObject* object, uint32_t flag) {
    const ChwsTimingScope timing(s_RunTimer, "RemoveResourceForObject", NarrowName(), "");
    return CallOnlineOrOffline([&](auto& expert) { return expert.RemoveResourceForObject(object, flag); });
}

HRESULT ChwsCfgResourceExpert::Synchronize(IhwsConfiguration* configuration, uint32_t pass,
                                           _hwsSynchronizationReason reason, uint32_t length, const uint8_t* data) {
    XContext context(pass, reason, length, data);
    return CallExpert([&](IhwsResourceExpert& expert) {
        if (m_Offline) {
            const auto offline = TryQuery<IhwsOfflineResourceExpert>(&expert);
            return offline ? offline->Synchronize(configuration, &context, length, data) : S_OK;
        }
        const auto newer = TryQuery<IhwsResourceExpert2>(&expert);
        return newer ? newer->Synchronize2(configuration, &context, length, data)
                     : expert.Synchronize(configuration, pass);
    });
}

HRESULT ChwsCfgResourceExpert::UpgradeResources(IhwsConfiguration* configuration, uint32_t reserved,
                                                const _GUID& dictionaryID, uint32_t oldVersion, uint32_t newVersion) {
    return CallExpert([&](IhwsResourceExpert& expert) {
        if (const auto current = TryQuery<IhwsResourceExpert3>(&expert)) {
            const ChwsTimingScope timing(s_RunTimer, "UpgradeResources2", NarrowName(), "");
            return current->UpgradeResources2(configuration, reserved, dictionaryID, oldVersion, newVersion);
        }
        const auto deprecated = TryQuery<IhwsResourceExpert2>(&expert);
        if (!deprecated) return S_OK;

        HWS_TRACE(
            kTraceWarning,
            "Warning: Expert using deprecated UpgradeResources function--should update to UpgradeResources2 function");
        return deprecated->UpgradeResources(configuration, reserved, oldVersion, newVersion);
    });
}

bool ChwsCfgResourceExpert::SupportsCascade() {
    if (!m_Cascader && !m_Offline) {
        m_Latch.Guard([&] {
            IhwsResourceExpert* const expert = GetExpert();
            return expert ? Query(expert, m_Cascader) : E_FAIL;
        });
    }
    return static_cast<bool>(m_Cascader);
}

HRESULT ChwsCfgResourceExpert::CascadeChanges(uint32_t addCount, IhwsObject* const* added, uint32_t removeCount,
                                              IhwsObject* const* removed, uint32_t modifyCount,
                                              const _hwsModifiedObject* modified) {
    return m_Latch.Guard(
        [&] { return m_Cascader->CascadeChanges(addCount, added, removeCount, removed, modifyCount, modified); });
}

HRESULT ChwsCfgResourceExpert::GetImportExportFilter(IhwsImportExportFilter*& filter) {
    filter = nullptr;
    if (m_FilterQueried.load(std::memory_order_acquire)) return SettleFilter(S_FALSE, nullptr, filter);

    Ref<IhwsImportExportFilter> queried;
    HRESULT found = E_FAIL;
    try {
        // A module that the disk or the memory could not load is tried again, as for the other calls.
        HWS_RETURN_IF_FAILED(LoadLibrary());
        IhwsResourceExpert* const expert = GetExpert();
        found = expert ? Query(expert, queried) : E_FAIL;
    } catch (...) {
        found = E_FAIL;
    }
    return SettleFilter(found, std::move(queried), filter);
}

// A task that finds the outcome settled answers as a later call does, and lets its own filter go.
HRESULT ChwsCfgResourceExpert::SettleFilter(HRESULT found, Ref<IhwsImportExportFilter> queried,
                                            IhwsImportExportFilter*& filter) {
    const std::lock_guard lock(m_FilterMutex);
    if (!m_FilterQueried.load(std::memory_order_relaxed)) {
        m_Filter = std::move(queried);
        m_FilterQueried.store(true, std::memory_order_release);
        HWS_RETURN_IF_FAILED(found);
    }
    filter = m_Filter.get();
    return filter ? S_OK : S_FALSE;
}

template <typename Call>
HRESULT ChwsCfgResourceExpert::CallFilter(Call call) {
    IhwsImportExportFilter* filter = nullptr;
    const HRESULT found = GetImportExportFilter(filter);
    return found == S_OK ? m_Latch.Guard([&] { return call(*filter); }) : found;
}

HRESULT ChwsCfgResourceExpert::ExportObject(IhwsObject* object) {
    return CallFilter([&](IhwsImportExportFilter& filter) { return filter.ExportObject(object); });
}

HRESULT ChwsCfgResourceExpert::ImportObject(IhwsObject* object) {
    return CallFilter([&](IhwsImportExportFilter& filter) { return filter.ImportObject(object); });
}

HRESULT ChwsCfgResourceExpert::ImportObjectWithVersions(IhwsObject* object, uint32_t fileVersion,
                                                        uint32_t installedVersion) {
    return CallFilter([&](IhwsImportExportFilter& filter) {
        const auto newer = TryQuery<IhwsImportExportFilter2>(&filter);
        return newer ? newer->ImportObject2(object, fileVersion, installedVersion) : S_OK;
    });
}

HRESULT ParsePnPHandlers(const ChwsCfgComponent& component, std::vector<_GUID>& ids,
                         std::vector<zo::bsl::WString>& names, char16_t separator) {
    if (component->kind != hwsResourceExpertComponent) return E_UNEXPECTED;
    std::u16string_view rest = zo::bsl::WString::Text(component->resourceExpert.pnpHandlers);
    if (rest.empty()) return HWS_E_NO_PNP_HANDLERS;

    while (!rest.empty()) {
        const zo::bsl::WString entry(rest.substr(0, rest.find(separator)));
        rest.remove_prefix(std::min<size_t>(entry.length() + 1, rest.size()));

        _GUID id;
        if (Succeeded(hwsGuidFromString(entry.c_str(), &id)) && id != GUID_NULL) {
            ids.push_back(id);
        } else {
            names.push_back(entry);
        }
    }
    return S_OK;
}
