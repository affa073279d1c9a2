// How a host reaches the server: it has the kernel load hwsin.out, and finds the entry points in the system symbol
// table.
//
//     if (!hwsLoadServer()) ...
//     const auto getConfiguration = HWS_FIND_ENTRY_POINT(hwsinGetConfiguration);
#pragma once

#include <cstdint>

#include "hws/Export.h"

// All that this takes of the kernel.
class SymbolTable;
HWS_EXPORT SymbolTable* const sysSymTbl;
HWS_EXPORT int symFindByName(SymbolTable* table, const char* name, void** value, uint8_t* type);

// The function of that name in any loaded module, or null.
template <typename Function>
Function* hwsFindFunction(const char* name) {
    void* address = nullptr;
    return symFindByName(sysSymTbl, name, &address, nullptr) == 0 ? reinterpret_cast<Function*>(address) : nullptr;
}

// One of the functions of hws/EntryPoints.h, with its own type; null before the server is loaded.
#define HWS_FIND_ENTRY_POINT(name) hwsFindFunction<decltype(name)>(#name)

// Loads the server from the system folder, to stay, and says whether it is there now. Any task may call it, repeatedly.
inline bool hwsLoadServer() {
    const auto load = hwsFindFunction<void*(const char* path, int flags)>("VxLoadLibraryFromPath");
    return load && load("/c/zo-rt/system/hwsin.out", 0);
}
