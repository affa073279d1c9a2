#include "Servers/in/Neo/hwsStorage/StoreFiles.h"

#include "Kernel/Files.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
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
