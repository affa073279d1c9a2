/*
 * Loads an INI file into a map of sections, edits it there and writes it back whole. The
 * constructor takes the named lock before Parse reads the file, and the getters and setters then
 * work on m_Sections alone. Edits set m_IsChanged, which Flush needs to see before it writes. The
 * destructor flushes in its body, so the lock, a member, is given up only after that write.
 */
#include "Ini/IniMgr.h"

#include <exception>
#include <optional>
#include <string_view>

#include "Ini/IniReader.h"
#include "Kernel/Files.h"
#include "Values/SystemServices.h"
#include "hws/Utility.h"
#include "zo/bsl/osdep/path.h"

namespace {

using zo::bsl::WString;

constexpr std::string_view kLeftOutOfLockName = "/\\:.";
constexpr uint32_t kFileMode = 0777;

std::optional<std::string> ReadAll(const FileDescriptor& file) {
    std::string text;
    if (!file || fileReadWhole(file.get(), kLargestTextFile, &text) != 0) return std::nullopt;
    return text;
}

bool VerifyDigest(std::string_view text, const Md5Digest* expected) {
    return !expected || Cmd5hws::DigestOf(text) == *expected;
}

}  // namespace

// The event serves as a mutex: it starts out set, and being auto-reset it lets one wait through,
// then stays clear until unlock sets it.
ChwsIniMgr::NamedLock::NamedLock(const char* path)
    : m_Event(WString(MakeLockName(path)), /*manualReset=*/false, /*initialState=*/true) {}

// Different paths can share a lock, since "/a/b.ini" and "/ab.ini" both become "ABINI".
std::string ChwsIniMgr::MakeLockName(const char* path) {
    std::string name;
    for (const char character : std::string_view(path)) {
        if (kLeftOutOfLockName.find(character) == std::string_view::npos) name += character;
    }
    hwsStrupr(name.data());
    return name;
}

// Nothing is held afterwards, so the answer may be out of date once it is given.
bool ChwsIniMgr::IsLocked(const char* path) {
    return !NamedLock(path).IsFree();
}

ChwsIniMgr::ChwsIniMgr(const char* path, bool noLoad, const Md5Digest* expectedDigest, bool saveOnClose)
    : m_Lock(path), m_Path(path), m_NoLoad(noLoad), m_SaveOnClose(saveOnClose) {
    // Such a manager starts with no sections, and its Flush answers S_OK without writing.
    if (noLoad) return;
    // Other failures from Parse are let through, with whatever sections were read. A throw here
    // skips the destructor's flush but still releases the lock, because m_Held is already built.
    if (Parse(expectedDigest) == HWS_E_INI_PARSE_FAILED) throw int{kIniOpenFailed};
    SetFileSecurityStub(WString(m_Path).c_str(), kFileMode);
}

ChwsIniMgr::~ChwsIniMgr() {
    if (m_SaveOnClose) Flush();
}

HRESULT ChwsIniMgr::Parse(const Md5Digest* expectedDigest) try {
    const FileDescriptor file(fileOpen(m_Path, O_RDONLY));
    // Only a missing file is made anew. One that the disk fails to deliver may be sound, and its ids with it.
    if (!file && errno != ENOENT) return HWS_E_INI_PARSE_FAILED;
    if (!file) {
        // Marked as changed so that a flush writes the file even if no value is ever set.
        m_IsChanged = true;

        // A file that is there but would not open is not replaced unless somebody asks for that.
        if (!FileDescriptor(fileOpen(m_Path, O_WRONLY | O_CREAT | O_EXCL))) m_SaveOnClose = false;
        return S_OK;
    }

    const std::optional<std::string> text = ReadAll(file);
    if (!text || !VerifyDigest(*text, expectedDigest)) return HWS_E_INI_PARSE_FAILED;
    return ReadIniText(*text, m_Sections, m_LastReadSection);
} catch (const std::exception&) {
    return HWS_E_INI_PARSE_FAILED;
}

const ChwsIniSection* ChwsIniMgr::FindSection(const char* section) const {
    if (!section) return nullptr;
    const auto found = m_Sections.find(section);
    return found == m_Sections.end() ? nullptr : &found->second;
}

HRESULT ChwsIniMgr::GetValue(const char* section, const char* key, std::string* value) const {
    if (!section || !key || !value) return E_POINTER;
    const ChwsIniSection* found = FindSection(section);
    return found ? found->GetValue(key, value) : E_FAIL;
}

HRESULT ChwsIniMgr::SetValue(const char* section, const char* key, const char* value, bool quoted) {
    if (!section || !key || !value) return E_POINTER;
    m_IsChanged = true;
    m_Sections[section].SetValue(key, value, quoted);
    return S_OK;
}

HRESULT ChwsIniMgr::DeleteKey(const char* section, const char* key) {
    if (!key) return E_POINTER;
    // This check must come before m_Sections[section] below, which would otherwise add a missing
    // section. A missing key still marks the file as changed.
    HWS_RETURN_IF_FAILED(SectionExists(section));
    m_IsChanged = true;
    return m_Sections[section].RemoveKey(key);
}

HRESULT ChwsIniMgr::DeleteSection(const char* section) {
    HWS_RETURN_IF_FAILED(SectionExists(section));
    m_IsChanged = true;
    m_Sections.erase(section);
    return S_OK;
}

HRESULT ChwsIniMgr::SectionExists(const char* section) const {
    if (!section) return E_POINTER;
    return FindSection(section) ? S_OK : E_FAIL;
}

int32_t ChwsIniMgr::GetKeyCount(const char* section) const {
    const ChwsIniSection* found = section ? FindSection(section) : nullptr;
    return found ? found->GetKeyCount() : 0;
}

HRESULT ChwsIniMgr::GetKeyName(const char* section, int32_t index, std::string* key) const {
    if (!section || !key) return E_POINTER;
    const ChwsIniSection* found = FindSection(section);
    return found ? found->GetKeyName(index, key) : E_FAIL;
}

HRESULT ChwsIniMgr::Flush() try {
    if (m_NoLoad || !m_IsChanged) return S_OK;
    if (!MayReplace(m_Path, FileRole::ClassCache)) return E_FAIL;

    std::string text;
    // The whole text is built before the file is touched, and m_IsChanged is cleared only once the
    // replacement has returned. An exception in either step therefore leaves the edits pending.
    for (const auto& [name, section] : m_Sections) section.Write(name, text);
    zo::bsl::osdep::path::replaceFile(WString(m_Path), text);
    m_IsChanged = false;
    return S_OK;
} catch (const std::exception&) {
    return E_FAIL;
}

HRESULT ChwsIniMgr::FlushAndGetDigest(Md5Digest* digest) {
    if (!digest) return E_POINTER;
    // A failed flush does not end the call: the digest then describes the file without the pending
    // edits, and the failure is returned along with it.
    const HRESULT flushed = Flush();

    const std::optional<std::string> text = ReadAll(FileDescriptor(fileOpen(m_Path, O_RDONLY)));
    if (!text) return E_FAIL;
    *digest = Cmd5hws::DigestOf(*text);
    return flushed;
}
