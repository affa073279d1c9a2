#include "Servers/in/Neo/Bootstrap.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "Common/DatabaseGuard.h"
#include "Common/ScopeExit.h"
#include "Common/Timing.h"
#include "Common/Trace.h"
#include "Kernel/Immortal.h"
#include "Kernel/OwnedFiles.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "Servers/in/Neo/hwsStorage/Backup.h"
#include "Servers/in/Neo/hwsStorage/StoreFiles.h"
#include "Servers/in/Neo/hwsinneo.h"
#include "hws/EntryPoints.h"
#include "hws/Utility.h"
#include "zo/bsl/Exception.h"
#include "zo/bsl/osdep/path.h"

namespace {

// Made once, and kept for good, as the registrar is handed a pointer into it.
const char16_t* DefaultStorePath() {
    static const std::u16string path = WidenText(std::string(kSystemFolder).append(kDefaultStoreName));
    return path.c_str();
}

TimingSwitch s_RunTimer;

ChwsTimingScope Time(const char* description) {
    return {s_RunTimer, "GetSingletonConfiguration", "hwsin", description};
}

// `offlineName` stays null for the default store.
HRESULT GetRegistrar(const char16_t* url, Owned<char16_t>& offlineName, IhwsRegistrar** registrar) {
    if (!url || !*url || hwsIsDefaultStorage(url)) {
        const ChwsTimingScope timing = Time("   Get registrar");
        return hwsGetRegistrar(registrar);
    }

    const ChwsTimingScope timing = Time("   Get registrar for offline cfg");
    int32_t offline = false;
    hwsIsOfflineStorage(url, &offline, offlineName.put());
    if (offline && offlineName) return hwsGetNamedRegistrar2(offlineName.get(), registrar, /*offline=*/true);

    HWS_TRACE(kTraceError, "unknown singleton configuration url passed in.");
    return E_FAIL;
}

// Both give a path that stays valid for good. The default store's file is none of an offline store's, which would
// start and keep it by other rules.
HRESULT LocateOfflineFile(IhwsRegistrar& registrar, const char16_t* name, const char16_t*& path) {
    const zo::bsl::WString file = zo::bsl::WString(SystemFolder()) + name + u".hws";
    if (hwsIsDefaultStorage(file.c_str())) {
        HWS_TRACE(kTraceError, "the offline store %s would be the default store", NarrowText(name).c_str());
        return E_INVALIDARG;
    }
    HWS_RETURN_IF_FAILED(registrar.SetConfigFilePath(file.c_str()));
    registrar.GetConfigFilePath(&path);  // Whether the file can be written is for the open to find out.
    return path ? S_OK : E_FAIL;
}

HRESULT LocateDefaultFile(IhwsRegistrar& registrar, const char16_t*& path) {
    HRESULT result = registrar.GetConfigFilePath(&path);
    if (result != HWS_E_CONFIGURATION_READ_ONLY && (!path || !*path)) {
        result = registrar.SetConfigFilePath(DefaultStorePath());
        if (Failed(result)) {
            HWS_TRACE(kTraceError, "failed to create new configuration");
            return result;
        }
        result = registrar.GetConfigFilePath(&path);
        path = DefaultStorePath();
    }
    if (result != HWS_E_CONFIGURATION_READ_ONLY) return S_OK;

    HWS_TRACE(kTraceError, "failed to open read only configuration file");
    return result;
}

bool ConfigFileNeedsCreate(const zo::bsl::WString& path) {
    return SizeOfFile(path) <= kLargestNonStoreSize;
}

// S_OK when there is neither a store nor a backup that the open will restore, else S_FALSE. A default store that is
// gone altogether was deleted in order to start afresh, so its backup does not count.
HRESULT LacksStore(const zo::bsl::WString& path, bool offline) try {
    if (!ConfigFileNeedsCreate(path)) return S_FALSE;
    if (!offline && !zo::bsl::osdep::path::isFile(path)) return S_OK;

    const std::lock_guard lock(g_DBGuard);
    return StoreBackup(path).IsUsable() ? S_FALSE : S_OK;
} catch (const zo::bsl::exception::Exception&) {
    HWS_TRACE(kTraceError, "failed to examine the configuration file");
    return HWS_E_STORAGE_OPEN_FAILED;
}

// An offline store's file is made by its open.
HRESULT CreateConfigFile(IhwsRegistrar2& versions, const char16_t* path, bool offline) {
    HRESULT result = versions.SetLocalVersion(hwsNoLocalVersion);
    if (Succeeded(result) && !offline) result = hwsinCreateConfiguration(path);
    if (Failed(result)) HWS_TRACE(kTraceError, "failed to create new configuration");
    return result;
}

void ReconcileVersions(IhwsRegistrar2& versions, const char16_t* path) {
    uint32_t local = 0;
    if (Failed(versions.GetLocalVersion(&local)) || local == hwsNoLocalVersion) local = 0;
    uint32_t file = 0;
    hwsinGetStorageVersion(path, &file);

    if (file >= local) {
        versions.SetLocalVersion(file);
    } else {
        HWS_TRACE(kTraceWarning,
                  "Config file version (%d) is less than local version (%d) -> file version will be updated",
                  static_cast<int>(file), static_cast<int>(local));
    }
}

}  // namespace

