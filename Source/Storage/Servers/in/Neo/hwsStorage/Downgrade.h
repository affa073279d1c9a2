#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "Servers/in/Neo/hwsStorage/DowngradeObjects.h"
#include "Servers/in/Neo/hwsStorage/SchemaVersions.h"

class ChwsNeoStorage;

// Rewrites a store file for dictionaries that are older than the ones it was last opened with. The objects of their
// classes, and of the classes derived from those, are read with the modules in "Last/" and made again with the
// installed ones. Docs/Upgrades.md tells what is kept. The class objects of those classes are made anew with the
// installed modules in the same copy, and take over their old parts as ClassRenewal.h says.
//
// All of it happens in a working copy, which takes the store's place in one rename, with the new schema versions in it.
// So the file is either untouched or wholly downgraded, and says itself which.
//
// It borrows the store's closed database and its empty class map, and leaves them so. The caller holds g_DBGuard.
class StoreDowngrade {
public:
    StoreDowngrade(ChwsNeoStorage& store, const char16_t* path);
    ~StoreDowngrade();
    StoreDowngrade(const StoreDowngrade&) = delete;
    StoreDowngrade& operator=(const StoreDowngrade&) = delete;

    // Succeeds without a change when the file does not follow the newer schemas. What the kit throws passes through.
    HRESULT PerformDowngrade();

private:
    using XClassEntry = ChwsNeoClassMap::XClassEntry;

    void ChooseDictionaries(const DictionaryVersions& stored);
    bool IsInstalled(const XClassEntry& entry) const;

    HRESULT RewriteWorkingCopy();
    HRESULT RunOnWorkingCopy(const char* name, HRESULT (StoreDowngrade::*step)());
    HRESULT SaveDowngradedObjectsFromDiskToMemory();
    HRESULT SaveDowngradedObjectsFromMemoryToDisk();
    void QueryDowngradeObjects();
    void RemoveClassObjects();
    void UnloadDictionaries();
    void ReplaceStore();

    ChwsNeoStorage& m_Store;
    CNeoDatabase& m_Database;
    ChwsNeoClassMap& m_ClassMap;
    const std::u16string m_Path;
    const std::u16string m_WorkingPath;

    const LastFolder::Dictionaries& m_Downgrades;  // the class map's
    DowngradeObjects m_Objects;

    // The classes of dictionaries that are no longer installed. Their objects stay in the file and may refer to others,
    // so the kit keeps these classes to the end.
    std::set<int32_t> m_UninstalledClasses;
};
