// Enumerators over a private copy of a list. They take no lock: one task at a time uses each.
//
//     return HandOutNew<ChwsEnumIDSequence<zo::bsl::Vector<_GUID>>>(ids, classIDs);
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "hws/Enumerators.h"
#include "hws/Implements.h"
#include "hws/Object.h"
#include "zo/bsl/Vector.h"

// A list with a place in it.
template <typename Container>
class SequenceCursor {
public:
    SequenceCursor() = default;
    explicit SequenceCursor(Container items) : m_Items(std::move(items)) {}

    const Container& Items() const { return m_Items; }
    uint32_t Left() const { return static_cast<uint32_t>(m_Items.size() - m_Position); }

    // Stops at the end.
    void Advance(size_t count) { m_Position += std::min<size_t>(count, Left()); }

    // S_FALSE when that reaches the end, even exactly.
    HRESULT Skip(uint32_t count) {
        Advance(count);
        return Left() != 0 ? S_OK : S_FALSE;
    }

    HRESULT Reset() {
        m_Position = 0;
        return S_OK;
    }

    // Fills up to `count` places with convert(item). S_FALSE when fewer were left. `fetched` may be null.
    template <typename Place, typename Convert>
    HRESULT Fetch(uint32_t count, Place* places, uint32_t* fetched, Convert convert) {
        const uint32_t taken = std::min(count, Left());
        for (uint32_t i = 0; i < taken; ++i) places[i] = convert(m_Items[m_Position++]);
        if (fetched) *fetched = taken;
        return taken == count ? S_OK : S_FALSE;
    }

    template <typename Place>
    HRESULT Fetch(uint32_t count, Place* places, uint32_t* fetched) {
        return Fetch(count, places, fetched, [](const Place& item) { return item; });
    }

private:
    Container m_Items;
    size_t m_Position = 0;
};

// The answer to a Next that asks for no entries.
inline HRESULT ReportSequenceSize(size_t size, uint32_t* fetched) {
    if (!fetched) return E_INVALIDARG;
    *fetched = static_cast<uint32_t>(size);
    return S_OK;
}

// Objects and their ids, with one position for both. It keeps the objects alive. The container that it is made from
// holds IhwsObject* or Ref<IhwsObject>; a null entry comes out as null, or as GUID_NULL.
template <typename Container>
class ChwsEnumObjectSequence final : public Implements<IhwsEnumObject, IhwsEnumID> {
public:
    using Objects = std::vector<Ref<IhwsObject>>;

    explicit ChwsEnumObjectSequence(const Container& objects, size_t start = 0)
        : m_Cursor(Objects(objects.begin(), objects.end())) {
        m_Cursor.Advance(start);
    }

    explicit ChwsEnumObjectSequence(SequenceCursor<Objects> cursor) : m_Cursor(std::move(cursor)) {}

    HRESULT Next(uint32_t count, IhwsObject** objects, uint32_t* fetched) override {
        if (count == 0) return ReportSequenceSize(m_Cursor.Left(), fetched);
        if (fetched) *fetched = 0;
        if (!objects) return E_INVALIDARG;
        return m_Cursor.Fetch(count, objects, fetched, [](const Ref<IhwsObject>& object) {
            return object ? TryQuery<IhwsObject>(object.get()).detach() : nullptr;
        });
    }

    HRESULT Next(uint32_t count, _GUID* ids, uint32_t* fetched) override {
        if (count == 0) return ReportSequenceSize(m_Cursor.Left(), fetched);
        if (!ids) return E_INVALIDARG;
        return m_Cursor.Fetch(count, ids, fetched, [](const Ref<IhwsObject>& object) {
            _GUID id = GUID_NULL;
            if (object) object->GetID(&id);
            return id;
        });
    }

    HRESULT Skip(uint32_t count) override { return m_Cursor.Skip(count); }
    HRESULT Reset() override { return m_Cursor.Reset(); }

    // A clone goes on from the same place, on its own.
    HRESULT Clone(IhwsEnumObject** clone) override { return CloneAs(clone); }
    HRESULT Clone(IhwsEnumID** clone) override { return CloneAs(clone); }

private:
    template <typename Interface>
    HRESULT CloneAs(Interface** clone) const {
        return clone ? HandOutNew<ChwsEnumObjectSequence>(clone, m_Cursor) : E_POINTER;
    }

    SequenceCursor<Objects> m_Cursor;
};

template <typename Container>
class ChwsEnumIDSequence final : public Implements<IhwsEnumID> {
public:
    explicit ChwsEnumIDSequence(Container ids) : m_Cursor(std::move(ids)) {}

    // At the end `fetched` is not written.
    HRESULT Next(uint32_t count, _GUID* ids, uint32_t* fetched) override {
        if (count == 0) return ReportSequenceSize(m_Cursor.Left(), fetched);
        if (!ids) return E_INVALIDARG;
        return m_Cursor.Left() != 0 ? m_Cursor.Fetch(count, ids, fetched) : S_FALSE;
    }

    HRESULT Skip(uint32_t count) override { return m_Cursor.Skip(count); }
    HRESULT Reset() override { return m_Cursor.Reset(); }

    // A clone starts at the first id.
    HRESULT Clone(IhwsEnumID** clone) override {
        return clone ? HandOutNew<ChwsEnumIDSequence>(clone, m_Cursor.Items()) : E_POINTER;
    }

private:
    SequenceCursor<Container> m_Cursor;
};

// The dictionaries that a store depends on. It is empty until Init.
class ChwsNeoEnumDependency final : public Implements<IhwsEnumDictionaryDependency> {
public:
    using Records = zo::bsl::Vector<_hwsDictionaryDependency>;

    HRESULT Init(const Records& records);

    // A count of 0 asks for the number of all records, wherever the position is.
    HRESULT Next(uint32_t count, _hwsDictionaryDependency* records, uint32_t* fetched) override;
    HRESULT Skip(uint32_t count) override;  // S_OK even when that reaches the end exactly
    HRESULT Reset() override { return m_Cursor.Reset(); }
    HRESULT Clone(IhwsEnumDictionaryDependency** clone) override;

private:
    SequenceCursor<Records> m_Cursor;
};
