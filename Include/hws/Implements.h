// The one implementation of IUnknown, for the server's own classes, observers and experts alike.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "hws/Ref.h"
#include "hws/Unknown.h"

// Besides interfaces, the list of an Implements<...> may hold these three.

// An interface that the class implements but QueryInterface does not hand out.
template <typename Interface>
struct Unlisted : Interface {};

// A class id that QueryInterface answers with the primary interface. A module knows its own objects by it.
template <const _GUID& ClassID>
struct KnownAs {};

// QueryInterface leaves its out-parameter alone when it refuses, instead of clearing it.
struct RefusalKeepsOut {};

// Counts references, and answers QueryInterface for each listed interface and for those that it extends:
//
//     class Watcher final : public Implements<IhwsStorageObserver2> { ... };
//     Ref<Watcher> watcher = MakeRef<Watcher>();
//
// The count starts at 1, the creator's reference. Any task may count and query.
template <typename Primary, typename... Others>
class Implements : public Primary, public Others... {
public:
    using PrimaryInterface = Primary;

    Implements(const Implements&) = delete;
    Implements& operator=(const Implements&) = delete;

    HRESULT QueryInterface(const _GUID& id, void** out) override {
        if (!out) return E_POINTER;

        void* found = nullptr;
        if (!((found = Find(static_cast<Primary*>(this), id)) || ... ||
              (found = Find(static_cast<Others*>(this), id)))) {
            if (!std::is_base_of_v<RefusalKeepsOut, Implements>) *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = found;
        return S_OK;
    }

    uint32_t AddRef() override { return m_References.fetch_add(1, std::memory_order_relaxed) + 1; }

    uint32_t Release() override {
        const uint32_t left = m_References.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) Destroy();
        return left;
    }

protected:
    Implements() = default;
    virtual ~Implements() = default;

    // Called by the last Release. A class that must die under a lock, or not at all, says so here.
    virtual void Destroy() { delete this; }

    // AddRef, unless the last reference has gone and the object is on its way out.
    bool AddRefIfAlive() {
        uint32_t count = m_References.load(std::memory_order_relaxed);
        while (count != 0 && !m_References.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
        }
        return count != 0;
    }

private:
    template <typename Interface>
    static void* Find(Interface* self, const _GUID& id) {
        if (id == InterfaceTraits<Interface>::ID()) return self;
        using Base = typename InterfaceTraits<Interface>::Base;
        if constexpr (std::is_void_v<Base>) {
            return nullptr;
        } else {
            return Find(static_cast<Base*>(self), id);
        }
    }

    template <const _GUID& ClassID>
    void* Find(KnownAs<ClassID>*, const _GUID& id) {
        return id == ClassID ? static_cast<Primary*>(this) : nullptr;
    }

    template <typename Interface>
    static void* Find(Unlisted<Interface>*, const _GUID&) {
        return nullptr;
    }

    static void* Find(RefusalKeepsOut*, const _GUID&) { return nullptr; }

    std::atomic<uint32_t> m_References{1};
};

// A new T with its first reference.
template <typename T, typename... Arguments>
Ref<T> MakeRef(Arguments&&... arguments) {
    return Ref<T>::Adopt(new T(std::forward<Arguments>(arguments)...));
}

// A new T straight into an out-parameter: S_OK, or E_OUTOFMEMORY and null.
template <typename T, typename Interface, typename... Arguments>
HRESULT HandOutNew(Interface** out, Arguments&&... arguments) {
    *out = nullptr;
    try {
        *out = new T(std::forward<Arguments>(arguments)...);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// The T behind an interface, if the object answers T's class id; otherwise nothing.
template <typename T, typename Source>
Ref<T> Recognize(Source* source, const _GUID& classID) {
    void* answer = nullptr;
    if (Failed(source->QueryInterface(classID, &answer))) return nullptr;
    return Ref<T>::Adopt(static_cast<T*>(static_cast<typename T::PrimaryInterface*>(answer)));
}
