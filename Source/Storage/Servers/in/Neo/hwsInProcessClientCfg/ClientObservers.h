#pragma once

#include <atomic>
#include <cstdint>

#include "Common/hwsObserverManagerOwner.h"
#include "hws/ChangeList.h"

class ChwsInProcessClientCfg;

// A client's observers, and the IhwsChangeNotify that tells them of a change list in the client's own objects.
//
// It is a member of its client. A reference on it, such as each queued list holds, keeps the client in memory but does
// not count as a use: the client's transaction ends with its last user, however long its observers take.
class ClientObservers final : public IhwsChangeNotify {
public:
    explicit ClientObservers(ChwsInProcessClientCfg& client) : m_Client(client) {}

    HRESULT Add(uint32_t mask, const _GUID& classFilter, IhwsStorageObserver* observer);
    HRESULT Remove(IhwsStorageObserver* observer) { return observer ? m_Manager.RemoveObserver(observer) : E_FAIL; }

    // Never waits. Before the first observer the list is dropped.
    HRESULT Queue(IhwsChangeList* changes) { return m_Manager.QueueChanges(changes, this); }

    // Before the first observer; see ChwsObserverManager's constructor.
    void SetQueueSize(size_t bytes) { m_Manager.SetQueueSize(bytes); }

    // The list that is being told is finished, and no other is begun.
    void Mute() { m_IsMuted = true; }

    // Releases the observers and ends the events task, on which it may be called.
    void Stop() { m_Manager.Stop(); }

    // For a last Release on a task that must not wait for the events task: whether there is one to hand the client's
    // last pin to, and the hand-over (Lifetime's kHandedOver). The client lets go of its observers there, after the
    // lists queued before.
    bool MayHandOver() const { return m_Manager.HasManager() && !m_Manager.IsEventsTask(); }
    void HandOver() { m_Manager.ReleaseOnEventsTask(Ref<IhwsChangeNotify>(this)); }

    // IUnknown
    HRESULT QueryInterface(const _GUID& id, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // IhwsChangeNotify, for the events task. The objects are the store's.
    HRESULT NotifyBeginChange(_GUID sourceID) override;
    HRESULT NotifyAddObjectChange(IhwsObject* stored) override;
    HRESULT NotifyAddChildObjectChange(IhwsObject*) override { return S_OK; }
    HRESULT NotifyRemoveObjectChange(IhwsObject* stored) override;
    HRESULT NotifyModifyObjectChange(IhwsObject* stored, uint32_t count, const uint32_t* attributes,
                                     const _hwsValue*) override;
    HRESULT NotifyEndChange(_GUID sourceID) override;

private:
    // Calls tell(manager, object) with the client's wrapper of the store's object.
    template <typename Tell>
    HRESULT TellAbout(IhwsObject* stored, Tell tell);

    ChwsInProcessClientCfg& m_Client;
    ObserverManagerOwner m_Manager;
    std::atomic<bool> m_IsMuted{false};

    // These belong to the events task.
    uint32_t m_Depth = 0;  // lists nest
    bool m_IsTelling = false;
};
