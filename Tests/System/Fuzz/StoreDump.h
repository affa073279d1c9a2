// All that a store lets a caller read, in a form that can be compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hws/hws.h"

// A line for each class and each object, sorted. A read that fails shows as its code.
using StoreDump = std::vector<std::string>;

StoreDump Dump(IhwsStorage& store);

// Throws with the first line that differs.
void ExpectSame(const StoreDump& actual, const StoreDump& expected, const char* promise);

// This also reaches objects whose ids are damaged or ambiguous.
std::vector<Ref<IhwsObject>> ListObjects(IhwsStorage& store);

std::vector<uint32_t> ListAttributeIDs(IhwsObject& object);
