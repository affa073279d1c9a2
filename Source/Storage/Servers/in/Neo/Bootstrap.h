// How the process comes by its one configuration. Any task may call.
#pragma once

#include "Servers/in/Neo/hwsConfiguration/Configuration.h"
#include "hws/OpenParameters.h"

// The first call that succeeds opens the store that `parameters` name, creates it if need be, and writes its path into
// them. Later calls get the same configuration, whichever default or offline store they name. A call that fails leaves
// nothing open, and the next one starts over.
HRESULT GetSingletonConfiguration(_hwsStorageOpenParameters& parameters, Ref<ChwsCfgConfiguration>& configuration);

// Its two steps, under the configuration's guard.

// Finds the store's file, creates it if need be, and opens it. `offlineName` is null for the default store.
HRESULT OpenConfigStorage(_hwsStorageOpenParameters& parameters, const char16_t* offlineName, IhwsRegistrar& registrar,
                          IhwsStorage** storage);

// Makes the process's configuration, unless that refuses the store.
HRESULT BuildConfiguration(IhwsRegistrar& registrar, bool offline, uint32_t options, IhwsStorage* storage,
                           Ref<ChwsCfgConfiguration>& configuration);
