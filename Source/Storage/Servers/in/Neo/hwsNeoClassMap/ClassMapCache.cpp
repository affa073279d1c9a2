// How the class map is built from its cache file, and how it keeps that file current.
#include <utility>

#include "Common/LoadFault.h"
#include "Common/Timing.h"
#include "Common/Trace.h"
#include "Servers/in/Neo/hwsNeoClassMap/CacheFile.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "Servers/in/Neo/hwsNeoClassMap/SetAside.h"
#include "hws/Utility.h"

namespace {

TimingSwitch s_RunTimer;

CachedClass ToCachedClass(const ChwsNeoClassMap::XClassEntry& entry) {
    return {entry.id, entry.neoID, entry.baseNeoID, entry.classObjectID};
}

void RefreshPharlapRegistrar() {
    Ref<IhwsRegistrar> registrar;
    if (Failed(hwsGetRegistrar(registrar.put()))) return;
    if (const auto listener = TryQuery<IhwsPharlapRegistrarEx>(registrar.get())) listener->OnClassCacheRefreshed();
}

}  // namespace

HRESULT ChwsNeoClassMap::BuildMap(bool rebuild) {
    const ChwsTimingScope timing(s_RunTimer, "BuildMap", "hwsin", "hwsin::ChwsNeoClassMap::BuildMap");

    m_Cache.reset();  // Gives up the lock that the next one takes.
    HWS_RETURN_IF_FAILED(OpenCache());

    std::vector<InstalledDictionary> installed;
    HWS_RETURN_IF_FAILED(ListInstalledDictionaries(*m_Registrar, installed));
    HWS_RETURN_IF_FAILED(rebuild ? CreateFileCache(installed) : UpdateFileCache(installed));
    m_IsFromModules = rebuild;
    SaveCache();
    RefreshPharlapRegistrar();
    return S_OK;
}

// The modules can always make the cache again, so a folder in its place is set aside (and so is a file larger than any
// cache, when the cache opens). A file that the disk fails to deliver fails the start, which the next one tries again.
HRESULT ChwsNeoClassMap::OpenCache() {
    const zo::bsl::WString path(CacheFile::PathFor(m_StorePath));
    if (IsTakenByOtherThanFile(path)) SetAside(path, "the class cache");
    try {
        m_Cache = std::make_unique<CacheFile>(m_StorePath, m_IsOffline);
        return S_OK;
    } catch (int) {
        HWS_TRACE(kTraceError, "failed to read the class cache %s", NarrowText(path.view()).c_str());
        return HWS_E_INI_PARSE_FAILED;
    }
}

HRESULT ChwsNeoClassMap::CreateFileCache(const std::vector<InstalledDictionary>& installed) {
    const ChwsTimingScope timing(s_RunTimer, "CreateFileCache", "hwsin", "hwsin::ChwsNeoClassMap::CreateFileCache");
    for (const InstalledDictionary& dictionary : installed) HWS_RETURN_IF_FAILED(AddDictionary(dictionary));
    return S_OK;
}

HRESULT ChwsNeoClassMap::UpdateFileCache(const std::vector<InstalledDictionary>& installed) {
    const ChwsTimingScope timing(s_RunTimer, "UpdateFileCache", "hwsin", "hwsin::ChwsNeoClassMap::UpdateFileCache");
    for (const InstalledDictionary& dictionary : installed) {
        if (dictionary.changed || !LoadDictionaryFromCache(dictionary)) HWS_RETURN_IF_FAILED(AddDictionary(dictionary));
    }

    // Each section is sound by itself, but a kit id or a GUID that two of them claim shows that one is not.
    size_t classCount = 0;
    for (const auto& dictionary : m_Tables->dictionaries) classCount += dictionary->classes.size();
    if (classCount == m_Tables->classesByNeoID.size() && classCount == m_Tables->classesByID.size()) return S_OK;
    HWS_TRACE(kTraceError, "Detected corrupted config3 cache file, recreating");
    return E_FAIL;
}

HRESULT ChwsNeoClassMap::AddDictionary(const InstalledDictionary& installed) {
    // A faulty module is left out, and does not keep the store from the classes of the others.
    DictionaryModule module;
    const HRESULT loaded = module.Load(installed.path, installed.GetEntryPointName());
    if (Failed(loaded)) return IsLoadFault(loaded) ? loaded : S_FALSE;

    // A kit id or a GUID that an earlier module claims would lead one class's GUID to the other's records.
    for (const _hwsClassRecord* record : module.Classes()) {
        const bool claimed =
            m_Tables->classesByNeoID.count(record->neoID) != 0 || m_Tables->classesByID.count(*record->id) != 0;
        if (!claimed) continue;
        HWS_TRACE(kTraceError, "%s claims the kit id %d or a GUID of another dictionary's class, and is left out",
                  NarrowText(installed.path).c_str(), static_cast<int>(record->neoID));
        return S_FALSE;
    }

    std::vector<CachedClass> classes;
    for (XClassEntry* entry : AddLoadedDictionary(installed, std::move(module)).classes) {
        entry->changed = installed.changed;
        classes.push_back(ToCachedClass(*entry));
    }
    if (m_Cache) m_Cache->Write(installed, classes);
    return S_OK;
}

bool ChwsNeoClassMap::LoadDictionaryFromCache(const InstalledDictionary& installed) {
    const std::optional<std::vector<CachedClass>> classes = m_Cache->Read(installed);
    if (!classes) return false;

    XDictionaryEntry& dictionary = AddDictionaryEntry(installed);
    dictionary.isFromCache = true;
    for (const CachedClass& cached : *classes) {
        AddClassEntry(dictionary, cached.id, cached.neoID, cached.baseNeoID).classObjectID = cached.classObjectID;
    }
    return true;
}

HRESULT ChwsNeoClassMap::SetClassState(int32_t neoID, int32_t classObjectID) {
    XClassEntry* entry = nullptr;
    HWS_RETURN_IF_FAILED(FindClassByNeoID(neoID, /*load=*/false, &entry));
    if (entry->classObjectID == classObjectID) return S_OK;

    entry->classObjectID = classObjectID;
    if (m_Cache) m_Cache->WriteClass(entry->dictionary->id, ToCachedClass(*entry));
    return S_OK;
}

void ChwsNeoClassMap::SaveCache() {
    if (m_Cache) m_Cache->Save();
}

void ChwsNeoClassMap::CloseCache() {
    m_Cache.reset();
}
