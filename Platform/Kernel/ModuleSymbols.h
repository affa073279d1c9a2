#pragma once

// Inside the kernel: what a loaded module, or else the host program, exports under that name. Null if none does.
void* FindModuleSymbol(const char* name);
