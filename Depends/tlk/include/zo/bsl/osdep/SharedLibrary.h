// One load of a module.
#pragma once

#include "zo/bsl/StringBase.h"

namespace zo::bsl::osdep {

// A module that does not load is no exception: ask isLoaded(). PosixError is thrown when the system has no loader. An
// object is used by one task at a time.
class SharedLibrary {
public:
    SharedLibrary() = default;

    // Loads the module, unless the path is empty. `extraFlag` only travels with the object.
    SharedLibrary(const WString& path, bool unloadOnDestroy, bool extraFlag);

    // Deprecated: the path gets no default extension and is not kept, so a copy is not loaded.
    SharedLibrary(const String& path, bool unloadOnDestroy, bool extraFlag);

    // The copy of a loaded object has a load of its own.
    SharedLibrary(const SharedLibrary& other);
    SharedLibrary& operator=(SharedLibrary other);

    virtual ~SharedLibrary();

    // Loads the module again. A load that the object already had is never undone.
    void load();

    // Does nothing unless `unloadOnDestroy` was given.
    void unload();

    bool isLoaded() const { return m_handle != nullptr; }
    void* getHandle() const { return m_handle; }

    // Looks in the whole system symbol table, not only in this module. A missing name gives null with `noThrow`, and
    // else throws PosixError.
    void* getFunctionPointer(const String& name, bool noThrow) const;
    void* getFunctionPointer(const WString& name, bool noThrow) const;

    // Appends ".out" to a file name that has no '.'.
    static WString addDefaultExtension(const WString& path);

private:
    WString m_path;
    void* m_handle = nullptr;
    bool m_unloadOnDestroy = true;
    bool m_extraFlag = false;
};

}  // namespace zo::bsl::osdep
