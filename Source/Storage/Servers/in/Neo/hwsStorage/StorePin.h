// How what a store hands out keeps the store's memory, but not its file.
//
// A store's references are the users of its Lifetime (Common/Lifetime.h), and what it hands out holds pins. What the
// store does in each state of that life:
// - kOpen, while it has references. Hosts hold them, and so do its configuration, its enumerators and blobs, and the
//   observers that took one.
// - kClosing, from the last Release on. If it finds lists queued for the observers and may wait for the events task,
//   it reopens with a reference of its own, waits for those lists to be announced and lets go again; whoever took a
//   reference meanwhile keeps the store open, and the last of them starts over. Otherwise it closes, or hands over.
// - kHandedOver, where the last Release may not wait for the events task: under g_DBGuard, on any events task, from an
//   observer of this store or of another, or in an expert's call from a commit, expert run or import
//   (ObserverManagerOwner::MayAwaitDelivery). The task gets that reference and closes the store once it has announced
//   the lists queued before; nobody is given a reference from then on. Except on its own task the file is let go of at
//   once all the same, unless a list is being applied to the store, and those lists find the store closed; until the
//   file goes, an open of it answers HWS_E_STORAGE_OPEN_FAILED.
// - kClosed: the file and its lock are let go of before that last Release returns, and before the store lets go of its
//   observers. Pins keep the memory, and whatever needs the file answers E_UNEXPECTED.
// - kFreed, with the last pin.
#pragma once

#include <cstdint>

#include "hws/ChangeList.h"

class ChwsNeoStorage;

// A hold on the store's memory that does not count as a reference: the store still closes at its last Release, and
// then answers E_UNEXPECTED where it would need its file. Its memory goes with the last pin. Any task may pin and
// unpin.
class StorePin {
public:
    explicit StorePin(ChwsNeoStorage& store);
    StorePin(const StorePin& other) : StorePin(*other.m_Store) {}
    StorePin& operator=(const StorePin&) = delete;
    ~StorePin();

    ChwsNeoStorage& operator*() const { return *m_Store; }
    ChwsNeoStorage* operator->() const { return m_Store; }
    ChwsNeoStorage* get() const { return m_Store; }

private:
    ChwsNeoStorage* const m_Store;
};

// What the lists that a store queues for its observers are announced to. A reference on it is a pin: a list on its way,
// or kept once it has been delivered, holds the store's memory and never its file. The store's last Release has what
// was queued delivered before it closes the file. The events task calls it without a lock.
class StoreAnnouncer final : public IhwsChangeNotify {
public:
    explicit StoreAnnouncer(ChwsNeoStorage& store) : m_Store(store) {}
    StoreAnnouncer(const StoreAnnouncer&) = delete;
    StoreAnnouncer& operator=(const StoreAnnouncer&) = delete;

    // IUnknown: it answers for IhwsChangeNotify alone.
    HRESULT QueryInterface(const _GUID& id, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // IhwsChangeNotify
    HRESULT NotifyBeginChange(_GUID sourceID) override;
    HRESULT NotifyAddObjectChange(IhwsObject* object) override;
    HRESULT NotifyAddChildObjectChange(IhwsObject*) override { return S_OK; }
    HRESULT NotifyRemoveObjectChange(IhwsObject* object) override;
    HRESULT NotifyModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                     const _hwsValue* newValues) override;
    HRESULT NotifyEndChange(_GUID sourceID) override;

private:
    ChwsNeoStorage& m_Store;
};
