#pragma once

#include "Kernel/Status.h"
#include "hws/Export.h"

// The target's semaphores. Any task may make any call. They live in the process, and go with it.

class Semaphore;
using SEM_ID = Semaphore*;

// Time-outs, besides a positive number of ticks.
constexpr int NO_WAIT = 0;
constexpr int WAIT_FOREVER = -1;

// Options. On this host the waiters of a binary semaphore are served in the order of their coming, and no task is ever
// deleted, so only the last has an effect.
constexpr int SEM_Q_PRIORITY = 0x1;
constexpr int SEM_DELETE_SAFE = 0x4;
constexpr int SEM_INVERSION_SAFE = 0x8;

enum SEM_B_STATE { SEM_EMPTY, SEM_FULL };

// These answer null, and set errno, when they fail. A mutex semaphore may be taken again by its holder, and given by no
// other task.
HWS_EXPORT SEM_ID semMCreate(int options);
HWS_EXPORT SEM_ID semBCreate(int options, SEM_B_STATE initialState);

// The counting semaphore of that name. The first call creates it with `initialCount`, and it is never deleted.
HWS_EXPORT SEM_ID semOpen(const char* name, int initialCount);

// Tasks that pend on a binary semaphore fail with EIDRM. No task may wait for a mutex semaphore that is being deleted.
HWS_EXPORT STATUS semDelete(SEM_ID semaphore);

// Fails with EAGAIN under NO_WAIT, and with ETIMEDOUT after a time-out.
HWS_EXPORT STATUS semTake(SEM_ID semaphore, int timeout);
HWS_EXPORT STATUS semGive(SEM_ID semaphore);

// Lets the takes of all pending tasks succeed, and leaves the count alone. Not for mutex semaphores.
HWS_EXPORT STATUS semFlush(SEM_ID semaphore);

// How many takes would succeed at once, or ERROR. Not for mutex semaphores.
HWS_EXPORT int semCount(SEM_ID semaphore);
