#pragma once

#include "zo/bsl/Mutex.h"

// The recursive lock of a source file's own statics. Take it with std::lock_guard.
using StaticCriticalSection = zo::bsl::Mutex;
