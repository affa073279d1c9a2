// The change list: what a transaction did to the objects of a store.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Changes/ChangeTable.h"
#include "Changes/ModifyChange.h"
#include "hws/ChangeList.h"
#include "hws/Implements.h"
#include "zo/bsl/Mutex.h"

// A source whose name is cut to 15 units. A null name is empty.
_hwsChangeSource MakeChangeSource(_hwsChangeSourceKind kind, const _GUID& id, const char16_t* name = nullptr);

// By this a list tells the nested lists of its own class from those of other modules.
inline constexpr _GUID kChangeListClassID{0x7D0C55E1, 0x2B8A, 0x4F63, {0x9A, 0x14, 0xE3, 0x5F, 0x08, 0xC7, 0xB2, 0x6D}};

// Made with MakeRef<ChwsChangeList>(hwsServerSource, id, u"hws").
//
// Any task may call, whatever locks it holds. A list never holds its own lock while it calls an object, a target, a
// cascader, a sink, a dumper or a stream. An operation that walks the list works on the records that were there when it
// reached that list, so its callees and other tasks may change the list or walk it too, and nobody waits for the walk.
//
// Nested lists are walked and destroyed by loops, so no depth overflows the stack. A list must not contain itself.
//
// When an exception ends a walk, every BeginChanges, NotifyBeginChange and BeginDump still gets its end, with E_FAIL.
class ChwsChangeList final : public Implements<IhwsChangeList, IhwsChangeTarget, Unlisted<IhwsChangeNotify>,
                                               KnownAs<kChangeListClassID>, RefusalKeepsOut> {
public:
    // Load refuses a stream with more levels of nested lists than this.
    static constexpr size_t kMaxLoadedNesting = 1000;

    ChwsChangeList(_hwsChangeSourceKind kind, const _GUID& id, const char16_t* name = nullptr);

    // A list without a source, for Load to fill.
    ChwsChangeList() : ChwsChangeList(hwsServerSource, GUID_NULL) {}

    // Overwrites the change number of a list that was saved to a stream of bare little-endian words.
    static HRESULT PatchSavedChangeNumber(uint8_t* buffer, uint32_t number);

    // Roughly the bytes that a list and the lists nested in it keep alive, with the objects that they hold, when
    // nothing else holds those: a fixed amount for each list and for each record. Strings, arrays and blobs in the
    // values cost more than that. Another module's list counts as an empty one, and so does one whose lock another task
    // holds, since this waits for nobody.
    static size_t EstimateFootprint(IhwsChangeList* changes);

    // Whether a list is worth nesting. No list of this module nests one that held nothing when it was nested, so one of
    // ours tells at a look; another module's is asked. A list that has become empty since may still hold nested lists
    // that hold nothing, which IsDirty looks through.
    static bool HoldsSomething(IhwsChangeList& changes);

    // Which of the lists nested here, however deep, and this one hold a record, in one walk: an operation that asks it
    // at every level would take a time that grows with the square of the depth.
    using Dirtiness = std::unordered_map<const IhwsChangeList*, bool>;
    Dirtiness DirtinessOfAll();

    // IhwsChangeList
    HRESULT GetSource(_hwsChangeSource* source) override;
    HRESULT SetSource(_hwsChangeSource source) override;
    HRESULT IsDirty() override;
    HRESULT AppendAddObject(IhwsObject* object, int32_t initialise) override;
    HRESULT AppendAddChildObject(IhwsObject* parent, IhwsObject* child, uint32_t count,
                                 const _hwsChildPathEntry* path) override;
    HRESULT AppendRemoveObject(IhwsObject* object) override;
    HRESULT AppendRemoveObjectID(_GUID classID, _GUID objectID) override;
    HRESULT AppendModifyObject(IhwsObject* object, uint32_t attribute, const _hwsValue* oldValue,
                               const _hwsValue* newValue, int32_t silent) override;
    HRESULT AppendChanges(IhwsChangeList* changes) override;
    HRESULT RemoveConflicts(IhwsChangeList* other) override;
    HRESULT ApplyChanges(IhwsChangeTarget* target) override;
    HRESULT RevertChanges(IhwsChangeTarget* target) override;

    // After a failure or an exception too, `derived` holds all that the cascader handed out, so that it can be undone.
    HRESULT CascadeChanges(IhwsChangeCascader* cascader, IhwsChangeList** derived) override;
    HRESULT NotifyChanges(IhwsChangeNotify* sink) override;
    HRESULT DumpChanges(IhwsChangeDumper* dumper) override;
    HRESULT ClearChanges() override;
    HRESULT QueryRemovedObject(IhwsObject* object) override;
    HRESULT QueryDirtyObject(IhwsObject* object) override;
    HRESULT EnumDirtyObjects(IhwsEnumObject** objects) override;
    HRESULT Enable(int32_t enable) override;
    HRESULT Lock(int32_t lock) override;
    HRESULT Save(IhwsOutputStream* stream) override;
    HRESULT Load(IhwsInputStream* stream) override;
    HRESULT GetChangeNumber(uint32_t* number) override;
    HRESULT SetChangeNumber(uint32_t number) override;
    HRESULT GetGroupName(char16_t** name) override;
    HRESULT SetGroupName(const char16_t* name) override;
    HRESULT Compact() override;
    HRESULT MergeChanges(IhwsChangeList* other) override;
    HRESULT RemoveModifyObjectChange(IhwsObject* object) override;

    // Whether an attribute of an object is modified here, and its new value if it is: what taking back a later write
    // of it goes back to.
    struct XModificationMark {
        bool isListed = false;
        ChwsValue newValue{};
    };
    XModificationMark MarkModification(const _GUID& objectID, uint32_t attribute) const;

    // The value that the attribute had at the mark: the new value of the mark, or else the first old value here. False
    // when the attribute is not modified here or its old value is unknown.
    bool FindMarkedValue(const _GUID& objectID, uint32_t attribute, const XModificationMark& mark,
                         ChwsValue& earlier) const;

    // Makes the modification of the attribute what it was at the mark.
    void TakeBackModification(const _GUID& objectID, uint32_t attribute, const XModificationMark& mark);

    // Makes every reference here that names an object by `from` name it by `to`.
    void RenameTarget(const _GUID& from, const _GUID& to);

    // Forgets how the objects that `matches(IhwsObject*)` were modified, and with `removals` that they were removed. No
    // lock of the list is held while it asks.
    template <typename Match>
    void RemoveModifications(Match matches, bool removals = false) {
        for (const ChangeKind kind : {ChangeKind::kModify, ChangeKind::kRemove}) {
            if (kind == ChangeKind::kRemove && !removals) break;
            for (const Ref<const ChwsObjectChange>& record : m_Table.RecordsOf(kind)) {
                if (matches(record->GetObject())) m_Table.Erase(kind, record->GetObjectID());
            }
        }
    }

    // IhwsChangeTarget: applying another list to this one drops the records here that it contradicts.
    HRESULT BeginChanges() override { return S_OK; }
    HRESULT DoAddObjectChange(_GUID classID, _GUID objectID, int32_t initialise, IhwsObject** object) override;
    HRESULT DoAddChildObjectChange(_GUID, _GUID, uint32_t, const _hwsChildPathEntry*, IhwsObject**) override {
        return S_OK;
    }
    HRESULT UndoAddObjectChange(IhwsObject*, int32_t) override { return S_OK; }
    HRESULT DoRemoveObjectChange(_GUID objectID, _GUID classID, IhwsObject** object) override;
    HRESULT UndoRemoveObjectChange(IhwsObject*) override { return S_OK; }
    HRESULT DoModifyObjectChange(_GUID objectID, _GUID classID, uint32_t count, const uint32_t* attributes,
                                 const _hwsValue* newValues, _hwsValue* oldValues, uint32_t* targetWord,
                                 IhwsObject** object) override;
    HRESULT UndoModifyObjectChange(IhwsObject*, uint32_t, const uint32_t*, const _hwsValue*) override { return S_OK; }
    HRESULT EndChanges(HRESULT) override { return S_OK; }

private:
    friend class ListVisit;
    class XApplyVisit;
    class XRevertVisit;
    class XCascadeVisit;
    class XNotifyVisit;
    class XDumpVisit;
    class XCompactVisit;
    class XSaveVisit;

    // What a list says about itself.
    struct XLabel {
        _hwsChangeSource source;
        uint32_t changeNumber = 0;
        std::u16string groupName{};
    };

    // IhwsChangeNotify: what another list announces to this one is recorded here, even while recording is disabled.
    HRESULT NotifyBeginChange(_GUID) override { return S_OK; }
    HRESULT NotifyAddObjectChange(IhwsObject* object) override;
    HRESULT NotifyAddChildObjectChange(IhwsObject*) override { return S_OK; }
    HRESULT NotifyRemoveObjectChange(IhwsObject* object) override;
    HRESULT NotifyModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                     const _hwsValue* newValues) override;
    HRESULT NotifyEndChange(_GUID) override { return S_OK; }

    bool IsEnabled() const;
    XLabel Label() const;
    _hwsChangeSource Source() const;

    // S_OK when the object has a record of one of the kinds.
    HRESULT QueryObject(IhwsObject* object, std::initializer_list<ChangeKind> kinds) const;

    HRESULT RecordAddition(IhwsObject* object, bool initialise);
    HRESULT RecordRemoval(IhwsObject* object);
    HRESULT RecordModification(IhwsObject* object, uint32_t attribute, const _hwsValue* oldValue,
                               const _hwsValue& newValue, bool silent);

    // The id by which this list knows the object now, which it may hold through another wrapper.
    bool FindKnownID(IhwsObject* object, _GUID& id) const;

    // Forgets that the object was added, and with that how it was modified. False when it was not added here.
    bool RemoveAddChanges(const _GUID& objectID);

    // Takes in the records of another list and of its nested lists, unless that would lose or reorder a change.
    bool TryAbsorb(ChwsChangeList& other);
    void Absorb(const ChwsObjectChange& record);

    // Reads up to the first nested list, and says how many entries the section of the nested lists has.
    HRESULT LoadOwnChanges(IhwsInputStream* stream, uint32_t& compositeCount);
    HRESULT LoadLabel(IhwsInputStream* stream);
    HRESULT LoadSection(IhwsInputStream* stream, ChangeKind kind);

    ChangeTable m_Table;
    bool m_Enabled = true;  // guarded by the table's lock

    mutable zo::bsl::Mutex m_LabelMutex;  // apart from the table's, so that Lock does not keep anyone from the label
    XLabel m_Label;
};
