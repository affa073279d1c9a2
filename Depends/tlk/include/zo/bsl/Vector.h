// The growable array of the base library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "zo/bsl/Memory.h"

namespace zo::bsl {

// Owns its block and its elements, but not what elements of pointer type point at. It takes no lock. When an
// allocation (std::bad_alloc) or the copy of an element throws, a growing vector stays as it was.
template <class T>
class Vector {
public:
    using value_type = T;
    using size_type = size_t;
    using iterator = T*;
    using const_iterator = const T*;

    Vector() = default;

    // Holds `count` value-initialised elements.
    explicit Vector(size_type count) : Vector(Capacity{count}) {
        m_end = std::uninitialized_value_construct_n(m_begin, count);
    }

    Vector(const Vector& other) : Vector(other, Capacity{other.size()}) {}
    Vector(Vector&& other) noexcept { swap(other); }

    Vector& operator=(Vector other) noexcept {
        swap(other);
        return *this;
    }

    ~Vector() {
        std::destroy(m_begin, m_end);
        deallocate(m_begin);
    }

    iterator begin() { return m_begin; }
    iterator end() { return m_end; }
    const_iterator begin() const { return m_begin; }
    const_iterator end() const { return m_end; }
    T* data() { return m_begin; }
    const T* data() const { return m_begin; }

    bool empty() const { return m_begin == m_end; }
    size_type size() const { return m_end - m_begin; }
    size_type capacity() const { return m_limit - m_begin; }

    // The index is not checked.
    T& operator[](size_type index) { return m_begin[index]; }
    const T& operator[](size_type index) const { return m_begin[index]; }

    // A full vector grows to 2 * size() + 1. The value may be one of its own elements.
    void push_back(const T& value) {
        if (m_end != m_limit) return appendCopies(1, value);
        Vector grown(*this, Capacity{2 * size() + 1});
        grown.appendCopies(1, value);
        swap(grown);
    }

    void reserve(size_type count) {
        if (count > capacity()) Vector(*this, Capacity{count}).swap(*this);
    }

    // Shrinking keeps the block. Growing always moves to a block of exactly `count` elements.
    void resize(size_type count, const T& value = T()) {
        if (count <= size()) return truncate(m_begin + count);
        Vector grown(*this, Capacity{count});
        grown.appendCopies(count - size(), value);
        swap(grown);
    }

    // Keeps the block and the order, and returns `first`.
    iterator erase(iterator first, iterator last) {
        if (first != last) truncate(std::move(last, m_end, first));
        return first;
    }

    iterator erase(iterator position) { return erase(position, position + 1); }

    // Releases the block too.
    void clear() noexcept { Vector().swap(*this); }

    void swap(Vector& other) noexcept {
        std::swap(m_begin, other.m_begin);
        std::swap(m_end, other.m_end);
        std::swap(m_limit, other.m_limit);
    }

private:
    struct Capacity {
        size_type count;
    };

    // The constructors that make elements delegate to this one, so that the destructor frees the block if they throw.
    explicit Vector(Capacity capacity) {
        constexpr size_t kElementSize = sizeof(T);  // NOLINT(bugprone-sizeof-expression): T may be a pointer.
        if (capacity.count == 0) return;
        if (capacity.count > PTRDIFF_MAX / kElementSize) throw std::bad_alloc();
        m_begin = m_end = static_cast<T*>(allocate(capacity.count * kElementSize));
        m_limit = m_begin + capacity.count;
    }

    Vector(const Vector& other, Capacity capacity) : Vector(capacity) {
        m_end = std::uninitialized_copy(other.begin(), other.end(), m_begin);
    }

    void appendCopies(size_type count, const T& value) { m_end = std::uninitialized_fill_n(m_end, count, value); }

    void truncate(iterator newEnd) {
        std::destroy(newEnd, m_end);
        m_end = newEnd;
    }

    T* m_begin = nullptr;
    T* m_end = nullptr;
    T* m_limit = nullptr;
};

}  // namespace zo::bsl
