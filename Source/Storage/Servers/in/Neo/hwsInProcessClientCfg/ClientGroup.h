#pragma once

#include <cstdint>

#include "Common/FunctionRef.h"
#include "hws/Configuration.h"
#include "hws/OpenParameters.h"
#include "zo/bsl/Mutex.h"
#include "zo/bsl/StringBase.h"
#include "zo/bsl/osdep/ThreadId.h"

// One client's part in the group of its name: whether one of its tasks holds the client transaction, and the numbering
// of what that task commits. Any task may call, and none waits for another group member.
class ClientGroup {
public:
    ClientGroup(IhwsServerSynchronizedConfiguration& server, const _hwsStorageOpenParameters& parameters);

    // As in IhwsSynchronizedConfiguration.
    HRESULT CanClientTransact(int32_t* granted);
    HRESULT ClientTransactionComplete();

    // Ends the client transaction however deeply it is nested, unless the task `spared` holds it.
    void Abandon(zo::bsl::osdep::ThreadId spared = {}) noexcept;

    // These two number the changes only if the client asked for that and the calling task holds the client transaction.
    // The caller owns the transaction lock.
    HRESULT Commit(FunctionRef<HRESULT> commit);
    void Stamp(IhwsChangeList& changes);

private:
    bool NumbersCallersChanges();

    IhwsServerSynchronizedConfiguration& m_Server;
    const zo::bsl::WString m_Name;
    const bool m_GroupCommits;

    zo::bsl::Mutex m_Mutex;
    zo::bsl::osdep::ThreadId m_Holder;  // no task while the client does not hold the transaction
    uintptr_t m_HolderThread = 0;       // what the configuration knows that task by
    uint32_t m_Nesting = 0;
};
