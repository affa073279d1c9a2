// What a caller implements to be told of committed changes.
//
// Observers are called on the events task of the store or client that they were added to, one change list after the
// other and with no lock held, so they may call back in. What they answer is ignored. One that throws is never called
// again.
//
// The lists that wait for a slow observer may hold the registry's ObserverQueueSize at the most. Those that find no
// room are dropped, and the observers and notifiers are handed a list with the source id HWS_CHANGELIST_MISSED and no
// changes in their place (hws/ChangeList.h). OnBeginChange3 tells it by that id; to an observer without it, it is a
// bracket with nothing inside.
#pragma once

#include <cstdint>

#include "hws/Unknown.h"

struct IhwsChangeList;
struct IhwsObject;
struct IhwsStorage;

// The mask of IhwsStorage::AddObserver. The beginning and the end of a change list are told whatever the mask.
inline constexpr uint32_t hwsObserveAll = 0;
inline constexpr uint32_t hwsObserveAdded = 0x1;
inline constexpr uint32_t hwsObserveRemoved = 0x2;
inline constexpr uint32_t hwsObserveModified = 0x8;

HWS_DECLARE_INTERFACE(IhwsStorageObserver, IUnknown);
struct IhwsStorageObserver : IUnknown {
    // Bracket each change list; the lists that experts added nest inside. `position` is the observer's place among
    // those of its source.
    virtual HRESULT OnBeginChange(uint32_t position) = 0;
    virtual HRESULT OnEndChange(uint32_t position) = 0;
    virtual HRESULT Reserved5(uintptr_t) { return E_NOTIMPL; }
    virtual HRESULT OnObjectAdded(IhwsStorage* source, IhwsObject* object) = 0;
    virtual HRESULT OnObjectRemoved(IhwsStorage* source, _GUID objectID, uint32_t reserved) = 0;
    virtual HRESULT OnObjectModified(IhwsStorage* source, IhwsObject* object, uint32_t count,
                                     const uint32_t* attributes) = 0;
    virtual HRESULT Reserved9(uintptr_t, _GUID, uintptr_t) { return E_NOTIMPL; }
};

HWS_DECLARE_INTERFACE(IhwsStorageObserver2, IhwsStorageObserver);
struct IhwsStorageObserver2 : IhwsStorageObserver {
    // Called in place of OnObjectRemoved. The removed object can still be read.
    virtual HRESULT OnObjectRemoved2(IhwsStorage* source, IhwsObject* object) = 0;
    virtual HRESULT Reserved11(uintptr_t, uintptr_t, uintptr_t) { return E_NOTIMPL; }
};

HWS_DECLARE_INTERFACE(IhwsStorageObserver3, IhwsStorageObserver2);
struct IhwsStorageObserver3 : IhwsStorageObserver2 {
    // Called around OnBeginChange and OnEndChange, with the id of whoever made the changes.
    virtual HRESULT OnBeginChange3(_GUID sourceID) = 0;
    virtual HRESULT OnEndChange3(_GUID sourceID) = 0;
};

// An observer that also offers this is handed the change lists that are queued for connections, whole.
HWS_DECLARE_INTERFACE(IhwsConnectionObserver, IUnknown);
struct IhwsConnectionObserver : IUnknown {
    virtual HRESULT OnChangeList(IhwsChangeList* changes) = 0;
    virtual HRESULT OnChangeList2(IhwsChangeList* changes) = 0;
};

// Is handed each committed change list, whole, on the store's events task.
HWS_DECLARE_INTERFACE(IhwsChangeListNotifier, IUnknown);
struct IhwsChangeListNotifier : IUnknown {
    virtual HRESULT NotifyChanges(IhwsChangeList* changes) = 0;
};

// Offered by a store and by the shared configuration. Each takes a reference on a notifier as it is added, and gives it
// back once the notifier has been removed and no call to it is under way, or as the store closes. No call to a notifier
// begins once RemoveNotifier has returned. The configuration's removal also waits for a call under way on another task,
// so that its S_OK means that none is under way: the host may free what the notifier uses. A task that holds a lock
// that the call may need does not wait: under g_DBGuard, inside a commit, expert run or import, after it wrote in the
// transaction of the client that owns the transaction lock, or from an observer, the removal answers S_FALSE if a call
// is under way, which keeps the notifier alive until it ends. A store's removal waits for a call under way on another
// task whatever the caller holds, so a store's notifier must not wait for a lock that its remover may hold.
HWS_DECLARE_INTERFACE(IhwsChangeListSource, IUnknown);
struct IhwsChangeListSource : IUnknown {
    virtual HRESULT AddNotifier(IhwsChangeListNotifier* notifier) = 0;
    virtual HRESULT RemoveNotifier(IhwsChangeListNotifier* notifier) = 0;
};

// Offered by a store: queues a list for its notifiers and observers and returns at once.
HWS_DECLARE_INTERFACE(IhwsAsyncChangeNotifier, IUnknown);
struct IhwsAsyncChangeNotifier : IUnknown {
    virtual HRESULT QueueChanges(IhwsChangeList* changes) = 0;
};

// A counted owner of an event. The handle is valid while the wrapper lives.
HWS_DECLARE_INTERFACE(IhwsHandleWrapper, IUnknown);
struct IhwsHandleWrapper : IUnknown {
    virtual HRESULT GetHandle(uintptr_t* handle) = 0;
};
