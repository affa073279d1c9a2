#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "Common/FunctionRef.h"
#include "hws/Guid.h"
#include "hws/Result.h"
#include "zo/bsl/Mutex.h"
#include "zo/bsl/osdep/ThreadId.h"

class ChwsCfgConfiguration;

// One client's hold on the transaction lock, from its first write to its commit or revert.
//
// All the tasks of a client share its transaction, but work in it one at a time. Otherwise one of them could give the
// lock away while another is still writing or committing. While a commit or run is under way, though, its experts may
// hand work to other tasks that write through the client: those writes go in, and only the end of the transaction
// waits.
class ClientTransaction {
public:
    // While it lives, the client owns the lock and no other of its tasks can give that back.
    class [[nodiscard]] XTurn {
    public:
        // Whether the client had no transaction before this turn.
        bool IsFirst() const { return m_IsFirst; }

        // Gives the lock back.
        void Finish() const { m_Transaction.Unlock(); }

        // Undoes what is pending and gives the lock back, unless another task wrote while it waited for an operation
        // to end. When an exception passes, the client keeps the lock: its changes may still be there, and must not
        // fall to another client.
        HRESULT Revert() const;

        // Lets the client's other tasks write, but not end the transaction, while `run` commits or runs the experts.
        HRESULT LetOthersWrite(FunctionRef<HRESULT> run) const;

        // Whether another task wrote meanwhile. What it wrote may have come too late for the commit, so the client
        // keeps its transaction, just as if the write had waited for the commit.
        bool WasJoined() const { return m_Transaction.m_WritesMeanwhile != 0; }

    private:
        friend ClientTransaction;
        XTurn(ClientTransaction& transaction, std::unique_lock<zo::bsl::Mutex> lock, bool isFirst)
            : m_Transaction(transaction), m_Lock(std::move(lock)), m_IsFirst(isFirst) {}

        ClientTransaction& m_Transaction;
        mutable std::unique_lock<zo::bsl::Mutex> m_Lock;
        const bool m_IsFirst;
    };

    ClientTransaction(ChwsCfgConfiguration& configuration, const _GUID& client)
        : m_Configuration(configuration), m_Client(client) {}

    // Waits for the lock. The client keeps it after the turn. A turn that is to end the transaction also waits for
    // another task's commit or run.
    XTurn Enter(bool toEnd = false);

    // Gives the lock back, if the client has it, and leaves what is pending alone.
    void Unlock();

    // Undoes the open transaction, if there is one, and frees the lock whatever happens.
    void Abandon() noexcept;

    // The same, unless the client's observers have a share in the transaction and may be about to commit it.
    void AbandonUnlessObserved() noexcept;

    // The calling task is the one that runs the client's observers.
    void NoteEventsTask() { m_EventsTask = zo::bsl::osdep::ThreadId::getCurrent(); }
    zo::bsl::osdep::ThreadId EventsTask() const { return m_EventsTask; }

private:
    using ThreadId = zo::bsl::osdep::ThreadId;

    // The turn, once no other task is committing, unless it is for a single write.
    std::unique_lock<zo::bsl::Mutex> TakeTurn(bool toEnd);

    // Gives up `turn`, which the calling task holds once, while `run` goes on, and takes it again.
    HRESULT LetOthersWrite(std::unique_lock<zo::bsl::Mutex>& turn, FunctionRef<HRESULT> run);
    void Abandon(std::unique_lock<zo::bsl::Mutex>& turn) noexcept;

    ChwsCfgConfiguration& m_Configuration;
    const _GUID m_Client;
    std::atomic<zo::bsl::osdep::ThreadId> m_EventsTask{zo::bsl::osdep::ThreadId()};

    zo::bsl::Mutex m_TurnMutex;  // never held while waiting for the transaction lock or for another task
    std::condition_variable_any m_Resumed;
    bool m_IsOpen = false;
    bool m_JoinedByObserver = false;
    ThreadId m_Committer;  // the task whose commit or run lets others write, if any
    uint32_t m_WritesMeanwhile = 0;
};
