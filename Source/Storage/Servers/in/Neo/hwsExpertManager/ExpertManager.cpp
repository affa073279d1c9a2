#include "Servers/in/Neo/hwsExpertManager/ExpertManager.h"

#include <mutex>
#include <utility>

#include "Common/TaskLocal.h"
#include "Common/Timing.h"
#include "Common/Trace.h"

namespace {

TimingSwitch s_RunTimer;

// The calling task's calls into experts form a stack, which lies on the task's own.
HWS_TASK_LOCAL const ChwsCfgExpertManager::XExpertCall* s_InnermostCall = nullptr;

}  // namespace

ChwsCfgExpertManager::XExpertCall::XExpertCall(const ChwsCfgExpertManager& manager, const ChwsCfgResourceExpert* expert,
                                               bool dispatch)
    : m_Manager(manager), m_Expert(expert), m_Dispatch(dispatch), m_Outer(std::exchange(s_InnermostCall, this)) {}

ChwsCfgExpertManager::XExpertCall::~XExpertCall() {
    s_InnermostCall = m_Outer;
}

HRESULT ChwsCfgExpertManager::Initialize(IhwsRegistrar* registrar, IhwsStorage* configuration,
                                         IhwsConfiguration* configurationForExperts, bool offline) {
    m_Registrar = registrar;
    m_ConfigurationForExperts = configurationForExperts;
    m_Offline = offline;
    m_Lookup.emplace(*registrar, *configuration);
    return S_OK;
}

void ChwsCfgExpertManager::ReleaseExperts() {
    SetConfigurationOnResourceExperts();

    // An expert may still fetch objects while it is being destroyed, so it must not find itself in a map.
    const XExpertCall call(*this);
    std::exchange(m_ResourceExperts, {}).clear();
    std::exchange(m_ObjectExperts, {}).clear();
}

HRESULT ChwsCfgExpertManager::UnloadExperts() {
    ReleaseExperts();
    m_Libraries.clear();
    return S_OK;
}

const ChwsCfgExpertManager::XExpertCall* ChwsCfgExpertManager::InnermostCall() const {
    const XExpertCall* call = s_InnermostCall;
    while (call && &call->m_Manager != this) call = call->m_Outer;
    return call;
}

bool ChwsCfgExpertManager::IsInExpertCall() const {
    const XExpertCall* const call = InnermostCall();
    return !m_DispatchEnabled || (call && !call->m_Dispatch);
}

const ChwsCfgResourceExpert* ChwsCfgExpertManager::RunningResourceExpert() const {
    const XExpertCall* const call = InnermostCall();
    return call ? call->m_Expert : nullptr;
}

// When two tasks make the same thing at once, the later one's is destroyed again.
template <typename Key, typename Value, typename Make>
HRESULT ChwsCfgExpertManager::FindOrMake(std::map<Key, std::unique_ptr<Value>>& map, const Key& key, Value*& value,
                                         Make make) {
    {
        const std::lock_guard lock(m_Mutex);
        if (const auto found = map.find(key); found != map.end()) {
            value = found->second.get();
            return S_OK;
        }
    }
    std::unique_ptr<Value> made;
    HWS_RETURN_IF_FAILED(make(made));
    const std::lock_guard lock(m_Mutex);
    value = map.try_emplace(key, std::move(made)).first->second.get();
    return S_OK;
}

HRESULT ChwsCfgExpertManager::GetExpertLibrary(const char16_t* modulePath, ChwsCfgExpertLibrary*& library) {
    const zo::bsl::WString path(modulePath);
    return FindOrMake(m_Libraries, std::u16string(path.c_str()), library, [&](auto& made) {
        auto module = ChwsGenLibrary::Create(path);
        if (const HRESULT fault = module->LoadFault(); Failed(fault)) {
            HWS_TRACE(kTraceError, "failed to load library");
            return fault;
        }
        made = std::make_unique<ChwsCfgExpertLibrary>(std::move(module));
        return S_OK;
    });
}

HRESULT ChwsCfgExpertManager::LoadResourceExperts() {
    Ref<IhwsEnumComponent> components;
    HWS_RETURN_IF_FAILED(m_Registrar->EnumComponents(hwsResourceExpertComponent, components.put()));
    for (;;) {
        ChwsCfgComponent component;
        uint32_t fetched = 0;
        const HRESULT result = components->Next(1, component.put(), &fetched);
        if (result != S_OK) return result;

        const _hwsExpertCategory category = component->category;
        GetResourceExpert(std::move(component), category);
    }
}

HRESULT ChwsCfgExpertManager::GetResourceExperts(uint32_t count, const _GUID* ids, bool includeDisabled,
                                                 ResourceExperts& experts) {
    if (count == 0) {
        const HRESULT result = LoadResourceExperts();
        if (Succeeded(result)) experts = LoadedResourceExperts(includeDisabled);
        return result;
    }
    if (!ids) return E_POINTER;

    const ChwsTimingScope timing(s_RunTimer, "GetResourceExperts", "hwsin", "GetResourceExperts:New experts case");
    std::vector<_GUID> expertIDs;
    HRESULT result = m_Lookup->FindResourceExpertsForObjects(count, ids, expertIDs);
    HWS_RETURN_IF_FAILED(result);
    for (const _GUID& id : expertIDs) {
        if (Failed(AppendResourceExpert(id, experts))) result = HWS_S_EXPERT_NOT_FOUND;
    }
    return result;
}

