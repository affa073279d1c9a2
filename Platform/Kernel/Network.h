#pragma once

#include <cstdint>

#include "Kernel/Status.h"
#include "hws/Export.h"

// Writes the six bytes of the address of an Ethernet interface, counted from 0. Without such an interface it fails and
// writes nothing.
HWS_EXPORT STATUS sysEnetAddrGet(int unit, uint8_t* address);
