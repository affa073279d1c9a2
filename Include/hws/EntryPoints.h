// The eleven functions that hwsin.out exports. Any task may call them.
#pragma once

#include <cstdint>

#include "hws/Configuration.h"
#include "hws/OpenParameters.h"

// The recursive lock that every store of the process works under. While a task holds it, no other task reads or changes
// a store. It comes last in the lock order: with it held, do not get or release a client, write or commit through one,
// or add or remove an observer. A client's Commit, Revert or expert run then answers HWS_E_INVALID_REQUEST, and so does
// a write through a client while another client holds the transaction lock.
HWS_DECLARE_INTERFACE(IhwsCriticalSection, IUnknown);
struct IhwsCriticalSection : IUnknown {
    virtual HRESULT Lock() = 0;
    virtual HRESULT Unlock() = 0;  // E_UNEXPECTED for a task that does not hold it
};

// Opens a store by itself, without experts. One that is not the default store is created if its file is missing or
// empty. HWS_E_STORAGE_OPEN_FAILED: the file is damaged, cannot be read or is open already.
//
// The last Release drops what is uncommitted and closes the store, so that its file may be opened again as soon as it
// returns. It first waits for the store's observers to hear of the commits queued for them, and they may still read the
// store then; an observer that waits for the releasing task, or a last Release under a lock that an observer needs,
// waits for ever. Its blobs and enumerators hold the store too. A last Release from an observer, of this store or of
// any other, from an expert that a commit, expert run or import calls, or under the database lock, leaves the close to
// the store's events task; except from this store's own observers the file is closed at once all the same, unless a
// change list is being applied to the store, and the commits still queued are announced with the store closed. Until
// the file is closed an open of it answers HWS_E_STORAGE_OPEN_FAILED.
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
