#include "Common/DatabaseGuard.h"

#include "Kernel/Immortal.h"

zo::bsl::Mutex& g_DBGuard = MakeImmortal<zo::bsl::Mutex>();
