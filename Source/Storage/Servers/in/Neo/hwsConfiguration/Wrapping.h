// The steps that every family of wrappers takes: results are wrapped on their way out, and arguments unwrapped on their
// way in. None allocates for more objects than there really are, and none leaks a reference when an exception passes.
//
// `wrap` is called as HRESULT wrap(Inner* inner, Outer** outer), and `unwrap` as
// HRESULT unwrap(IhwsObject* outer, Ref<IhwsObject>& inner). Neither is ever given a null object.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Common/ScopeExit.h"
#include "hws/Object.h"
#include "hws/Ref.h"

// Calls `call` with another interface of the object, or answers the object's refusal.
template <typename Interface, typename Source, typename Call>
HRESULT WithInterface(Source* source, Call call) {
    Ref<Interface> other;
    HWS_RETURN_IF_FAILED(Query(source, other));
    return call(*other);
}

// Hands out the wrapper of what fetch(T**) finds, with fetch's answer. `out` is null when it finds nothing.
template <typename T, typename Fetch, typename Wrap>
HRESULT HandOutWrapped(T** out, Fetch fetch, Wrap wrap) {
    if (!out) return E_POINTER;
    *out = nullptr;

    Ref<T> inner;
    const HRESULT result = fetch(inner.put());
    if (Failed(result) || !inner) return result;
    HWS_RETURN_IF_FAILED(wrap(inner.get(), out));
    return result;
}

// Releases the objects and sets their places to null.
inline void ReleaseAll(uint32_t count, IhwsObject** objects) {
    for (uint32_t i = 0; i < count; ++i) Ref<IhwsObject>::Adopt(std::exchange(objects[i], nullptr));
}

// Replaces each object by its wrapper, and leaves null places alone. After a failure all are released and null.
template <typename Wrap>
HRESULT WrapInPlace(uint32_t count, IhwsObject** objects, Wrap wrap) {
    ScopeExit undo([&] { ReleaseAll(count, objects); });
    for (uint32_t i = 0; i < count; ++i) {
        const auto inner = Ref<IhwsObject>::Adopt(std::exchange(objects[i], nullptr));
        if (inner) HWS_RETURN_IF_FAILED(wrap(inner.get(), &objects[i]));
    }
    undo.Dismiss();
    return S_OK;
}

// Lets fetch(uint32_t* fetched) fill the caller's array and wraps what it put there. `count` may be null.
template <typename Fetch, typename Wrap>
HRESULT HandOutAllWrapped(IhwsObject** objects, uint32_t* count, Fetch fetch, Wrap wrap) {
    if (!objects) return E_POINTER;
    if (count) *count = 0;

    uint32_t fetched = 0;
    const HRESULT result = fetch(&fetched);
    HWS_RETURN_IF_FAILED(result);
    HWS_RETURN_IF_FAILED(WrapInPlace(fetched, objects, wrap));
    if (count) *count = fetched;
    return result;
}

// Objects side by side, as the interfaces take them, with a reference on each.
class ObjectArray {
public:
    ObjectArray() = default;
    ~ObjectArray() { ReleaseAll(Count(), m_Objects.data()); }
    ObjectArray(const ObjectArray&) = delete;
    ObjectArray& operator=(const ObjectArray&) = delete;

    uint32_t Count() const { return static_cast<uint32_t>(m_Objects.size()); }
    IhwsObject* const* Data() const { return m_Objects.data(); }

    void Append(Ref<IhwsObject> object) {
        m_Objects.emplace_back();  // may throw, so the reference moves only afterwards
        m_Objects.back() = object.detach();
    }

    // Gives the references to the caller's array.
    void MoveTo(IhwsObject** objects) {
        for (IhwsObject* object : std::exchange(m_Objects, {})) *objects++ = object;
    }

private:
    std::vector<IhwsObject*> m_Objects;
};

// Calls use(IhwsObject* const*) with the objects inside the wrappers. A null entry answers E_INVALIDARG. A null or
// empty array is passed on as it is.
template <typename Unwrap, typename Use>
HRESULT WithAllUnwrapped(uint32_t count, IhwsObject* const* objects, Unwrap unwrap, Use use) {
    if (!objects || count == 0) return use(objects);

    ObjectArray unwrapped;
    for (uint32_t i = 0; i < count; ++i) {
        if (!objects[i]) return E_INVALIDARG;
        Ref<IhwsObject> inner;
        HWS_RETURN_IF_FAILED(unwrap(objects[i], inner));
        unwrapped.Append(std::move(inner));
    }
    return use(unwrapped.Data());
}
