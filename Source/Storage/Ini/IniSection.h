// The tree that an INI file is read into. Names are case-sensitive, and kept in the order of strcmp.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "hws/Result.h"

// A value. A text that begins and ends with '"' is kept without the two; `quoted` decides only how it is written.
class ChwsIniEntry {
public:
    static bool IsQuoted(std::string_view text);
    static std::string_view WithoutQuotes(std::string_view text);

    const std::string& GetValue() const { return m_Value; }
    void SetValue(std::string_view value, bool quoted);
    void Write(std::string_view key, std::string& text) const;

private:
    std::string m_Value;
    bool m_IsQuoted = false;
};

// A missing key is E_FAIL.
class ChwsIniSection {
public:
    using Entries = std::map<std::string, ChwsIniEntry, std::less<>>;

    // In the order of the keys.
    const Entries& GetEntries() const { return m_Entries; }

    HRESULT GetValue(std::string_view key, std::string* value) const;
    void SetValue(std::string_view key, std::string_view value, bool quoted);
    HRESULT RemoveKey(std::string_view key);

    int32_t GetKeyCount() const { return static_cast<int32_t>(m_Entries.size()); }

    // The first key has index 1, and a lower index gives it too. Each call walks the keys up to the index.
    HRESULT GetKeyName(int32_t index, std::string* key) const;

    // Appends the header line and the key lines.
    void Write(std::string_view name, std::string& text) const;

private:
    Entries m_Entries;
};

using IniSections = std::map<std::string, ChwsIniSection, std::less<>>;
