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

}  // namespace

bool DictionaryModule::Refresh() {
    struct stat status {};
    if (fileStat(m_Path, &status) == 0 && ((m_Status && Identity(*m_Status) == Identity(status)) || Read(status))) {
        return true;
    }
    if (!std::exchange(m_Complained, true)) TraceError(m_Path, "the module is missing or is not a dictionary");
    return false;
}

bool DictionaryModule::Read(const struct stat& status) {
    const std::string module = ReadWholeFile(m_Path).value_or("");
    const auto id = ParseGuid(FindResource(module, hwsIdentifierResource).value_or(""));
    const auto schemaVersion = ParseNumber<uint32_t>(FindResource(module, hwsSchemaVersionResource).value_or(""));
    if (!id || !schemaVersion) return false;

    const uint64_t timeStamp = zo::bsl::AbsTime::fromUnixTime(status.st_mtime).toFileTime();
    m_Build = {*id, *schemaVersion, timeStamp, Fingerprint(timeStamp, module)};
    m_Status = status;
    return true;
}
