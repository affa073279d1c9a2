#pragma once

#include "Kernel/Status.h"
#include "hws/Export.h"

// The module loader. Any task may call it, also from a module's static constructors and destructors. It is a service
// that an image may lack, so its users find it in sysSymTbl under these names.
constexpr const char* kLoadLibrarySymbol = "VxLoadLibraryFromPath";
constexpr const char* kFreeLibrarySymbol = "VxFreeLibrary";

// Loads a module and enters what it exports in sysSymTbl. A name without a folder is looked for in /c/zo-rt/system.
// Answers a handle, or null; why a file that exists did not load goes to the error stream. `flags` is 0.
// An errno of EIO or ENOMEM says that the module itself may be sound.
//
// Loads are counted, and a file that is loaded already gives the same handle again. So does its path, even if another
// file has taken it since. A copy of the file is another module.
HWS_VISIBLE void* VxLoadLibraryFromPath(const char* path, int flags);

// Undoes one load. With the last, the module and its symbols go. Handles are never reused, so a surplus call only
// fails.
HWS_VISIBLE STATUS VxFreeLibrary(void* handle, int flags);
