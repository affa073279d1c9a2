#pragma once

#include <cstdint>

#include "hws/Export.h"

class CNeoDatabase;

// Asks the handler to register the meta class of a kit class id.
inline constexpr uint32_t kNeoNotifyLoadMetaClass = 0x2000001;

// `database` is the one that met the class, or null when none did. The handler answers whether it succeeded. It may
// call back into the kit, and is not asked again for a class while it is working on that class.
using NeoNotifyHandler = bool (*)(uint32_t code, CNeoDatabase* database, int32_t classID, void* userData);

// What all databases of the process share.
struct HWS_VISIBLE CNeoEnvironment {
    static CNeoEnvironment FEnvironment;

    // The format word of a file that is created by a database that has none of its own.
    uint32_t format = 0;

    // Whoever installs a handler takes it out again before it or its user data goes.
    NeoNotifyHandler notify = nullptr;
    void* userData = nullptr;

    // Kit ids are given out below it, and a database renumbers its records once half of them have been given out. Only
    // tests lower it, so that they see that happen within a few thousand additions.
    int32_t idLimit = INT32_MAX;
};
