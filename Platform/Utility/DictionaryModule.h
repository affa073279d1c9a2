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

// Follows the file at one path, which an installer or a downgrade may replace or move at any time. One task at a time
// may use it.
class DictionaryModule {
public:
    explicit DictionaryModule(std::string path) : m_Path(std::move(path)) {}

    // Reads the file if it is not the one that was read last. False while it is missing or no dictionary.
    bool Refresh();

    // As of the last Refresh that succeeded, so a module that has been moved aside is still known.
    const std::optional<DictionaryBuild>& Build() const { return m_Build; }

private:
    bool Read(const struct stat& status);

    std::string m_Path;
    std::optional<DictionaryBuild> m_Build;
    std::optional<struct stat> m_Status;  // of the file that m_Build came from
    bool m_Complained = false;
};