HRESULT ChwsCfgExpertManager::GetResourceExpertsForObject(IhwsObject* object, ResourceExperts& experts) {
    std::vector<_GUID> expertIDs;
    HRESULT result = m_Lookup->FindResourceExpertIDs(1, &object, expertIDs);
    HWS_RETURN_IF_FAILED(result);
    for (const _GUID& id : expertIDs) result = AppendResourceExpert(id, experts);
    return result;
}

HRESULT ChwsCfgExpertManager::GetResourceExpertForManagedObject(IhwsObject* object, ChwsCfgResourceExpert*& expert) {
    expert = nullptr;
    int32_t index = 0;
    const HRESULT managed = object->IsType(1, &HwManagedID, &index);
    if (managed != S_OK) return managed;

    _GUID expertID;
    HWS_RETURN_IF_FAILED(object->GetGuid(HwExpertIDTag, &expertID));
    ChwsCfgComponent component;
    if (expertID == GUID_NULL || Failed(m_Registrar->GetComponent(expertID, component.put()))) return S_FALSE;

    const _hwsExpertCategory category = component->category;
    expert = GetResourceExpert(std::move(component), category);
    return S_OK;
}

ChwsCfgResourceExpert* ChwsCfgExpertManager::GetResourceExpert(ChwsCfgComponent component,
                                                               _hwsExpertCategory category) {
    const _GUID id = component->id;
    ChwsCfgResourceExpert* expert = nullptr;
    FindOrMake(m_ResourceExperts, id, expert, [&](auto& made) {
        made = std::make_unique<ChwsCfgResourceExpert>(*this, std::move(component), category, m_Offline);
        return S_OK;
    });
    return expert;
}

HRESULT ChwsCfgExpertManager::AppendResourceExpert(const _GUID& componentID, ResourceExperts& experts) {
    {
        const std::lock_guard lock(m_Mutex);
        if (const auto found = m_ResourceExperts.find(componentID); found != m_ResourceExperts.end()) {
            experts.push_back(found->second.get());
            return S_OK;
        }
    }
    ChwsCfgComponent component;
    HWS_RETURN_IF_FAILED(m_Registrar->GetComponent(componentID, component.put()));
    experts.push_back(GetResourceExpert(std::move(component), hwsExpertCategory3));
    return S_OK;
}

ChwsCfgExpertManager::ResourceExperts ChwsCfgExpertManager::LoadedResourceExperts(bool includeDisabled) {
    ResourceExperts experts;
    const std::lock_guard lock(m_Mutex);
    for (const auto& [id, expert] : m_ResourceExperts) {
        if (includeDisabled || !expert->IsDisabled()) experts.push_back(expert.get());
    }
    return experts;
}

HRESULT ChwsCfgExpertManager::CreateResourceExpert(const char16_t* modulePath, const _GUID& componentID,
                                                   IhwsResourceExpert** expert) {
    ChwsCfgExpertLibrary* library = nullptr;
    HWS_RETURN_IF_FAILED(GetExpertLibrary(modulePath, library));
    const HRESULT result = library->CreateResourceExpert(componentID, expert);
    if (Failed(result)) HWS_TRACE(kTraceError, "failed to create resource expert");
    return result;
}

template <typename Call>
HRESULT ChwsCfgExpertManager::CallEach(const ResourceExperts& experts, Call call) {
    HRESULT result = S_OK;
    for (ChwsCfgResourceExpert* expert : experts) {
        const XExpertCall bracket(*this);
        result = call(*expert);
    }
    return result;
}

template <typename Call>
HRESULT ChwsCfgExpertManager::CallEachFor(IhwsObject* object, HRESULT withoutExperts, Call call) {
    ResourceExperts experts;
    HWS_RETURN_IF_FAILED(GetResourceExpertsForObject(object, experts));
    return experts.empty() ? withoutExperts : CallEach(experts, call);
}

HRESULT ChwsCfgExpertManager::NotifyExportForObject(IhwsObject* object) {
    return CallEachFor(object, S_FALSE, [&](auto& expert) { return expert.ExportObject(object); });
}

HRESULT ChwsCfgExpertManager::NotifyImportForObject(IhwsObject* object, uint32_t fileVersion,
                                                    uint32_t installedVersion) {
    return CallEachFor(object, S_FALSE, [&](auto& expert) {
        return fileVersion == installedVersion ? expert.ImportObject(object)
                                               : expert.ImportObjectWithVersions(object, fileVersion, installedVersion);
    });
}

