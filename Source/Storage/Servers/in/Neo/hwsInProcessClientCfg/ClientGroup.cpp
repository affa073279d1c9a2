/*
 * Keeps the client transaction, which the server grants by client name, re-entrant for the task
 * that holds it. A grant records the holder and its thread under m_Mutex; further requests from
 * that task only raise m_Nesting, and completions lower it before the server hears of one. Commit
 * and Stamp consult the same holder to decide whether the calling task's changes are numbered
 * under the client's name.
 */
#include "Servers/in/Neo/hwsInProcessClientCfg/ClientGroup.h"

#include <pthread.h>

#include <mutex>

#include "Common/ScopeExit.h"
#include "Common/Trace.h"

using zo::bsl::osdep::ThreadId;

namespace {

// The process number of every client that lives in the server's own process.
constexpr uint32_t kThisProcess = 0xABCDEFCC;

uintptr_t CallingThread() {
    return static_cast<uintptr_t>(pthread_self());
}

}  // namespace

ClientGroup::ClientGroup(IhwsServerSynchronizedConfiguration& server, const _hwsStorageOpenParameters& parameters)
    : m_Server(server),
      m_Name(parameters.ClientName() ? parameters.ClientName() : u""),
      m_GroupCommits((parameters.Options() & hwsOptionGroupCommits) != 0) {}

HRESULT ClientGroup::CanClientTransact(int32_t* granted) {
    if (!granted) return E_POINTER;
    *granted = false;
    if (m_Name.empty()) return HWS_E_INVALID_REQUEST;

    const std::lock_guard lock(m_Mutex);
    // The first grant leaves m_Nesting at 0 and only repeats count: after three grants it is 2,
    // two completions bring it to 0, and the third reaches the server.
    if (m_Holder.isCurrent()) {
        ++m_Nesting;
        *granted = true;
        return S_OK;
    }

    uint32_t changeNumber = 0;
    const HRESULT result =
        m_Server.IsClientTransactionAvailable(m_Name.c_str(), kThisProcess, CallingThread(), granted, &changeNumber);
    // A refusal may come with a success code, so the grant is tested too before a holder is
    // recorded.
    if (Failed(result) || !*granted) return result;

    m_Holder = ThreadId::getCurrent();
    m_HolderThread = CallingThread();
    return S_OK;
}

HRESULT ClientGroup::ClientTransactionComplete() {
    if (m_Name.empty()) return HWS_E_INVALID_REQUEST;

    const std::lock_guard lock(m_Mutex);
    if (m_Nesting > 0) {
        --m_Nesting;
        return S_OK;
    }

    const HRESULT result = m_Server.ClientTransactionComplete(m_Name.c_str(), kThisProcess, CallingThread());
    // After a failure the holder stays, so the task can try to complete again.
    if (Succeeded(result)) m_Holder = {};
    return result;
}

void ClientGroup::Abandon(ThreadId spared) noexcept {
    const std::lock_guard lock(m_Mutex);
    if (m_Holder == ThreadId() || m_Holder == spared) return;

    try {
        // The recorded thread is passed, since the caller may be another task than the holder.
        m_Server.ClientTransactionComplete(m_Name.c_str(), kThisProcess, m_HolderThread);
    } catch (...) {
        HWS_TRACE(kTraceError, "failed to end the client transaction of a released client");
    }
    m_Holder = {};
    m_Nesting = 0;
}

HRESULT ClientGroup::Commit(FunctionRef<HRESULT> commit) {
    if (!NumbersCallersChanges()) return commit();

    m_Server.SetActiveGroup(m_Name.c_str());
    // Clears the active group on a failed commit too, and on success only after the change number
    // has been read.
    const ScopeExit deactivate([&] { m_Server.SetActiveGroup(nullptr); });
    HWS_RETURN_IF_FAILED(commit());

    uint32_t changeNumber = 0;
    return m_Server.GetCurrentChangeNumber(m_Name.c_str(), &changeNumber);
}

void ClientGroup::Stamp(IhwsChangeList& changes) {
    if (!NumbersCallersChanges()) return;

    changes.SetGroupName(m_Name.c_str());
    uint32_t changeNumber = 0;
    // If the increment fails, the list keeps its group name but gets no number.
    if (Succeeded(m_Server.IncrementChangeNumber(m_Name.c_str(), &changeNumber))) changes.SetChangeNumber(changeNumber);
}

bool ClientGroup::NumbersCallersChanges() {
    const std::lock_guard lock(m_Mutex);
    return m_GroupCommits && m_Holder.isCurrent();
}
