#include "zo/bsl/osdep/Event.h"

#include "Kernel/Task.h"
#include "zo/bsl/osdep/Sleep.h"

namespace zo::bsl::osdep {

Event::Event(bool manualReset, bool initialState)
    : m_semaphore(semBCreate(SEM_Q_PRIORITY, initialState && !manualReset ? SEM_FULL : SEM_EMPTY)),
      m_manualReset(manualReset),
      m_signalled(initialState && manualReset) {}

void Event::set() {
    // The flag and the flush are one step. Between them, a task that saw the flag could destroy the event, or reset it
    // and be woken from its next wait.
    const ScopedTaskLock lock;
    if (m_manualReset) {
        m_signalled = true;
        semFlush(m_semaphore.get());
    } else {
        semGive(m_semaphore.get());
    }
}

void Event::reset() {
    const ScopedTaskLock lock;
    m_signalled = false;
    consumeSignal();
}

void Event::wait() {
    waitTicks(WAIT_FOREVER);
}

bool Event::wait(uint32_t milliseconds) {
    return waitTicks(toTicks(milliseconds));
}

bool Event::isSet() const {
    const ScopedTaskLock lock;
    return m_signalled || semCount(m_semaphore.get()) > 0;
}

void Event::consumeSignal() {
    if (!m_manualReset) semTake(m_semaphore.get(), NO_WAIT);
}

bool Event::waitTicks(int ticks) {
    const ScopedTaskLock lock;
    return m_signalled || semTake(m_semaphore.get(), ticks) == OK;
}

}  // namespace zo::bsl::osdep
