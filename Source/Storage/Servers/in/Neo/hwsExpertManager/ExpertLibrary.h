// The modules that experts come from. Any task may call.
#pragma once

#include <cstdint>
#include <memory>

#include "hws/Experts.h"
#include "zo/bsl/StringBase.h"
#include "zo/bsl/osdep/SharedLibrary.h"

// One load of a module, which ends with the object.
class ChwsGenLibrary {
public:
    // A module that does not load still gives a library. Throws when the system has no loader.
    static std::unique_ptr<ChwsGenLibrary> Create(const zo::bsl::WString& path);

    explicit ChwsGenLibrary(const zo::bsl::WString& path);

    // A failure if the disk or the memory failed the load, so that it is worth another try. Else S_OK, loaded or not.
    HRESULT LoadFault() const { return m_LoadFault; }

    // Looks in the whole system symbol table. Null when the name is not there.
    void* GetProcAddress(const zo::bsl::WString& name) const { return m_Module.getFunctionPointer(name, true); }
    void* GetProcAddress(uintptr_t name) const { return GetProcAddress(reinterpret_cast<const char16_t*>(name)); }

    const zo::bsl::WString& GetFileName() const { return m_Path; }

private:
    const zo::bsl::WString m_Path;
    const zo::bsl::osdep::SharedLibrary m_Module;
    const HRESULT m_LoadFault;
};

// The file name without its extension. It ends the names of a module's factories, and names its experts.
zo::bsl::WString ModuleBaseName(const zo::bsl::WString& path);

// A module with its two factories. It must outlive the experts that they make.
class ChwsCfgExpertLibrary {
public:
    explicit ChwsCfgExpertLibrary(std::unique_ptr<ChwsGenLibrary> module);

    const zo::bsl::WString& BaseName() const { return m_BaseName; }

    // E_FAIL when the factory is missing, or succeeds without an expert. What it throws passes.
    HRESULT CreateObjectExpert(const _GUID& componentID, IhwsObjectExpert** expert) const;
    HRESULT CreateResourceExpert(const _GUID& componentID, IhwsResourceExpert** expert) const;

private:
    const std::unique_ptr<ChwsGenLibrary> m_Module;
    const zo::bsl::WString m_BaseName;
    const hwsCreateObjectExpertProc m_CreateObjectExpert;
    const hwsCreateResourceExpertProc m_CreateResourceExpert;
};
