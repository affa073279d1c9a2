// The model of a configuration: samplers and modules, known by serial numbers instead of their random ids.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "hws/Ref.h"
#include "hws/Storage.h"

// Shelf n has the serial numbers from n * kShelfSize on. Clients that work side by side have a shelf each.
inline constexpr uint32_t kShelfSize = 6;

struct Contents {
    std::map<uint32_t, int32_t> samplers;              // its value, from which its text follows
    std::map<uint32_t, std::vector<int32_t>> modules;  // the minimum of each of its channels
    std::multiset<int32_t> strayChannels;              // those whose module is gone
    size_t otherObjects = 0;
};

bool operator==(const Contents& a, const Contents& b);
std::ostream& operator<<(std::ostream& stream, const Contents& contents);

// Some of these are long, so that the store file is soon rewritten.
std::u16string TextFor(int32_t value);

// An object of that class, or the sampler or module with that serial number. S_FALSE: there is none.
HRESULT FindAny(IhwsStorage& store, const _GUID& classID, Ref<IhwsObject>& object);
HRESULT FindBySerial(IhwsStorage& store, const _GUID& classID, uint32_t serial, Ref<IhwsObject>& object);

// These throw when a call fails, or when an object is not as the workload and the experts would have left it.
std::vector<_GUID> FindStrayChannels(IhwsStorage& store);
Contents ReadShelf(IhwsStorage& store, uint32_t shelf);
Contents ReadContents(IhwsStorage& store, uint32_t shelves = 1);
