#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Servers/in/Neo/hwsNeoClassMap/DictionaryModule.h"
#include "Servers/in/Neo/hwsNeoClassMap/InstalledDictionary.h"
#include "Servers/in/Neo/hwsNeoClassMap/LastFolder.h"
#include "hws/Dictionary.h"
#include "hws/OpenParameters.h"
#include "hws/Ref.h"
#include "hws/Registrar.h"

class CacheFile;

// The classes of one store: their ids, their tree, and the dictionary modules that define them.
//
// The map is built from the cache file where that is current, and loads a module only when one of its classes is
// needed. Loading a module registers its classes with the kit. Entries belong to the map and are valid until Clear.
//
// Each map has loads of its own, which end with it. A module that outlived its stores would be handed out again by the
// loader after an installer had replaced its file, and a store would take the old classes for the new schema version.
//
// Its caller holds g_DBGuard. Failures are codes; only std::bad_alloc is thrown.
class ChwsNeoClassMap {
public:
    struct XDictionaryEntry;

    struct XClassEntry {
        _GUID id{};
        int32_t neoID = 0;
        int32_t baseNeoID = 0;      // 0 for a root
        int32_t classObjectID = 0;  // where its class object was last seen, or 0; only a hint
        XDictionaryEntry* dictionary = nullptr;
        const _hwsClassRecord* record = nullptr;  // null until the class is loaded
        std::vector<XClassEntry*> children;
        bool changed = false;  // its class object is out of date; whoever renews that clears the flag
    };

    struct XDictionaryEntry {
        _GUID id{};
        std::u16string path;
        std::string entryPointName;
        std::vector<XClassEntry*> classes;
        DictionaryModule module;
        bool registered = false;   // the kit has been given its classes
        bool isFromCache = false;  // its classes are the cache's word, which the module has yet to bear out
    };

    using ClassEntries = std::map<int32_t, XClassEntry*>;  // by kit class id
    using DictionaryEntries = std::map<_GUID, XDictionaryEntry*>;

    ChwsNeoClassMap();
    ~ChwsNeoClassMap();

    // Comes first. Also puts back the modules that an interrupted downgrade left disabled, and fails if it cannot.
    HRESULT SetRegistrar(IhwsRegistrar* registrar);

    // Builds the map. `force` ignores what the cache holds. An offline store starts from "offlineCache.hwc".
    HRESULT Initialize(const char16_t* storePath, bool force, bool offline);

    // Forgets all classes and unloads their modules. The kit keeps its meta classes.
    void Clear() noexcept;

    // HWS_E_CLASS_NOT_FOUND, or E_FAIL for a dictionary, when there is none. With `load` they fail as LoadDictionary
    // does, and after a success a class has its record. The entry is null after any failure.
    HRESULT FindClass(const _GUID& id, bool load, XClassEntry** entry);
    HRESULT FindClassByNeoID(int32_t neoID, bool load, XClassEntry** entry);
    HRESULT GetDictionary(const _GUID& id, bool load, XDictionaryEntry** entry);

    // A map that is made again from the modules leaves these as they were, for whoever walks them, until Clear.
    const ClassEntries& GetClassEntries() const { return m_Tables->classesByNeoID; }
    uint32_t GetRemakeCount() const { return m_RemakeCount; }  // a walk that sees it change may have met stale entries
    const DictionaryEntries& GetDictionaryEntries() const { return m_Tables->dictionariesByID; }

    // Loads the module and those of its classes' bases, and sees to it that the kit knows all their classes. Fails as
    // DictionaryModule::Load does; the next call tries again.
    //
    // A module whose classes are not those that the cache gave it shows the cache damaged: the map is then made again
    // from all modules, once, and the entries that the caller holds are no longer the map's. The lookups above look
    // again then, and also before they answer that a class is unknown. A module that the disk or the memory fails to
    // deliver meanwhile leaves the map as it was, and the lookup answers that fault; the next one tries again.
    HRESULT LoadDictionary(XDictionaryEntry& dictionary);

    // The same for a class's dictionary. HWS_E_CLASS_NOT_FOUND when the module turns out not to define the class.
    HRESULT EnsureClassLoaded(XClassEntry& entry);

    static void SortMetaClasses();

