#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "Ini/IniSection.h"
#include "Ini/Md5.h"
#include "Kernel/OwnedFiles.h"
#include "hws/Result.h"
#include "zo/bsl/osdep/NamedEvent.h"

// What a manager's constructor throws when it cannot load its file.
inline constexpr int kIniOpenFailed = 1;

// One INI file, held in memory; Ini/IniReader.h has its syntax. A manager holds a lock that is named after the path for
// as long as it lives. A second manager with that lock name waits in its constructor, even on the same task. One task
// at a time uses a manager.
//
// A null argument is E_POINTER, and a missing section or key E_FAIL.
class ChwsIniMgr {
public:
    // The path without its slashes, backslashes, colons and full stops, in upper case.
    static std::string MakeLockName(const char* path);

    // Whether a manager for this path would have to wait now.
    static bool IsLocked(const char* path);

    // With `noLoad` it only takes the lock. Otherwise it reads the file up to its first malformed line, or creates it
    // empty when it is missing. Throws kIniOpenFailed when a file cannot be opened for any other reason or read, holds
    // more than kLargestTextFile bytes, or has not the `expectedDigest`, which may be null.
    ChwsIniMgr(const char* path, bool noLoad, const Md5Digest* expectedDigest, bool saveOnClose);
    virtual ~ChwsIniMgr();
    ChwsIniMgr(const ChwsIniMgr&) = delete;
    ChwsIniMgr& operator=(const ChwsIniMgr&) = delete;

    HRESULT GetValue(const char* section, const char* key, std::string* value) const;
    HRESULT SetValue(const char* section, const char* key, const char* value, bool quoted);
    HRESULT DeleteKey(const char* section, const char* key);
    HRESULT DeleteSection(const char* section);
    HRESULT SectionExists(const char* section) const;

    // The section whose header stood last in the file when it was read, whether it is still there or not. Empty when
    // the file had none.
    const std::string& GetLastReadSectionName() const { return m_LastReadSection; }

    // For reading a section in one pass. Null without such a section; valid until the section is edited or deleted.
    const ChwsIniSection* FindSection(const char* section) const;

    // 0 without such a section. The first key has index 1.
    int32_t GetKeyCount(const char* section) const;
    HRESULT GetKeyName(const char* section, int32_t index, std::string* key) const;

    // If anything was edited, replaces the file in one step, unless MayReplace refuses it as a class cache. After
    // E_FAIL the edits wait for the next flush.
    HRESULT Flush();

    // The digest is that of the file as it is afterwards.
    HRESULT FlushAndGetDigest(Md5Digest* digest);

private:
    class NamedLock {
    public:
        explicit NamedLock(const char* path);
        bool IsFree() const { return m_Event.isSet(); }
        void lock() { m_Event.wait(); }
        void unlock() { m_Event.set(); }

    private:
        zo::bsl::osdep::NamedEvent m_Event;
    };

    HRESULT Parse(const Md5Digest* expectedDigest);

    NamedLock m_Lock;
    const std::lock_guard<NamedLock> m_Held{m_Lock};
    const std::string m_Path;
    const bool m_NoLoad;
    bool m_SaveOnClose;
    bool m_IsChanged = false;
    IniSections m_Sections;
    std::string m_LastReadSection;
};