HRESULT ChwsCfgExpertManager::AddResourcesForObject(IhwsObject* object) {
    if (IsInExpertCall()) return S_OK;
    return CallEachFor(object, S_OK, [&](auto& expert) { return expert.AddResourceForObject(object, 0); });
}

HRESULT ChwsCfgExpertManager::RemoveResourcesForObject(IhwsObject* object) {
    if (IsInExpertCall()) return S_OK;
    return CallEachFor(object, S_OK, [&](auto& expert) { return expert.RemoveResourceForObject(object, 0); });
}

HRESULT ChwsCfgExpertManager::SetConfigurationOnResourceExperts() {
    return CallEach(LoadedResourceExperts(true),
                    [&](auto& expert) { return expert.SetConfiguration(m_ConfigurationForExperts); });
}

HRESULT ChwsCfgExpertManager::UpgradeResourcesForAll(const _hwsStorageUpgrade& upgrade) {
    return CallEach(LoadedResourceExperts(true), [&](auto& expert) {
        return expert.UpgradeResources(m_ConfigurationForExperts, 0, upgrade.dictionaryID, upgrade.firstVersion,
                                       upgrade.secondVersion);
    });
}

HRESULT ChwsCfgExpertManager::SynchronizeAll(uint32_t passes, _hwsSynchronizationReason reason, uint32_t length,
                                             const uint8_t* data) {
    HRESULT result = S_OK;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        for (ChwsCfgResourceExpert* expert : LoadedResourceExperts(false)) {
            const XExpertCall bracket(*this, expert);
            result = expert->Synchronize(m_ConfigurationForExperts, pass, reason, length, data);
            HWS_RETURN_IF_FAILED(result);
        }
    }
    return result;
}

HRESULT ChwsCfgExpertManager::FindObjectExpert(IhwsObject* object, ChwsCfgObjectExpert*& original) {
    original = nullptr;
    if (IsInExpertCall()) return S_FALSE;

    _GUID expertID;
    const HRESULT found = m_Lookup->FindObjectExpertID(object, expertID);
    if (found != S_OK) return found;
    HWS_RETURN_IF_FAILED(GetObjectExpert(expertID, hwsExpertCategory3, original));
    return original ? S_OK : S_FALSE;
}

HRESULT ChwsCfgExpertManager::GetObjectExpertForObject(IhwsObject* object, ChwsCfgObjectExpert::Handle& expert) {
    ChwsCfgObjectExpert* original = nullptr;
    const HRESULT found = FindObjectExpert(object, original);
    return found == S_OK ? original->CloneForObject(expert) : found;
}

HRESULT ChwsCfgExpertManager::CascadeChangesForObject(IhwsObject* object, uint32_t count, const uint32_t* attributes) {
    if (IsInExpertCall()) return S_OK;

    ChwsCfgObjectExpert::Handle expert;
    const HRESULT found = GetObjectExpertForObject(object, expert);
    if (found != S_OK) return found;

    const XExpertCall bracket(*this);
    HWS_RETURN_IF_FAILED(expert->Attach(object));
    const HRESULT result = expert->Commit(object, count, attributes);
    expert->Detach(object);
    return result;
}

HRESULT ChwsCfgExpertManager::CreateObjectExpertInstance(const char16_t* modulePath, const _GUID& componentID,
                                                         IhwsObjectExpert** expert) {
    ChwsCfgExpertLibrary* library = nullptr;
    HWS_RETURN_IF_FAILED(GetExpertLibrary(modulePath, library));
    return library->CreateObjectExpert(componentID, expert);
}

HRESULT ChwsCfgExpertManager::GetObjectExpert(const _GUID& componentID, _hwsExpertCategory category,
                                              ChwsCfgObjectExpert*& expert) {
    return FindOrMake(m_ObjectExperts, componentID, expert, [&](auto& made) {
        ChwsCfgComponent component;
        const HRESULT result = m_Registrar->GetComponent(componentID, component.put());
        if (Succeeded(result)) return CreateObjectExpert(component, category, made);
        return result == E_OUTOFMEMORY ? result : S_FALSE;
    });
}

HRESULT ChwsCfgExpertManager::CreateObjectExpert(const ChwsCfgComponent& component, _hwsExpertCategory category,
                                                 std::unique_ptr<ChwsCfgObjectExpert>& wrapper) {
    ChwsCfgExpertLibrary* library = nullptr;
    HWS_RETURN_IF_FAILED(GetExpertLibrary(component->modulePath, library));
    Ref<IhwsObjectExpert> expert;
    const HRESULT result = library->CreateObjectExpert(component->id, expert.put());
    if (Failed(result) || result == S_FALSE) {
        HWS_TRACE(kTraceError, "failed to create object expert");
        return result == E_OUTOFMEMORY ? result : S_FALSE;
    }

    const ChwsCfgObjectExpert::Traits traits{component->id, category, component->objectExpert.singleInstance != 0,
                                             component->objectExpert.attributeHooks != 0};
    wrapper = std::make_unique<ChwsCfgObjectExpert>(*library, expert.get(), traits);
    return S_OK;
}
