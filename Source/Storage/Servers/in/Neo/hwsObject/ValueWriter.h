#pragma once

#include "Kit/Persist.h"
#include "hws/Value.h"

// Writes one member of a record as hwsWriteValue writes a value. No record is fetched for it: a target that is not in
// memory is written as hwsUnknownReference, and a reference array that is not empty as an unknown one. E_FAIL: the
// member has no attribute type or gives no value. The caller holds g_DBGuard.
HRESULT WriteAttributeValue(CNeoPersist& record, const CNeoMember& member, IhwsOutputStream* stream);
