// How the process comes by its one configuration. Any task may call.
#pragma once

#include <functional>

#include "Servers/in/Neo/hwsConfiguration/Configuration.h"
#include "hws/OpenParameters.h"

// The first call that succeeds opens the store that `parameters` name, creates it if need be, and writes its path into
// them. Later calls get the same configuration, whichever default or offline store they name. A call that fails leaves
// nothing open, and the next one starts over.
HRESULT GetSingletonConfiguration(_hwsStorageOpenParameters& parameters, Ref<ChwsCfgConfiguration>& configuration);

// Its two steps. It holds the configuration's guard for neither, but keeps other tasks waiting until the second has
// published the configuration.

// Finds the store's file, creates it if need be, and opens it. `offlineName` is null for the default store.
HRESULT OpenConfigStorage(_hwsStorageOpenParameters& parameters, const char16_t* offlineName, IhwsRegistrar& registrar,
                          IhwsStorage** storage);

// Makes the process's configuration, unless that refuses the store. It hands the reference that stands for
// m_Configuration to `publish`, or without one stores it there itself, and only then lets the experts upgrade and run.
using Publication = std::function<void(ChwsCfgConfiguration*)>;
HRESULT BuildConfiguration(IhwsRegistrar& registrar, bool offline, uint32_t options, IhwsStorage* storage,
                           Ref<ChwsCfgConfiguration>& configuration, const Publication& publish = {});
