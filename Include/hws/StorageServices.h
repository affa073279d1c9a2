// The smaller interfaces of a store.
#pragma once

#include <cstdint>

#include "hws/Enumerators.h"
#include "hws/Object.h"

HWS_DECLARE_INTERFACE(IhwsStorageForDowngrade, IUnknown);
struct IhwsStorageForDowngrade : IUnknown {
    // IhwsStorage::GetObject that also finds an object whose removal is not final yet.
    virtual HRESULT GetObjectNoTemporaryChecking(_GUID objectID, IhwsObject** object) = 0;
};

// Reads a file's objects into the store, and hands them out with the dictionary versions that the file was written
// with. The first interface commits and the second does not. This server's store has no such format: E_FAIL.
HWS_DECLARE_INTERFACE(IhwsStorageImport, IUnknown);
struct IhwsStorageImport : IUnknown {
    virtual HRESULT ImportFromFile(const char16_t* path, IhwsEnumDictionaryDependency** dependencies,
                                   IhwsEnumObject** objects) = 0;
    virtual HRESULT ImportFromLocalFile(const char16_t* path, IhwsEnumDictionaryDependency** dependencies,
                                        IhwsEnumObject** objects) = 0;
};

HWS_DECLARE_INTERFACE(IhwsStorageImport2, IUnknown);
struct IhwsStorageImport2 : IUnknown {
    virtual HRESULT ImportFromFile2(const char16_t* path, IhwsEnumDictionaryDependency** dependencies,
                                    IhwsEnumObject** objects) = 0;
};

HWS_DECLARE_INTERFACE(IhwsDictionaryDependencies, IUnknown);
struct IhwsDictionaryDependencies : IUnknown {
    // The installed dictionaries. The list cannot be edited: the other two answer E_FAIL.
    virtual HRESULT EnumDependencies(IhwsEnumDictionaryDependency** dependencies) = 0;
    virtual HRESULT AddDependency(const _hwsDictionaryDependency* dependency) = 0;
    virtual HRESULT RemoveDependency(_GUID dictionaryID) = 0;
};

HWS_DECLARE_INTERFACE(IhwsDictionaryMapping, IUnknown);
struct IhwsDictionaryMapping : IUnknown {
    virtual HRESULT GetDictionary(_GUID classID, _GUID* dictionaryID) = 0;      // or HWS_E_CLASS_NOT_FOUND
    virtual HRESULT GetClasses(_GUID dictionaryID, IhwsEnumID** classIDs) = 0;  // E_FAIL for an unknown dictionary
};

// A dictionary with two versions. In a store's upgrade list they are the schema version that the file had and the one
// that is installed now.
struct _hwsStorageUpgrade {
    _GUID dictionaryID;
    uint32_t firstVersion;
    uint32_t secondVersion;
};
static_assert(sizeof(_hwsStorageUpgrade) == 24);

// The dictionaries that were upgraded when the store was opened.
HWS_DECLARE_INTERFACE(IhwsStorageUpgraded, IUnknown);
struct IhwsStorageUpgraded : IUnknown {
    // `count` gets the length of the list. S_FALSE: it does not fit, and nothing was copied.
    virtual HRESULT GetUpgradeInformation(uint32_t capacity, _hwsStorageUpgrade* upgrades, uint32_t* count) = 0;
    virtual HRESULT SetUpgradeInformation(uint32_t count, const _hwsStorageUpgrade* upgrades) = 0;
};

HWS_DECLARE_INTERFACE(IhwsStorageRelease, IUnknown);
struct IhwsStorageRelease : IUnknown {
    // Closes the file although others still hold the store. Uncommitted changes are dropped.
    virtual HRESULT ReleaseDatabase() = 0;
};

// A store implements these two, but its QueryInterface does not hand them out.
HWS_DECLARE_INTERFACE(IPersist, IUnknown);
struct IPersist : IUnknown {
    virtual HRESULT GetClassID(_GUID* classID) = 0;
};

HWS_DECLARE_INTERFACE(IPersistFile, IPersist);
struct IPersistFile : IPersist {
    virtual HRESULT IsDirty() = 0;  // S_OK or S_FALSE
    virtual HRESULT Load(const char16_t* path, uint32_t options) = 0;

    // Commits; to another path, moves the store there first.
    virtual HRESULT Save(const char16_t* path, int32_t remember) = 0;
    virtual HRESULT SaveCompleted(const char16_t* path) = 0;
    virtual HRESULT GetCurFile(char16_t** path) = 0;  // the caller frees the copy
};
