// An observer that writes down what it is told, for tests of stores, clients and the observer manager.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "hws/Implements.h"
#include "hws/Object.h"
#include "hws/Observers.h"

// It keeps ids only, so it may outlive what it observed. Any task may ask. It must be made with MakeRef.
class RecordingObserver : public Implements<IhwsStorageObserver3> {
public:
    enum Kind { kBegin, kAdded, kModified, kRemoved, kEnd };

    struct Event {
        Kind kind;
        _GUID id;  // of the list's source for kBegin and kEnd, and else of the object
        std::vector<uint32_t> attributes{};

        bool operator==(const Event& other) const {
            return kind == other.kind && id == other.id && attributes == other.attributes;
        }
    };

    // Runs on the events task before the event is written down, and may call back in or throw. The source and the
    // object are null for kBegin and kEnd.
    using Reaction = std::function<void(const Event&, IhwsStorage* source, IhwsObject* object)>;

    explicit RecordingObserver(Reaction reaction = nullptr) : m_Reaction(std::move(reaction)) {}

    std::vector<Event> Events() const {
        const std::lock_guard lock(m_Mutex);
        return m_Events;
    }

    // The ids of the events of one kind, in order.
    std::vector<_GUID> Ids(Kind kind) const {
        std::vector<_GUID> ids;
        for (const Event& event : Events()) {
            if (event.kind == kind) ids.push_back(event.id);
        }
        return ids;
    }

    // Waits until that many lists have ended since the observer was made. Nested lists do not count.
    [[nodiscard]] bool WaitForLists(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
        std::unique_lock lock(m_Mutex);
        return m_ListEnded.wait_for(lock, timeout, [&] { return m_EndedLists >= count; });
    }

    HRESULT OnBeginChange(uint32_t) override { return S_OK; }
    HRESULT OnEndChange(uint32_t) override { return S_OK; }
    HRESULT OnBeginChange3(_GUID sourceID) override { return Note({kBegin, sourceID}); }
    HRESULT OnEndChange3(_GUID sourceID) override { return Note({kEnd, sourceID}); }
    HRESULT OnObjectRemoved(IhwsStorage* source, _GUID id, uint32_t) override { return Note({kRemoved, id}, source); }

    HRESULT OnObjectAdded(IhwsStorage* source, IhwsObject* object) override {
        return Note({kAdded, IdOf(object)}, source, object);
    }
    HRESULT OnObjectRemoved2(IhwsStorage* source, IhwsObject* object) override {
        return Note({kRemoved, IdOf(object)}, source, object);
    }
    HRESULT OnObjectModified(IhwsStorage* source, IhwsObject* object, uint32_t count,
                             const uint32_t* attributes) override {
        return Note({kModified, IdOf(object), {attributes, attributes + count}}, source, object);
    }

private:
    static _GUID IdOf(IhwsObject* object) {
        _GUID id = GUID_NULL;
        object->GetID(&id);
        return id;
    }

    HRESULT Note(const Event& event, IhwsStorage* source = nullptr, IhwsObject* object = nullptr) {
        if (m_Reaction) m_Reaction(event, source, object);

        const std::lock_guard lock(m_Mutex);
        m_Events.push_back(event);
        if (event.kind == kBegin) ++m_Depth;
        if (event.kind == kEnd && --m_Depth == 0) {
            ++m_EndedLists;
            m_ListEnded.notify_all();
        }
        return S_OK;
    }

    const Reaction m_Reaction;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_ListEnded;
    std::vector<Event> m_Events;
    size_t m_Depth = 0;
    size_t m_EndedLists = 0;
};
