#include "Servers/in/Neo/hwsInProcessClientCfg/ClientTransaction.h"

#include "Common/ScopeExit.h"
#include "Common/Trace.h"
#include "Servers/in/Neo/hwsConfiguration/Configuration.h"

// The revert waits for the operation under way, whose experts may hand work to tasks that write through this client.
HRESULT ClientTransaction::XTurn::Revert() const {
    const HRESULT result = LetOthersWrite([&] { return m_Transaction.m_Configuration.WaitAndRevert(); });
    if (!WasJoined()) Finish();
    return result;
}

HRESULT ClientTransaction::XTurn::LetOthersWrite(FunctionRef<HRESULT> run) const {
    ClientTransaction& transaction = m_Transaction;
    transaction.m_Committer = ThreadId::getCurrent();
    transaction.m_WritesMeanwhile = 0;
    m_Lock.unlock();

    const ScopeExit resume([&] {
        m_Lock.lock();
        transaction.m_Committer = ThreadId();
        transaction.m_Resumed.notify_all();
    });
    return run();
}

std::unique_lock<zo::bsl::Mutex> ClientTransaction::TakeTurn(bool toEnd) {
    std::unique_lock lock(m_TurnMutex);
    if (!toEnd && m_Committer != ThreadId()) {
        ++m_WritesMeanwhile;
    } else {
        m_Resumed.wait(lock, [&] { return m_Committer == ThreadId() || m_Committer.isCurrent(); });
    }
    return lock;
}

ClientTransaction::XTurn ClientTransaction::Enter(bool toEnd) {
    for (;;) {
        m_Configuration.GetTransactionLock(m_Client);
        std::unique_lock lock = TakeTurn(toEnd);

        // The task whose turn it was may have ended the transaction.
        if (!m_Configuration.OwnsTransactionLock(m_Client)) continue;

        m_JoinedByObserver |= EventsTask().isCurrent();
        return XTurn(*this, std::move(lock), /*isFirst=*/!std::exchange(m_IsOpen, true));
    }
}

void ClientTransaction::Unlock() {
    const auto lock = TakeTurn(/*toEnd=*/true);
    m_IsOpen = false;
    m_JoinedByObserver = false;
    m_Configuration.ReleaseTransactionLock(m_Client);
}

void ClientTransaction::Abandon() noexcept {
    const auto lock = TakeTurn(/*toEnd=*/true);
    if (!m_IsOpen) return;

    try {
        m_Configuration.WaitAndRevert();
    } catch (...) {
        HWS_TRACE(kTraceError, "failed to revert the changes of a released client");
    }
    Unlock();
}

void ClientTransaction::AbandonUnlessObserved() noexcept {
    const auto lock = TakeTurn(/*toEnd=*/true);
    if (!m_JoinedByObserver) Abandon();
}
