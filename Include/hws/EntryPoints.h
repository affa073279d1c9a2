// The eleven functions that hwsin.out exports. Any task may call them.
#pragma once

#include <cstdint>

#include "hws/Configuration.h"
#include "hws/OpenParameters.h"

// The recursive lock that every store of the process works under. While a task holds it, no other task reads or changes
// a store. It comes last in the lock order: with it held, do not get or release a client, write or commit through one,
// or add or remove an observer.
HWS_DECLARE_INTERFACE(IhwsCriticalSection, IUnknown);
struct IhwsCriticalSection : IUnknown {
    virtual HRESULT Lock() = 0;
    virtual HRESULT Unlock() = 0;  // E_UNEXPECTED for a task that does not hold it
};

// Opens a store by itself, without experts. One that is not the default store is created if its file is missing or
// empty. HWS_E_STORAGE_OPEN_FAILED: the file is damaged, cannot be read or is open already.
//
// The last Release closes the store and drops what is uncommitted. Its blobs and enumerators hold it too, and so does
// a commit until the observers have heard of it. To open the file again at once, first call ReleaseDatabase.
HWS_EXPORT HRESULT hwsinOpenStorage(const char16_t* url, uint32_t options, IhwsStorage** storage);
HWS_EXPORT HRESULT hwsinOpenStorage2(_hwsStorageOpenParameters* parameters, IhwsStorage** storage);
HWS_EXPORT HRESULT hwsOpenStorage2_hwsin(_hwsStorageOpenParameters* parameters, IhwsStorage** storage);

// The same for a new, empty store, which replaces any file of that name.
HWS_EXPORT HRESULT hwsinCreateStorage(const char16_t* url, uint32_t options, IhwsStorage** storage);
HWS_EXPORT HRESULT hwsinCreateStorage2(_hwsStorageOpenParameters* parameters, IhwsStorage** storage);
HWS_EXPORT HRESULT hwsCreateStorage2_hwsin(_hwsStorageOpenParameters* parameters, IhwsStorage** storage);

// Leaves a new, empty store at the path, closed.
HWS_EXPORT HRESULT hwsinCreateConfiguration(const char16_t* path);

// A new client of the process's one configuration. The first call opens that, on the default store (a null URL) or an
// offline one ("HWSOFFLINESTORAGE=<name>"), and writes the store's path into `parameters`; any other URL answers
// E_FAIL. HWS_S_CONFIGURATION_CREATED: there was no store yet.
HWS_EXPORT HRESULT hwsinGetConfiguration(const char16_t* url, uint32_t options, IhwsConfiguration** configuration);
HWS_EXPORT HRESULT hwsinGetConfiguration2(_hwsStorageOpenParameters* parameters, IhwsConfiguration** configuration);
HWS_EXPORT HRESULT hwsGetConfiguration2_hwsin(_hwsStorageOpenParameters* parameters, IhwsConfiguration** configuration);

// Hands out an IhwsCriticalSection.
HWS_EXPORT HRESULT hwsGetProcessWideDatabaseCriticalSection(void** criticalSection);
