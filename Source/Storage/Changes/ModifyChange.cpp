/*
 * Keeps what a list does to one object's attributes in three parallel arrays: attribute ids, old
 * values and new values. Recording and loading merge through AddModification, so an attribute
 * occurs once, with its first old value and its last new one. Applying sends the new values to a
 * target; undoing sends the old ones, whole or in the parts that RevertValues and
 * RevertReferencesTo pick. PositionOf searches a short record directly and a longer one through
 * m_Positions, so Append and Erase must keep that map in step with the arrays.
 */
#include "Changes/ModifyChange.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Changes/Counted.h"
#include "Changes/ListIdentity.h"
#include "Values/Value.h"
#include "hws/Attribute.h"
#include "hws/Implements.h"

ChwsModifyObjectChange::ChwsModifyObjectChange(uint32_t attribute, const _hwsValue* oldValue, const _hwsValue& newValue,
                                               bool silent)
    : m_Silent(silent) {
    AddModification(attribute, oldValue, newValue);
}

namespace {

template <typename Attributes>
std::unordered_map<uint32_t, uint32_t> PositionsOf(const Attributes& attributes) {
    std::unordered_map<uint32_t, uint32_t> positions(attributes.size());
    for (size_t position = 0; position < attributes.size(); ++position) {
        positions.emplace(attributes[position], static_cast<uint32_t>(position));
    }
    return positions;
}

}  // namespace

// Answers the number of attributes when the attribute is absent, which callers test for. Up to
// kInlineAttributes the array itself is searched and m_Positions is not consulted.
size_t ChwsModifyObjectChange::PositionOf(uint32_t attribute) const {
    if (m_Attributes.size() <= kInlineAttributes) {
        return std::find(m_Attributes.begin(), m_Attributes.end(), attribute) - m_Attributes.begin();
    }
    const auto found = m_Positions.find(attribute);
    return found == m_Positions.end() ? m_Attributes.size() : found->second;
}

void ChwsModifyObjectChange::Append(uint32_t attribute, ChwsValue oldValue, ChwsValue newValue) {
    // All that can throw comes first, so that the arrays and the positions stay in step.
    m_Attributes.ReserveOneMore();
    m_OldValues.ReserveOneMore();
    m_NewValues.ReserveOneMore();
    const auto position = static_cast<uint32_t>(m_Attributes.size());
    // The attribute that takes the record past the limit builds the map for those before it as
    // well. If the limit were 4, the fifth attribute would get position 4, and the map would then
    // hold 0 to 4. It is built aside and moved in, so a failed allocation leaves the record as it
    // was.
    if (position == kInlineAttributes) {
        auto positions = PositionsOf(m_Attributes);
        positions.emplace(attribute, position);
        m_Positions = std::move(positions);
    } else if (position > kInlineAttributes) {
        m_Positions.emplace(attribute, position);
    }
    m_Attributes.push_back(attribute);
    m_OldValues.push_back(std::move(oldValue));
    m_NewValues.push_back(std::move(newValue));
}

// The positions are worked out again before anything changes, as the erasure moves all those behind it anyway.
void ChwsModifyObjectChange::Erase(size_t position) {
    std::unordered_map<uint32_t, uint32_t> positions;
    // The size after the erasure decides. A record that shrinks to the limit ends with an empty
    // map, and Append builds a new one if it grows past the limit again.
    if (m_Attributes.size() - 1 > kInlineAttributes) {
        positions = PositionsOf(m_Attributes);
        positions.erase(m_Attributes[position]);
        // Erasing position 2 of 0 to 5 turns 3, 4 and 5 into 2, 3 and 4; 0 and 1 stay.
        for (auto& [attribute, at] : positions) at -= at > position ? 1 : 0;
    }
    m_Attributes.erase(m_Attributes.begin() + position);
    m_OldValues.erase(m_OldValues.begin() + position);
    m_NewValues.erase(m_NewValues.begin() + position);
    m_Positions = std::move(positions);
}

// For an attribute that is already here, the old value passed in is ignored, since an undo must go
// back to the value before the first change. Recording 1 to 2 and then 2 to 3 leaves 1 to 3. A
// null old value is filed as a default ChwsValue.
void ChwsModifyObjectChange::AddModification(uint32_t attribute, const _hwsValue* oldValue, const _hwsValue& newValue) {
    const size_t position = PositionOf(attribute);
    if (position < m_Attributes.size()) {
        m_NewValues[position] = newValue;
    } else {
        Append(attribute, oldValue ? ChwsValue(*oldValue) : ChwsValue(), ChwsValue(newValue));
    }
}

