#include "Servers/in/Neo/hwsConfiguration/NotifierRelay.h"

#include <algorithm>
#include <mutex>
#include <utility>

void NotifierRelay::MoveTo(IhwsStorage* storage) {
    const std::lock_guard lock(m_SourceMutex);
    if (m_Listening && m_Source) m_Source->RemoveNotifier(this);
    m_Source = storage ? TryQuery<IhwsChangeListSource>(storage) : nullptr;
    if (m_Listening && m_Source) m_Source->AddNotifier(this);
}

void NotifierRelay::Listen() {
    const std::lock_guard lock(m_SourceMutex);
    if (!m_Listening && m_Source) m_Source->AddNotifier(this);
    m_Listening = true;
}

HRESULT NotifierRelay::Add(IhwsChangeListNotifier* notifier) {
    if (!notifier) return E_POINTER;

    Listen();
    const std::lock_guard lock(m_NotifierMutex);
    m_Notifiers.emplace_back(notifier);
    return S_OK;
}

HRESULT NotifierRelay::Remove(IhwsChangeListNotifier* notifier) {
    if (!notifier) return E_POINTER;

    Ref<IhwsChangeListNotifier> removed;  // released after the lock
    const std::lock_guard lock(m_NotifierMutex);
    const auto found = Find(notifier);
    if (found == m_Notifiers.end()) return E_FAIL;

    removed = std::move(*found);
    m_Notifiers.erase(found);
    return S_OK;
}

HRESULT NotifierRelay::NotifyChanges(IhwsChangeList* changes) {
    const std::lock_guard lock(m_NotifierMutex);
    for (const Ref<IhwsChangeListNotifier>& notifier : Notifiers(m_Notifiers)) {
        if (Find(notifier.get()) != m_Notifiers.end()) notifier->NotifyChanges(changes);
    }
    return S_OK;
}

NotifierRelay::Notifiers::iterator NotifierRelay::Find(IhwsChangeListNotifier* notifier) {
    return std::find_if(m_Notifiers.begin(), m_Notifiers.end(),
                        [&](const auto& held) { return held.get() == notifier; });
}
