/*
 * Answers questions about one store's configuration and components from a Registry that was parsed
 * beforehand. The constructor indexes the experts by id and by kind and class, and those indexes
 * do not change afterwards, so expert lookups take no lock. Dictionaries go through
 * FindDictionaries(), which asks their modules anew on each call, under a mutex. The store's path
 * and local version live in a KnownStore that registrars of the same store share, and m_Store is
 * an atomic pointer to it that SetConfigFilePath() can swap. The last functions list and delete
 * what lies in the "Last/" folder.
 */
#include "Utility/Registrar.h"

#include <algorithm>

#include "Kernel/Files.h"
#include "Kernel/Immortal.h"
#include "Kernel/OwnedFiles.h"
#include "Utility/ChangedDictionaries.h"
#include "Utility/Text.h"

namespace {

const std::string kLastFolder = std::string(kSystemFolder).append(kLastFolderName).append("/");
constexpr std::string_view kModuleSuffix = ".out";

// A file that cannot be examined, for instance because it does not exist yet, counts as writable.
// Mode 0444 is read-only whatever access() says; with 0644 access() decides.
bool IsReadOnly(const std::string& path) {
    struct stat status {};
    if (fileStat(path, &status) != 0) return false;

    // The bits count even for a user whom the host lets write anything.
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(fileHostPath(path).c_str(), W_OK) != 0;
}

// The paths of the files in "Last/", sorted. A folder that is not there is empty, and so is a file or a link that leads
// nowhere in its place, which the server sets aside when it fills the folder.
HRESULT ListLastFolder(std::vector<std::string>& paths) {
    std::vector<std::string> names;
    if (folderList(kLastFolder, &names) != 0) {
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? S_OK : E_FAIL;
    }

    // Each path gets the same prefix, so sorting the names sorts the paths too.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat status {};
        if (fileStat(kLastFolder + name, &status) == 0 && S_ISREG(status.st_mode)) paths.push_back(kLastFolder + name);
    }
    return S_OK;
}

}  // namespace

// What the registrars of one store share. It stays until the process ends.
struct Registrar::KnownStore {
    explicit KnownStore(const std::string& path) : path(path), widePath(Widen(path)) {}

    const std::string path;
    // GetConfigFilePath() hands out a pointer into this text, which holds good because the text is
    // const and its store is not destroyed.
    const std::u16string widePath;
    // Atomic because registrars in several tasks may read and set it without a lock.
    std::atomic<uint32_t> localVersion{hwsNoLocalVersion};
};

Registrar::KnownStore* Registrar::FindStore(const std::string& path) {
    static std::mutex s_Mutex;
    static auto& s_Stores = MakeImmortal<std::map<std::pair<std::string, std::string>, KnownStore>>();

    // One path means another store once the device has been mounted elsewhere.
    const std::lock_guard lock(s_Mutex);
    // An existing entry is kept with its local version; a new one is built just for a new key. A
    // map does not move its elements and none is erased here, so the pointer stays good after the
    // lock is gone.
    return &s_Stores.try_emplace({path, fileHostPath(path)}, path).first->second;
}

// m_Registry is declared before m_Store, so it is already filled when its storePath is read. It is
// const, which keeps the pointers to its components valid in the indexes below.
Registrar::Registrar(Registry registry) : m_Registry(std::move(registry)), m_Store(FindStore(m_Registry.storePath)) {
    for (const RegisteredComponent& component : m_Registry.components) {
        if (component.kind == hwsDictionaryComponent) {
            m_Dictionaries.push_back({&component, DictionaryModule(component.modulePath)});
            continue;
        }
        m_Experts.emplace(component.id, &component);
        for (const _GUID& classID : component.classes) {
            std::vector<_GUID>& experts = m_ExpertsOfClass[{component.kind, classID}];
            // Components are taken one after another, so a class repeated within one of them finds
            // that component's id at the back: an expert that lists A, B, A is entered once under
            // A.
            if (experts.empty() || experts.back() != component.id) experts.push_back(component.id);
        }
    }
}

HRESULT Registrar::GetConfigFilePath(const char16_t** path) {
    if (!path) return E_POINTER;

    // Loaded once, so that the path and the read-only answer concern the same store even if
    // another task calls SetConfigFilePath() meanwhile. The path is filled in with either result.
    const KnownStore* store = m_Store;
    *path = store->widePath.c_str();
    return IsReadOnly(store->path) ? HWS_E_CONFIGURATION_READ_ONLY : S_OK;
}

HRESULT Registrar::SetConfigFilePath(const char16_t* path) {
    if (!path) return E_POINTER;
    if (!*path || !IsNativePath(path)) return E_INVALIDARG;

    // Just the store changes: components and sizes still come from the Registry given at creation.
    // The earlier KnownStore lives on, and so do paths already handed out from it.
    m_Store = FindStore(Narrow(path));
    return S_OK;
}

HRESULT Registrar::FindDictionaries(const _GUID* id, std::vector<InstalledComponent>& found) {
    const std::lock_guard lock(m_DictionaryMutex);
    std::vector<DictionaryBuild> builds;
    for (auto& [registered, module] : m_Dictionaries) {
        const std::optional<DictionaryBuild> build = module.Build();
        // In a search by id an unreadable module is passed over instead, so one broken module does
        // not hide the others.
        if (!id && module.IsUnreadable()) return E_FAIL;
        if (!build || (id && build->id != *id)) continue;

        // Of two modules with one id, the first counts.
        if (std::any_of(builds.begin(), builds.end(), [&](const auto& other) { return other.id == build->id; })) {
            continue;
        }
        // `builds` and `found` grow in step, so entry i of one, and of `changed` below, belongs to
        // entry i of the other.
        builds.push_back(*build);
        found.push_back({registered, build->id, build->schemaVersion, build->timeStamp});
    }
    if (found.empty()) return S_OK;

    const std::vector<bool> changed = FindChangedDictionaries(m_Store.load()->path, builds);
    for (size_t i = 0; i < found.size(); ++i) {
        if (changed[i]) found[i].state = hwsDictionaryChanged;
    }
    return S_OK;
}

