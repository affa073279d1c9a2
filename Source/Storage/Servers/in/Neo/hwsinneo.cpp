#include "Servers/in/Neo/hwsinneo.h"

#include "Common/DatabaseGuard.h"
#include "Common/Trace.h"
#include "Servers/in/Neo/Bootstrap.h"
#include "Servers/in/Neo/hwsInProcessClientCfg/ClientCfg.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "hws/EntryPoints.h"
#include "hws/Utility.h"

namespace {

// The configuration's guard is there for as long as the module is loaded.
const struct GuardLifetime {
    GuardLifetime() { ChwsCfgConfiguration::CreateGuard(); }
    ~GuardLifetime() { ChwsCfgConfiguration::DestroyGuard(); }
} s_GuardLifetime;

class ChwsNeoGlobalCriticalSection final : public Implements<IhwsCriticalSection> {
public:
    explicit ChwsNeoGlobalCriticalSection(DatabaseGuard& mutex) : m_Mutex(mutex) {}

    HRESULT Lock() override {
        m_Mutex.lock();
        return S_OK;
    }

    HRESULT Unlock() override {
        if (!m_Mutex.isLockedByCurrentThread()) return E_UNEXPECTED;
        m_Mutex.unlock();
        return S_OK;
    }

private:
    DatabaseGuard& m_Mutex;
};

HRESULT GetRegistrarFor(const char16_t* path, bool useNamedRegistrar, IhwsRegistrar** registrar) {
    if (useNamedRegistrar) return hwsGetNamedRegistrar2(path, registrar, /*offline=*/true);
    return hwsIsDefaultStorage(path) ? hwsGetRegistrar(registrar) : hwsGetNamedRegistrar(path, registrar);
}

// Makes a store, lets `start` open or create its file, and hands it out if that succeeds.
template <typename Start>
HRESULT StartStorage(const _hwsStorageOpenParameters* parameters, IhwsStorage** storage, bool useNamedRegistrar,
                     Start start) {
    if (!parameters || !storage) return E_POINTER;
    *storage = nullptr;

    Ref<IhwsRegistrar> registrar;
    if (const HRESULT result = GetRegistrarFor(parameters->URL(), useNamedRegistrar, registrar.put()); Failed(result)) {
        HWS_TRACE(kTraceError, "failed to get registrar");
        return result;
    }

    auto store = MakeRef<ChwsNeoStorage>();
    HWS_RETURN_IF_FAILED(store->Initialize(registrar.get()));
    const HRESULT result = start(*store);
    if (Succeeded(result)) *storage = store.detach();
    return result;
}

}  // namespace

HRESULT OpenStorageImpl(const _hwsStorageOpenParameters* parameters, IhwsStorage** storage, bool useNamedRegistrar,
                        bool created) {
    return StartStorage(parameters, storage, useNamedRegistrar,
                        [&](ChwsNeoStorage& store) { return store.Open(*parameters, created); });
}

HRESULT hwsinOpenStorage(const char16_t* url, uint32_t options, IhwsStorage** storage) {
    _hwsStorageOpenParameters parameters = MakeOpenParameters(url, options);
    return url ? hwsinOpenStorage2(&parameters, storage) : E_POINTER;
}

HRESULT hwsinOpenStorage2(_hwsStorageOpenParameters* parameters, IhwsStorage** storage) {
    return OpenStorageImpl(parameters, storage, /*useNamedRegistrar=*/false, /*created=*/false);
}

HRESULT hwsOpenStorage2_hwsin(_hwsStorageOpenParameters* parameters, IhwsStorage** storage) {
    return hwsinOpenStorage2(parameters, storage);
}

HRESULT hwsinCreateStorage(const char16_t* url, uint32_t options, IhwsStorage** storage) {
    _hwsStorageOpenParameters parameters = MakeOpenParameters(url, options);
    return url ? hwsinCreateStorage2(&parameters, storage) : E_POINTER;
}

HRESULT hwsinCreateStorage2(_hwsStorageOpenParameters* parameters, IhwsStorage** storage) {
    return StartStorage(parameters, storage, /*useNamedRegistrar=*/false,
                        [&](ChwsNeoStorage& store) { return store.Create(*parameters); });
}

HRESULT hwsCreateStorage2_hwsin(_hwsStorageOpenParameters* parameters, IhwsStorage** storage) {
    return hwsinCreateStorage2(parameters, storage);
}

HRESULT hwsinCreateConfiguration(const char16_t* path) {
    Ref<IhwsStorage> storage;
    HWS_RETURN_IF_FAILED(hwsinCreateStorage(path, 0, storage.put()));
    return storage->Commit(0, nullptr);
}

HRESULT hwsinGetConfiguration(const char16_t* url, uint32_t options, IhwsConfiguration** configuration) {
    _hwsStorageOpenParameters parameters = MakeOpenParameters(url, options);
    return hwsinGetConfiguration2(&parameters, configuration);
}

HRESULT hwsinGetConfiguration2(_hwsStorageOpenParameters* parameters, IhwsConfiguration** configuration) {
    if (!parameters || !configuration) return E_POINTER;
    *configuration = nullptr;

    Ref<ChwsCfgConfiguration> shared;
    const HRESULT result = GetSingletonConfiguration(*parameters, shared);
    HWS_RETURN_IF_FAILED(result);
    if (parameters->Options() & hwsOptionSharedConfiguration) {
        *configuration = shared.detach();
        return result;
    }

    _GUID clientID;
    HWS_RETURN_IF_FAILED(hwsCreateGuid(&clientID));
    HWS_RETURN_IF_FAILED(HandOutNew<ChwsInProcessClientCfg>(configuration, *parameters, shared, clientID));
    return result;
}

HRESULT hwsGetConfiguration2_hwsin(_hwsStorageOpenParameters* parameters, IhwsConfiguration** configuration) {
    return hwsinGetConfiguration2(parameters, configuration);
}

HRESULT hwsGetProcessWideDatabaseCriticalSection(void** criticalSection) {
    return MakeRef<ChwsNeoGlobalCriticalSection>(g_DBGuard)->QueryInterface(IID_IhwsCriticalSection, criticalSection);
}
