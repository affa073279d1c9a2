#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hws/Dictionary.h"
#include "zo/bsl/osdep/SharedLibrary.h"

// One load of a dictionary module, which ends with the object. It is used under g_DBGuard.
class DictionaryModule {
public:
    // HWS_E_LIBRARY_NOT_FOUND, HWS_E_ENTRY_POINT_NOT_FOUND, a load fault or the entry point's own failure, each traced.
    HRESULT Load(const std::u16string& path, const std::string& entryPointName);

    bool IsLoaded() const { return m_Library != nullptr; }

    // In the module's order. The records lie in the module.
    const std::vector<const _hwsClassRecord*>& Classes() const { return m_Classes; }

    // Gives the kit a meta class for each class, in place of any other with its id. These outlive the module. E_FAIL
    // for a class that the kit refuses.
    HRESULT RegisterMetaClasses() const;

private:
    std::unique_ptr<zo::bsl::osdep::SharedLibrary> m_Library;
    std::vector<const _hwsClassRecord*> m_Classes;
};

// The kit class id of the base class, or 0 for a root.
inline int32_t BaseNeoIDOf(const _hwsClassRecord& record) {
    return record.base ? record.base->neoID : 0;
}

// The bytes of a constant as a kit member holds them. A string has no terminator; each of a string array has one.
std::string EncodeConstant(const _hwsConstant& constant);
