// The store reads and writes the files. The configuration lets the resource experts filter the objects.
#include <vector>

#include "Changes/ChangeList.h"
#include "Common/ScopeExit.h"
#include "Servers/in/Neo/hwsConfiguration/Configuration.h"

HRESULT ChwsCfgConfiguration::ExportToFile(uint32_t count, const _GUID* ids, const char16_t* path) {
    if (!m_Storage) return E_FAIL;
    if (!path || (count != 0 && !ids)) return E_POINTER;

    std::vector<_GUID> selected;
    Ref<IhwsObject> stored;
    for (uint32_t index = 0; index < count; ++index) {
        HWS_RETURN_IF_FAILED(m_Storage->GetObject(ids[index], stored.put()));
        HWS_RETURN_IF_FAILED(FilterExportedObject(ids[index], *stored, selected));
    }

    // Of all objects, one that cannot be had or fails its filter is merely left out.
    if (count == 0) {
        Ref<IhwsEnumID> all;
        HWS_RETURN_IF_FAILED(m_Storage->EnumObjects(nullptr, all.put()));
        _GUID id;
        uint32_t fetched = 0;
        HRESULT next = S_OK;
        while ((next = all->Next(1, &id, &fetched)) == S_OK) {
            if (Succeeded(m_Storage->GetObject(id, stored.put()))) FilterExportedObject(id, *stored, selected);
        }
        HWS_RETURN_IF_FAILED(next);
    }
    return m_Storage->ExportToFile(selected.size(), selected.data(), path);
}

HRESULT ChwsCfgConfiguration::FilterExportedObject(const _GUID& id, IhwsObject& stored, std::vector<_GUID>& selected) {
    const HRESULT result = m_Experts.NotifyExportForObject(InstrumentObject(&stored).get());
    if (result == S_OK) selected.push_back(id);
    return result;
}

HRESULT ChwsCfgConfiguration::ImportFromFile(const char16_t* path) {
    if (!m_Storage) return E_FAIL;
    if (!path) return E_POINTER;

    Ref<IhwsEnumDictionaryDependency> dependencies;
    Ref<IhwsEnumObject> objects;
    HWS_RETURN_IF_FAILED(Forward(&IhwsStorageImport::ImportFromFile, path, dependencies.put(), objects.put()));
    return FilterImportedObjects(*objects, *dependencies);
}

HRESULT ChwsCfgConfiguration::ImportFromFile(int32_t serverKind, const char16_t* path, IhwsChangeList** changes) {
    if (changes) *changes = nullptr;
    if (!m_Storage) return E_FAIL;
    if (!changes) return E_POINTER;
    return Import(serverKind != 0, path, [&](IhwsChangeList& list) { *changes = Ref<IhwsChangeList>(&list).detach(); });
}

HRESULT ChwsCfgConfiguration::Import(bool serverKind, const char16_t* path, const Announcement& announce,
                                     const Announcement& number) {
    if (!path) return E_POINTER;
    if (m_TaskLock.IsInOperation()) return E_UNEXPECTED;

    const auto operation = BeginOperation();
    if (!m_Storage) return E_FAIL;  // read once operations are held off, as SetStorage changes it meanwhile
    StartWritesMeanwhile();         // the caller's, as in an expert run
    const ScopeExit stop([&] { StopWritesMeanwhile(); });
    Ref<IhwsChangeList> earlier;
    HWS_RETURN_IF_FAILED(SetAside(earlier));

    // A store that fails may have read some objects already.
    const auto import = [&] {
        ScopeExit rollBack([&] { m_Journal.RollBack(); });
        Ref<IhwsEnumDictionaryDependency> dependencies;
        Ref<IhwsEnumObject> objects;
        HWS_RETURN_IF_FAILED(Forward(&IhwsStorageImport2::ImportFromFile2, path, dependencies.put(), objects.put()));
        HWS_RETURN_IF_FAILED(FilterImportedObjects(*objects, *dependencies));
        Ref<IhwsChangeList> imported;
        HWS_RETURN_IF_FAILED(CollectBetweenWrites(imported));
        imported->SetSource(
            MakeChangeSource(serverKind ? hwsServerSource : hwsCascadeSource, HWS_CHANGELIST_SERVER_COMPOSITE, path));
        if (earlier->IsDirty() == S_OK) imported->AppendChanges(earlier.get());
        for (const auto& written : StopWritesMeanwhile()) HWS_RETURN_IF_FAILED(imported->AppendChanges(written.get()));
        HWS_RETURN_IF_FAILED(FinishAndAnnounce(*imported, announce));
        rollBack.Dismiss();
        return S_OK;
    };
    const HRESULT result = import();
    if (Failed(result)) QueueSetAside(*earlier, number);
    return result;
}

// Every object is offered, whatever became of those before it, and the answer is the last one's.
HRESULT ChwsCfgConfiguration::FilterImportedObjects(IhwsEnumObject& objects,
                                                    IhwsEnumDictionaryDependency& dependencies) {
    const ChwsCfgExpertManager::XExpertCall bracket(m_Experts);
    HRESULT result = S_OK;
    for (;;) {
        Ref<IhwsObject> stored;
        uint32_t fetched = 0;
        const HRESULT next = objects.Next(1, stored.put(), &fetched);
        if (next != S_OK) return Failed(next) ? next : result;

        uint32_t fileVersion = 0;
        uint32_t installedVersion = 0;
        result = ImportFromFileImpl(*stored, dependencies, fileVersion, installedVersion);
        if (Succeeded(result) && installedVersion >= fileVersion) {
            result =
                m_Experts.NotifyImportForObject(InstrumentObject(stored.get()).get(), fileVersion, installedVersion);
        }
    }
}

// The two versions of the object's dictionary. S_FALSE: the file does not name it, and its version there counts as 0.
HRESULT ChwsCfgConfiguration::ImportFromFileImpl(IhwsObject& object, IhwsEnumDictionaryDependency& dependencies,
                                                 uint32_t& fileVersion, uint32_t& installedVersion) {
    _GUID classID;
    _GUID dictionaryID;
    ChwsCfgComponent dictionary;
    HWS_RETURN_IF_FAILED(object.GetGuid(HwClassIDTag, &classID));
    HWS_RETURN_IF_FAILED(GetDictionary(classID, &dictionaryID));
    HWS_RETURN_IF_FAILED(m_Registrar->GetComponent(dictionaryID, dictionary.put()));
    installedVersion = dictionary->dictionary.schemaVersion;

    dependencies.Reset();
    for (;;) {
        _hwsDictionaryDependency dependency;
        uint32_t fetched = 0;
        const HRESULT next = dependencies.Next(1, &dependency, &fetched);
        if (next != S_OK) return next;
        if (dependency.dictionaryID == dictionaryID) {
            fileVersion = dependency.secondVersion;
            return S_OK;
        }
    }
}
