// An event that all modules of the system share by its name.
#pragma once

#include <cstdint>

#include "Kernel/Semaphore.h"
#include "zo/bsl/StringBase.h"

namespace zo::bsl::osdep {

// The event is set while the count of its named semaphore is above 0. Each set() adds one; each reset(), and each
// successful wait on an auto-reset event, takes one away. The count outlives the objects, but not the boot.
//
// Any number of tasks may use it at once. Failures throw PosixError.
class NamedEvent {
public:
    static constexpr uint32_t kWaitForever = 0xFFFFFFFF;

    // The initial state counts only for the first use of the name.
    NamedEvent(const WString& name, bool manualReset, bool initialState);

    void set();
    void reset();
    bool isSet() const;
    bool tryWait();

    // Answers whether the event was set in time. It looks every 50 ms, except that an endless wait on an auto-reset
    // event blocks.
    bool wait(uint32_t milliseconds = kWaitForever);

    // Resets an auto-reset event, and leaves a manual-reset one alone.
    void consumeSignal();

private:
    SEM_ID m_semaphore;
    bool m_manualReset;
};

}  // namespace zo::bsl::osdep
