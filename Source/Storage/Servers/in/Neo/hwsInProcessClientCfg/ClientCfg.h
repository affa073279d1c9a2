#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Common/Lifetime.h"
#include "Servers/in/Neo/hwsConfiguration/Configuration.h"
#include "Servers/in/Neo/hwsConfiguration/StorageForwarder.h"
#include "Servers/in/Neo/hwsInProcessClientCfg/ClassAttributes.h"
#include "Servers/in/Neo/hwsInProcessClientCfg/ClientGroup.h"
#include "Servers/in/Neo/hwsInProcessClientCfg/ClientLink.h"
#include "Servers/in/Neo/hwsInProcessClientCfg/ClientObservers.h"
#include "Servers/in/Neo/hwsInProcessClientCfg/ClientState.h"
#include "hws/OpenParameters.h"

// One caller's view of the shared configuration, with an id, a transaction and observers of its own. Any task may call.
// Its Lifetime (Common/Lifetime.h) counts its users and pins, and says who may still take hold of it once the last user
// has gone; ClientState says who may write, wait or is refused in each stage of its transactions, and follows the
// Lifetime into its close.
//
// The last Release may come on any task that does not hold g_DBGuard. It undoes the open transaction, ends the client
// transaction, drops the notifications that have not begun and waits until the observers have been released. It does
// not wait for notifications: while one is queued or under way, the client stays in memory, and so do its observers and
// a transaction in which they have a share. Nor does it wait for a call of the client or of one of its objects that is
// under way on another task: that call keeps the client in memory, and the client lets go of everything when it
// returns. A last Release while the client's own operation or write is under way, on that task or another, is put off
// until the last of them has returned, which then closes the client.
// ClientLink says what the client's objects do once it has gone.
class ChwsInProcessClientCfg final
    : public ConfigurationForwarder<
          ChwsInProcessClientCfg,
          Implements<IhwsConfiguration3, IhwsFastStorage, IhwsSynchronizedConfiguration, IhwsTransactionLockCfg,
                     IhwsChangeNotify, Unlisted<IhwsChangeListNotifier>>> {
public:
    // `id` is the client's own, and not GUID_NULL.
    ChwsInProcessClientCfg(const _hwsStorageOpenParameters& parameters, Ref<ChwsCfgConfiguration> inner,
                           const _GUID& id);

    // A store object becomes a configuration object, and that a client object.
    HRESULT WrapStorageObject(IhwsObject* stored, IhwsObject** inner) { return m_Inner->WrapObject(stored, inner); }
    HRESULT WrapObject(IhwsObject* inner, IhwsObject** object);
    HRESULT WrapClass(IhwsClass* inner, IhwsClass** type);

    ClassAttributes FindClassAttributes(IhwsObject& inner) { return m_ClassAttributes.Find(inner); }

    // What the client's objects hold instead of the client.
    ClientHandle Handle() const { return ClientHandle(m_Link); }

    // Runs the operation in the client's transaction, once no other client has one; see ClientState.
    template <typename Operation>
    HRESULT Change(Operation operation) {
        const XPin pin(*this);
        return m_State.Write(operation);
    }

    // The client for one of its objects, if the calling task may still use it; see Lifetime's kClosing.
    HRESULT HandOut(IhwsStorage** storage);

    // IUnknown
    uint32_t AddRef() override;
    uint32_t Release() override;

    // IhwsStorage. A Commit that fails or throws undoes the transaction.
    HRESULT GetClass(_GUID classID, IhwsClass** type) override;
    HRESULT EnumClasses(IhwsQuery* query, IhwsEnumID** ids) override;
    HRESULT EnumObjects(IhwsQuery* query, IhwsEnumID** ids) override;
    HRESULT AddObserver(uint32_t mask, _GUID classFilter, IhwsStorageObserver* observer) override {
        return m_State.IsClosing() ? E_UNEXPECTED : m_Observers.Add(mask, classFilter, observer);
    }
    HRESULT RemoveObserver(IhwsStorageObserver* observer) override { return m_Observers.Remove(observer); }
    HRESULT Commit(uint32_t flags, IhwsError** error) override;
    HRESULT Revert() override;
    HRESULT ImportFromFile(const char16_t* path) override;
    HRESULT GetObjects(uint32_t count, const _GUID* ids, IhwsObject** objects) override;

    // IhwsConfiguration3
    HRESULT RunResourceExperts(uint32_t count, const _GUID* ids) override {
        return RunResourceExpertsForObjects(count, ids, 0, nullptr);
    }
    HRESULT RunResourceExperts2(uint32_t count, const _GUID* ids, uint32_t length, const uint8_t* data) override {
        return RunResourceExpertsForObjects(count, ids, length, data);
    }
    HRESULT RunResourceExpertsForObjects(uint32_t count, const _GUID* ids, uint32_t length,
                                         const uint8_t* data) override;
    HRESULT AddObserver3(uint32_t, _GUID, IhwsStorageObserver*, _GUID*) override { return E_NOTIMPL; }
    HRESULT GetConfigurationID(_GUID* id) override;

    // IhwsFastStorage
    HRESULT EnumObjects(IhwsQuery* query, IhwsEnumObject** objects) override;
    HRESULT GetObjects(uint32_t count, const _GUID* objectIDs, const _GUID* classIDs, IhwsObject** objects) override;

    // IhwsSynchronizedConfiguration
    HRESULT CanClientTransact(int32_t* granted) override { return m_Group.CanClientTransact(granted); }
    HRESULT ClientTransactionComplete() override { return m_Group.ClientTransactionComplete(); }

    // IhwsTransactionLockCfg
    HRESULT GetTransactionLock(_GUID) override {
        return Change([] { return S_OK; });
    }
    HRESULT ReleaseTransactionLock(_GUID) override;

    // IhwsChangeNotify, for callers. A queued list is given m_Observers instead, so that it does not count as a user.
    HRESULT NotifyBeginChange(_GUID sourceID) override { return m_Observers.NotifyBeginChange(sourceID); }
    HRESULT NotifyAddObjectChange(IhwsObject* stored) override { return m_Observers.NotifyAddObjectChange(stored); }
    HRESULT NotifyAddChildObjectChange(IhwsObject*) override { return S_OK; }
    HRESULT NotifyRemoveObjectChange(IhwsObject* stored) override {
        return m_Observers.NotifyRemoveObjectChange(stored);
    }
    HRESULT NotifyModifyObjectChange(IhwsObject* stored, uint32_t count, const uint32_t* attributes,
                                     const _hwsValue* values) override {
        return m_Observers.NotifyModifyObjectChange(stored, count, attributes, values);
    }
    HRESULT NotifyEndChange(_GUID sourceID) override { return m_Observers.NotifyEndChange(sourceID); }

    // IhwsChangeListNotifier, for the store's events task. Once the client is closed, nobody can hear a list any more,
    // and its observers may be stopping on another task.
    HRESULT NotifyChanges(IhwsChangeList* changes) override {
        return m_Life.IsOpen() ? m_Observers.Queue(changes) : S_OK;
    }

    // The client is kept in memory while a call of its own is under way, which may let go of the last reference.
    struct XPin {
        explicit XPin(ChwsInProcessClientCfg& client) : client(client) { client.Pin(); }
        ~XPin();
        XPin(const XPin&) = delete;
        XPin& operator=(const XPin&) = delete;
        ChwsInProcessClientCfg& client;
    };

private:
    friend StorageForwarder;
    friend ClientObservers;
    friend ClientLink;

    ~ChwsInProcessClientCfg() override = default;

    // The first time that the last pin goes, the client lets go of everything and severs its link. Its memory goes
    // then, or when the last call that reached it through the link returns.
    void LastPinGone();

    IhwsConfiguration* InnerStorage() const { return m_Inner.get(); }
    HRESULT UnwrapObject(IhwsObject* object, IhwsObject** inner);

    // A hold that only keeps the client in memory. The users hold one together.
    void Pin() { m_Life.Pin(); }
    void Unpin() {
        if (m_Life.Unpin()) LastPinGone();
    }
    bool TryPin() { return m_Life.TryPin(); }

    // What the last user's Release does.
    void Close();

    // Has produce(announce, number) change the configuration and commit, and announces the list that it hands to
    // `announce`. `number` labels a list that a failed run queues itself.
    template <typename Produce>
    HRESULT RunAndAnnounce(Produce produce);

    const Ref<ChwsCfgConfiguration> m_Inner;
    const _GUID m_ID;
    Lifetime m_Life;
    const std::shared_ptr<ClientLink> m_Link;

    ClientState m_State;
    ClientGroup m_Group;
    ClassAttributeCache m_ClassAttributes;
    ClientObservers m_Observers{*this};
    const Ref<ClientNotifier> m_Notifier;
};
