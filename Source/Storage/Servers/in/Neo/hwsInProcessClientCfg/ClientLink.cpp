#include "Servers/in/Neo/hwsInProcessClientCfg/ClientLink.h"

#include <mutex>

#include "Servers/in/Neo/hwsInProcessClientCfg/ClientCfg.h"

// The client's pins may run out meanwhile, but its memory stays until it has severed the link, which waits for the
// lock. Only the client's own let-go pins it again from none (Lifetime::Repin), and a call that reaches it then finds
// it closed.
ChwsInProcessClientCfg* ClientLink::Reach() {
    const std::lock_guard lock(m_Mutex);
    return m_Client && m_Client->TryPin() ? m_Client : nullptr;
}

void ClientLink::Leave(ChwsInProcessClientCfg& client) {
    client.Unpin();
}

void ClientLink::Sever() {
    const std::lock_guard lock(m_Mutex);
    m_Client = nullptr;
}

HRESULT ClientHandle::WrapObject(IhwsObject* inner, IhwsObject** outer) const {
    return With([&](ChwsInProcessClientCfg& client) { return client.WrapObject(inner, outer); });
}

HRESULT ClientNotifier::NotifyChanges(IhwsChangeList* changes) {
    return m_Client.With([&](ChwsInProcessClientCfg& client) { return client.NotifyChanges(changes); });
}
