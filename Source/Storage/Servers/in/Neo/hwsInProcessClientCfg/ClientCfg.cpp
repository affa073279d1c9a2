#include "Servers/in/Neo/hwsInProcessClientCfg/ClientCfg.h"

#include <algorithm>
#include <utility>

#include "Common/ScopeExit.h"
#include "Common/Trace.h"
#include "Servers/in/Neo/hwsInProcessClientCfg/ClientObject.h"

namespace {

// Answers what the operation does. If that fails or throws, cleans up first.
template <typename Operation, typename CleanUp>
HRESULT OnFailure(Operation operation, CleanUp cleanUp) {
    HRESULT result = S_OK;
    try {
        result = operation();
    } catch (...) {
        cleanUp();
        throw;
    }
    if (Failed(result)) cleanUp();
    return result;
}

}  // namespace

ChwsInProcessClientCfg::ChwsInProcessClientCfg(const _hwsStorageOpenParameters& parameters,
                                               Ref<ChwsCfgConfiguration> inner, const _GUID& id)
    : m_Inner(std::move(inner)),
      m_ID(id),
      m_Link(std::make_shared<ClientLink>(*this)),
      m_State(*m_Inner, m_ID, m_Life),
      m_Group(*m_Inner, parameters),
      m_Notifier(MakeRef<ClientNotifier>(ClientHandle(m_Link))) {
    m_Observers.SetQueueSize(ObserverQueueSize(m_Inner->Registrar()));
    if (const auto watcher = TryQuery<IhwsInProcessClientWatcher>(m_Inner.get())) watcher->OnClientCreated();
    m_Inner->AddNotifier(m_Notifier.get());
}

void ChwsInProcessClientCfg::LastPinGone() {
    if (m_Life.Current() == Lifetime::State::kFreed) {
        // A call that reached the client while it was letting go may have begun a transaction after that.
        m_State.Abandon();
        m_Group.Abandon();
        delete this;
        return;
    }

    // Letting go of the observers waits for the events task, where an observer's final Release may write and so wait
    // for the transaction or task lock that this task holds. The events task then lets go instead, once it is free.
    // Under g_DBGuard alone the wait stays: what the task holds is let go of here, after it has ended.
    if (m_Life.MayHandOver() && m_Inner->HoldsWritersLock() && m_Observers.MayHandOver()) {
        m_Life.HandOver(Lifetime::Count::kPins);
        const ScopeExit unpin([this] { Unpin(); });  // may come back here, and go on below on this task
        m_Observers.HandOver();
        return;
    }

    // As the observers go, they may still use the objects that they kept, on this task: count the client up and down,
    // write through it or wait for the lock that it owns. Any other task is refused.
    m_Life.Repin();
    m_State.LetGo();
    m_State.Abandon();
    m_Observers.Stop();
    m_State.Abandon();
    m_Group.Abandon();
    if (const auto watcher = TryQuery<IhwsInProcessClientWatcher>(m_Inner.get())) watcher->OnClientDestroyed();
    m_State.Sever();
    m_Link->Sever();
    m_Life.Closed();
    Unpin();  // may free the client
}

ChwsInProcessClientCfg::XPin::~XPin() {
    if (client.m_State.TakeClose()) client.Close();
    client.Unpin();
}

uint32_t ChwsInProcessClientCfg::AddRef() {
    return m_Life.AddUser();
}

uint32_t ChwsInProcessClientCfg::Release() {
    uint32_t users = 0;
    switch (m_Life.ReleaseUser(users)) {
        case Lifetime::Departure::kStays:
            break;
        case Lifetime::Departure::kClose:
            // From inside the client's own operation the close waits for that operation's end.
            if (m_State.Close()) Close();
            Unpin();
            break;
        case Lifetime::Departure::kUnpin:
            Unpin();
            break;
        case Lifetime::Departure::kOverReleased:
            HWS_TRACE(kTraceError, "In process client configuration over-released, Error.");
            return static_cast<uint32_t>(-1);
    }
    return users;
}

// Once the last user has gone, only the tasks that ClientState still admits may take hold of the client again.
HRESULT ChwsInProcessClientCfg::HandOut(IhwsStorage** storage) {
    if (!m_Life.TryUse([this] { return m_State.AdmitsAfterLastUser(); })) return E_UNEXPECTED;
    *storage = static_cast<IhwsConfiguration3*>(this);
    return S_OK;
}

// A list that the shared configuration is handing over meanwhile keeps the client in memory through the notifier, and
// finds its observers muted; the removal waits for no such call.
void ChwsInProcessClientCfg::Close() {
    m_Observers.Mute();
    m_State.AbandonUnlessObserved();
    m_Group.Abandon(/*spared=*/m_State.EventsTask());
    m_Inner->RemoveNotifier(m_Notifier.get());
}

HRESULT ChwsInProcessClientCfg::WrapObject(IhwsObject* inner, IhwsObject** object) {
    return HandOutNew<ChwsInProcessClientObject>(object, *this, inner);
}

HRESULT ChwsInProcessClientCfg::WrapClass(IhwsClass* inner, IhwsClass** type) {
    return HandOutNew<ChwsInProcessClientClass>(type, *this, inner);
}

// What is no client's object is passed on as it is, for the store to judge.
HRESULT ChwsInProcessClientCfg::UnwrapObject(IhwsObject* object, IhwsObject** inner) {
    *inner = object;
    const auto own = object ? Recognize<ChwsInProcessClientObject>(object, CLSID_hwsIpcObject) : nullptr;
    if (!own) return S_OK;

    Ref<IhwsObject> wrapped;
    own->GetInnerObject(wrapped.put());
    *inner = wrapped.get();  // The caller's object keeps it alive.
    return S_OK;
}

