// What the entry points of hwsin.out share. Any task may call.
#pragma once

#include "hws/OpenParameters.h"
#include "hws/Storage.h"

// hwsinOpenStorage2 with two choices. `useNamedRegistrar`: the path is that of an offline store. `created`: the caller
// has just made the file, or wants a store that is not the default one made.
HRESULT OpenStorageImpl(const _hwsStorageOpenParameters* parameters, IhwsStorage** storage, bool useNamedRegistrar,
                        bool created);
