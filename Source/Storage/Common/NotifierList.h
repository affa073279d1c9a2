// Change-list notifiers that one task tells while any task adds and removes them.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "hws/Observers.h"
#include "zo/bsl/Mutex.h"
#include "zo/bsl/osdep/Event.h"
#include "zo/bsl/osdep/ThreadId.h"

// A notifier may do anything, write through a client and wait for the transaction lock among it, so the teller calls
// each one with no lock held, from a copy of the list. A notifier that is taken out is not called after that, except by
// a call that has already begun; WaitForCallsTo waits for such a call, and for nothing else, for an owner that must
// know that no call is under way before it goes. The teller's own task never waits for itself.
//
// `Held` is what the list keeps of a notifier: a counted reference, or a plain pointer to one that outlives the list.
// A counted one is let go of as it is taken out, and each call under way keeps one of its own until it ends.
template <typename Held>
class NotifierList {
public:
    void Add(Held notifier) {
        const std::lock_guard lock(m_Mutex);
        m_Notifiers.push_back(std::move(notifier));
    }

    // Moves the first entry for the notifier to `removed`. A counted one may go at once, as a call under way keeps its
    // own; a plain one must outlive WaitForCallsTo. False when there is none.
    bool Take(IhwsChangeListNotifier* notifier, Held& removed) {
        const std::lock_guard lock(m_Mutex);
        const auto found = std::find_if(m_Notifiers.begin(), m_Notifiers.end(),
                                        [&](const Held& held) { return Raw(held) == notifier; });
        if (found == m_Notifiers.end()) return false;
        removed = std::move(*found);
        m_Notifiers.erase(found);
        return true;
    }

    // Takes every notifier out. A call under way keeps its own.
    void Clear() {
        std::vector<Held> removed;
        const std::lock_guard lock(m_Mutex);
        removed.swap(m_Notifiers);
    }

    // Returns once no other task is in a call to the notifier.
    void WaitForCallsTo(const IhwsChangeListNotifier* notifier) {
        for (;;) {
            std::shared_ptr<zo::bsl::osdep::Event> ended;
            {
                const std::lock_guard lock(m_Mutex);
                const auto call = FindOthersCall(notifier);
                if (call == m_Calls.end()) return;
                if (!call->ended) call->ended = std::make_shared<zo::bsl::osdep::Event>(true, false);
                ended = call->ended;
            }
            ended->wait();
        }
    }

    // Whether another task is in a call to the notifier now.
    bool IsCalledByAnother(const IhwsChangeListNotifier* notifier) {
        const std::lock_guard lock(m_Mutex);
        return FindOthersCall(notifier) != m_Calls.end();
    }

    // Calls `tell(IhwsChangeListNotifier*)` for each notifier that is still in the list when its turn comes.
    // A counted notifier is kept by the copy until its call has ended, even if it is taken out meanwhile.
    template <typename Tell>
    void TellEach(Tell tell) {
        std::vector<Held> copy;
        {
            const std::lock_guard lock(m_Mutex);
            copy = m_Notifiers;
        }
        for (const Held& held : copy) {
            IhwsChangeListNotifier* const notifier = Raw(held);
            if (!Begin(notifier)) continue;
            const CallUnderWay call(*this, notifier);
            tell(notifier);
        }
    }

private:
    struct Call {
        IhwsChangeListNotifier* notifier;
        zo::bsl::osdep::ThreadId task;
        std::shared_ptr<zo::bsl::osdep::Event> ended;  // made by the first task that waits
    };

    // Under m_Mutex.
    typename std::vector<Call>::iterator FindOthersCall(const IhwsChangeListNotifier* notifier) {
        return std::find_if(m_Calls.begin(), m_Calls.end(),
                            [&](const Call& under) { return under.notifier == notifier && !under.task.isCurrent(); });
    }

    class CallUnderWay {
    public:
        CallUnderWay(NotifierList& list, const IhwsChangeListNotifier* notifier) : m_List(list), m_Notifier(notifier) {}
        CallUnderWay(const CallUnderWay&) = delete;
        CallUnderWay& operator=(const CallUnderWay&) = delete;
        ~CallUnderWay() { m_List.End(m_Notifier); }

    private:
        NotifierList& m_List;
        const IhwsChangeListNotifier* const m_Notifier;
    };

    static IhwsChangeListNotifier* Raw(const Held& held) {
        if constexpr (std::is_pointer_v<Held>) {
            return held;
        } else {
            return held.get();
        }
    }

    bool Begin(IhwsChangeListNotifier* notifier) {
        const std::lock_guard lock(m_Mutex);
        const bool listed = std::any_of(m_Notifiers.begin(), m_Notifiers.end(),
                                        [&](const Held& held) { return Raw(held) == notifier; });
        if (listed) m_Calls.push_back({notifier, zo::bsl::osdep::ThreadId::getCurrent(), nullptr});
        return listed;
    }

    // The last of this task's calls to the notifier is the one that ends.
    void End(const IhwsChangeListNotifier* notifier) noexcept {
        std::shared_ptr<zo::bsl::osdep::Event> ended;
        {
            const std::lock_guard lock(m_Mutex);
            const auto call = std::find_if(m_Calls.rbegin(), m_Calls.rend(), [&](const Call& under) {
                return under.notifier == notifier && under.task.isCurrent();
            });
            ended = std::move(call->ended);
            m_Calls.erase(std::next(call).base());
        }
        if (ended) ended->set();
    }

    zo::bsl::Mutex m_Mutex;  // guards the members below; never held during a call
    std::vector<Held> m_Notifiers;
    std::vector<Call> m_Calls;  // under way
};