HRESULT ChwsInProcessClientCfg::GetClass(_GUID classID, IhwsClass** type) {
    return HandOutWrapped(
        type, [&](IhwsClass** inner) { return m_Inner->GetClass(classID, inner); },
        [&](IhwsClass* inner, IhwsClass** outer) { return WrapClass(inner, outer); });
}

HRESULT ChwsInProcessClientCfg::EnumClasses(IhwsQuery* query, IhwsEnumID** ids) {
    if (!query) return E_POINTER;
    return HandOutWrapped(
        ids, [&](IhwsEnumID** inner) { return m_Inner->EnumClasses(query, inner); }, ChwsInProcessClientEnumID::Wrap);
}

HRESULT ChwsInProcessClientCfg::EnumObjects(IhwsQuery* query, IhwsEnumID** ids) {
    return HandOutWrapped(
        ids, [&](IhwsEnumID** inner) { return m_Inner->EnumObjects(query, inner); }, ChwsInProcessClientEnumID::Wrap);
}

HRESULT ChwsInProcessClientCfg::EnumObjects(IhwsQuery* query, IhwsEnumObject** objects) {
    return HandOutWrapped(
        objects, [&](IhwsEnumObject** inner) { return m_Inner->EnumObjects(query, inner); },
        [&](IhwsEnumObject* inner, IhwsEnumObject** outer) {
            return HandOutNew<ChwsInProcessClientEnumObject>(outer, Handle(), inner);
        });
}

HRESULT ChwsInProcessClientCfg::GetObjects(uint32_t count, const _GUID* ids, IhwsObject** objects) {
    return count != 0 ? ConfigurationForwarder::GetObjects(count, ids, objects) : S_FALSE;
}

HRESULT ChwsInProcessClientCfg::GetObjects(uint32_t count, const _GUID* objectIDs, const _GUID* classIDs,
                                           IhwsObject** objects) {
    if (count != 0 && (!objectIDs || !classIDs || !objects)) return E_POINTER;
    std::fill_n(objects, count, nullptr);
    return FetchAll(count, objects, [&](uint32_t index, IhwsObject** object) {
        return GetObject(objectIDs[index], classIDs[index], object);
    });
}

HRESULT ChwsInProcessClientCfg::GetConfigurationID(_GUID* id) {
    if (!id) return E_POINTER;
    *id = m_ID;
    return S_OK;
}

HRESULT ChwsInProcessClientCfg::ReleaseTransactionLock(_GUID) {
    const XPin pin(*this);
    m_State.Unlock();
    return S_OK;
}

HRESULT ChwsInProcessClientCfg::Revert() {
    const XPin pin(*this);
    return m_State.Revert();
}

HRESULT ChwsInProcessClientCfg::Commit(uint32_t, IhwsError**) {
    const XPin pin(*this);
    ClientState::Outcome outcome;

    // What a failed commit leaves pending would otherwise become part of the next client's transaction.
    HRESULT result = S_OK;
    try {
        result = m_State.Operate(
            ClientState::Operation::kCommit, [&] { return m_Group.Commit([&] { return m_Inner->WaitAndCommit(); }); },
            outcome);
    } catch (...) {
        if (!outcome.inside && !outcome.refused) m_State.Revert();
        throw;
    }
    if (outcome.inside || outcome.refused) return result;
    if (Failed(result)) {
        m_State.Revert();
    } else {
        m_State.Finish(outcome.mark);
    }
    return result;
}

template <typename Produce>
HRESULT ChwsInProcessClientCfg::RunAndAnnounce(Produce produce) {
    const XPin pin(*this);

    // The list is numbered and queued as it becomes durable, so that observers hear of the changes in their order.
    HRESULT queued = S_OK;
    // Each captures little enough to be made without an allocation.
    const ChwsCfgConfiguration::Announcement number = [this](IhwsChangeList& changes) { m_Group.Stamp(changes); };
    const ChwsCfgConfiguration::Announcement announce = [this, &queued](IhwsChangeList& changes) {
        m_Group.Stamp(changes);
        queued = m_Inner->QueueChanges(&changes);
    };

    // A client that was editing already keeps its transaction after a failure, to commit or revert itself.
    ClientState::Outcome outcome;
    HRESULT result = S_OK;
    try {
        result = m_State.Operate(
            ClientState::Operation::kRun, [&] { return produce(announce, number); }, outcome);
    } catch (...) {
        if (outcome.isFirst) m_State.Revert();
        throw;
    }
    if (outcome.inside || outcome.refused) return result;
    if (Failed(result)) {
        if (outcome.isFirst) m_State.Revert();
        return result;
    }
    m_State.Finish(outcome.mark);

    // A run's S_FALSE or HWS_S_EXPERT_FAILED says what became of it, and a list that could not be queued says more.
    return Failed(queued) ? queued : result;
}

HRESULT ChwsInProcessClientCfg::ImportFromFile(const char16_t* path) {
    return RunAndAnnounce([&](const auto& announce, const auto& number) {
        return m_Inner->Import(/*serverKind=*/true, path, announce, number);
    });
}

HRESULT ChwsInProcessClientCfg::RunResourceExpertsForObjects(uint32_t count, const _GUID* ids, uint32_t length,
                                                             const uint8_t* data) {
    if (length != 0 && !data) return E_POINTER;
    return RunAndAnnounce([&](const auto& announce, const auto& number) {
        return m_Inner->RunExperts(/*serverKind=*/true, count, ids, length, data, announce, number);
    });
}
