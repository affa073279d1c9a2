// Owners for what the interfaces hand out.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "hws/Unknown.h"

// Holds one reference on a T, or nothing. T is anything with AddRef and Release.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}

    // Takes a reference of its own.
    explicit Ref(T* object) : m_Object(object) {
        if (m_Object) m_Object->AddRef();
    }

    // Takes over the caller's reference.
    static Ref Adopt(T* object) {
        Ref adopted;
        adopted.m_Object = object;
        return adopted;
    }

    Ref(const Ref& other) : Ref(other.m_Object) {}
    Ref(Ref&& other) noexcept : m_Object(other.detach()) {}

    template <typename Derived, typename = std::enable_if_t<std::is_convertible_v<Derived*, T*>>>
    Ref(Ref<Derived> other) noexcept : m_Object(other.detach()) {}

    Ref& operator=(Ref other) noexcept {
        std::swap(m_Object, other.m_Object);
        return *this;
    }

    ~Ref() { reset(); }

    T* get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

    void reset() {
        if (T* object = detach()) object->Release();
    }

    // Gives the reference to the caller.
    [[nodiscard]] T* detach() { return std::exchange(m_Object, nullptr); }

    // Lets go of what is held and serves as an out-parameter: object->GetClass(type.put()).
    T** put() {
        reset();
        return &m_Object;
    }

private:
    T* m_Object = nullptr;
};

// QueryInterface with the id that belongs to the type. `out` is empty after a failure.
template <typename Interface, typename Source>
HRESULT Query(Source* source, Ref<Interface>& out) {
    void* answer = nullptr;
    const HRESULT result = source->QueryInterface(InterfaceTraits<Interface>::ID(), &answer);
    out = Ref<Interface>::Adopt(Succeeded(result) ? static_cast<Interface*>(answer) : nullptr);
    return result;
}

// The same for a caller who does not care why an interface is refused.
template <typename Interface, typename Source>
Ref<Interface> TryQuery(Source* source) {
    Ref<Interface> answer;
    Query(source, answer);
    return answer;
}
