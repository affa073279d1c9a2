#include "Kernel/Loader.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <string>

#include "Kernel/Failure.h"
#include "Kernel/Files.h"
#include "Kernel/Immortal.h"
#include "Kernel/ModuleSymbols.h"
#include "Kernel/OwnedFiles.h"

namespace {

struct Module {
    uintptr_t handle;
    void* library;  // Opened once, however many loads there are.
    int loads;
};

struct Loader {
    std::recursive_mutex mutex;
    std::list<Module> modules;  // The one loaded last comes first.
    uintptr_t lastHandle = 0;
};

Loader& s_Loader = MakeImmortal<Loader>();

template <typename Value>
std::list<Module>::iterator FindModule(Value Module::*field, Value value) {
    return std::find_if(s_Loader.modules.begin(), s_Loader.modules.end(),
                        [&](const Module& module) { return module.*field == value; });
}

// Through the file calls, so that a failing disk shows as one. ENOEXEC for a record that the file cuts short.
template <typename Record>
bool ReadRecord(const FileDescriptor& file, uint64_t offset, Record* record) {
    const ssize_t count = fileReadAllAt(file.get(), record, sizeof *record, static_cast<int64_t>(offset));
    if (count == sizeof *record) return true;
    if (count >= 0) errno = ENOEXEC;
    return false;
}

// The host's loader maps a file without looking at its length, and dies of one that was cut short. False with errno
// ENOEXEC for a file that is not whole, and with the read's errno for one that cannot be read.
bool HoldsAllItsSegments(const FileDescriptor& file) {
    struct stat status {};
    ElfW(Ehdr) header;
    if (fileStat(file.get(), &status) != 0 || !ReadRecord(file, 0, &header)) return false;
    for (unsigned index = 0; index < header.e_phnum; ++index) {
        ElfW(Phdr) segment;
        if (!ReadRecord(file, header.e_phoff + index * sizeof segment, &segment)) return false;
        if (uint64_t{segment.p_offset} + segment.p_filesz > static_cast<uint64_t>(status.st_size)) {
            errno = ENOEXEC;
            return false;
        }
    }
    return true;
}

void* OpenLibrary(const std::string& path) {
    const FileDescriptor file(fileOpen(path, O_RDONLY));
    if (!file) return nullptr;

    std::error_code ignored;
    const std::string hostPath = std::filesystem::absolute(fileHostPath(path), ignored);
    errno = 0;
    const bool whole = HoldsAllItsSegments(file);
    const int readError = errno;
    // Local, so that the references of one module never bind to a namesake in another.
    void* library = whole ? dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!library) {
        const int error = errno == EIO || errno == ENOMEM ? errno : ENOEXEC;
        const char* reason = whole ? dlerror() : readError == ENOEXEC ? "not a whole module" : std::strerror(readError);
        std::fprintf(stderr, "loader: cannot load %s: %s\n", path.c_str(), reason);
        errno = error;
    }
    return library;
}

// dlsym() also searches the libraries that a module needs, whose symbols are not the module's.
void* FindOwnSymbol(void* library, const char* name) {
    void* address = dlsym(library, name);
    void* own = nullptr;
    void* definer = nullptr;
    Dl_info ignored;
    const bool known = address && dlinfo(library, RTLD_DI_LINKMAP, &own) == 0 &&
                       dladdr1(address, &ignored, &definer, RTLD_DL_LINKMAP) != 0;
    return known && definer == own ? address : nullptr;
}

}  // namespace

void* VxLoadLibraryFromPath(const char* path, int /*flags*/) {
    if (!path || *path == '\0') {
        errno = EINVAL;
        return nullptr;
    }
    const std::lock_guard lock(s_Loader.mutex);
    void* library = OpenLibrary(std::strchr(path, '/') ? path : std::string(kSystemFolder) + path);
    if (!library) return nullptr;

    std::list<Module>& modules = s_Loader.modules;
    const auto loaded = FindModule(&Module::library, library);
    if (loaded == modules.end()) {
        modules.push_front({++s_Loader.lastHandle, library, 1});
    } else {
        dlclose(library);
        ++loaded->loads;
        modules.splice(modules.begin(), modules, loaded);
    }
    return reinterpret_cast<void*>(modules.front().handle);
}

STATUS VxFreeLibrary(void* handle, int /*flags*/) {
    const std::lock_guard lock(s_Loader.mutex);
    const auto module = FindModule(&Module::handle, reinterpret_cast<uintptr_t>(handle));
    if (module == s_Loader.modules.end()) return Failure(EINVAL);
    if (--module->loads > 0) return OK;

    void* library = module->library;
    s_Loader.modules.erase(module);
    dlclose(library);
    return OK;
}

void* FindModuleSymbol(const char* name) {
    const std::lock_guard lock(s_Loader.mutex);
    for (const Module& module : s_Loader.modules) {
        if (void* address = FindOwnSymbol(module.library, name)) return address;
    }
    // Unlike RTLD_DEFAULT, the program's handle does not pin the library in which a symbol is found.
    static void* const program = dlopen(nullptr, RTLD_NOW);
    return dlsym(program, name);
}
