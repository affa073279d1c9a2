#include "Servers/in/Neo/hwsStorage/Backup.h"

#include <sys/stat.h>

#include <string>

#include "Common/Trace.h"
#include "Kernel/Files.h"
#include "Kit/Database.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "Servers/in/Neo/hwsNeoClassMap/SetAside.h"
#include "Servers/in/Neo/hwsStorage/Diagnostics.h"
#include "Servers/in/Neo/hwsStorage/StoreFiles.h"
#include "hws/Utility.h"
#include "zo/bsl/osdep/OSException.h"
#include "zo/bsl/osdep/path.h"

namespace {

namespace path = zo::bsl::osdep::path;

constexpr uint32_t kAccessForAll = 0x1FF;

template <typename Step>
HRESULT TracingFileFailures(Step step) {
    try {
        return step();
    } catch (const zo::bsl::osdep::OSException&) {
        TraceStore(kTraceError, "Insufficient privilege for the backup file.");
    } catch (const zo::bsl::exception::InvalidArgument&) {
        TraceStore(kTraceError, "Invalid argument - backup file path must be absolute.");
    }
    return E_FAIL;
}

// Only a file of its own can be a backup: a folder, a device, or a link that leads to the store itself is none, and
// restoring it would fail at every start.
bool IsFileOfItsOwn(const std::string& backup, const std::string& store) {
    struct stat own {};
    struct stat other {};
    if (fileStat(backup, &own) != 0 || !S_ISREG(own.st_mode)) return false;
    return fileStat(store, &other) != 0 || own.st_dev != other.st_dev || own.st_ino != other.st_ino;
}

}  // namespace

StoreBackup::StoreBackup(const zo::bsl::WString& storePath)
    : m_StorePath(storePath), m_Path(SideFileOf(storePath.view(), SideFile::Backup)) {}

HRESULT StoreBackup::RestoreIfPresent() {
    return TracingFileFailures([&] {
        const std::optional<uint64_t> size = UsableSize();
        return size ? RestoreFromBackup(*size) : PerformBackup();
    });
}

bool StoreBackup::IsUsable() const {
    return UsableSize().has_value();
}

// A backup whose own writing was cut short must not take the place of a store that may well be sound. Junk behind its
// last commit, gigabytes of it maybe, is left behind.
std::optional<uint64_t> StoreBackup::UsableSize() const {
    if (SizeOfFile(m_Path) <= kLargestNonStoreSize) return std::nullopt;
    if (!IsFileOfItsOwn(NarrowPath(m_Path.view()), NarrowPath(m_StorePath.view()))) {
        TraceStore(kTraceError, "The backup is no file of its own and is not restored.");
        return std::nullopt;
    }

    const auto trial = CNeoDatabase::New();
    trial->setFileSpec(NarrowPath(m_Path));
    const int32_t error = trial->open();
    if (error == 0) return trial->getFileSize();
    if (error != kNeoErrorDamaged && error != kNeoErrorForeign) return UINT64_MAX;

    TraceStore(kTraceError, "The backup file is damaged and is not restored.");
    return std::nullopt;
}

HRESULT StoreBackup::RestoreFromBackup(uint64_t size) {
    TraceStore(kTraceError, "Last startup did not complete cleanly, assume database corruption, restoring from backup");
    try {
        const zo::bsl::WString store = FileBehindLinks(m_StorePath);
        if (!MayReplace(NarrowPath(store.view()), FileRole::Store)) return E_FAIL;
        path::replaceFileWithCopy(m_Path, store, size);
    } catch (const zo::bsl::exception::Exception&) {
        return E_FAIL;
    }
    hwsSetFileSecurity(m_StorePath.c_str(), kAccessForAll);
    m_IsRestored = true;
    return S_OK;
}

// On this target it is not the server that writes backups.
HRESULT StoreBackup::PerformBackup() {
    const StoreTiming timing("hwsin::ChwsNeoStorage::PerformBackup");
    m_IsRestored = false;
    return S_OK;
}

HRESULT StoreBackup::DeleteBackup() {
    return TracingFileFailures([&] {
        if (!path::isFile(m_Path)) return S_OK;
        if (!MayReplace(NarrowPath(m_Path.view()), FileRole::Backup)) return E_FAIL;
        path::removeFile(m_Path);
        path::syncParent(m_Path);
        return S_OK;
    });
}

HRESULT StoreBackup::Discard() {
    return TracingFileFailures([&] {
        // One that the disk failed to deliver may be sound: only one that opened as a store is known to be a copy.
        const std::optional<uint64_t> size = UsableSize();
        if ((size && *size != UINT64_MAX) || SizeOfFile(m_Path) <= kLargestNonStoreSize) return DeleteBackup();
        return SetAside(m_Path, "the backup, which cannot be restored,") ? S_OK : E_FAIL;
    });
}
