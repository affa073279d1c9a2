/*
 * Keeps what is known of each installed dictionary's classes in an ini file beside the store, one
 * section per dictionary, named by its GUID. The constructor opens the file, offline after copying
 * a ready-made one over it, and drops a last section that may be cut short. Read then hands back a
 * section's classes whole or not at all, while Write replaces a section and WriteClass sets a
 * single class in it. If the file was locked at construction, m_Ini stays null: Read finds nothing
 * and the writing methods do nothing. Online, changes reach the disk through Save; offline, when
 * the object closes.
 */
#include "Servers/in/Neo/hwsNeoClassMap/CacheFile.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>

#include "Common/Trace.h"
#include "Common/WideText.h"
#include "Kit/MetaClass.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "Servers/in/Neo/hwsNeoClassMap/SetAside.h"
#include "hws/Utility.h"
#include "zo/bsl/osdep/GetFileSize.h"
#include "zo/bsl/osdep/OSException.h"
#include "zo/bsl/osdep/path.h"

namespace {

namespace path = zo::bsl::osdep::path;

constexpr const char16_t* kOfflineCacheName = u"offlineCache.hwc";
constexpr uint32_t kCacheFileMode = 0777;

constexpr const char* kCheckKey = "Check";
constexpr const char* kHighTimeKey = "HighCreatedTime";
constexpr const char* kLowTimeKey = "LowCreatedTime";
constexpr const char* kVersionKey = "Version";
constexpr const char* kPathKey = "Path";
constexpr std::string_view kClassKeyPrefix = "neo";
constexpr bool kQuoted = true;
constexpr bool kUnquoted = false;

std::string GuidText(const _GUID& id) {
    return NarrowText(ToWideString(id));
}

std::string ClassKey(const CachedClass& cached) {
    return std::string(kClassKeyPrefix) + std::to_string(cached.neoID);
}

// The part of a class's value that Check covers. WriteClass appends the class object's id to it,
// so the two must keep the same form.
std::string ClassIdentity(const CachedClass& cached) {
    return GuidText(cached.id) + ',' + std::to_string(cached.baseNeoID);
}

// Accepts the text only if all of it is one number in range: "12" passes, while "", "12x" and "
// 12" fail. On failure `number` may already have been changed, as "12x" stores 12 first.
template <typename Number>
bool ParseNumber(std::string_view text, Number& number) {
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && stop == end;
}

// Splits at the first and the last comma, so "<guid>,5,17" gives base 5 and class object 17. With
// fewer than two commas both searches find the same place and it fails; with a third, the middle
// part "5,6" is no number.
bool ParseClassValue(std::string_view value, CachedClass& cached) {
    const size_t first = value.find(',');
    const size_t last = value.rfind(',');
    return first != last && Succeeded(hwsGuidFromString(WidenText(value.substr(0, first)).c_str(), &cached.id)) &&
           ParseNumber(value.substr(first + 1, last - first - 1), cached.baseNeoID) &&
           ParseNumber(value.substr(last + 1), cached.classObjectID);
}

// The digest is independent of the order of `classes`, which is why they are sorted in a copy. It
// covers the dictionary's id and schema version, so a new schema version makes Read refuse the
// section, but not the path, the file signature or the class object ids.
std::string CheckValue(const InstalledDictionary& dictionary, std::vector<CachedClass> classes) {
    std::sort(classes.begin(), classes.end(), [](const auto& a, const auto& b) { return a.neoID < b.neoID; });
    std::string text = GuidText(dictionary.id) + ' ' + std::to_string(dictionary.schemaVersion);
    for (const CachedClass& cached : classes) text += ' ' + ClassKey(cached) + '=' + ClassIdentity(cached);

    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string value;
    for (const uint8_t byte : Cmd5hws::DigestOf(text)) value += {kDigits[byte >> 4], kDigits[byte & 0xF]};
    return value;
}

bool HasKey(const ChwsIniMgr& cache, const std::string& section, const char* key) {
    std::string ignored;
    return Succeeded(cache.GetValue(section.c_str(), key, &ignored));
}

bool IsModuleKey(std::string_view key) {
    return key == kCheckKey || key == kHighTimeKey || key == kLowTimeKey || key == kPathKey || key == kVersionKey;
}

// A class's key, written as WriteClass writes it, for a class id that the kit can have.
std::optional<int32_t> ParseClassKey(std::string_view key) {
    int32_t neoID = 0;
    if (key.substr(0, kClassKeyPrefix.size()) != kClassKeyPrefix) return std::nullopt;
    if (!ParseNumber(key.substr(kClassKeyPrefix.size()), neoID) || neoID <= kNeoNoClass) return std::nullopt;
    // Only the spelling ClassKey produces counts: "neo007" parses as 7 but is not "neo7", so it is
    // a stray. Otherwise two keys could name one class.
    if (key != kClassKeyPrefix.data() + std::to_string(neoID)) return std::nullopt;
    return neoID;
}

bool HasModuleKeys(const ChwsIniSection& section) {
    const ChwsIniSection::Entries& entries = section.GetEntries();
    const auto keys = {kHighTimeKey, kLowTimeKey, kPathKey, kVersionKey};
    return std::all_of(keys.begin(), keys.end(), [&](const char* key) { return entries.count(key) != 0; });
}

HRESULT CopyCacheFile(const std::u16string& source, const std::u16string& destination) {
    const auto lock = [](const std::u16string& file) {
        return ChwsIniMgr(NarrowText(file).c_str(), /*noLoad=*/true, nullptr, /*saveOnClose=*/false);
    };
    // Held until the function returns, so it spans the checks and the copy.
    const ChwsIniMgr destinationLock = lock(destination);
    lock(source);  // Waits for whoever is still writing it.

    // A copy of one larger than any cache would be refused when it is read, after it had taken that room on the disk.
    if (IsFileLargerThan(source, kLargestTextFile)) {
        HWS_TRACE(kTraceError, "the hwc cache file is too large to be copied");
        return E_FAIL;
    }
    if (!MayReplace(NarrowPath(destination), FileRole::ClassCache)) return E_FAIL;
    try {
        path::replaceFileWithCopy(source, destination, kLargestTextFile + 1);
        return S_OK;
    } catch (const zo::bsl::exception::FileReadFailed&) {
        HWS_TRACE(kTraceError, "Failed to read from hwc cache file while copying");
    } catch (const zo::bsl::exception::FileWriteFailed&) {
        HWS_TRACE(kTraceError, "Failed to write to cache file while copying");
    } catch (const zo::bsl::exception::Exception&) {
        HWS_TRACE(kTraceError, "Caught os exception when copying to cache file");
    }
    // Each failure caught above ends here, and the constructor then leaves the cache untrusted.
    return E_FAIL;
}

}  // namespace