// The old values of `later` count just for attributes that are new to this record.
void ChwsModifyObjectChange::AddModifications(const ChwsModifyObjectChange& later) {
    for (size_t i = 0; i < later.m_Attributes.size(); ++i) {
        AddModification(later.m_Attributes[i], &later.m_OldValues[i], later.m_NewValues[i]);
    }
}

// The pointer leads into the record's own array, so it must not be kept across a change to the
// record. Null means that the attribute is not here.
const ChwsValue* ChwsModifyObjectChange::OldValueOf(uint32_t attribute) const {
    const size_t position = PositionOf(attribute);
    return position < m_Attributes.size() ? &m_OldValues[position] : nullptr;
}

const ChwsValue* ChwsModifyObjectChange::NewValueOf(uint32_t attribute) const {
    const size_t position = PositionOf(attribute);
    return position < m_Attributes.size() ? &m_NewValues[position] : nullptr;
}

namespace {

// Calls `visit(_hwsReference&)` on each reference of a value, and writes the value back when one of them changed.
template <typename Visit>
bool VisitReferences(ChwsValue& value, Visit visit) {
    if (value.type == hwsReferenceType) {
        _hwsReference reference{};
        if (Failed(value.GetReference(&reference)) || !visit(reference)) return false;
        return Succeeded(value.SetReference(reference));
    }
    if (value.type != hwsReferenceArrayType) return false;
    uint32_t count = 0;
    const _hwsReference* items = nullptr;
    if (Failed(value.GetReferenceArray(&count, &items))) return false;
    // The visitor edits a copy, as the items are read through a pointer to const;
    // SetReferenceArray then puts the whole array back.
    std::vector<_hwsReference> references(items, items + count);
    bool changed = false;
    // The |= does not short-circuit, so the references after the first changed one are visited
    // too.
    for (_hwsReference& reference : references) changed |= visit(reference);
    return changed && Succeeded(value.SetReferenceArray(count, references.data()));
}

}  // namespace

bool ChwsModifyObjectChange::NamesTarget(const _GUID& from) const {
    const auto names = [&](const ChwsValue& value) {
        // The visitor answers "found" where VisitReferences expects "changed", so a match writes
        // the value back. The copy takes that write and leaves the record untouched.
        ChwsValue copy(value);
        return VisitReferences(copy, [&](const _hwsReference& reference) { return reference.objectID == from; });
    };
    return std::any_of(m_OldValues.begin(), m_OldValues.end(), names) ||
           std::any_of(m_NewValues.begin(), m_NewValues.end(), names);
}

// Old values are renamed along with new ones, so that an undo also names the target by its present
// id. Values that hold a plain GUID are passed over, and so the record's own rename is not
// affected.
void ChwsModifyObjectChange::RenameTarget(const _GUID& from, const _GUID& to) {
    const auto rename = [&](_hwsReference& reference) {
        if (reference.objectID != from) return false;
        reference.objectID = to;
        return true;
    };
    for (ChwsValue& value : m_OldValues) VisitReferences(value, rename);
    for (ChwsValue& value : m_NewValues) VisitReferences(value, rename);
}

// Old values keep their references, since an undo restores them. A single reference gets a null id
// and keeps its other fields, while an array loses the matching entries: forgetting A turns [A, B,
// A] into [B].
void ChwsModifyObjectChange::ForgetTarget(const _GUID& id) {
    for (ChwsValue& value : m_NewValues) {
        if (value.type == hwsReferenceType) {
            _hwsReference reference{};
            if (Succeeded(value.GetReference(&reference)) && reference.objectID == id) {
                reference.objectID = GUID_NULL;
                value.SetReference(reference);
            }
            continue;
        }
        uint32_t count = 0;
        const _hwsReference* items = nullptr;
        if (value.type != hwsReferenceArrayType || Failed(value.GetReferenceArray(&count, &items)) || !items) continue;
        std::vector<_hwsReference> kept;
        std::copy_if(items, items + count, std::back_inserter(kept),
                     [&](const _hwsReference& r) { return r.objectID != id; });
        if (kept.size() != count) value.SetReferenceArray(static_cast<uint32_t>(kept.size()), kept.data());
    }
}

// Undoes the recording of one attribute: its new value goes back to the earlier one, or the
// attribute is erased if null says that there was none. True means that the record is now empty,
// even if the attribute was not here to begin with.
bool ChwsModifyObjectChange::TakeBack(uint32_t attribute, const ChwsValue* earlierNewValue) {
    const size_t position = PositionOf(attribute);
    if (position == m_Attributes.size()) return m_Attributes.empty();
    if (earlierNewValue) {
        m_NewValues[position] = *earlierNewValue;
    } else {
        Erase(position);
    }
    return m_Attributes.empty();
}

