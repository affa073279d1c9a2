#pragma once

#include <vector>

#include "hws/Implements.h"
#include "hws/Storage.h"
#include "zo/bsl/Mutex.h"

// Passes the change lists of a store on to the notifiers of its configuration. It is a member of that configuration,
// so the reference that the store takes on it and never gives back means nothing.
//
// Once it listens to a store, it does so until it is moved to another. Leaving with the last notifier would mean
// waiting for the events task, on which that notifier's owner may just be ending.
//
// Any task may call, and a notifier may remove itself or another while it is being told.
class NotifierRelay final : public Implements<IhwsChangeListNotifier> {
public:
    NotifierRelay() = default;
    ~NotifierRelay() override = default;

    // The store, which may be null, must stay alive until the next call.
    void MoveTo(IhwsStorage* storage);

    // Starts listening to the store. That waits for its events task, and cannot be done on it.
    void Listen();

    HRESULT Add(IhwsChangeListNotifier* notifier);

    // The notifier is not called once this has returned. E_FAIL: it was not added.
    HRESULT Remove(IhwsChangeListNotifier* notifier);

    HRESULT NotifyChanges(IhwsChangeList* changes) override;

private:
    using Notifiers = std::vector<Ref<IhwsChangeListNotifier>>;

    void Destroy() override {}
    Notifiers::iterator Find(IhwsChangeListNotifier* notifier);

    zo::bsl::Mutex m_SourceMutex;  // held while waiting for the events task, so no delivery takes it
    Ref<IhwsChangeListSource> m_Source;
    bool m_Listening = false;

    zo::bsl::Mutex m_NotifierMutex;  // held during a delivery
    Notifiers m_Notifiers;
};
