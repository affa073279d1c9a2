#include "Servers/in/Neo/hwsStorage/StoreFiles.h"

#include "Common/Trace.h"
#include "Kernel/Files.h"
#include "Kit/Types.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "Servers/in/Neo/hwsStorage/Diagnostics.h"
#include "zo/bsl/little_endian.h"
#include "zo/bsl/osdep/BinaryFile.h"
#include "zo/bsl/osdep/OSException.h"
#include "zo/bsl/osdep/path.h"

namespace osdep = zo::bsl::osdep;

// A file that cannot be examined is not taken for a missing one: that could get a store created over it.
uint64_t SizeOfFile(const zo::bsl::WString& path) {
    if (!osdep::path::isAbsolute(path)) throw zo::bsl::exception::InvalidArgument();

    struct stat status {};
    if (fileStat(NarrowPath(path), &status) == 0) return S_ISREG(status.st_mode) ? status.st_size : 0;
    if (errno != ENOENT && errno != ENOTDIR) throw osdep::PosixError();
    return 0;
}

zo::bsl::WString FileBehindLinks(const zo::bsl::WString& path) {
    std::string file = NarrowPath(path);
    if (fileFollowLinks(&file) != 0) throw osdep::PosixError();
    return zo::bsl::WString(file.c_str());
}

HRESULT RefuseOwnedPath(const char16_t* path, const char* method) {
    switch (CheckStorePath(NarrowPath(path))) {
        case StorePathVerdict::Free:
            return S_OK;
        case StorePathVerdict::OwnedName:
            HWS_TRACE(kTraceError, "%s is named like a file that a store or the configuration keeps, and is no store",
                      NarrowText(path).c_str());
            return E_INVALIDARG;
        case StorePathVerdict::MeetsOpenStore:
            break;
    }
    HWS_TRACE(kTraceError, "%s, or a file that it keeps beside itself, is a file of a store that is open",
              NarrowText(path).c_str());
    return ReportKitError("open", method, kNeoErrorInUse);
}

HRESULT hwsinGetStorageVersion(const zo::bsl::WString& path, uint32_t* version) {
    if (!version) return E_POINTER;
    *version = 0;

    char word[sizeof *version];
    try {
        if (!osdep::path::isFile(path)) return E_FAIL;
        osdep::BinaryFile file(path, osdep::BinaryFile::modeRead);
        if (file.read(word, sizeof word) != sizeof word) return E_FAIL;
    } catch (const zo::bsl::exception::Exception&) {
        return E_FAIL;
    }
    char* cursor = word;
    zo::bsl::little_endian::read(*version, cursor, word + sizeof word);
    return S_OK;
}
