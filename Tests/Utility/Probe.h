#pragma once

#include "hws/Guid.h"

inline constexpr _GUID kProbeID{0x00A1B2C3, 0x0D4E, 0xF506, {0x07, 0x80, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x23}};
inline constexpr const char* kProbeIDText = "{00A1B2C3-0D4E-F506-0780-9ABCDEF00123}";
inline constexpr const char* kProbePath = "/c/zo-rt/system/probedd.out";
