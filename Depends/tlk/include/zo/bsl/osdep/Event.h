// An event by which tasks wake one another.
#pragma once

#include <cstdint>

#include "zo/bsl/osdep/OwnedSemaphore.h"

namespace zo::bsl::osdep {

// A manual-reset event stays set until it is reset, and releases every waiter. An auto-reset event keeps at most one
// signal, which one wait consumes.
//
// Any number of tasks may use it at once, and a task whose wait has returned may destroy it even if set() has not yet.
// Only construction throws (PosixError).
class Event {
public:
    Event(bool manualReset, bool initialState);

    void set();
    void reset();

    void wait();

    // Answers whether the event was set in time. No time-out is endless: 0xFFFFFFFF is only a very long one.
    bool wait(uint32_t milliseconds);
    bool tryWait() { return wait(0); }

    // Consumes nothing.
    bool isSet() const;

    // Resets an auto-reset event, and leaves a manual-reset one alone.
    void consumeSignal();

private:
    bool waitTicks(int ticks);

    OwnedSemaphore m_semaphore;  // The state of an auto-reset event. That of a manual-reset one is always empty.
    const bool m_manualReset;
    bool m_signalled;  // The state of a manual-reset event, guarded by taskLock().
};

}  // namespace zo::bsl::osdep
