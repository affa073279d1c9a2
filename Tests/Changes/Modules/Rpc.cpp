// Stands in for the RPC library.
#include "hws/Unknown.h"

HWS_EXPORT HRESULT UuidCreate(_GUID* id) {
    *id = {7, 0, 0, {}};
    return S_FALSE;
}
