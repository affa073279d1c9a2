#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "hws/Guid.h"

// What a dictionary's module file says of itself.
struct DictionaryBuild {
    _GUID id;
    uint32_t schemaVersion;
    uint64_t timeStamp;    // in units of 100 ns since 1601
    uint64_t fingerprint;  // of the time stamp and every byte
};

// Follows the module that is registered at one path. An installer may replace it at any time, and a downgrade moves it
// aside for a while, or until the next start if the power fails. One task at a time may use it.
class DictionaryModule {
public:
    explicit DictionaryModule(std::string path) : m_Path(std::move(path)) {}

    // Nothing while the module is missing or is no dictionary. Reads the file only if it is not the one read last.
    std::optional<DictionaryBuild> Build();

    // Whether the last call found the file, but could not read it.
    bool IsUnreadable() const { return m_IsUnreadable; }

private:
    std::string m_Path;
    struct stat m_Status {};  // of the file that m_Build came from
    std::optional<DictionaryBuild> m_Build;
    bool m_IsUnreadable = false;
    bool m_Complained = false;
};
