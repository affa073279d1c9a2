// Loads the product's two run-time modules, "hws.out" and "hwsutils.out", from the install path, and calls into them.
// Any task may call; each call holds g_RigInitCS throughout.
#pragma once

#include <cstdint>

#include "hws/Guid.h"
#include "hws/Result.h"

struct IhwsConfiguration;

// Counted: the last unload frees the modules. A load that fails counts too, and is tried again only once it has been
// undone. While the product is initialised, loads are not counted and the modules stay.
void RigLoadModules();
void RigUnloadModules();

// Counted: the first loads the modules and initialises the product, the last undoes both, and those two answer what
// the product does. After a million open calls the product stays for good. E_FAIL: there is nothing to finalise.
HRESULT RigInitialize();
HRESULT RigFinalize();

// From here on, all but RigFree make a load of their own, which they do not undo.
bool RigModulesLoaded();

// `status` may be null. Without the entry point the answer is null and `status` is left alone.
IhwsConfiguration* RigGetConfiguration(uint32_t options, const char16_t* path, HRESULT* status);
IhwsConfiguration* RigGetConfigurationEx(const char16_t* path, HRESULT* status);

// Null, or GUID_NULL, without the entry point. Texts go back through RigFree.
char16_t* RigU32ToString(uint32_t value);
char16_t* RigGuidToString(const _GUID* id);
_GUID RigGuidFromString(const char16_t* text);
void RigFree(void* block);
