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
// Inserting and taking move the values. Only inserting can throw, and it has then changed nothing.
template <typename Key, typename Value>
class DenseMap {
public:
    size_t Size() const { return m_Entries.size(); }
    bool IsEmpty() const { return m_Entries.empty(); }

    // Null when the key is not there.
    const Value* Find(const Key& key) const {
        Position position = IsEmpty() ? kNone : m_Buckets[BucketOf(key)];
        while (position != kNone && m_Entries[position].key != key) position = m_Entries[position].next;
        return position == kNone ? nullptr : &m_Entries[position].value;
    }
    Value* Find(const Key& key) { return const_cast<Value*>(std::as_const(*this).Find(key)); }

    // A new key gets Value{}.
    Value& operator[](Key key) {
        if (Value* found = Find(key)) return *found;
        if (m_Entries.size() == m_Buckets.size()) Grow();
        m_Entries.push_back({key, kNone, Value{}});
        Link(m_Entries.size() - 1);
        return m_Entries.back().value;
    }

    // Removes the key and answers its value, or Value{} when it is not there.
    Value Take(Key key) noexcept {
        if (!Find(key)) return {};
        Position& link = LinkTo(key);
        const Position gap = std::exchange(link, m_Entries[link].next);
        Value taken = std::move(m_Entries[gap].value);
        if (gap != m_Entries.size() - 1) {
            LinkTo(m_Entries.back().key) = gap;
            m_Entries[gap] = std::move(m_Entries.back());
        }
        m_Entries.pop_back();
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
        Position next;  // In its bucket.
        Value value;
    };

    size_t BucketOf(const Key& key) const { return std::hash<Key>()(key) & (m_Buckets.size() - 1); }

    void Link(Position position) {
        m_Entries[position].next = std::exchange(m_Buckets[BucketOf(m_Entries[position].key)], position);
    }

    // The key must be there.
    Position& LinkTo(const Key& key) {
        Position* link = &m_Buckets[BucketOf(key)];
        while (m_Entries[*link].key != key) link = &m_Entries[*link].next;
        return *link;
    }

    void Grow() {
        const size_t capacity = std::max(kFirstCapacity, 2 * m_Buckets.size());
        m_Entries.reserve(capacity);
        m_Buckets = std::vector<Position>(capacity, kNone);
        for (Position position = 0; position < m_Entries.size(); ++position) Link(position);
    }

    std::vector<Entry> m_Entries;
    std::vector<Position> m_Buckets;  // A power of two of them, and at least as many as entries.
};
