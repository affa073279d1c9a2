// Stands in for "hws.out". It answers codes of its own, so that a test can tell who answered.
#include <cstdint>

#include "hws/Unknown.h"

struct IhwsConfiguration;

namespace {

int s_Starts = 0;

}  // namespace

// The number of calls so far.
HWS_EXPORT HRESULT hwsInitialize(void* reserved) {
    return reserved ? E_INVALIDARG : ++s_Starts;
}

HWS_EXPORT HRESULT hwsFinalize() {
    return 100 + s_Starts;
}

// Hands out the path as the configuration, and answers the options.
HWS_EXPORT HRESULT hwsGetConfiguration(char16_t* path, uint32_t options, IhwsConfiguration** configuration) {
    *configuration = reinterpret_cast<IhwsConfiguration*>(path);
    return static_cast<HRESULT>(options);
}

HWS_EXPORT HRESULT hwsGetConfigurationEx(char16_t* path, IhwsConfiguration** configuration) {
    return hwsGetConfiguration(path, S_FALSE, configuration);
}
