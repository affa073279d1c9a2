#pragma once

#include <cstdint>

#include "Kernel/Status.h"
#include "hws/Export.h"

// The system symbol table. Any task may make any call.
//
// A name is looked for among the symbols entered with symAdd(), which at first are the loader's two entry points; then
// among those that the loaded modules export, the one loaded last coming first; then in the host program and the
// libraries that it is linked with.

class SymbolTable;
using SYMTAB_ID = SymbolTable*;
using SYM_TYPE = uint8_t;

constexpr SYM_TYPE SYM_GLOBAL = 0x1;

HWS_EXPORT SymbolTable* const sysSymTbl;

// Fails with ENOENT, and then leaves `value` alone. `type` may be null.
HWS_EXPORT STATUS symFindByName(SYMTAB_ID table, const char* name, void** value, SYM_TYPE* type);

// Enters a symbol, in place of an entered one of the same name.
HWS_EXPORT STATUS symAdd(SYMTAB_ID table, const char* name, void* value);

// Removes an entered symbol.
HWS_EXPORT STATUS symRemove(SYMTAB_ID table, const char* name);
