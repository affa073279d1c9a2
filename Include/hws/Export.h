#pragma once

// Marks what a module offers to other modules. Everything else in it is hidden.
#define HWS_VISIBLE __attribute__((visibility("default")))

// A function or constant that the loader enters in the system symbol table under its plain name.
#define HWS_EXPORT extern "C" HWS_VISIBLE
