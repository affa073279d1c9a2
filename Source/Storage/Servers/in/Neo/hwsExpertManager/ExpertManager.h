#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/Component.h"
#include "Servers/in/Neo/hwsExpertManager/ExpertLibrary.h"
#include "Servers/in/Neo/hwsExpertManager/ExpertLookup.h"
#include "Servers/in/Neo/hwsExpertManager/ObjectExpert.h"
#include "Servers/in/Neo/hwsExpertManager/hwsResourceExpertWrapper.h"
#include "hws/StorageServices.h"
#include "zo/bsl/Mutex.h"

// Finds, loads and owns the experts of one configuration. The wrappers and libraries that it hands out by plain pointer
// last until they are unloaded.
//
// Initialize and the unloading need the manager to themselves. Any task may call the rest, with or without g_DBGuard:
// the manager's own lock is held only to look into its maps. Exceptions of the loader and of factories pass.
class ChwsCfgExpertManager {
public:
    using ResourceExperts = std::vector<ChwsCfgResourceExpert*>;

    // Brackets a call into an expert. Other tasks notice nothing of it.
    class XExpertCall {
    public:
        // Without `dispatch`, the objects that this task fetches meanwhile come without their object experts.
        explicit XExpertCall(const ChwsCfgExpertManager& manager, const ChwsCfgResourceExpert* expert = nullptr,
                             bool dispatch = false);
        ~XExpertCall();
        XExpertCall(const XExpertCall&) = delete;
        XExpertCall& operator=(const XExpertCall&) = delete;

    private:
        friend ChwsCfgExpertManager;

        const ChwsCfgExpertManager& m_Manager;
        const ChwsCfgResourceExpert* const m_Expert;
        const bool m_Dispatch;
        const XExpertCall* const m_Outer;
    };

    static constexpr uint32_t m_NumberOfPasses = 2;

    // None of the three is counted.
    HRESULT Initialize(IhwsRegistrar* registrar, IhwsStorage* configuration, IhwsConfiguration* configurationForExperts,
                       bool offline);
    IhwsConfiguration* ConfigurationForExperts() const { return m_ConfigurationForExperts; }

    // ReleaseExperts tells the resource experts and lets go of all experts. UnloadExperts also unloads their modules.
    void ReleaseExperts();
    HRESULT UnloadExperts();

    // Whether object experts are consulted at all.
    void SetDispatchEnabled(bool enabled) { m_DispatchEnabled = enabled; }

    // Whether they are not consulted for the calling task just now.
    bool IsInExpertCall() const;

    // The one that the calling task is in, or null.
    const ChwsCfgResourceExpert* RunningResourceExpert() const;

    // Resource experts

    // Makes a wrapper for each registered one. S_FALSE when it got through all of them.
    HRESULT LoadResourceExperts();

    // A count of 0 means all, in the order of their ids, and answers as LoadResourceExperts does. Otherwise each id
    // names an expert, a class or an object, disabled experts are included, and the answer may be
    // HWS_S_EXPERT_NOT_FOUND.
    HRESULT GetResourceExperts(uint32_t count, const _GUID* ids, bool includeDisabled, ResourceExperts& experts);

    // Both answer S_FALSE when there is none.
    HRESULT GetResourceExpertsForObject(IhwsObject* object, ResourceExperts& experts);
    HRESULT GetResourceExpertForManagedObject(IhwsObject* object, ChwsCfgResourceExpert*& expert);

    // Fails only when the disk or the memory does. A module that is missing or broken gives a library without
    // factories.
    HRESULT GetExpertLibrary(const char16_t* modulePath, ChwsCfgExpertLibrary*& library);

    // For a wrapper's first use.
    HRESULT CreateResourceExpert(const char16_t* modulePath, const _GUID& componentID, IhwsResourceExpert** expert);

    // Each of these calls all the experts concerned, whatever they answer, and answers what the last one did. The two
    // filters answer S_FALSE when there is no expert, the others S_OK.
    HRESULT NotifyExportForObject(IhwsObject* object);
    HRESULT NotifyImportForObject(IhwsObject* object, uint32_t fileVersion, uint32_t installedVersion);
    HRESULT AddResourcesForObject(IhwsObject* object);
    HRESULT RemoveResourcesForObject(IhwsObject* object);
    HRESULT SetConfigurationOnResourceExperts();
    HRESULT UpgradeResourcesForAll(const _hwsStorageUpgrade& upgrade);

    // Leaves out the disabled experts, and ends at the first failure.
    HRESULT SynchronizeAll(uint32_t passes, _hwsSynchronizationReason reason, uint32_t length, const uint8_t* data);

    // Object experts. S_FALSE: the object has none, or it cannot be created, or IsInExpertCall.

    // The instance that the others are cloned from. It tells which expert it is, and is not to be called.
    HRESULT FindObjectExpert(IhwsObject* object, ChwsCfgObjectExpert*& original);
    HRESULT GetObjectExpertForObject(IhwsObject* object, ChwsCfgObjectExpert::Handle& expert);

    // Has an instance of its own commit the attributes. S_OK without a call while IsInExpertCall.
    HRESULT CascadeChangesForObject(IhwsObject* object, uint32_t count, const uint32_t* attributes);

    // An instance without a wrapper.
    HRESULT CreateObjectExpertInstance(const char16_t* modulePath, const _GUID& componentID, IhwsObjectExpert** expert);

private:
    const XExpertCall* InnermostCall() const;

    // What a map holds under the key, or else what `make` gives, which is called without the lock. A failure of `make`
    // is not kept.
    template <typename Key, typename Value, typename Make>
    HRESULT FindOrMake(std::map<Key, std::unique_ptr<Value>>& map, const Key& key, Value*& value, Make make);

    // A wrapper keeps the category that it was made with.
    ChwsCfgResourceExpert* GetResourceExpert(ChwsCfgComponent component, _hwsExpertCategory category);
    HRESULT AppendResourceExpert(const _GUID& componentID, ResourceExperts& experts);
    ResourceExperts LoadedResourceExperts(bool includeDisabled);

    template <typename Call>
    HRESULT CallEach(const ResourceExperts& experts, Call call);
    template <typename Call>
    HRESULT CallEachFor(IhwsObject* object, HRESULT withoutExperts, Call call);

    // Both give null for an expert that cannot be had. A fault of the disk or the memory is a failure instead, or the
    // expert's objects would go unchecked until the next start.
    HRESULT GetObjectExpert(const _GUID& componentID, _hwsExpertCategory category, ChwsCfgObjectExpert*& expert);
    HRESULT CreateObjectExpert(const ChwsCfgComponent& component, _hwsExpertCategory category,
                               std::unique_ptr<ChwsCfgObjectExpert>& wrapper);

    std::atomic<bool> m_DispatchEnabled{true};
    IhwsRegistrar* m_Registrar = nullptr;
    IhwsConfiguration* m_ConfigurationForExperts = nullptr;
    bool m_Offline = false;
    std::optional<ExpertLookup> m_Lookup;

    zo::bsl::Mutex m_Mutex;
    std::map<std::u16string, std::unique_ptr<ChwsCfgExpertLibrary>> m_Libraries;
    std::map<_GUID, std::unique_ptr<ChwsCfgResourceExpert>> m_ResourceExperts;
    std::map<_GUID, std::unique_ptr<ChwsCfgObjectExpert>> m_ObjectExperts;  // null: it is not tried again
};
