// The smaller interfaces: import, dictionaries, upgrades and the file.
#include <algorithm>
#include <mutex>

#include "Common/DatabaseGuard.h"
#include "Common/ScopeExit.h"
#include "Common/Trace.h"
#include "Common/WideText.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "Servers/in/Neo/hwsStorage/Diagnostics.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Values/Sequences.h"

HRESULT ChwsNeoStorage::ExportToFile(uint32_t, const _GUID*, const char16_t* path) {
    return path ? E_FAIL : E_POINTER;
}

HRESULT ChwsNeoStorage::ImportFromFile(const char16_t* path) {
    Ref<IhwsEnumDictionaryDependency> dependencies;
    Ref<IhwsEnumObject> objects;
    return ImportFromFile(path, dependencies.put(), objects.put());
}

HRESULT ChwsNeoStorage::ImportFromFile(const char16_t* path, IhwsEnumDictionaryDependency** dependencies,
                                       IhwsEnumObject** objects) {
    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(ImportFromFile2(path, dependencies, objects));
    return Commit(0, nullptr);
}

HRESULT ChwsNeoStorage::ImportFromLocalFile(const char16_t* path, IhwsEnumDictionaryDependency** dependencies,
                                            IhwsEnumObject** objects) {
    return ImportFromFile(path, dependencies, objects);
}

HRESULT ChwsNeoStorage::ImportFromFile2(const char16_t* path, IhwsEnumDictionaryDependency** dependencies,
                                        IhwsEnumObject** objects) {
    if (!path || !dependencies || !objects) return E_POINTER;
    *objects = nullptr;
    return E_FAIL;
}

// A registrar that fails leaves the list as far as it got.
HRESULT ChwsNeoStorage::EnumDependencies(IhwsEnumDictionaryDependency** dependencies) {
    if (!dependencies) return E_POINTER;
    *dependencies = nullptr;

    const std::lock_guard lock(g_DBGuard);
    std::vector<InstalledDictionary> dictionaries;
    ListInstalledDictionaries(*m_Registrar, dictionaries);
    ChwsNeoEnumDependency::Records records;
    for (const InstalledDictionary& dictionary : dictionaries) {
        records.push_back({dictionary.id, dictionary.schemaVersion, dictionary.schemaVersion});
    }

    auto enumerator = MakeRef<ChwsNeoEnumDependency>();
    HWS_RETURN_IF_FAILED(enumerator->Init(records));
    *dependencies = enumerator.detach();
    return S_OK;
}

HRESULT ChwsNeoStorage::GetDictionary(_GUID classID, _GUID* dictionaryID) {
    if (!dictionaryID) return E_POINTER;
    *dictionaryID = GUID_NULL;

    const std::lock_guard lock(g_DBGuard);
    ChwsNeoClassMap::XClassEntry* entry = nullptr;
    HWS_RETURN_IF_FAILED(m_ClassMap->FindClass(classID, /*load=*/false, &entry));
    *dictionaryID = entry->dictionary->id;
    return S_OK;
}

HRESULT ChwsNeoStorage::GetClasses(_GUID dictionaryID, IhwsEnumID** classIDs) {
    if (!classIDs) return E_POINTER;
    *classIDs = nullptr;

    const std::lock_guard lock(g_DBGuard);
    ChwsNeoClassMap::XDictionaryEntry* dictionary = nullptr;
    HWS_RETURN_IF_FAILED(m_ClassMap->GetDictionary(dictionaryID, /*load=*/false, &dictionary));
    zo::bsl::Vector<_GUID> ids;
    for (const ChwsNeoClassMap::XClassEntry* entry : dictionary->classes) ids.push_back(entry->id);
    return HandOutNew<ChwsEnumIDSequence<zo::bsl::Vector<_GUID>>>(classIDs, std::move(ids));
}

HRESULT ChwsNeoStorage::GetUpgradeInformation(uint32_t capacity, _hwsStorageUpgrade* upgrades, uint32_t* count) {
    if (!upgrades || !count) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    *count = static_cast<uint32_t>(m_Upgrades.size());
    if (capacity < *count) return S_FALSE;
    std::copy(m_Upgrades.begin(), m_Upgrades.end(), upgrades);
    return S_OK;
}

HRESULT ChwsNeoStorage::SetUpgradeInformation(uint32_t count, const _hwsStorageUpgrade* upgrades) {
    if (count != 0 && !upgrades) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    m_Upgrades.assign(upgrades, upgrades + count);
    return S_OK;
}

HRESULT ChwsNeoStorage::GetURL(char16_t** url) {
    if (!url) return E_POINTER;
    *url = nullptr;

    const std::lock_guard lock(g_DBGuard);
    const std::string& path = m_Database->getFileSpec();
    return path.empty() ? E_NOTIMPL : HandOutText(zo::bsl::WString(path.c_str()), url);
}

HRESULT ChwsNeoStorage::GetClassID(_GUID* classID) {
    if (!classID) return E_POINTER;
    *classID = CLSID_hwsNeoStorage;
    return S_OK;
}

HRESULT ChwsNeoStorage::IsDirty() {
    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(CheckOpen());
    return m_Database->isDirty() ? S_OK : S_FALSE;
}

HRESULT ChwsNeoStorage::Load(const char16_t* path, uint32_t options) {
    return path ? Open(MakeOpenParameters(path, options)) : E_POINTER;
}

HRESULT ChwsNeoStorage::Save(const char16_t* path, int32_t) {
    if (!path) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(CheckNotApplying());
    try {
        if (NarrowPath(path) != m_Database->getFileSpec()) HWS_RETURN_IF_FAILED(MoveToFile(path));
        return Commit(0, nullptr);
    } catch (...) {
        TraceStore(kTraceError, "Fatal error: Caught exception saving neo db");
        return E_FAIL;
    }
}

// After a failure the store is still on its old file, and says so.
HRESULT ChwsNeoStorage::MoveToFile(const char16_t* path) {
    ScopeExit stay([this, old = m_Database->getFileSpec()]() mutable { m_Database->setFileSpec(std::move(old)); });
    m_Database->setFileSpec(NarrowPath(path));
    if (m_Database->create() != 0) return E_FAIL;
    stay.Dismiss();
    return S_OK;
}
