// The record of the attributes that were written on one object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "Changes/ObjectChange.h"
#include "Common/InlineVector.h"
#include "Values/ChwsValue.h"

// Each attribute has a new and an old value. An old value that nobody knows has no type.
class ListRenames;

class ChwsModifyObjectChange final : public ChwsObjectChange {
public:
    static constexpr ChangeKind kKind = ChangeKind::kModify;

    ChwsModifyObjectChange() = default;
    ChwsModifyObjectChange(uint32_t attribute, const _hwsValue* oldValue, const _hwsValue& newValue, bool silent);

    // An attribute keeps its first old value, which may be null, and its latest new one. Both are copied.
    void AddModification(uint32_t attribute, const _hwsValue* oldValue, const _hwsValue& newValue);
    void AddModifications(const ChwsModifyObjectChange& later);

    // Null when the attribute is not here.
    const ChwsValue* OldValueOf(uint32_t attribute) const;
    const ChwsValue* NewValueOf(uint32_t attribute) const;

    // Gives the attribute its earlier new value again, or drops it when there is none. True when none is left.
    bool TakeBack(uint32_t attribute, const ChwsValue* earlierNewValue);

    // Whether a reference here, old or new, names that object; and makes each such reference name it by `to`.
    bool NamesTarget(const _GUID& from) const;
    void RenameTarget(const _GUID& from, const _GUID& to);

    // Makes each new reference to that object, which no store holds, empty, and leaves it out of each new array.
    void ForgetTarget(const _GUID& id);

    // Drops those of the attributes that have another new value here. True when none is left.
    bool RemoveConflictingModifications(uint32_t count, const uint32_t* attributes, const _hwsValue* values);

    // Lets an IhwsOptModsChangeTarget know that the list goes on to remove the object.
    void MarkRemoved() { m_Removed = true; }

    // It points into the record.
    _hwsCascadedModifyChange MakeCascadeModifyInfo() const;

    // Applies the record with each reference naming its target by its key in the list.
    HRESULT ApplyChange(IhwsChangeTarget* target, const ListRenames& renames);

    // Undoes every attribute but the object's id, which ListIdentity.h gives back apart, and but the old references to
    // objects known by `later`; RevertReferencesTo undoes those.
    HRESULT RevertValues(IhwsChangeTarget* target, const std::unordered_set<_GUID>& later = {}) const;
    HRESULT RevertReferencesTo(IhwsChangeTarget* target, const std::unordered_set<_GUID>& later) const;

    // The ids of the object before and after the list. False when it does not rename the object.
    bool FindRename(_GUID& first, _GUID& last) const;

    ChangeKind Kind() const override { return kKind; }
    bool IsAnnounced() const override { return ChwsObjectChange::IsAnnounced() && !m_Silent; }
    Ref<ChwsObjectChange> Clone() const override;
    HRESULT ApplyChange(IhwsChangeTarget* target) override;
    HRESULT RevertChange(IhwsChangeTarget* target) const override;
    HRESULT NotifyChange(IhwsChangeNotify* sink) const override;
    HRESULT DumpChange(_hwsChangeSource source, IhwsChangeDumper* dumper) const override;
    HRESULT Save(IhwsOutputStream* stream) const override;
    HRESULT Load(IhwsInputStream* stream) override;

private:
    static constexpr uint32_t kNoTargetWord = 0xFFFFFFFF;

    HRESULT ApplyValues(IhwsChangeTarget* target, const _hwsValue* newValues);

    // The number of attributes when it is not there.
    size_t PositionOf(uint32_t attribute) const;
    void Append(uint32_t attribute, ChwsValue oldValue, ChwsValue newValue);
    void Erase(size_t position);
    bool NamesOneOf(const ChwsValue& value, const std::unordered_set<_GUID>& ids) const;
    // Undoes the attributes at the positions that `undoes(position)` picks.
    template <typename Pick>
    HRESULT RevertPicked(IhwsChangeTarget* target, Pick undoes) const;

    // Enough for most objects, whose records therefore allocate nothing for their attributes.
    static constexpr size_t kInlineAttributes = 10;
    template <typename T>
    using Sequence = InlineVector<T, kInlineAttributes>;

    // Always of one length. They are apart because the interfaces take them as three arrays.
    Sequence<uint32_t> m_Attributes;
    Sequence<ChwsValue> m_OldValues;
    Sequence<ChwsValue> m_NewValues;

    // The position of each attribute once there are more than fit inline, so that a record of many attributes is not
    // searched through for each one; empty while they fit.
    std::unordered_map<uint32_t, uint32_t> m_Positions;

    uint32_t m_TargetWord = kNoTargetWord;
    bool m_Silent = false;
    bool m_Removed = false;
};
