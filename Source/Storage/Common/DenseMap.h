#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// A hash map for what a store keeps per object. Its entries lie side by side, about in the order of their insertion, so
// it allocates only when it doubles, and a large one is walked and destroyed without a cache miss for each entry.
//
// The slots that lead to the entries are probed in a row, and each carries some bits of its key's hash: looking up a
// key that is not there costs a single cache miss as a rule, and one that is there costs one more for its entry.
//
// Inserting and taking move the values. Only inserting can throw, and it has then changed nothing.
template <typename Key, typename Value>
class DenseMap {
public:
    size_t Size() const { return m_Entries.size(); }
    bool IsEmpty() const { return m_Entries.empty(); }

    // Null when the key is not there.
    const Value* Find(const Key& key) const {
        if (IsEmpty()) return nullptr;
        const Slot& slot = m_Slots[SlotOf(key, HashOf(key))];
        return slot.position == kNone ? nullptr : &m_Entries[slot.position].value;
    }
    Value* Find(const Key& key) { return const_cast<Value*>(std::as_const(*this).Find(key)); }

    // A new key gets Value{}.
    Value& operator[](Key key) {
        if (2 * m_Entries.size() == m_Slots.size()) {
            if (Value* found = Find(key)) return *found;
            Grow();
        }
        const size_t hash = HashOf(key);
        Slot& slot = m_Slots[SlotOf(key, hash)];
        if (slot.position == kNone) {
            m_Entries.push_back({key, Value{}});
            slot = {static_cast<Position>(m_Entries.size() - 1), TagOf(hash)};
        }
        return m_Entries[slot.position].value;
    }

    // Removes the key and answers its value, or Value{} when it is not there.
    Value Take(Key key) noexcept {
        if (IsEmpty()) return {};
        const size_t hole = SlotOf(key, HashOf(key));
        const Position gap = m_Slots[hole].position;
        if (gap == kNone) return {};

        Value taken = std::move(m_Entries[gap].value);
        if (gap != m_Entries.size() - 1) {
            const Key& last = m_Entries.back().key;
            m_Slots[SlotOf(last, HashOf(last))].position = gap;
            m_Entries[gap] = std::move(m_Entries.back());
        }
        m_Entries.pop_back();
        Vacate(hole);
        return taken;
    }

    // Calls `visit(value)` for each entry. It must not change the map.
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (const Entry& entry : m_Entries) visit(entry.value);
    }

private:
    using Position = uint32_t;
    static constexpr Position kNone = UINT32_MAX;
    static constexpr size_t kFirstCapacity = 4;

    struct Entry {
        Key key;
        Value value;
    };

    struct Slot {
        Position position;  // kNone for an empty slot
        uint32_t tag;       // of the key's hash
    };

    static size_t HashOf(const Key& key) { return std::hash<Key>()(key); }

    // Bits of the hash that the slot's number does not show, where there are more than 32 of them.
    static uint32_t TagOf(size_t hash) {
        constexpr unsigned kShift = 8 * (sizeof(size_t) - sizeof(uint32_t));
        return static_cast<uint32_t>(hash >> kShift);
    }

    size_t HomeOf(size_t hash) const { return hash & (m_Slots.size() - 1); }

    // The slot of the key, or the empty one where it would go. There is one: at most half of them are taken.
    size_t SlotOf(const Key& key, size_t hash) const {
        const size_t mask = m_Slots.size() - 1;
        const uint32_t tag = TagOf(hash);
        for (size_t i = HomeOf(hash);; i = (i + 1) & mask) {
            const Slot& slot = m_Slots[i];
            if (slot.position == kNone || (slot.tag == tag && m_Entries[slot.position].key == key)) return i;
        }
    }

    // Empties the slot, and moves up those after it that would not be found past the gap.
    void Vacate(size_t hole) noexcept {
        const size_t mask = m_Slots.size() - 1;
        for (size_t next = (hole + 1) & mask; m_Slots[next].position != kNone; next = (next + 1) & mask) {
            const size_t home = HomeOf(HashOf(m_Entries[m_Slots[next].position].key));
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                m_Slots[hole] = m_Slots[next];
                hole = next;
            }
        }
        m_Slots[hole] = {kNone, 0};
    }

    void Grow() {
        const size_t capacity = std::max(kFirstCapacity, m_Slots.size());
        std::vector<Slot> slots(2 * capacity, Slot{kNone, 0});
        m_Entries.reserve(capacity);
        m_Slots = std::move(slots);
        for (Position position = 0; position < m_Entries.size(); ++position) {
            const size_t hash = HashOf(m_Entries[position].key);
            m_Slots[SlotOf(m_Entries[position].key, hash)] = {position, TagOf(hash)};
        }
    }

    std::vector<Entry> m_Entries;
    std::vector<Slot> m_Slots;  // A power of two of them, and at least twice as many as entries.
};
