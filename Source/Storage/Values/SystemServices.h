// Small services of other modules and of the file system. Any task may call.
#pragma once

#include <cstdint>

#include "hws/Registrar.h"
#include "zo/bsl/StringBase.h"
#include "zo/bsl/Vector.h"

// Both load a library, which then stays, and answer what its entry point does.

// "UuidCreate" of the RPC library, "rpc.out" in the system folder. Until that has been found, each call tries again and
// answers HWS_E_LIBRARY_NOT_FOUND or HWS_E_ENTRY_POINT_NOT_FOUND.
HRESULT CreateGuidThroughLibrary(_GUID* id);

// "hwsGetRegistrar" of the utility module, or E_FAIL.
HRESULT GetRegistrarThroughLibrary(IhwsRegistrar** registrar);

// Replaces `paths` by the folder's files of that extension, and answers true when there are NONE. The folder ends in
// '/'.
bool ListFilesWithExtension(const zo::bsl::WString& folder, const zo::bsl::WString& extension,
                            zo::bsl::Vector<zo::bsl::WString>& paths);

// Does nothing: the controller's file system has no permissions to set.
inline HRESULT SetFileSecurityStub(const char16_t* /*path*/, uint32_t /*mode*/) {
    return S_OK;
}
