// How the objects, classes, blobs and enumerators that a client hands out reach their client without counting it, so
// that they may outlive it.
#pragma once

#include <memory>
#include <utility>

#include "hws/Implements.h"
#include "hws/Object.h"
#include "hws/Observers.h"
#include "zo/bsl/Mutex.h"

class ChwsInProcessClientCfg;

// What a client shares with everything that it hands out. Any task may call.
//
// While the client lives, a call reaches it through the link and keeps it in memory until the call returns, however
// long it waits; the client's last Release does not wait for such a call, which may then be the one that frees the
// client. Once the client has gone, nothing reaches it any more.
class ClientLink {
public:
    explicit ClientLink(ChwsInProcessClientCfg& client) : m_Client(&client) {}
    ClientLink(const ClientLink&) = delete;
    ClientLink& operator=(const ClientLink&) = delete;

    // The client's own last step before its memory goes. After it, Reach finds nothing.
    void Sever();

private:
    friend class ClientHandle;

    // The client, with a reference that only keeps it in memory, or null once it has gone.
    ChwsInProcessClientCfg* Reach();
    static void Leave(ChwsInProcessClientCfg& client);

    zo::bsl::Mutex m_Mutex;  // held only while the client is being reached; nothing is called with it held
    ChwsInProcessClientCfg* m_Client;
};

// The part of a link that a wrapper holds.
class ClientHandle {
public:
    explicit ClientHandle(std::shared_ptr<ClientLink> link) : m_Link(std::move(link)) {}

    // Answers use(ChwsInProcessClientCfg&) with the client kept in memory meanwhile, or E_UNEXPECTED once it has gone.
    template <typename Use>
    HRESULT With(Use use) const {
        ChwsInProcessClientCfg* const client = m_Link->Reach();
        if (!client) return E_UNEXPECTED;
        const XLeave leave{*client};
        return use(*client);
    }

    // The client's wrapper of a configuration object.
    HRESULT WrapObject(IhwsObject* inner, IhwsObject** outer) const;

private:
    struct XLeave {
        ChwsInProcessClientCfg& client;
        ~XLeave() { ClientLink::Leave(client); }
    };

    std::shared_ptr<ClientLink> m_Link;
};

// The notifier through which the shared configuration hands a client its lists. A call under way keeps the client in
// memory, so the client's removal of it need not wait for that call; once the client has gone, a list is dropped.
class ClientNotifier final : public Implements<IhwsChangeListNotifier> {
public:
    explicit ClientNotifier(ClientHandle client) : m_Client(std::move(client)) {}

    HRESULT NotifyChanges(IhwsChangeList* changes) override;

private:
    const ClientHandle m_Client;
};