HRESULT Registrar::GetComponent(_GUID id, _hwsComponentDescriptor* component) {
    if (!component) return E_POINTER;
    *component = {};

    if (const auto expert = m_Experts.find(id); expert != m_Experts.end()) {
        *component = InstalledComponent{expert->second, id}.Describe();
        return S_OK;
    }
    std::vector<InstalledComponent> dictionaries;
    HWS_RETURN_IF_FAILED(FindDictionaries(&id, dictionaries));
    // An unknown id ends here, and so does that of a dictionary whose module gives no build at the
    // moment.
    if (dictionaries.empty()) return E_FAIL;
    *component = dictionaries.front().Describe();
    return S_OK;
}

HRESULT Registrar::EnumComponents(_hwsComponentKind kind, IhwsEnumComponent** components) {
    if (!components) return E_POINTER;
    if (kind == hwsDictionaryComponent) {
        *components = nullptr;
        std::vector<InstalledComponent> dictionaries;
        HWS_RETURN_IF_FAILED(FindDictionaries(nullptr, dictionaries));
        return HandOutNew<ComponentEnumerator>(components, this, std::move(dictionaries));
    }

    std::vector<InstalledComponent> experts;
    for (const RegisteredComponent& component : m_Registry.components) {
        // Experts are listed from the registry alone, disabled ones included, without a look at
        // their modules.
        if (component.kind == kind) experts.push_back({&component, component.id});
    }
    return HandOutNew<ComponentEnumerator>(components, this, std::move(experts));
}

HRESULT Registrar::GetLocalVersion(uint32_t* version) {
    if (!version) return E_POINTER;
    *version = m_Store.load()->localVersion;
    return S_OK;
}

HRESULT Registrar::SetLocalVersion(uint32_t version) {
    m_Store.load()->localVersion = version;
    return S_OK;
}

HRESULT Registrar::GetCacheSize(uint32_t* bytes) {
    if (!bytes) return E_POINTER;
    *bytes = m_Registry.cacheSize;
    return S_OK;
}

HRESULT Registrar::GetObserverQueueSize(uint32_t* bytes) {
    if (!bytes) return E_POINTER;
    *bytes = m_Registry.observerQueueSize;
    return S_OK;
}

HRESULT Registrar::GetComponentsForClass(_hwsComponentKind kind, _GUID classID, uint32_t* count, _GUID** ids) {
    if (!count || !ids) return E_POINTER;
    *count = 0;
    *ids = nullptr;

    const auto entry = m_ExpertsOfClass.find({kind, classID});
    // A class without experts is no error: the caller gets S_OK, a count of 0 and null.
    if (entry == m_ExpertsOfClass.end()) return S_OK;

    // Not empty, since the constructor creates an entry just to put an id into it. The block
    // belongs to the caller.
    const std::vector<_GUID>& experts = entry->second;
    *ids = AllocateBlock<_GUID>(experts.size()).detach();
    std::copy(experts.begin(), experts.end(), *ids);
    *count = experts.size();
    return S_OK;
}

bool Registrar::IsModule(std::string_view path) const {
    // The path must contain a slash, as those from ListLastFolder() do; without one substr() would
    // throw. The name keeps its slash, so that "/b.bin" matches a registered "/x/b.bin" but not
    // "/x/ab.bin".
    const std::string_view name = path.substr(path.rfind('/'));
    return EndsWith(name, kModuleSuffix) ||
           std::any_of(m_Registry.components.begin(), m_Registry.components.end(),
                       [&](const RegisteredComponent& component) { return EndsWith(component.modulePath, name); });
}

HRESULT Registrar::GetEarlierDictionaries(const _hwsStorageOpenParameters*, uint32_t* count, char16_t*** paths) {
    if (!count || !paths) return E_POINTER;
    *count = 0;
    *paths = nullptr;

    std::vector<std::string> files;
    HWS_RETURN_IF_FAILED(ListLastFolder(files));

    // Beside the modules lie the copy of "hws.hwr" and whatever an interrupted copy has left.
    std::vector<Owned<char16_t>> modules;
    for (const std::string& file : files) {
        if (IsModule(file)) modules.push_back(CopyWide(file));
    }
    // The copies are made before the array is allocated, and have owners until then. If an
    // allocation throws, they are freed and the caller's count is still 0.
    if (modules.empty()) return S_OK;

    *paths = AllocateBlock<char16_t*>(modules.size()).detach();
    for (Owned<char16_t>& module : modules) (*paths)[(*count)++] = module.detach();
    return S_OK;
}

HRESULT Registrar::ForgetEarlierDictionaries(const _hwsStorageOpenParameters*) {
    std::vector<std::string> files;
    HWS_RETURN_IF_FAILED(ListLastFolder(files));
    // Returns before the sync below, since the folder itself may not exist.
    if (files.empty()) return S_OK;

    // A copy that came back after a loss of power would have the new store downgraded. What was set aside is no copy,
    // and stays for whoever looks after the controller.
    HRESULT result = S_OK;
    for (const std::string& file : files) {
        if (!MayReplace(file, FileRole::LastFolder)) continue;
        // A failure is remembered but does not end the loop, so the remaining files are still
        // deleted.
        if (fileUnlink(file) != 0) result = E_FAIL;
    }
    return folderSync(kLastFolder) == 0 ? result : E_FAIL;
}