// Only the time is taken from the file; the version numbers keep their defaults.
FileSignature GetFileSignature(const std::u16string& modulePath) {
    return {static_cast<uint64_t>(zo::bsl::osdep::getFileTime(modulePath).toFileTime())};
}

void WriteFileSignature(ChwsIniMgr& cache, const char* section, const FileSignature& signature) {
    std::string version;
    for (const int32_t number : signature.version) version += (version.empty() ? "" : ".") + std::to_string(number);

    // The 64-bit time is stored as two decimal halves: 0x100000002 becomes high 1 and low 2.
    cache.SetValue(section, kHighTimeKey, std::to_string(signature.time >> 32).c_str(), kUnquoted);
    cache.SetValue(section, kLowTimeKey, std::to_string(signature.time & UINT32_MAX).c_str(), kUnquoted);
    cache.SetValue(section, kVersionKey, version.c_str(), kQuoted);
}

FileSignature ReadFileSignature(const ChwsIniMgr& cache, const char* section) {
    FileSignature signature;
    // The high half must come first, as each step shifts the earlier one up by 32 bits. A missing
    // or malformed half counts as 0.
    for (const char* key : {kHighTimeKey, kLowTimeKey}) {
        std::string text;
        uint32_t half = 0;
        cache.GetValue(section, key, &text);
        signature.time = signature.time << 32 | (ParseNumber(text, half) ? half : 0);
    }

    std::string version;
    cache.GetValue(section, kVersionKey, &version);
    for (int32_t& number : signature.version) {
        const size_t dot = version.find('.');
        if (!ParseNumber(std::string_view(version).substr(0, dot), number)) number = 0;
        // Without a dot the whole rest goes. Adding 1 to npos would give 0, erase nothing, and
        // repeat the last number: "1.2" must read as 1, 2 and then zeros.
        version.erase(0, dot == std::string::npos ? dot : dot + 1);
    }
    return signature;
}

std::u16string CacheFile::PathFor(const std::u16string& storePath) {
    return SideFileOf(storePath, SideFile::ClassCache);
}

CacheFile::CacheFile(const std::u16string& storePath, bool offline) : m_Path(PathFor(storePath)), m_IsOffline(offline) {
    // No store is named like its own cache: "Kernel/OwnedFiles.h".
    const std::string narrowPath = NarrowText(m_Path);
    if (ChwsIniMgr::IsLocked(narrowPath.c_str())) return;

    if (offline) {
        // Keeps the slash. For a path without one, npos + 1 is 0 and the folder is empty.
        const std::u16string folder = m_Path.substr(0, m_Path.rfind(u'/') + 1);
        // If the copy fails, the file is still opened for writing, but Read returns nothing from
        // it.
        m_IsTrusted = Succeeded(CopyCacheFile(folder + kOfflineCacheName, m_Path));
    }

    const zo::bsl::WString path(m_Path);
    // No set of modules makes a cache anywhere near that large: a larger one is damage, and reading it would cost the
    // start more memory than the controller may have.
    if (IsFileLargerThan(path, kLargestTextFile) && !SetAside(path, "the class cache")) return;

    // Other stores save only after a commit: a failed open leaves the ids of class objects that never reached the file.
    m_Ini = std::make_unique<ChwsIniMgr>(narrowPath.c_str(), /*noLoad=*/false, nullptr, /*saveOnClose=*/offline);

    // It goes at once, or it would pass for whole as soon as another section was written behind it. What counts is the
    // place in the file, not the name, which decides only the order in which the sections are written again.
    const std::string last = m_Ini->GetLastReadSectionName();
    // Without Check, Read goes by form alone, and a section cut off after its module keys and a
    // few classes would look complete.
    if (!HasKey(*m_Ini, last, kCheckKey)) m_Ini->DeleteSection(last.c_str());
}

