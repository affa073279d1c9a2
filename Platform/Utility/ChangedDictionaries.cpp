#include "Utility/ChangedDictionaries.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "Utility/Files.h"
#include "Utility/Text.h"

namespace {

constexpr int32_t kNoObject = 0;

struct CacheSection {
    uint64_t timeStamp = 0;
    std::vector<int32_t> classObjects;

    int32_t HighestClassObject() const {
        return classObjects.empty() ? kNoObject : *std::max_element(classObjects.begin(), classObjects.end());
    }

    bool IsRenewedSince(int32_t staleObject) const {
        return !classObjects.empty() && std::none_of(classObjects.begin(), classObjects.end(),
                                                     [&](int32_t id) { return id == kNoObject || id == staleObject; });
    }
};

struct Note {
    uint64_t fingerprint;
    std::optional<int32_t> staleObject;  // nothing: the store has known no other build
};

void ReadCacheKey(std::string_view key, std::string_view value, CacheSection& section) {
    if (key == "HighCreatedTime") {
        section.timeStamp |= uint64_t{ParseNumber<uint32_t>(value).value_or(0)} << 32;
    } else if (key == "LowCreatedTime") {
        section.timeStamp |= ParseNumber<uint32_t>(value).value_or(0);
    } else if (StartsWith(key, "neo")) {
        const std::string_view id = value.substr(value.rfind(',') + 1);
        section.classObjects.push_back(ParseNumber<int32_t>(id.substr(0, id.find('"'))).value_or(kNoObject));
    }
}

// What is damaged reads as zero, which errs towards a renewal.
std::map<_GUID, CacheSection> ReadCache(const std::string& path) {
    const std::string text = ReadWholeFile(path, kLargestTextFile).value_or("");
    std::map<_GUID, CacheSection> sections;
    CacheSection* section = nullptr;
    for (const std::string_view line : Split(text, '\n')) {
        if (StartsWith(line, "[")) {
            const std::optional<_GUID> id = ParseGuid(line.substr(1, line.size() - 2));
            section = id ? &(sections[*id] = {}) : nullptr;
        } else if (const auto pieces = Split(line, '='); section && pieces.size() == 2) {
            ReadCacheKey(pieces[0], pieces[1], *section);
        }
    }
    return sections;
}

// Notes larger than any that were written, or what is no regular file, are set aside, and written anew.
std::map<_GUID, Note> ReadNotes(const std::string& path) {
    const std::optional<std::string> read = ReadWholeFile(path, kLargestTextFile);
    if (!read && (errno == EFBIG || errno == EINVAL)) SetAside(path, "the notes on the dictionaries");
    const std::string text = read.value_or("");
    std::map<_GUID, Note> notes;
    for (const std::string_view line : Split(text, '\n')) {
        const std::vector<std::string_view> fields = Split(line, ' ');
        if (fields.size() < 2) continue;

        const std::optional<_GUID> id = ParseGuid(fields[0]);
        if (!id) continue;
        notes[*id] = {ParseNumber<uint64_t>(fields[1]).value_or(0),
                      fields.size() > 2 ? ParseNumber<int32_t>(fields[2]) : std::nullopt};
    }
    return notes;
}

// A failure costs nothing but renewals: a change that could not be noted is found again.
void WriteNotes(const std::string& path, const std::map<_GUID, Note>& notes) {
    std::string text;
    for (const auto& [id, note] : notes) {
        text += FormatGuid(id) + ' ' + std::to_string(note.fingerprint);
        if (note.staleObject) text += ' ' + std::to_string(*note.staleObject);
        text += '\n';
    }
    ReplaceWholeFile(path, FileRole::Notes, text);
}

}  // namespace

std::vector<bool> FindChangedDictionaries(const std::string& storePath, const std::vector<DictionaryBuild>& builds) {
    static std::mutex s_Mutex;
    const std::lock_guard lock(s_Mutex);

    const std::string notesPath = SideFileOf(storePath, SideFile::Notes);
    std::map<_GUID, CacheSection> cache = ReadCache(SideFileOf(storePath, SideFile::ClassCache));
    std::map<_GUID, Note> notes = ReadNotes(notesPath);

    std::vector<bool> changed;
    bool noted = false;
    for (const DictionaryBuild& build : builds) {
        const bool cached = cache.count(build.id) != 0;
        const CacheSection& section = cache[build.id];
        const bool otherTime = cached && section.timeStamp != build.timeStamp;

        const auto [entry, firstSeen] = notes.try_emplace(build.id, Note{build.fingerprint, std::nullopt});
        Note& note = entry->second;
        const bool replaced = note.fingerprint != build.fingerprint || (otherTime && !note.staleObject);
        if (replaced) note = {build.fingerprint, section.HighestClassObject()};
        noted = noted || firstSeen || replaced;

        changed.push_back(replaced || otherTime || (note.staleObject && !section.IsRenewedSince(*note.staleObject)));
    }
    if (noted) WriteNotes(notesPath, notes);
    return changed;
}
