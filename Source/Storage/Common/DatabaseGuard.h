#pragma once

#include "zo/bsl/Mutex.h"

// The recursive lock around every access to the object database. Who also needs the configuration's guard takes that
// one first. It exists from the loading of the module, but other static constructors must not count on that. It is
// never destroyed, since the events tasks may still run while the process ends.
extern zo::bsl::Mutex& g_DBGuard;
