#include "Ini/IniSection.h"

#include <algorithm>
#include <iterator>

bool ChwsIniEntry::IsQuoted(std::string_view text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

std::string_view ChwsIniEntry::WithoutQuotes(std::string_view text) {
    return IsQuoted(text) ? text.substr(1, text.size() - 2) : text;
}

void ChwsIniEntry::SetValue(std::string_view value, bool quoted) {
    m_Value = WithoutQuotes(value);
    m_IsQuoted = quoted;
}

void ChwsIniEntry::Write(std::string_view key, std::string& text) const {
    const std::string_view quote = m_IsQuoted ? "\"" : "";
    text.append(key).append(" = ").append(quote).append(m_Value).append(quote).append("\n");
}

HRESULT ChwsIniSection::GetValue(std::string_view key, std::string* value) const {
    const auto entry = m_Entries.find(key);
    if (entry == m_Entries.end()) return E_FAIL;
    *value = entry->second.GetValue();
    return S_OK;
}

void ChwsIniSection::SetValue(std::string_view key, std::string_view value, bool quoted) {
    m_Entries[std::string(key)].SetValue(value, quoted);
}

HRESULT ChwsIniSection::RemoveKey(std::string_view key) {
    return m_Entries.erase(std::string(key)) != 0 ? S_OK : E_FAIL;
}

HRESULT ChwsIniSection::GetKeyName(int32_t index, std::string* key) const {
    const int32_t position = std::max(index, 1) - 1;
    if (position >= GetKeyCount()) return E_FAIL;
    *key = std::next(m_Entries.begin(), position)->first;
    return S_OK;
}

void ChwsIniSection::Write(std::string_view name, std::string& text) const {
    text.append("[").append(name).append("]\n");
    for (const auto& [key, entry] : m_Entries) entry.Write(key, text);
}
