// The class map's lookups, its tree, and the loading of modules on demand.
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "Common/DatabaseGuard.h"
#include "Common/LoadFault.h"
#include "Common/Timing.h"
#include "Common/Trace.h"
#include "Kit/MetaClass.h"
#include "Servers/in/Neo/hwsNeoClassMap/CacheFile.h"
#include "Servers/in/Neo/hwsNeoClassMap/DisabledModules.h"

namespace {

constexpr int kBuildAttempts = 3;

TimingSwitch s_RunTimer;

template <typename Map>
typename Map::mapped_type FindIn(const Map& entries, const typename Map::key_type& key) {
    const auto found = entries.find(key);
    return found == entries.end() ? nullptr : found->second;
}

bool IsKnownToKit(const _hwsClassRecord* record) {
    return CNeoMetaClass::FindByID(record->neoID) != nullptr;
}

}  // namespace

ChwsNeoClassMap::ChwsNeoClassMap() = default;
ChwsNeoClassMap::~ChwsNeoClassMap() = default;

HRESULT ChwsNeoClassMap::SetRegistrar(IhwsRegistrar* registrar) {
    if (!registrar) return E_POINTER;
    m_Registrar = Ref<IhwsRegistrar>(registrar);

    // The lock keeps out a downgrade that is under way, whose modules are disabled on purpose.
    const std::lock_guard lock(g_DBGuard);
    return DisabledModules::Recover();
}

HRESULT ChwsNeoClassMap::Initialize(const char16_t* storePath, bool force, bool offline) {
    const ChwsTimingScope timing(s_RunTimer, "Initialize", "hwsin", "hwsin::ChwsNeoClassMap::Initialize");
    if (!storePath) return E_POINTER;
    if (!m_Registrar) return E_UNEXPECTED;

    Clear();
    m_IsOffline = offline;
    SetStoragePath(storePath);
    HWS_RETURN_IF_FAILED(LoadCoreDictionary());

    HRESULT result = E_FAIL;
    for (int attempt = 0; attempt < kBuildAttempts && Failed(result); ++attempt) {
        result = BuildMap(force || attempt > 0);
        if (Succeeded(result)) result = BuildTree();
        if (Failed(result)) Clear();
    }
    HWS_RETURN_IF_FAILED(result);

    XDictionaryEntry* core = nullptr;
    return GetDictionary(RigDictionaryID, /*load=*/true, &core);
}

// Needs no memory, as a store that is let go of clears its map.
void ChwsNeoClassMap::Clear() noexcept {
    m_ChangedClasses.clear();
    m_Tables->classesByID.clear();
    m_Tables->classesByNeoID.clear();
    m_Tables->dictionariesByID.clear();
    m_Tables->classes.clear();
    m_Tables->dictionaries.clear();
    m_Replaced.reset();
    m_IsFromModules = false;
}

// Each looks again after the map has been made again, which happens once at most.
HRESULT ChwsNeoClassMap::FindClass(const _GUID& id, bool load, XClassEntry** entry) {
    *entry = nullptr;
    const uint32_t remakes = m_RemakeCount;
    const XClassEntry* found = FindIn(m_Tables->classesByID, id);
    HRESULT remade = S_FALSE;
    if (!found && load) {
        remade = RemakeFromModules();
        if (Succeeded(remade)) found = FindIn(m_Tables->classesByID, id);
    }
    if (!found) return IsLoadFault(remade) ? remade : HWS_E_CLASS_NOT_FOUND;

    const HRESULT result = FindClassByNeoID(found->neoID, load, entry);
    return m_RemakeCount != remakes ? FindClass(id, load, entry) : result;
}

HRESULT ChwsNeoClassMap::FindClassByNeoID(int32_t neoID, bool load, XClassEntry** entry) {
    *entry = nullptr;
    const uint32_t remakes = m_RemakeCount;
    XClassEntry* found = FindIn(m_Tables->classesByNeoID, neoID);
    HRESULT remade = S_FALSE;
    if (!found && load) {
        remade = RemakeFromModules();
        if (Succeeded(remade)) found = FindIn(m_Tables->classesByNeoID, neoID);
    }
    if (!found) return IsLoadFault(remade) ? remade : HWS_E_CLASS_NOT_FOUND;
    if (!load) {
        *entry = found;
        return S_OK;
    }

    const HRESULT result = EnsureClassLoaded(*found);
    if (m_RemakeCount != remakes) return FindClassByNeoID(neoID, load, entry);
    HWS_RETURN_IF_FAILED(result);
    *entry = found;
    return S_OK;
}

