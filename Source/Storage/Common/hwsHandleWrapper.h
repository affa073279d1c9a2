// An event that two tasks share, and that lasts until both have let go of it.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>

#include "hws/Implements.h"
#include "hws/Observers.h"
#include "zo/bsl/Mutex.h"
#include "zo/bsl/StringBase.h"
#include "zo/bsl/osdep/Event.h"
#include "zo/bsl/osdep/NamedEvent.h"

// A handle is the address of one of these two.
struct EventHolder {
    zo::bsl::osdep::Event event;
};

struct NamedEventHolder {
    zo::bsl::osdep::NamedEvent event;
    zo::bsl::WString name;
};

// Any task may call. A null holder answers E_INVALIDARG.
class ChwsHandleWrapper final : public Implements<IhwsHandleWrapper> {
public:
    using Holder = std::variant<std::unique_ptr<EventHolder>, std::unique_ptr<NamedEventHolder>>;

    static HRESULT CreateForEvent(std::unique_ptr<EventHolder> holder, IhwsHandleWrapper** wrapper);
    static HRESULT CreateForNamedEvent(std::unique_ptr<NamedEventHolder> holder, IhwsHandleWrapper** wrapper);

    HRESULT SetHandle(Holder holder);
    HRESULT GetHandle(uintptr_t* handle) override;

private:
    static HRESULT Create(Holder holder, IhwsHandleWrapper** wrapper);

    zo::bsl::Mutex m_Mutex;
    Holder m_Holder;
};
