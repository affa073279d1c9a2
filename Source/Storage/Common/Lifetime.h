// The life of what users keep open and pins keep in memory: a store, and a client of the shared configuration. This is
// the one place that says when it closes, when its memory goes, and who may still take hold of it on the way.
//
// Users hold references, and keep it open; the last user's release closes it. A pin keeps only its memory: a call under
// way, a list queued for its observers, what it handed out that may outlive it. The users together hold one pin. A
// pin holder may become a user again only while it is open.
//
//   kOpen        At least one user.
//                User:    a user adds one (AddUser); a pin holder becomes one (TryUse).
//                Pin:     a user or a pin holder (Pin), and whoever reaches it (TryPin).
//   kClosing     The last user has gone, and the owner closes: on the task of that release, or on its events task
//                where the owner handed the close over.
//                User:    refused (TryUse answers false, and the owner E_UNEXPECTED), except for a task that the owner
//                         admits: a client's events task, the task that lets go of its observers, and a task inside the
//                         operation that put the close off (ClientState::AdmitsAfterLastUser). Their count goes up and
//                         down and never reopens it. The owner alone may reopen it (Reopen), as a store does to deliver
//                         what it queued before.
//                Pin:     as in kOpen. When the last pin goes here, the owner lets go of what its memory holds with a
//                         pin of its own (Repin), as a client does of its observers.
//   kHandedOver  The owner's task may not wait for its events task, so it left its next step there, once: a store
//                its close, with a user count, where ObserverManagerOwner::MayAwaitDelivery says no; a client the
//                release of its observers, with a pin, where the task holds the transaction or task lock that an
//                observer's final Release may wait for. When that count returns to zero, the step goes on, in kClosing.
//                User:    refused, except for the tasks that the owner admits, as in kClosing. A store admits nobody,
//                         and gives no reference once it has handed over (WasHandedOver).
//                Pin:     as in kOpen.
//   kClosed      Closed and let go of. Only memory is left.
//                User:    refused to everyone, with E_UNEXPECTED.
//                Pin:     a pin holder. Nobody reaches it any more: TryPin fails once the pins have run out, and a
//                         client's link is severed, so its objects answer E_UNEXPECTED.
//   kFreed       The last pin has gone: the owner frees its memory.
//
// Transitions, each asserted: kOpen → kClosing at the last user's release; kClosing → kOpen (Reopen);
// kClosing → kHandedOver (HandOver), and back when the handed count runs out; kClosing → kClosed (Closed); kClosed →
// kFreed at the last pin. Any task may call; nothing here waits or takes a lock. It counts up to 2^24 - 1 users; at
// that many the count stays, whatever is added or released, and the last user never goes: what is counted leaks, but
// never closes under a user.
#pragma once

#include <atomic>
#include <cstdint>

class Lifetime {
public:
    enum class State : uint32_t { kOpen, kClosing, kHandedOver, kClosed, kFreed };

    // What HandOver gives the events task: one user count or one pin.
    enum class Count { kUsers, kPins };

    // What a user's release leaves to its caller.
    enum class Departure {
        kStays,         // other users are left
        kClose,         // the last user has gone, or the close handed over comes back: close, then Unpin
        kUnpin,         // an admitted user, after the close: give up the users' pin
        kOverReleased,  // no user was left; nothing changed
    };

    // One user, the creator, and the users' pin.
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    State Current() const { return StateOf(m_Word.load(std::memory_order_acquire)); }
    bool IsOpen() const { return Current() == State::kOpen; }

    // For a caller that is a user already. Answers the users now.
    uint32_t AddUser();

    // For a pin holder: whether it is a user now. After the last user, only where admitted() answers true.
    template <typename Admitted>
    bool TryUse(Admitted admitted) {
        if (TryUseIn(/*admitted=*/false)) return true;
        const State state = Current();
        return (state == State::kClosing || state == State::kHandedOver) && admitted() && TryUseIn(/*admitted=*/true);
    }

    // Answers the users left in `left`.
    Departure ReleaseUser(uint32_t& left);

    // kClosing → kOpen, with one user that the caller now holds.
    void Reopen();

    void Pin() { m_Pins.fetch_add(1, std::memory_order_relaxed); }
    bool TryPin();

    // Whether this was the last pin: in kClosing the caller lets go (Repin or HandOver), in kFreed it frees.
    bool Unpin();

    // After the last pin in kClosing, the caller's own pin.
    void Repin();

    // Whether the owner may still hand its next step to the events task: kClosing, and not done before.
    bool MayHandOver() const;

    // kClosing → kHandedOver, with the count that the caller now holds, to give to the events task.
    void HandOver(Count count);
    bool WasHandedOver() const { return (m_Word.load(std::memory_order_acquire) & kWasHandedOver) != 0; }

    // kClosing → kClosed.
    void Closed();

private:
    static constexpr uint32_t kUsers = 0x00FFFFFFu;
    static constexpr uint32_t kStateShift = 24;
    static constexpr uint32_t kStates = 0x7u << kStateShift;
    static constexpr uint32_t kWasHandedOver = 1u << 27;
    static constexpr uint32_t kHandedPin = 1u << 28;  // in kHandedOver: the count given was a pin

    static State StateOf(uint32_t word) { return static_cast<State>((word & kStates) >> kStateShift); }
    static uint32_t With(uint32_t word, State state) {
        return (word & ~kStates) | (static_cast<uint32_t>(state) << kStateShift);
    }

    bool TryUseIn(bool admitted);
    void Move(State from, State to);

    std::atomic<uint32_t> m_Word{1};  // the users, the state and the hand-over's marks
    std::atomic<uint32_t> m_Pins{1};
};