CacheFile::~CacheFile() {
    if (!m_Ini) return;
    // Closes the file first, which offline also saves it, so that the mode is set on the finished
    // file.
    m_Ini.reset();
    hwsSetFileSecurity(m_Path.c_str(), kCacheFileMode);
}

// An empty vector is a sound section without classes; nullopt means that nothing usable is cached.
// One bad class discards the whole section.
std::optional<std::vector<CachedClass>> CacheFile::Read(const InstalledDictionary& dictionary) {
    if (!m_Ini || !m_IsTrusted) return std::nullopt;

    const std::string name = GuidText(dictionary.id);
    const ChwsIniSection* const section = m_Ini->FindSection(name.c_str());
    if (!section) return std::nullopt;

    // One pass, for a section may have been swamped with keys.
    std::vector<CachedClass> classes;
    std::vector<std::string> strays;
    for (const auto& [key, entry] : section->GetEntries()) {
        CachedClass cached;
        if (const std::optional<int32_t> neoID = ParseClassKey(key)) {
            cached.neoID = *neoID;
        } else {
            if (!IsModuleKey(key)) strays.push_back(key);
            continue;
        }
        // kNeoNoClass is allowed as a base, though never as a class's own id.
        if (!ParseClassValue(entry.GetValue(), cached) || cached.baseNeoID < kNeoNoClass) return std::nullopt;
        // This cannot upset the comparison with Check, which leaves class object ids out.
        if (m_IsOffline) cached.classObjectID = 0;
        classes.push_back(cached);
    }

    std::set<_GUID> ids;
    // Two class ids must not share one GUID.
    for (const CachedClass& cached : classes) {
        if (!ids.insert(cached.id).second) return std::nullopt;
    }

    // Without Check only the form can show damage, and a key that does not belong there is a sign of it.
    std::string check;
    const bool hasCheck = Succeeded(m_Ini->GetValue(name.c_str(), kCheckKey, &check));
    const bool isSound =
        hasCheck ? check == CheckValue(dictionary, classes) : HasModuleKeys(*section) && strays.empty();
    if (!isSound) return std::nullopt;

    // Strays are left here only if Check matched, as it does not cover them. They are deleted now
    // because the loop above was still walking the section's entries.
    for (const std::string& key : strays) m_Ini->DeleteKey(name.c_str(), key.c_str());
    return classes;
}

void CacheFile::Write(const InstalledDictionary& dictionary, const std::vector<CachedClass>& classes) {
    if (!m_Ini) return;

    const std::string section = GuidText(dictionary.id);
    // Classes of the earlier section that are not in `classes` would otherwise stay behind, and
    // Read would find a digest that does not match.
    m_Ini->DeleteSection(section.c_str());
    m_Ini->SetValue(section.c_str(), kCheckKey, CheckValue(dictionary, classes).c_str(), kUnquoted);
    m_Ini->SetValue(section.c_str(), kPathKey, NarrowText(dictionary.path).c_str(), kQuoted);
    WriteFileSignature(*m_Ini, section.c_str(), GetFileSignature(dictionary.path));
    for (const CachedClass& cached : classes) WriteClass(dictionary.id, cached);
}

// Does not renew Check. Setting a new class object id for a class that Write stored keeps the
// section valid; adding a class, or changing its GUID or base, makes Read refuse the section until
// the next Write.
void CacheFile::WriteClass(const _GUID& dictionaryID, const CachedClass& cached) {
    if (!m_Ini) return;

    const std::string value = ClassIdentity(cached) + ',' + std::to_string(cached.classObjectID);
    m_Ini->SetValue(GuidText(dictionaryID).c_str(), ClassKey(cached).c_str(), value.c_str(), kQuoted);
}

void CacheFile::Save() {
    // Offline the flush is left to the closing of the file. A failure is only traced, so callers
    // do not learn of it.
    if (m_Ini && !m_IsOffline && Failed(m_Ini->Flush())) {
        HWS_TRACE(kTraceWarning, "could not write the class cache %s", NarrowText(m_Path).c_str());
    }
}