// Erases the attributes whose new value differs from the one given; equal ones stay. With a = 1
// and b = 2 recorded, being given a = 1 and b = 3 erases b. The position is looked up afresh for
// each attribute because an erasure shifts those behind it. True means that no attribute is left.
bool ChwsModifyObjectChange::RemoveConflictingModifications(uint32_t count, const uint32_t* attributes,
                                                            const _hwsValue* values) {
    for (uint32_t i = 0; i < count; ++i) {
        const size_t position = PositionOf(attributes[i]);
        if (position == m_Attributes.size() || m_NewValues[position] == values[i]) continue;
        Erase(position);
    }
    return m_Attributes.empty();
}

_hwsCascadedModifyChange ChwsModifyObjectChange::MakeCascadeModifyInfo() const {
    // These pointers lead into the record's arrays, so they hold only while the record lives and
    // is not changed.
    return {m_Object.get(), CountOf(m_Attributes), m_Attributes.data(), m_NewValues.data()};
}

Ref<ChwsObjectChange> ChwsModifyObjectChange::Clone() const {
    return MakeRef<ChwsModifyObjectChange>(*this);
}

HRESULT ChwsModifyObjectChange::ApplyChange(IhwsChangeTarget* target) {
    return ApplyValues(target, m_NewValues.data());
}

// `newValues` must run parallel to m_Attributes. It may be a translated copy, but the old values
// and the target word passed on are the record's own.
HRESULT ChwsModifyObjectChange::ApplyValues(IhwsChangeTarget* target, const _hwsValue* newValues) {
    const uint32_t count = CountOf(m_Attributes);
    const auto optimising = TryQuery<IhwsOptModsChangeTarget>(target);
    return ApplyWith([&](IhwsObject** object) {
        if (optimising) {
            return optimising->DoOptModifyObjectChange(m_Removed, m_ObjectID, m_ClassID, count, m_Attributes.data(),
                                                       newValues, m_OldValues.data(), &m_TargetWord, object);
        }
        return target->DoModifyObjectChange(m_ObjectID, m_ClassID, count, m_Attributes.data(), newValues,
                                            m_OldValues.data(), &m_TargetWord, object);
    });
}

// References go out by the key of their target, since the target store finds objects by key. If
// the list renames K to L, a reference to L is sent as K. The record keeps L, as the translation
// is made in a local copy that lasts until the call returns.
HRESULT ChwsModifyObjectChange::ApplyChange(IhwsChangeTarget* target, const ListRenames& renames) {
    if (renames.IsEmpty()) return ApplyChange(target);
    Sequence<ChwsValue> keyed;
    for (const ChwsValue& value : m_NewValues) {
        keyed.ReserveOneMore();
        keyed.push_back(renames.ToKeys(value));
    }
    return ApplyValues(target, keyed.data());
}

bool ChwsModifyObjectChange::NamesOneOf(const ChwsValue& value, const std::unordered_set<_GUID>& ids) const {
    if (ids.empty()) return false;
    ChwsValue copy(value);
    return VisitReferences(copy, [&](const _hwsReference& reference) { return ids.count(reference.objectID) != 0; });
}

// Undoes the attributes at the positions for which `undoes` answers true. The target is called
// even if none is picked, with a count of 0.
template <typename Pick>
HRESULT ChwsModifyObjectChange::RevertPicked(IhwsChangeTarget* target, Pick undoes) const {
    if (!m_Object) return E_FAIL;
    Sequence<uint32_t> attributes;
    Sequence<ChwsValue> oldValues;
    for (size_t i = 0; i < m_Attributes.size(); ++i) {
        if (!undoes(i)) continue;
        attributes.ReserveOneMore();
        oldValues.ReserveOneMore();
        attributes.push_back(m_Attributes[i]);
        oldValues.push_back(m_OldValues[i]);
    }
    return target->UndoModifyObjectChange(m_Object.get(), CountOf(attributes), attributes.data(), oldValues.data());
}

// Undoes what can go back before the ids do: it leaves out the object's own id and the old values
// that name an object in `later`. A reference array with one such name is left out whole. If there
// is nothing to leave out, the record's arrays are passed on without copying.
HRESULT ChwsModifyObjectChange::RevertValues(IhwsChangeTarget* target, const std::unordered_set<_GUID>& later) const {
    if (!m_Object) return E_FAIL;
    const size_t position = PositionOf(HwObjectIDTag);
    const bool isDeferring = std::any_of(m_OldValues.begin(), m_OldValues.end(),
                                         [&](const ChwsValue& value) { return NamesOneOf(value, later); });
    if (position == m_Attributes.size() && !isDeferring) return RevertChange(target);
    // Without a rename `position` equals the size, so the first test excludes nothing.
    return RevertPicked(target, [&](size_t i) { return i != position && !NamesOneOf(m_OldValues[i], later); });
}

