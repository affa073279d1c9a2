#include "Utility/DictionaryModule.h"

#include <string_view>
#include <tuple>

#include "Kernel/Files.h"
#include "Utility/Files.h"
#include "Utility/Resources.h"
#include "Utility/Text.h"
#include "Utility/Trace.h"
#include "hws/Dictionary.h"
#include "zo/bsl/AbsTime.h"

namespace {

constexpr const char* kMovedAsideSuffix = "DisableLoadForDowngrade";

// FNV-1a. It is kept in a file, so it must not vary with the standard library as std::hash may.
uint64_t Fingerprint(uint64_t seed, std::string_view bytes) {
    constexpr uint64_t kOffsetBasis = 0xCBF29CE484222325;
    constexpr uint64_t kPrime = 0x100000001B3;
    uint64_t hash = kOffsetBasis ^ seed;
    for (const char byte : bytes) hash = (hash ^ static_cast<uint8_t>(byte)) * kPrime;
    return hash;
}

// An installer can set the modification time to anything, but not the time of the last status change.
auto Identity(const struct stat& status) {
    return std::tie(status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_ctim.tv_sec,
                    status.st_ctim.tv_nsec);
}

std::optional<DictionaryBuild> ReadBuild(std::string_view module, const struct stat& status) {
    const auto id = ParseGuid(FindResource(module, hwsIdentifierResource).value_or(""));
    const auto schemaVersion = ParseNumber<uint32_t>(FindResource(module, hwsSchemaVersionResource).value_or(""));
    if (!id || !schemaVersion) return std::nullopt;

    const uint64_t timeStamp = zo::bsl::AbsTime::fromUnixTime(status.st_mtime).toFileTime();
    return DictionaryBuild{*id, *schemaVersion, timeStamp, Fingerprint(timeStamp, module)};
}

}  // namespace

std::optional<DictionaryBuild> DictionaryModule::Build() {
    std::string path = m_Path;
    struct stat status {};
    m_IsUnreadable = false;
    if (fileStat(path, &status) != 0 && fileStat(path += kMovedAsideSuffix, &status) != 0) {
        m_Build.reset();
    } else if (!m_Build || Identity(status) != Identity(m_Status)) {
        // One that is larger than any module is no dictionary.
        const std::optional<std::string> module = ReadWholeFile(path, kLargestModule);
        m_IsUnreadable = !module && S_ISREG(status.st_mode) && errno != EFBIG;
        m_Build = module ? ReadBuild(*module, status) : std::nullopt;
        m_Status = status;
    }
    if (!m_Build && !std::exchange(m_Complained, true)) {
        TraceError(m_Path, m_IsUnreadable ? "the file cannot be read" : "the module is missing or is not a dictionary");
    }
    return m_Build;
}
