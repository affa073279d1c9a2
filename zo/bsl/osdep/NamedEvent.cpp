#include "zo/bsl/osdep/NamedEvent.h"

#include <algorithm>
#include <cerrno>

#include "zo/bsl/osdep/OSException.h"
#include "zo/bsl/osdep/Sleep.h"

namespace zo::bsl::osdep {
namespace {

constexpr uint32_t kPollMilliseconds = 50;

[[noreturn]] void fail(int32_t line) {
    exception::throwAt(PosixError(), "zo/bsl/osdep/NamedEvent", line);
}

bool tryTake(SEM_ID semaphore, int32_t line) {
    if (semTake(semaphore, NO_WAIT) == OK) return true;
    if (errno != EAGAIN) fail(line);
    return false;
}

}  // namespace

NamedEvent::NamedEvent(const WString& name, bool manualReset, bool initialState)
    : m_semaphore(semOpen(String(name).c_str(), initialState ? 1 : 0)), m_manualReset(manualReset) {
    if (!m_semaphore) fail(154);
}

void NamedEvent::set() {
    if (semGive(m_semaphore) != OK) fail(168);
}

void NamedEvent::reset() {
    tryTake(m_semaphore, 175);
}

bool NamedEvent::isSet() const {
    const int count = semCount(m_semaphore);
    if (count == ERROR) fail(182);
    return count > 0;
}

bool NamedEvent::tryWait() {
    return m_manualReset ? isSet() : tryTake(m_semaphore, 198);
}

bool NamedEvent::wait(uint32_t milliseconds) {
    const bool endless = milliseconds == kWaitForever;
    if (endless && !m_manualReset) {
        if (semTake(m_semaphore, WAIT_FOREVER) != OK) fail(259);
        return true;
    }
    for (uint32_t remaining = milliseconds; !tryWait();) {
        sleep(std::min(remaining, kPollMilliseconds));
        if (remaining < kPollMilliseconds) return tryWait();
        if (!endless) remaining -= kPollMilliseconds;
    }
    return true;
}

void NamedEvent::consumeSignal() {
    if (!m_manualReset) reset();
}

}  // namespace zo::bsl::osdep