HRESULT ChwsNeoClassMap::GetDictionary(const _GUID& id, bool load, XDictionaryEntry** entry) {
    *entry = nullptr;
    const uint32_t remakes = m_RemakeCount;
    XDictionaryEntry* found = FindIn(m_Tables->dictionariesByID, id);
    if (!found) return E_FAIL;
    if (!load) {
        *entry = found;
        return S_OK;
    }

    const HRESULT result = LoadDictionary(*found);
    if (m_RemakeCount != remakes) return GetDictionary(id, load, entry);
    HWS_RETURN_IF_FAILED(result);
    *entry = found;
    return S_OK;
}

HRESULT ChwsNeoClassMap::EnsureClassLoaded(XClassEntry& entry) {
    // The kit is the whole process's, and another store's downgrade may have emptied it.
    const CNeoMetaClass* metaClass = entry.record ? CNeoMetaClass::FindByID(entry.neoID) : nullptr;
    if (metaClass && metaClass->isKindOf(HwConfiguredNeoID)) return S_OK;

    HWS_RETURN_IF_FAILED(LoadDictionary(*entry.dictionary));
    return entry.record ? S_OK : HWS_E_CLASS_NOT_FOUND;
}

HRESULT ChwsNeoClassMap::LoadDictionary(XDictionaryEntry& dictionary) {
    // Two dictionaries may well derive from each other's classes. The core leads, for it has the root.
    std::vector<XDictionaryEntry*> needed;
    const auto need = [&](XDictionaryEntry* entry) {
        if (entry && std::find(needed.begin(), needed.end(), entry) == needed.end()) needed.push_back(entry);
    };
    need(FindIn(m_Tables->dictionariesByID, RigDictionaryID));
    need(&dictionary);
    for (size_t i = 0; i < needed.size(); ++i) {
        for (const XClassEntry* entry : needed[i]->classes) {
            if (entry->baseNeoID == kNeoNoClass) continue;
            if (const XClassEntry* base = FindIn(m_Tables->classesByNeoID, entry->baseNeoID)) need(base->dictionary);
        }
    }

    for (XDictionaryEntry* entry : needed) {
        if (!entry->module.IsLoaded()) HWS_RETURN_IF_FAILED(entry->module.Load(entry->path, entry->entryPointName));
        if (!entry->isFromCache) continue;
        if (!AgreesWithModule(*entry)) return RemakeFromModules();
        entry->isFromCache = false;
    }
    for (XDictionaryEntry* entry : needed) HWS_RETURN_IF_FAILED(RegisterClasses(*entry));
    SortMetaClasses();
    return S_OK;
}

HRESULT ChwsNeoClassMap::RegisterClasses(XDictionaryEntry& dictionary) {
    // What the kit had before this map's first use of the module may stem from another build of it.
    const std::vector<const _hwsClassRecord*>& records = dictionary.module.Classes();
    if (!dictionary.registered || !std::all_of(records.begin(), records.end(), IsKnownToKit)) {
        HWS_RETURN_IF_FAILED(dictionary.module.RegisterMetaClasses());
        dictionary.registered = true;
    }
    for (const _hwsClassRecord* record : records) {
        XClassEntry* entry = FindIn(m_Tables->classesByNeoID, record->neoID);
        if (entry && entry->dictionary == &dictionary) entry->record = record;
    }
    return S_OK;
}

void ChwsNeoClassMap::SortMetaClasses() {
    CNeoMetaClass::SortMetaClasses();
}

HRESULT ChwsNeoClassMap::LoadCoreDictionary() {
    const ChwsTimingScope timing(s_RunTimer, "LoadCoreDictionary", "hwsin",
                                 "hwsin::ChwsNeoClassMap::LoadCoreDictionary");
    InstalledDictionary core;
    HWS_RETURN_IF_FAILED(GetInstalledDictionary(*m_Registrar, RigDictionaryID, core));
    return m_CoreModule.Load(core.path, core.GetEntryPointName());
}

ChwsNeoClassMap::XDictionaryEntry& ChwsNeoClassMap::AddDictionaryEntry(const InstalledDictionary& source) {
    XDictionaryEntry& dictionary = *m_Tables->dictionaries.emplace_back(std::make_unique<XDictionaryEntry>());
    dictionary.id = source.id;
    dictionary.path = source.path;
    dictionary.entryPointName = source.GetEntryPointName();
    m_Tables->dictionariesByID[source.id] = &dictionary;
    return dictionary;
}

