// The ids of a dictionary whose initialisers make objects. It is built at several versions.
#pragma once

#include <cstdint>

#include "hws/Dictionary.h"

inline constexpr _GUID kFamilyDictionaryID{0x46414D00, 0, 0, {}};
inline constexpr const char* kFamilyFileName = "familydd.out";

// A new parent has three children: the eldest, and two in its array. Its class object has one, the pattern.
inline constexpr _GUID kParentID{0x46414D01, 0, 0, {}};
inline constexpr uint32_t kEldestTag = hwsAttributeID(hwsReferenceType, 100);
inline constexpr uint32_t kOthersTag = hwsAttributeID(hwsReferenceArrayType, 101);
inline constexpr uint32_t kPatternTag = hwsAttributeID(hwsReferenceType, 102);
inline constexpr uint32_t kBuildTag = hwsAttributeID(hwsI32Type, 103);  // The initialiser stores the module's build.
inline constexpr size_t kFamilySize = 4;

inline constexpr _GUID kChildID{0x46414D02, 0, 0, {}};
inline constexpr uint32_t kAgeTag = hwsAttributeID(hwsI32Type, 110);
inline constexpr int32_t kEldestAge = 9;

// Its initialiser makes a child and then fails.
inline constexpr _GUID kRefuserID{0x46414D03, 0, 0, {}};
inline constexpr HRESULT kRefusal = HRESULT(0x80044444);
