#include "Servers/in/Neo/hwsInProcessClientCfg/ClientTransaction.h"

#include "Common/Trace.h"
#include "Servers/in/Neo/hwsConfiguration/Configuration.h"

HRESULT ClientTransaction::XTurn::Revert() const {
    const HRESULT result = m_Transaction.m_Configuration.WaitAndRevert();
    Finish();
    return result;
}

ClientTransaction::XTurn ClientTransaction::Enter() {
    for (;;) {
        m_Configuration.GetTransactionLock(m_Client);
        std::unique_lock lock(m_TurnMutex);

        // The task whose turn it was may have ended the transaction.
        if (!m_Configuration.OwnsTransactionLock(m_Client)) continue;

        m_JoinedByObserver |= EventsTask().isCurrent();
        return XTurn(*this, std::move(lock), /*isFirst=*/!std::exchange(m_IsOpen, true));
    }
}

void ClientTransaction::Unlock() {
    const std::lock_guard lock(m_TurnMutex);
    m_IsOpen = false;
    m_JoinedByObserver = false;
    m_Configuration.ReleaseTransactionLock(m_Client);
}

void ClientTransaction::Abandon() noexcept {
    const std::lock_guard lock(m_TurnMutex);
    if (!m_IsOpen) return;

    try {
        m_Configuration.WaitAndRevert();
    } catch (...) {
        HWS_TRACE(kTraceError, "failed to revert the changes of a released client");
    }
    Unlock();
}

void ClientTransaction::AbandonUnlessObserved() noexcept {
    const std::lock_guard lock(m_TurnMutex);
    if (!m_JoinedByObserver) Abandon();
}