HRESULT OpenConfigStorage(_hwsStorageOpenParameters& parameters, const char16_t* offlineName, IhwsRegistrar& registrar,
                          IhwsStorage** storage) {
    const ChwsTimingScope timing = Time("   OpenConfigStorage");
    const bool offline = offlineName != nullptr;

    Ref<IhwsRegistrar2> versions;
    const char16_t* path = nullptr;
    HWS_RETURN_IF_FAILED(Query(&registrar, versions));
    HWS_RETURN_IF_FAILED(offline ? LocateOfflineFile(registrar, offlineName, path)
                                 : LocateDefaultFile(registrar, path));
    HWS_RETURN_IF_FAILED(RefuseOwnedPath(path, "Open"));

    const HRESULT lacking = LacksStore(path, offline);
    HWS_RETURN_IF_FAILED(lacking);
    const bool created = lacking == S_OK;
    if (created) HWS_RETURN_IF_FAILED(CreateConfigFile(*versions, path, offline));
    ReconcileVersions(*versions, path);

    parameters.validMask |= hwsValidURL;
    parameters.url = path;
    const HRESULT result = OpenStorageImpl(&parameters, storage, /*useNamedRegistrar=*/offline, created);
    if (Failed(result)) HWS_TRACE(kTraceWarning, "failed to open configuration for fragment import and use");
    return Succeeded(result) && created ? HWS_S_CONFIGURATION_CREATED : result;
}

HRESULT BuildConfiguration(IhwsRegistrar& registrar, bool offline, uint32_t options, IhwsStorage* storage,
                           Ref<ChwsCfgConfiguration>& configuration, const Publication& publish) {
    // It is born with two references: the caller's, and one for m_Configuration.
    Ref<ChwsCfgConfiguration> built;
    HWS_RETURN_IF_FAILED(HandOutNew<ChwsCfgConfiguration>(built.put(), &registrar, offline));
    auto lasting = Ref<ChwsCfgConfiguration>::Adopt(built.get());

    built->SetFlags(options);
    const ChwsTimingScope timing = Time("      SetStorage");
    HWS_RETURN_IF_FAILED(built->SetFirstStorage(storage, [&] {
        if (publish) {
            publish(lasting.detach());
        } else {
            ChwsCfgConfiguration::m_Configuration = lasting.detach();
        }
    }));
    configuration = built;
    return S_OK;
}

namespace {

// The task that builds the shared configuration, if one does, and the news that it has published it or given up. Both
// go with m_ConfigurationGuard, and last as long as it.
struct Building {
    zo::bsl::osdep::ThreadId builder;
    std::condition_variable_any ended;
};

Building& TheBuilding() {
    static Building& building = MakeImmortal<Building>();
    return building;
}

}  // namespace

// The guard is held only to look up, claim and publish: the store is opened and the configuration built without it,
// and its experts run only after it is published. Other tasks wait for a build until then; the building task itself
// finds no configuration there yet.
HRESULT GetSingletonConfiguration(_hwsStorageOpenParameters& parameters, Ref<ChwsCfgConfiguration>& configuration) {
    const ChwsTimingScope timing = Time("hwsin:Get singleton configuration");

    Owned<char16_t> offlineName;
    Ref<IhwsRegistrar> registrar;
    const HRESULT found = GetRegistrar(parameters.URL(), offlineName, registrar.put());
    if (Failed(found)) {
        HWS_TRACE(kTraceError, "failed to get registrar");
        return found;
    }

    Building& building = TheBuilding();
    std::unique_lock guard(ChwsCfgConfiguration::Guard());
    for (;;) {
        configuration = Ref(ChwsCfgConfiguration::m_Configuration);
        if (configuration) return found;
        if (building.builder == zo::bsl::osdep::ThreadId()) break;
        if (building.builder.isCurrent()) return E_UNEXPECTED;
        building.ended.wait(guard);
    }
    building.builder = zo::bsl::osdep::ThreadId::getCurrent();
    guard.unlock();

    bool published = false;
    const auto publish = [&](ChwsCfgConfiguration* built) {
        const std::lock_guard publishing(ChwsCfgConfiguration::Guard());
        ChwsCfgConfiguration::m_Configuration = built;
        building.builder = zo::bsl::osdep::ThreadId();
        published = true;
        building.ended.notify_all();
    };
    const ScopeExit giveUp([&] {
        if (!published) publish(nullptr);
    });

    Ref<IhwsStorage> storage;
    const HRESULT opened = OpenConfigStorage(parameters, offlineName.get(), *registrar, storage.put());
    HWS_RETURN_IF_FAILED(opened);
    HWS_RETURN_IF_FAILED(BuildConfiguration(*registrar, /*offline=*/bool(offlineName), parameters.Options(),
                                            storage.get(), configuration, publish));
    return opened;
}
