#pragma once

#include <sys/mman.h>

#include <new>
#include <type_traits>

// A value that a test shares with the boots that it starts later, for handing results from one to the next. It begins
// as T{}, and must hold no pointers.
template <typename T>
class SharedValue {
public:
    static_assert(std::is_trivially_destructible_v<T>);

    SharedValue() {
        void* memory = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        m_Value = new (memory) T{};
    }
    ~SharedValue() { munmap(m_Value, sizeof(T)); }
    SharedValue(const SharedValue&) = delete;
    SharedValue& operator=(const SharedValue&) = delete;

    T& operator*() const { return *m_Value; }
    T* operator->() const { return m_Value; }

private:
    T* m_Value;
};
