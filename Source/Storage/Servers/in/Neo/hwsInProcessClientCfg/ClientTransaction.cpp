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
    return m_Transaction.LetOthersWrite(m_Lock, run);
}

HRESULT ClientTransaction::LetOthersWrite(std::unique_lock<zo::bsl::Mutex>& turn, FunctionRef<HRESULT> run) {
    m_Committer = ThreadId::getCurrent();
    m_WritesMeanwhile = 0;
    turn.unlock();

    const ScopeExit resume([&] {
        turn.lock();
        m_Committer = ThreadId();
        m_Resumed.notify_all();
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
    auto turn = TakeTurn(/*toEnd=*/true);
    Abandon(turn);
}

void ClientTransaction::AbandonUnlessObserved() noexcept {
    auto turn = TakeTurn(/*toEnd=*/true);
    if (!m_JoinedByObserver) Abandon(turn);
}

// As for a Revert, the client's other tasks may write while the revert waits for an operation; what they wrote is
// undone in turn.
void ClientTransaction::Abandon(std::unique_lock<zo::bsl::Mutex>& turn) noexcept {
    if (!m_IsOpen) return;

    try {
        do {
            LetOthersWrite(turn, [&] { return m_Configuration.WaitAndRevert(); });
        } while (m_WritesMeanwhile != 0);
    } catch (...) {
        HWS_TRACE(kTraceError, "failed to revert the changes of a released client");
    }
    Unlock();
}