// The counterpart of RevertValues, for the old references that it left out. With none of them here
// it answers S_OK without a call to the target, even if the record has no object.
HRESULT ChwsModifyObjectChange::RevertReferencesTo(IhwsChangeTarget* target,
                                                   const std::unordered_set<_GUID>& later) const {
    const auto names = [&](const ChwsValue& value) { return NamesOneOf(value, later); };
    if (std::none_of(m_OldValues.begin(), m_OldValues.end(), names)) return S_OK;
    return RevertPicked(target, [&](size_t i) { return names(m_OldValues[i]); });
}

// A rename there and back is none: A to B and then B to A merge into A to A, which answers false.
// On false, `first` and `last` are left as they were.
bool ChwsModifyObjectChange::FindRename(_GUID& first, _GUID& last) const {
    const size_t position = PositionOf(HwObjectIDTag);
    if (position == m_Attributes.size()) return false;
    const ChwsValue& before = m_OldValues[position];
    const ChwsValue& after = m_NewValues[position];
    if (before.type != hwsGuidType || after.type != hwsGuidType || GuidOf(before) == GuidOf(after)) return false;
    first = GuidOf(before);
    last = GuidOf(after);
    return true;
}

HRESULT ChwsModifyObjectChange::RevertChange(IhwsChangeTarget* target) const {
    if (!m_Object) return E_FAIL;
    return target->UndoModifyObjectChange(m_Object.get(), CountOf(m_Attributes), m_Attributes.data(),
                                          m_OldValues.data());
}

HRESULT ChwsModifyObjectChange::NotifyChange(IhwsChangeNotify* sink) const {
    // The order of the tests shows in the answer: a record whose result is anything but S_OK,
    // other success codes included, answers S_FALSE before its object is looked at, and a silent
    // one without an object still answers E_FAIL.
    if (m_ApplyResult != S_OK) return S_FALSE;
    if (!m_Object) return E_FAIL;
    if (m_Silent) return S_OK;
    return sink->NotifyModifyObjectChange(m_Object.get(), CountOf(m_Attributes), m_Attributes.data(),
                                          m_NewValues.data());
}

HRESULT ChwsModifyObjectChange::DumpChange(_hwsChangeSource source, IhwsChangeDumper* dumper) const {
    return dumper->DumpModifyObjectChange(&source, &m_ClassID, &m_ObjectID, m_Object.get(), CountOf(m_Attributes),
                                          m_Attributes.data(), m_OldValues.data(), m_NewValues.data(), m_TargetWord,
                                          m_ApplyResult);
}

// Old values are not written, so a loaded record starts with default ones. The order of the fields
// must match Load.
HRESULT ChwsModifyObjectChange::Save(IhwsOutputStream* stream) const {
    HWS_RETURN_IF_FAILED(SaveIdsAndResult(stream));
    HWS_RETURN_IF_FAILED(stream->WriteU32(m_TargetWord));
    HWS_RETURN_IF_FAILED(stream->WriteU32(m_Silent));
    return WriteCounted(stream, m_Attributes.size(), [&](size_t i) {
        HWS_RETURN_IF_FAILED(stream->WriteAttributeID(m_Attributes[i]));
        return m_NewValues[i].Write(stream);
    });
}

HRESULT ChwsModifyObjectChange::Load(IhwsInputStream* stream) {
    uint32_t silent = 0;
    HWS_RETURN_IF_FAILED(LoadIdsAndResult(stream));
    HWS_RETURN_IF_FAILED(stream->ReadU32(&m_TargetWord));
    HWS_RETURN_IF_FAILED(stream->ReadU32(&silent));
    m_Silent = silent != 0;
    // Items read before a failure stay in the record, so a caller that gets a failure may hold a
    // partly filled one.
    return ReadCounted(stream, [&] {
        uint32_t attribute = 0;
        HWS_RETURN_IF_FAILED(stream->ReadAttributeID(&attribute));
        ChwsValue value;
        const HRESULT result = value.Read(stream);
        // A repeated attribute is merged, as in a list that records the changes itself: its last value counts.
        if (Succeeded(result)) AddModification(attribute, nullptr, value);
        return result;
    });
}
