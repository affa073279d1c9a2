#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ini/IniMgr.h"
#include "Servers/in/Neo/hwsNeoClassMap/InstalledDictionary.h"

struct CachedClass {
    _GUID id{};
    int32_t neoID = 0;
    int32_t baseNeoID = 0;
    int32_t classObjectID = 0;
};

// What a module's file looked like when its section was written.
struct FileSignature {
    uint64_t time = 0;                 // of the last modification, in units of 100 ns since 1601
    std::array<int32_t, 4> version{};  // modules of this target carry none
};

FileSignature GetFileSignature(const std::u16string& modulePath);
void WriteFileSignature(ChwsIniMgr& cache, const char* section, const FileSignature& signature);

// What is missing or damaged reads as zero.
FileSignature ReadFileSignature(const ChwsIniMgr& cache, const char* section);

// The file that spares a store the loading of every dictionary module at every start. It has a section for each:
//
//     [{5B1F7C42-93D6-4E0A-B728-6C41D90E35A7}]
//     Check = 0cc175b9c0f1b6a831c399e269772661
//     HighCreatedTime = 31213412
//     LowCreatedTime = 1184403456
//     Path = "/c/zo-rt/system/hwdd.out"
//     Version = "0.0.0.0"
//     neo20 = "{11CE020D-6A45-421B-BFDE-C49207960CD6},0,4"
//
// The times are the halves of the module's modification time, which is there for the registrar. A "neo" key is a kit
// class id, and its value the class's GUID, its base's kit class id and its class object's id. Check is the MD5 digest
// of the dictionary's id, its schema version and its classes, without the class object ids, which are only hints.
//
// A cache that was prepared elsewhere need not have Check. Another section's header is then the only sign that a
// section was not cut short, so the last one is not used.
//
// All of it can be made again from the modules. So the store does without the file when another store holds its lock,
// as happens when two paths differ only after their last dot: waiting for that under g_DBGuard would never end.
class CacheFile {
public:
    // The store's path without the extension of its file name, and ".hwd".
    static std::u16string PathFor(const std::u16string& storePath);

    // An offline store's cache begins as a copy of "offlineCache.hwc" from its folder, or else is not used, and is
    // written only when it is closed. Throws kIniOpenFailed.
    CacheFile(const std::u16string& storePath, bool offline);
    ~CacheFile();

    // Nothing when the section is missing or damaged, or its Check is for another schema version. Keys that belong to
    // nothing are dropped from a sound section, and go when the cache is saved. A section tells nothing of the others,
    // nor whether the module agrees: the class map finds that out.
    std::optional<std::vector<CachedClass>> Read(const InstalledDictionary& dictionary);

    // These wait for Save.
    void Write(const InstalledDictionary& dictionary, const std::vector<CachedClass>& classes);
    void WriteClass(const _GUID& dictionaryID, const CachedClass& cached);

    // What could not be written waits for the next call.
    void Save();

private:
    const std::u16string m_Path;
    const bool m_IsOffline;
    bool m_IsTrusted = true;
    std::unique_ptr<ChwsIniMgr> m_Ini;  // null when the store does without
};
