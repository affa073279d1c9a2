#pragma once

#include "Common/NotifierList.h"
#include "hws/Implements.h"
#include "hws/Storage.h"
#include "zo/bsl/Mutex.h"

// Passes the change lists of a store on to the notifiers of its configuration. It is a member of that configuration,
// so the reference that the store takes on it and never gives back means nothing.
//
// Once it listens to a store, it does so until it is moved to another. Leaving with the last notifier would mean
// waiting for the events task, on which that notifier's owner may just be ending.
//
// Any task may call, and a notifier may remove itself or another while it is being told. The notifiers are told with no
// lock held, so they may write through a client, and a client may be made or released meanwhile.
class NotifierRelay final : public Implements<IhwsChangeListNotifier> {
public:
    NotifierRelay() = default;
    ~NotifierRelay() override = default;

    // The store, which may be null, must stay alive until the next call. Leaving the old store waits for a call of its
    // events task to this relay, whose notifiers may wait for a transaction; Switch listens to the new store at once
    // and leaves the old one to its caller, which lets go of it once it holds no lock that such a transaction needs.
    void MoveTo(IhwsStorage* storage) { Leave(Switch(storage)); }
    [[nodiscard]] Ref<IhwsChangeListSource> Switch(IhwsStorage* storage);
    void Leave(Ref<IhwsChangeListSource> left);

    // Starts listening to the store. That cannot be done on its events task.
    void Listen();

    HRESULT Add(IhwsChangeListNotifier* notifier);

    // No call to the notifier begins once this has returned, and the relay lets go of it. A call under way on another
    // task is waited for if `mayWait`: S_OK then means that none is under way any more. Otherwise S_FALSE says that
    // one is, and keeps the notifier alive until it ends. E_FAIL: it was not added.
    HRESULT Remove(IhwsChangeListNotifier* notifier, bool mayWait);

    HRESULT NotifyChanges(IhwsChangeList* changes) override;

private:
    void Destroy() override {}

    zo::bsl::Mutex m_SourceMutex;  // guards the two below
    Ref<IhwsChangeListSource> m_Source;
    bool m_Listening = false;

    NotifierList<Ref<IhwsChangeListNotifier>> m_Notifiers;
};
