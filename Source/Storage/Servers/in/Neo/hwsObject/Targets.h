// From the kit ids that references store to the objects that they stand for. The caller holds g_DBGuard.
#pragma once

#include <cstdint>
#include <vector>

#include "Kit/Persist.h"
#include "hws/Attribute.h"
#include "hws/Object.h"
#include "hws/Ref.h"

class ChwsNeoStorage;

// Whether an object whose removal is not final yet counts as a target.
enum class RemovedTargets { LeftOut, Included };

// The target of a reference, fetched if need be. Null when the reference is empty or leads to no record.
CNeoPersist* SafeGetSwizzlerObject(CNeoIDSwizzler& reference);

// A new wrapper for each id that leads to an object of the kit class or one derived from it, in their order.
std::vector<Ref<IhwsObject>> ResolveNeoIDsInClass(ChwsNeoStorage& storage, const std::vector<int32_t>& ids,
                                                  int32_t neoClassID, RemovedTargets removed);

// Moves the references into a caller's array, and answers how many they are.
uint32_t HandOutTargets(std::vector<Ref<IhwsObject>>& objects, IhwsObject** targets);
