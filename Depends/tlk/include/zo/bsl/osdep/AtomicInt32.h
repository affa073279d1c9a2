// A counter that any task may change without a lock. Its arithmetic wraps.
#pragma once

#include <atomic>
#include <cstdint>

namespace zo::bsl::osdep {

class AtomicInt32 {
public:
    constexpr explicit AtomicInt32(int32_t initial = 0) : m_value(initial) {}

    // These answer the new value.
    int32_t increment() { return ++m_value; }
    int32_t decrement() { return --m_value; }

    int32_t get() const { return m_value.load(); }
    void set(int32_t value) { m_value.store(value); }

    // These answer the value that they found.
    int32_t exchange(int32_t value) { return m_value.exchange(value); }
    int32_t compareExchange(int32_t expected, int32_t desired) {
        m_value.compare_exchange_strong(expected, desired);
        return expected;
    }

    bool operator==(int32_t operand) const { return get() == operand; }
    bool operator!=(int32_t operand) const { return get() != operand; }
    bool operator>(int32_t operand) const { return get() > operand; }
    bool operator>=(int32_t operand) const { return get() >= operand; }

private:
    std::atomic<int32_t> m_value;
};

}  // namespace zo::bsl::osdep
