#pragma once

#include <cstdint>
#include <vector>

#include "Kit/Persist.h"

// False for the members that say which record this is, and for the kit's own. A copy keeps its own of those.
bool IsCopyableNeoClassID(uint32_t tag);

// Copies the values of `source` onto `target`, a fresh record of the same class that has been added to a database.
//
// With `deep`, the targets of references are copied too, each once however often it is met; without it the references
// are left alone. Reference arrays keep their targets, unless `deepArrays` makes them follow the same rule.
//
// A record cannot be copied when one of the arrays that are followed names a missing or removed object. For `source`
// that is the answer false, and nothing has been written; any other such record is left out of the copy.
//
// Every further record that is added to the database, each with a new GUID, is appended to `made`, also when an
// exception ends the copy. Recording or removing them is up to the caller, who holds g_DBGuard.
bool CloneNeoObject(CNeoPersist& source, bool deep, bool deepArrays, CNeoPersist& target,
                    std::vector<TNeoSwizzler<CNeoPersist>>& made);
