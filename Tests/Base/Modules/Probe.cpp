// A module that tells which of its builds is loaded, and whether its statics are fresh.

#include "hws/Export.h"

HWS_EXPORT int probeBuild() {
    return PROBE_BUILD;
}

HWS_EXPORT int probeCalls() {
    static int s_Calls = 0;
    return ++s_Calls;
}
