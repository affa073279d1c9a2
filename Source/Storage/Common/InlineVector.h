#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

// A sequence whose first N elements lie inside it, so that a short one costs no allocation of its own. Beyond N they
// move to the heap, and the room doubles each time it runs out. Moving an element must not throw.
//
// Only ReserveOneMore, push_back and copying can throw, and then nothing has changed; push_back after ReserveOneMore
// cannot.
template <typename T, size_t N>
class InlineVector {
public:
    InlineVector() = default;
    InlineVector(const InlineVector& other) {
        try {
            Reserve(other.size());
            for (const T& item : other) push_back(item);
        } catch (...) {
            Release();  // The destructor does not run for a constructor that throws.
            throw;
        }
    }
    InlineVector& operator=(const InlineVector&) = delete;
    ~InlineVector() { Release(); }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }

    void ReserveOneMore() {
        if (m_Size == m_Capacity) Reserve(2 * m_Capacity);
    }

    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }

    template <typename Item>
    void emplace_back(Item&& item) {
        ReserveOneMore();
        new (m_Data + m_Size) T(std::forward<Item>(item));
        ++m_Size;
    }

    void erase(T* position) {
        std::move(position + 1, end(), position);
        m_Data[--m_Size].~T();
    }

    void clear() {
        std::destroy(begin(), end());
        m_Size = 0;
    }

private:
    T* Inline() { return reinterpret_cast<T*>(m_Storage); }
    bool IsOnHeap() const { return m_Data != reinterpret_cast<const T*>(m_Storage); }

    void Release() noexcept {
        clear();
        if (IsOnHeap()) ::operator delete(m_Data);
    }

    void Reserve(size_t capacity) {
        if (capacity <= m_Capacity) return;
        T* const moved = static_cast<T*>(::operator new(capacity * sizeof(T)));
        std::uninitialized_move(begin(), end(), moved);
        std::destroy(begin(), end());
        if (IsOnHeap()) ::operator delete(m_Data);
        m_Data = moved;
        m_Capacity = capacity;
    }

    alignas(T) std::byte m_Storage[N * sizeof(T)];
    T* m_Data = Inline();
    size_t m_Size = 0;
    size_t m_Capacity = N;
};
