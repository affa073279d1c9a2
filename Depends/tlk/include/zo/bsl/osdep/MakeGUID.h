#pragma once

#include "hws/Guid.h"

namespace zo::bsl::osdep {

// Fills the record with a new time-based GUID (RFC 4122, version 1) and returns it. The node is the address of the
// first Ethernet interface, or random if there is none. It takes no lock: calls must not overlap.
_GUID& MakeGUID(_GUID& guid);

}  // namespace zo::bsl::osdep