ChwsNeoClassMap::XClassEntry& ChwsNeoClassMap::AddClassEntry(XDictionaryEntry& dictionary, const _GUID& id,
                                                             int32_t neoID, int32_t baseNeoID) {
    XClassEntry& entry = *m_Tables->classes.emplace_back(std::make_unique<XClassEntry>());
    entry.id = id;
    entry.neoID = neoID;
    entry.baseNeoID = baseNeoID;
    entry.dictionary = &dictionary;
    dictionary.classes.push_back(&entry);
    m_Tables->classesByNeoID[neoID] = &entry;
    m_Tables->classesByID[id] = &entry;
    return entry;
}

ChwsNeoClassMap::XDictionaryEntry& ChwsNeoClassMap::AddLoadedDictionary(const InstalledDictionary& source,
                                                                        DictionaryModule module) {
    XDictionaryEntry& dictionary = AddDictionaryEntry(source);
    dictionary.module = std::move(module);
    for (const _hwsClassRecord* record : dictionary.module.Classes()) {
        AddClassEntry(dictionary, *record->id, record->neoID, BaseNeoIDOf(*record));
    }
    return dictionary;
}

HRESULT ChwsNeoClassMap::BuildTree() {
    const ChwsTimingScope timing(s_RunTimer, "BuildTree", "hwsin", "hwsin::ChwsNeoClassMap::BuildTree");

    std::vector<const XClassEntry*> reached;
    for (const auto& [neoID, entry] : m_Tables->classesByNeoID) {
        if (entry->baseNeoID == kNeoNoClass) {
            reached.push_back(entry);
        } else if (XClassEntry* base = FindIn(m_Tables->classesByNeoID, entry->baseNeoID)) {
            base->children.push_back(entry);
        }
    }

    // A class that no root leads to lacks its base, or is in a cycle.
    for (size_t i = 0; i < reached.size(); ++i) {
        const std::vector<XClassEntry*>& children = reached[i]->children;
        reached.insert(reached.end(), children.begin(), children.end());
    }
    if (reached.size() == m_Tables->classesByNeoID.size()) return S_OK;

    HWS_TRACE(kTraceError, "Detected corrupted config3 cache file, recreating");
    return E_FAIL;
}

// The same classes, with the same ids and bases, in any order.
bool ChwsNeoClassMap::AgreesWithModule(const XDictionaryEntry& dictionary) const {
    const std::vector<const _hwsClassRecord*>& records = dictionary.module.Classes();
    if (records.size() != dictionary.classes.size()) return false;
    return std::all_of(records.begin(), records.end(), [&](const _hwsClassRecord* record) {
        const XClassEntry* entry = FindIn(m_Tables->classesByNeoID, record->neoID);
        return entry && entry->dictionary == &dictionary && entry->id == *record->id &&
               entry->baseNeoID == BaseNeoIDOf(*record);
    });
}

// The tables that callers may still be walking stay as they are until Clear. The modules' loads are shared, so the kit
// needs to be told nothing that it does not know.
HRESULT ChwsNeoClassMap::RemakeFromModules() {
    if (m_IsFromModules || !m_Registrar || m_Tables->dictionaries.empty()) return S_FALSE;
    HWS_TRACE(kTraceError, "Detected corrupted config3 cache file, recreating");

    std::vector<InstalledDictionary> installed;
    HWS_RETURN_IF_FAILED(ListInstalledDictionaries(*m_Registrar, installed));
    m_Replaced = std::exchange(m_Tables, std::make_unique<Tables>());
    m_IsFromModules = true;
    const HRESULT result = CreateFileCache(installed);
    if (IsLoadFault(result)) {
        // The module may well be read next time, and until then the map stays as it was rather than without it.
        m_Tables = std::move(m_Replaced);
        m_IsFromModules = false;
        return result;
    }
    ++m_RemakeCount;

    // What the store knows of a class that the cache had right stays. The file gets it with the store's next commit
    // or clean revert, since an id that the store has not committed must not reach it.
    for (const auto& [neoID, entry] : m_Tables->classesByNeoID) {
        const XClassEntry* const before = FindIn(m_Replaced->classesByNeoID, neoID);
        if (!before || before->id != entry->id) continue;
        entry->changed = entry->changed || before->changed;
        SetClassState(neoID, before->classObjectID);
    }
    for (const auto& [id, dictionary] : m_Tables->dictionariesByID) {
        const XDictionaryEntry* const before = FindIn(m_Replaced->dictionariesByID, id);
        if (!before || !before->registered || before->path != dictionary->path) continue;
        dictionary->registered = true;
        RegisterClasses(*dictionary);
    }
    SortMetaClasses();
    HWS_RETURN_IF_FAILED(result);
    return BuildTree();
}
