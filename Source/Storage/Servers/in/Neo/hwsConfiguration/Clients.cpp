// What the configuration does for its clients: the transaction lock, client transactions and change numbers.
#include "Servers/in/Neo/hwsConfiguration/Configuration.h"

// Blocks for as long as another client owns the lock; no time limit applies.
HRESULT ChwsCfgConfiguration::GetTransactionLock(_GUID owner) {
    m_ClientLock.Acquire(owner);
    return S_OK;
}

// S_OK says nothing about ownership: the answer is the same when `owner` does not hold the lock.
HRESULT ChwsCfgConfiguration::ReleaseTransactionLock(_GUID owner) {
    m_ClientLock.Release(owner);
    return S_OK;
}

// More than a question: when `available` comes back nonzero, the transaction has begun or gone one
// level deeper, and a ClientTransactionComplete has to match it.
HRESULT ChwsCfgConfiguration::IsClientTransactionAvailable(const char16_t* group, uint32_t process, uintptr_t thread,
                                                           int32_t* available, uint32_t* changeNumber) {
    return m_Groups.BeginTransaction(group, {process, thread}, available, changeNumber);
}

HRESULT ChwsCfgConfiguration::ClientTransactionComplete(const char16_t* group, uint32_t process, uintptr_t thread) {
    return ClientTransactionComplete2(group, process, thread, true);
}

// With `checkOwner` 0, a transaction can be ended from another process or thread, whatever its
// nesting.
HRESULT ChwsCfgConfiguration::ClientTransactionComplete2(const char16_t* group, uint32_t process, uintptr_t thread,
                                                         int32_t checkOwner) {
    return m_Groups.EndTransaction(group, {process, thread}, checkOwner != 0);
}

HRESULT ChwsCfgConfiguration::GetCurrentChangeNumber(const char16_t* group, uint32_t* changeNumber) {
    return m_Groups.GetNumber(group, changeNumber);
}

HRESULT ChwsCfgConfiguration::IncrementChangeNumber(const char16_t* group, uint32_t* changeNumber) {
    return m_Groups.IncrementNumber(group, changeNumber);
}

// Null or an empty name means no active group, and Stamp then leaves the lists of later commits
// unnumbered.
HRESULT ChwsCfgConfiguration::SetActiveGroup(const char16_t* group) {
    m_Groups.SetActive(group);
    return S_OK;
}

HRESULT ChwsCfgConfiguration::QueueChanges(IhwsChangeList* changes) {
    return Forward(&IhwsAsyncChangeNotifier::QueueChanges, changes);
}
