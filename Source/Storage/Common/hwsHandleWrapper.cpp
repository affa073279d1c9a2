/*
 * Keeps one event of either kind behind a mutex and gives out its address as an integer. Both
 * factory functions go through Create, which sets the holder before the wrapper is handed out, so
 * a wrapper obtained from them has a non-zero handle.
 */
#include "Common/hwsHandleWrapper.h"

#include <mutex>
#include <utility>

namespace {

uintptr_t AddressOf(const ChwsHandleWrapper::Holder& holder) {
    return std::visit([](const auto& owner) { return reinterpret_cast<uintptr_t>(owner.get()); }, holder);
}

}  // namespace

HRESULT ChwsHandleWrapper::CreateForEvent(std::unique_ptr<EventHolder> holder, IhwsHandleWrapper** wrapper) {
    return Create(std::move(holder), wrapper);
}

HRESULT ChwsHandleWrapper::CreateForNamedEvent(std::unique_ptr<NamedEventHolder> holder, IhwsHandleWrapper** wrapper) {
    return Create(std::move(holder), wrapper);
}

HRESULT ChwsHandleWrapper::Create(Holder holder, IhwsHandleWrapper** wrapper) {
    if (!wrapper) return E_POINTER;
    *wrapper = nullptr;

    auto created = MakeRef<ChwsHandleWrapper>();
    HWS_RETURN_IF_FAILED(created->SetHandle(std::move(holder)));
    *wrapper = created.detach();
    return S_OK;
}

HRESULT ChwsHandleWrapper::SetHandle(Holder holder) {
    if (AddressOf(holder) == 0) return E_INVALIDARG;
    const std::lock_guard lock(m_Mutex);
    // The previous holder is destroyed here, so an address that GetHandle answered earlier must
    // not be used after a replacement.
    m_Holder = std::move(holder);
    return S_OK;
}

HRESULT ChwsHandleWrapper::GetHandle(uintptr_t* handle) {
    if (!handle) return E_POINTER;
    const std::lock_guard lock(m_Mutex);
    *handle = AddressOf(m_Holder);
    return S_OK;
}
