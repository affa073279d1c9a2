// Helpers that keep tests of stores, configurations and clients short. One throws when its call fails, which fails the
// test.
#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RackDictionary.h"
#include "hws/hws.h"

#define EXPECT_OK(...) EXPECT_EQ((__VA_ARGS__), S_OK)
#define ASSERT_OK(...) ASSERT_EQ((__VA_ARGS__), S_OK)

inline constexpr const char16_t* kDefaultStoreURL = u"/c/zo-rt/system/config3.hws";
inline constexpr const char* kDefaultStorePath = "/c/zo-rt/system/config3.hws";
inline constexpr const char16_t* kOtherStoreURL = u"/c/zo-rt/system/other.hws";
inline constexpr const char* kOtherStorePath = "/c/zo-rt/system/other.hws";

// Throws unless the result is S_OK.
void RequireOK(HRESULT result, const char* call);

Ref<IhwsObject> NewObject(IhwsStorage& store, const _GUID& classID = SamplerID, bool initialise = true);
Ref<IhwsObject> FindObject(IhwsStorage& store, const _GUID& id);  // null when there is none
Ref<IhwsClass> ClassOf(IhwsStorage& store, const _GUID& classID);

// Sorted.
std::vector<_GUID> AllObjects(IhwsStorage& store);
std::vector<_GUID> AllClasses(IhwsStorage& store);

// Pages through all objects with Skip, by id and as objects, and expects each page to begin where that many calls of
// Next would have left off. Answers the ids in the order of the enumeration.
std::vector<_GUID> ExpectSkipToPassOverWhatNextHandsOut(IhwsStorage& store);

_GUID IDOf(IhwsObject& object);
int32_t I32Of(IhwsObject& object, uint32_t attribute = SamplerI32Tag);
std::u16string StringOf(IhwsObject& object, uint32_t attribute = SamplerStringTag);

// GUID_NULL for a reference that is empty or dangles. The array leaves out what has been removed.
_GUID TargetOf(IhwsObject& object, uint32_t attribute = SamplerReferenceTag);
std::vector<_GUID> TargetsOf(IhwsObject& object, uint32_t attribute = SamplerReferenceArrayTag);

// Commits a new sampler with that number, and whatever else is pending.
_GUID CommitSampler(IhwsStorage& store, int32_t number = 0);
