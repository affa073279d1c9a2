// A module that the disk or the memory failed to deliver may well be sound, so it must not pass for a missing one.
#pragma once

#include <cerrno>

#include "hws/Result.h"
#include "zo/bsl/osdep/SharedLibrary.h"

// To be asked straight after the load. S_OK also for a module that is missing or broken.
inline HRESULT LoadFaultOf(const zo::bsl::osdep::SharedLibrary& module) {
    if (module.isLoaded()) return S_OK;
    if (errno == ENOMEM) return E_OUTOFMEMORY;
    return errno == EIO ? HWS_E_STORAGE_OPEN_FAILED : S_OK;
}

inline bool IsLoadFault(HRESULT result) {
    return result == E_OUTOFMEMORY || result == HWS_E_STORAGE_OPEN_FAILED;
}
