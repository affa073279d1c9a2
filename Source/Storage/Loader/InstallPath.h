// Where the product is installed. Any task may call.
#pragma once

#include "Common/StaticCriticalSection.h"

// Guards the texts below and all of the host-product loader.
extern StaticCriticalSection g_RigInitCS;

// Fills in the two current paths, unless that has been done. Every getter calls it.
void RigInitPaths();

// Empties every text, until the next RigInitPaths.
void RigClearPaths();

// The getters lend a buffer of the module, and answer null for one that is empty. These two are the system folder,
// without a closing '/'.
const char* HwsGetCurrentPathAnsi();
const char* RigGetCurrentPathAnsi();

// The controller has no installer to ask for these, so they stay empty.
const char* HwsGetCurrentVersion();
const char* HwsGetInstallPath();
const char* HwsGetInstallVersion();
const char* RigGetCurrentCommand();
const char* RigGetCurrentVersion();  // answers the empty text rather than null
const char* RigGetInstallCommand();
const char* RigGetInstallPath();
const char* RigGetInstallVersion();
