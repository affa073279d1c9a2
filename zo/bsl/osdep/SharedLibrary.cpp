#include "zo/bsl/osdep/SharedLibrary.h"

#include <cerrno>
#include <utility>

#include "Kernel/Loader.h"
#include "Kernel/Symbols.h"
#include "zo/bsl/osdep/CodePage.h"
#include "zo/bsl/osdep/OSException.h"
#include "zo/bsl/osdep/path.h"

namespace zo::bsl::osdep {
namespace {

// `caller` and `role` only word the exceptions.
void* findService(const char* symbol, const String& caller, const char* role) {
    void* address = nullptr;
    if (symFindByName(sysSymTbl, symbol, &address, nullptr) != OK) {
        throw PosixError(caller + " got error loading library " + role + " symbol", 0);
    }
    if (!address) throw PosixError(caller + " loaded symbol OK but value was NULL", 0);
    return address;
}

void* loadModule(const String& path, const char* caller) {
    void* loader = findService(kLoadLibrarySymbol, caller, "loader");
    return reinterpret_cast<decltype(&VxLoadLibraryFromPath)>(loader)(path.c_str(), 0);
}

}  // namespace

SharedLibrary::SharedLibrary(const WString& path, bool unloadOnDestroy, bool extraFlag)
    : m_path(addDefaultExtension(path)), m_unloadOnDestroy(unloadOnDestroy), m_extraFlag(extraFlag) {
    load();
}

SharedLibrary::SharedLibrary(const String& path, bool unloadOnDestroy, bool extraFlag)
    : m_unloadOnDestroy(unloadOnDestroy), m_extraFlag(extraFlag) {
    if (!path.empty()) m_handle = loadModule(path, "SharedLibrary deprecated c'tor");
}

SharedLibrary::SharedLibrary(const SharedLibrary& other)
    : m_path(other.m_path), m_unloadOnDestroy(other.m_unloadOnDestroy), m_extraFlag(other.m_extraFlag) {
    if (other.isLoaded()) load();
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary other) {
    m_path.swap(other.m_path);
    std::swap(m_handle, other.m_handle);
    std::swap(m_unloadOnDestroy, other.m_unloadOnDestroy);
    std::swap(m_extraFlag, other.m_extraFlag);
    return *this;
}

SharedLibrary::~SharedLibrary() {
    try {
        unload();
    } catch (const std::exception&) {
        // Without an unloader the module stays, which is no reason to end the program.
    }
}

// A path that the system cannot be given names no module, and one of another name must not be loaded in its place.
void SharedLibrary::load() {
    if (m_path.empty()) return;
    if (!isNativePath(m_path.view())) {
        errno = EILSEQ;
        return;
    }
    m_handle = loadModule(String(m_path), "SharedLibrary::load");
}

void SharedLibrary::unload() {
    if (!m_handle || !m_unloadOnDestroy) return;
    void* unloader = findService(kFreeLibrarySymbol, "SharedLibrary::unload", "unloader");
    reinterpret_cast<decltype(&VxFreeLibrary)>(unloader)(std::exchange(m_handle, nullptr), 0);
}

void* SharedLibrary::getFunctionPointer(const String& name, bool noThrow) const {
    void* address = nullptr;
    if (symFindByName(sysSymTbl, name.c_str(), &address, nullptr) != OK && !noThrow) {
        throw PosixError("SharedLibrary::getFunctionPointer failed", 0);
    }
    return address;
}

void* SharedLibrary::getFunctionPointer(const WString& name, bool noThrow) const {
    return getFunctionPointer(String(name), noThrow);
}

WString SharedLibrary::addDefaultExtension(const WString& path) {
    const WString name = path::getFileName(path);
    if (name.empty() || name.find(u'.') != WString::npos) return path;
    return path::join(path::getParent(path), name + u".out");
}

}  // namespace zo::bsl::osdep
