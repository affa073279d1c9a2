// A dictionary whose one class holds a class-level value of every type, under the ids of the Sampler's attributes.
#pragma once

#include "RackDictionary.h"

inline constexpr _GUID PresetDictionaryID{0x70000001, 0, 0, {}};
inline constexpr _GUID PresetID{0x70000002, 0, 0, {}};
inline constexpr _GUID kPresetGuid{0x70000003, 0, 0, {}};
inline constexpr int32_t kPresetNeoID = 700;
