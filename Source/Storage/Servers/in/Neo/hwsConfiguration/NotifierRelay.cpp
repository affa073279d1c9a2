#include "Servers/in/Neo/hwsConfiguration/NotifierRelay.h"

#include <mutex>
#include <utility>

// Registering waits for nothing, and so is done under the lock. Leaving the old store waits for its events task if that
// is telling this relay, and one of the notifiers told may want the lock.
Ref<IhwsChangeListSource> NotifierRelay::Switch(IhwsStorage* storage) {
    const std::lock_guard lock(m_SourceMutex);
    Ref<IhwsChangeListSource> left =
        std::exchange(m_Source, storage ? TryQuery<IhwsChangeListSource>(storage) : nullptr);
    if (m_Listening && m_Source) m_Source->AddNotifier(this);
    if (!m_Listening) left = nullptr;
    return left;
}

// The old store's last reference may go here.
void NotifierRelay::Leave(Ref<IhwsChangeListSource> left) {
    if (left) left->RemoveNotifier(this);
    left = nullptr;
}

void NotifierRelay::Listen() {
    const std::lock_guard lock(m_SourceMutex);
    if (!m_Listening && m_Source) m_Source->AddNotifier(this);
    m_Listening = true;
}

HRESULT NotifierRelay::Add(IhwsChangeListNotifier* notifier) {
    if (!notifier) return E_POINTER;

    Listen();
    m_Notifiers.Add(Ref(notifier));
    return S_OK;
}

HRESULT NotifierRelay::Remove(IhwsChangeListNotifier* notifier, bool mayWait) {
    if (!notifier) return E_POINTER;

    // A call that is under way keeps its own reference, so the removal may let go of the list's at once.
    {
        Ref<IhwsChangeListNotifier> removed;
        if (!m_Notifiers.Take(notifier, removed)) return E_FAIL;
    }
    if (!mayWait) return m_Notifiers.IsCalledByAnother(notifier) ? S_FALSE : S_OK;
    m_Notifiers.WaitForCallsTo(notifier);
    return S_OK;
}

HRESULT NotifierRelay::NotifyChanges(IhwsChangeList* changes) {
    m_Notifiers.TellEach([&](IhwsChangeListNotifier* notifier) { notifier->NotifyChanges(changes); });
    return S_OK;
}
