#include "Common/Lifetime.h"

#include <cassert>

uint32_t Lifetime::AddUser() {
    uint32_t word = m_Word.load(std::memory_order_relaxed);
    do {
        if ((word & kUsers) == kUsers) return kUsers;  // for ever
    } while (!m_Word.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel));
    // After the last user, only an admitted task holds the client: its first reference takes the users' pin again.
    assert(StateOf(word) != State::kClosed || (word & kUsers) != 0);
    if ((word & kUsers) == 0) Pin();
    return (word & kUsers) + 1;
}

bool Lifetime::TryUseIn(bool admitted) {
    uint32_t word = m_Word.load(std::memory_order_relaxed);
    for (;;) {
        const State state = StateOf(word);
        const bool allowed =
            state == State::kOpen || (admitted && (state == State::kClosing || state == State::kHandedOver));
        if (!allowed) return false;
        if ((word & kUsers) == kUsers) return true;  // for ever
        if (m_Word.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel)) break;
    }
    if ((word & kUsers) == 0) Pin();  // the caller holds a pin of its own meanwhile
    return true;
}

Lifetime::Departure Lifetime::ReleaseUser(uint32_t& left) {
    uint32_t word = m_Word.load(std::memory_order_relaxed);
    uint32_t next = 0;
    bool closes = false;
    do {
        left = word & kUsers;
        if (left == 0) return Departure::kOverReleased;
        if (left == kUsers) return Departure::kStays;  // for ever
        --left;
        next = word - 1;
        closes = false;
        if (left == 0) {
            const State state = StateOf(word);
            if (state == State::kOpen) {
                next = With(next, State::kClosing);
                closes = true;
            } else if (state == State::kHandedOver && (word & kHandedPin) == 0) {
                next = With(next, State::kClosing) & ~kHandedPin;
                closes = true;
            }
        }
    } while (!m_Word.compare_exchange_weak(word, next, std::memory_order_acq_rel));
    if (left != 0) return Departure::kStays;
    return closes ? Departure::kClose : Departure::kUnpin;
}

// In one step: open with no user, a TryUse would take the first use, and the users' pin a second time.
void Lifetime::Reopen() {
    uint32_t word = m_Word.load(std::memory_order_relaxed);
    do {
        assert(StateOf(word) == State::kClosing && (word & kUsers) == 0);
    } while (!m_Word.compare_exchange_weak(word, With(word, State::kOpen) + 1, std::memory_order_acq_rel));
}

bool Lifetime::TryPin() {
    uint32_t pins = m_Pins.load(std::memory_order_relaxed);
    while (pins != 0 && !m_Pins.compare_exchange_weak(pins, pins + 1, std::memory_order_relaxed)) {
    }
    return pins != 0;
}

bool Lifetime::Unpin() {
    if (m_Pins.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;

    uint32_t word = m_Word.load(std::memory_order_acquire);
    uint32_t next = 0;
    do {
        const State state = StateOf(word);
        assert(state != State::kOpen && state != State::kFreed);  // the users hold a pin
        next = word;
        if (state == State::kHandedOver && (word & kHandedPin) != 0) next = With(word, State::kClosing) & ~kHandedPin;
        if (state == State::kClosed) next = With(word, State::kFreed);
    } while (next != word && !m_Word.compare_exchange_weak(word, next, std::memory_order_acq_rel));
    return true;
}

void Lifetime::Repin() {
    assert(Current() == State::kClosing);
    [[maybe_unused]] const uint32_t pins = m_Pins.fetch_add(1, std::memory_order_relaxed);
    assert(pins == 0);
}

bool Lifetime::MayHandOver() const {
    const uint32_t word = m_Word.load(std::memory_order_acquire);
    return StateOf(word) == State::kClosing && (word & kWasHandedOver) == 0;
}

void Lifetime::HandOver(Count count) {
    uint32_t word = m_Word.load(std::memory_order_relaxed);
    uint32_t next = 0;
    do {
        assert(StateOf(word) == State::kClosing && (word & kWasHandedOver) == 0);
        next = With(word, State::kHandedOver) | kWasHandedOver;
        if (count == Count::kPins) {
            next |= kHandedPin;
        } else {
            assert((word & kUsers) == 0);
            ++next;
        }
    } while (!m_Word.compare_exchange_weak(word, next, std::memory_order_acq_rel));
    if (count == Count::kPins) {
        [[maybe_unused]] const uint32_t pins = m_Pins.fetch_add(1, std::memory_order_relaxed);
        assert(pins == 0);
    }
}

void Lifetime::Closed() {
    Move(State::kClosing, State::kClosed);
}

void Lifetime::Move([[maybe_unused]] State from, State to) {
    uint32_t word = m_Word.load(std::memory_order_relaxed);
    do {
        assert(StateOf(word) == from);
    } while (!m_Word.compare_exchange_weak(word, With(word, to), std::memory_order_acq_rel));
}