    // Notes where a class object is. SaveCache writes it to the cache file.
    HRESULT SetClassState(int32_t neoID, int32_t classObjectID);

    // Call it only when the class objects are committed: the registrar takes their ids in the file as the sign that
    // the store has caught up with a changed module. A cache that cannot be written costs only time, so it cannot fail.
    void SaveCache();

    // Lets go of the cache file, for the next store on the same path. The map stays as it is.
    void CloseCache();

    // The downgrade.

    // Compares the installed modules with their copies in "Last/", if this store keeps schema versions.
    HRESULT PrepareDowngrade(const _hwsStorageOpenParameters& parameters);

    bool HasDowngradeEntries() const { return !m_LastFolder.Downgrades().empty(); }
    bool IsDowngradePending() const { return HasDowngradeEntries() || m_LastFolder.ProductDiffers(); }
    const LastFolder& GetLastFolder() const { return m_LastFolder; }
    void ForgetDowngrade(const _GUID& dictionaryID) { m_LastFolder.ForgetDowngrade(dictionaryID); }

    // These fill an empty map, without the cache: from all copies in "Last/", and from all installed modules.
    HRESULT LoadDictionariesForDowngrade();
    HRESULT LoadInstalledDictionaries();

    // After either of them, the classes whose objects the downgrade takes out or may put back: those of the downgraded
    // dictionaries, and those derived from them. Once a dictionary that does not come with the system is downgraded,
    // all installed classes count, since one may have moved to another module.
    const std::vector<XClassEntry*>& GetNeoClassIDs() const { return m_ChangedClasses; }

    // Clears the map and forgets the downgrades.
    void ReleaseDowngradeData();

    // Has the registrar empty "Last/".
    HRESULT NotifyDowngradeRegistrar(const _hwsStorageOpenParameters& parameters);

    // After the default store has been opened, brings "Last/" up to date with what PrepareDowngrade found installed.
    HRESULT UpdateLastFolder(const _hwsStorageOpenParameters& parameters);

private:
    HRESULT LoadCoreDictionary();
    HRESULT RegisterClasses(XDictionaryEntry& dictionary);
    XDictionaryEntry& AddLoadedDictionary(const InstalledDictionary& source, DictionaryModule module);
    XDictionaryEntry& AddDictionaryEntry(const InstalledDictionary& source);
    XClassEntry& AddClassEntry(XDictionaryEntry& dictionary, const _GUID& id, int32_t neoID, int32_t baseNeoID);
    HRESULT BuildTree();
    bool AgreesWithModule(const XDictionaryEntry& dictionary) const;
    HRESULT RemakeFromModules();

    static bool IsUnknownDictionaryName(const std::u16string& modulePath);
    HRESULT LoadDictionaries(const LastFolder::Dictionaries& sources, bool allChanged);
    bool IsDowngraded(const XClassEntry& entry) const;

    void SetStoragePath(const char16_t* storePath) { m_StorePath = storePath; }
    HRESULT BuildMap(bool rebuild);
    HRESULT OpenCache();
    HRESULT CreateFileCache(const std::vector<InstalledDictionary>& installed);
    HRESULT UpdateFileCache(const std::vector<InstalledDictionary>& installed);
    HRESULT AddDictionary(const InstalledDictionary& installed);
    bool LoadDictionaryFromCache(const InstalledDictionary& installed);

    Ref<IhwsRegistrar> m_Registrar;
    std::u16string m_StorePath;
    bool m_IsOffline = false;
    std::unique_ptr<CacheFile> m_Cache;  // null before Initialize
    DictionaryModule m_CoreModule;
    LastFolder m_LastFolder;

    struct Tables {
        std::vector<std::unique_ptr<XDictionaryEntry>> dictionaries;
        std::vector<std::unique_ptr<XClassEntry>> classes;
        DictionaryEntries dictionariesByID;
        ClassEntries classesByNeoID;
        std::map<_GUID, XClassEntry*> classesByID;
    };
    std::unique_ptr<Tables> m_Tables = std::make_unique<Tables>();
    std::unique_ptr<Tables> m_Replaced;  // what the map held before it was made again from the modules
    bool m_IsFromModules = false;        // every dictionary's classes are its module's
    uint32_t m_RemakeCount = 0;
    std::vector<XClassEntry*> m_ChangedClasses;
};
