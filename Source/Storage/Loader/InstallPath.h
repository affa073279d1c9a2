// Where the product is installed. Any task may call.
#pragma once

// Fills in the two current paths, unless that has been done. Every getter calls it.
void RigInitPaths();

// The system folder, without a closing '/'. A getter answers null for a text that is empty.
const char* HwsGetCurrentPathAnsi();
const char* RigGetCurrentPathAnsi();
