// Change lists: what a transaction did, and the parties that a list is applied, announced and described to.
#pragma once

#include <cstdint>

#include "hws/Object.h"
#include "hws/Value.h"

// Who made the changes of a list. An expert's category (2 or 3) decides the kind that its changes carry, and which
// kinds it is shown.
enum _hwsChangeSourceKind : uint32_t {
    hwsClientSource = 1,  // for other modules; the server never makes it
    hwsObjectExpert2Source = 2,
    hwsObjectExpert3Source = 3,
    hwsResourceExpert2Source = 4,
    hwsResourceExpert3Source = 5,
    hwsCascadeSource = 7,  // a list that only gathers what experts derived
    hwsServerSource = 8,   // what callers did to the store
};

struct _hwsChangeSource {
    _hwsChangeSourceKind kind;
    _GUID id;
    char16_t name[16];  // at most 15 units and a zero
};
static_assert(sizeof(_hwsChangeSource) == 52);

// The source ids of the lists that gather a commit's cascade, and an expert run's changes.
inline constexpr _GUID HWS_CHANGELIST_SERVER_COMPOSITE{
    0x19B80BF0, 0xF876, 0x43D3, {0xB7, 0xDC, 0x41, 0x06, 0x31, 0xF7, 0x77, 0x64}};
inline constexpr _GUID HWS_CHANGELIST_EXPERTS_COMPOSITE{
    0x506AB4C2, 0x8C78, 0x48B4, {0xAE, 0x66, 0xC2, 0x2C, 0x52, 0x7A, 0x2D, 0xC1}};

// The source id of the list that stands for those that an observer's queue had no room for. It holds no changes, and is
// delivered where they would have been: an observer sees it begin and end, a notifier or connection observer gets it
// whole. The lists after it are again the ones committed.
inline constexpr _GUID HWS_CHANGELIST_MISSED{
    0xA926ADA9, 0x3CD9, 0x4326, {0x83, 0xCD, 0x48, 0x19, 0xA7, 0xD3, 0x0A, 0xB3}};

// One step from a parent object towards a child.
struct _hwsChildPathEntry {
    uint32_t attribute;
    int32_t index;  // into a reference array, or hwsSingleReference
};
static_assert(sizeof(_hwsChildPathEntry) == 8);
inline constexpr int32_t hwsSingleReference = -1;

// One modified object as a cascader sees it. Everything is borrowed for the call.
struct _hwsCascadedModifyChange {
    IhwsObject* object;
    uint32_t count;
    const uint32_t* attributes;
    const _hwsValue* newValues;
};
static_assert(!kTargetLayout || sizeof(_hwsCascadedModifyChange) == 16);

struct IhwsChangeList;

// What a list is applied to and reverted on; a store is one. Each IhwsObject** points at the record's own reference,
// which may be null: what the target leaves there is the record's from then on, and what it replaces it releases.
HWS_DECLARE_INTERFACE(IhwsChangeTarget, IUnknown);
struct IhwsChangeTarget : IUnknown {
    virtual HRESULT BeginChanges() = 0;

    // `initialise`: the class's initialiser makes the object's children, and the undo removes them again.
    virtual HRESULT DoAddObjectChange(_GUID classID, _GUID objectID, int32_t initialise, IhwsObject** object) = 0;

    // Gives `childID` to the object that the parent reaches along the path.
    virtual HRESULT DoAddChildObjectChange(_GUID parentID, _GUID childID, uint32_t count,
                                           const _hwsChildPathEntry* path, IhwsObject** child) = 0;
    virtual HRESULT UndoAddObjectChange(IhwsObject* object, int32_t initialise) = 0;
    virtual HRESULT DoRemoveObjectChange(_GUID objectID, _GUID classID, IhwsObject** object) = 0;
    virtual HRESULT UndoRemoveObjectChange(IhwsObject* object) = 0;

    // Replaces `oldValues`, which stay the record's, by the values before the write. After a failure a store leaves
    // the position of the failing attribute in `targetWord`.
    virtual HRESULT DoModifyObjectChange(_GUID objectID, _GUID classID, uint32_t count, const uint32_t* attributes,
                                         const _hwsValue* newValues, _hwsValue* oldValues, uint32_t* targetWord,
                                         IhwsObject** object) = 0;
    virtual HRESULT UndoModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                           const _hwsValue* oldValues) = 0;

    // Is given the outcome so far; what it answers is the outcome of the whole application.
    virtual HRESULT EndChanges(HRESULT result) = 0;
};

// A target that offers this gets it in place of DoModifyObjectChange, and learns whether the same list goes on to
// remove the object.
HWS_DECLARE_INTERFACE(IhwsOptModsChangeTarget, IUnknown);
struct IhwsOptModsChangeTarget : IUnknown {
    virtual HRESULT DoOptModifyObjectChange(uint32_t removed, _GUID objectID, _GUID classID, uint32_t count,
                                            const uint32_t* attributes, const _hwsValue* newValues,
                                            _hwsValue* oldValues, uint32_t* targetWord, IhwsObject** object) = 0;
};

// What a list announces itself to: additions, children, modifications, removals and then its nested lists.
HWS_DECLARE_INTERFACE(IhwsChangeNotify, IUnknown);
struct IhwsChangeNotify : IUnknown {
    virtual HRESULT NotifyBeginChange(_GUID sourceID) = 0;
    virtual HRESULT NotifyAddObjectChange(IhwsObject* object) = 0;
    virtual HRESULT NotifyAddChildObjectChange(IhwsObject* child) = 0;
    virtual HRESULT NotifyRemoveObjectChange(IhwsObject* object) = 0;
    virtual HRESULT NotifyModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                             const _hwsValue* newValues) = 0;
    virtual HRESULT NotifyEndChange(_GUID sourceID) = 0;
};

// A sink that offers this also hears of removals for which the target had no object.
HWS_DECLARE_INTERFACE(IhwsChangeNotifyByID, IUnknown);
struct IhwsChangeNotifyByID : IUnknown {
    virtual HRESULT NotifyRemoveObjectChangeByID(_GUID objectID, _GUID classID) = 0;
};

// Derives further changes from those of one list, and hands them out as a new list.
HWS_DECLARE_INTERFACE(IhwsChangeCascader, IUnknown);
struct IhwsChangeCascader : IUnknown {
    virtual HRESULT CascadeChanges(_hwsChangeSource source, uint32_t addCount, IhwsObject* const* added,
                                   uint32_t removeCount, IhwsObject* const* removed, uint32_t modifyCount,
                                   const _hwsCascadedModifyChange* modified, IhwsChangeList** derived) = 0;
};

// Is shown every record of a list. `object` is null in a list that was loaded and not yet applied.
HWS_DECLARE_INTERFACE(IhwsChangeDumper, IUnknown);
struct IhwsChangeDumper : IUnknown {
    virtual HRESULT BeginDump() = 0;
    virtual HRESULT DumpAddObjectChange(const _hwsChangeSource* source, const _GUID* classID, const _GUID* objectID,
                                        IhwsObject* object, HRESULT applyResult) = 0;
    virtual HRESULT DumpRemoveObjectChange(const _hwsChangeSource* source, const _GUID* classID, const _GUID* objectID,
                                           IhwsObject* object, HRESULT applyResult) = 0;
    virtual HRESULT DumpModifyObjectChange(const _hwsChangeSource* source, const _GUID* classID, const _GUID* objectID,
                                           IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                           const _hwsValue* oldValues, const _hwsValue* newValues, uint32_t targetWord,
                                           HRESULT applyResult) = 0;
    virtual HRESULT EndDump(HRESULT result) = 0;
};

// At most one record per object and kind of change, in the order of the object ids, followed by nested lists.
// Applying, reverting, cascading, announcing or saving a clean list does nothing and answers S_FALSE.
HWS_DECLARE_INTERFACE(IhwsChangeList, IUnknown);
struct IhwsChangeList : IUnknown {
    virtual HRESULT GetSource(_hwsChangeSource* source) = 0;
    virtual HRESULT SetSource(_hwsChangeSource source) = 0;
    virtual HRESULT IsDirty() = 0;  // S_OK when it or a list nested in it holds a record, else S_FALSE

    // Recording. The list keeps references on the objects and copies of the values.
    virtual HRESULT AppendAddObject(IhwsObject* object, int32_t initialise) = 0;
    virtual HRESULT AppendAddChildObject(IhwsObject* parent, IhwsObject* child, uint32_t count,
                                         const _hwsChildPathEntry* path) = 0;

    // S_FALSE: this list had added the object, and now holds nothing about it.
    virtual HRESULT AppendRemoveObject(IhwsObject* object) = 0;
    virtual HRESULT AppendRemoveObjectID(_GUID classID, _GUID objectID) = 0;

    // An attribute keeps its first old value, which may be null, and its latest new one. A silent record is applied
    // but never announced.
    virtual HRESULT AppendModifyObject(IhwsObject* object, uint32_t attribute, const _hwsValue* oldValue,
                                       const _hwsValue* newValue, int32_t silent) = 0;

    // Nests a dirty list at the end. It is shared, not copied.
    virtual HRESULT AppendChanges(IhwsChangeList* changes) = 0;

    // Drops the removals and modifications that the other list contradicts.
    virtual HRESULT RemoveConflicts(IhwsChangeList* other) = 0;

    // Each stops at the first failure and answers it. Reverting goes in the opposite order.
    virtual HRESULT ApplyChanges(IhwsChangeTarget* target) = 0;
    virtual HRESULT RevertChanges(IhwsChangeTarget* target) = 0;
    virtual HRESULT CascadeChanges(IhwsChangeCascader* cascader, IhwsChangeList** derived) = 0;

    virtual HRESULT NotifyChanges(IhwsChangeNotify* sink) = 0;  // the sink's answers are not passed on
    virtual HRESULT DumpChanges(IhwsChangeDumper* dumper) = 0;
    virtual HRESULT ClearChanges() = 0;

    // S_OK or S_FALSE. "Dirty" is added or modified. Nested lists are not consulted.
    virtual HRESULT QueryRemovedObject(IhwsObject* object) = 0;
    virtual HRESULT QueryDirtyObject(IhwsObject* object) = 0;
    virtual HRESULT EnumDirtyObjects(IhwsEnumObject** objects) = 0;  // S_FALSE and null when there are none

    virtual HRESULT Enable(int32_t enable) = 0;  // a disabled list records nothing
    virtual HRESULT Lock(int32_t lock) = 0;      // takes or gives back the list's recursive lock

    // Old values are not saved. Load adds to what the list holds, and answers HWS_E_INVALID_REQUEST for a stream that
    // is no change list; the loaded records get their objects when the list is applied.
    virtual HRESULT Save(IhwsOutputStream* stream) = 0;
    virtual HRESULT Load(IhwsInputStream* stream) = 0;

    virtual HRESULT GetChangeNumber(uint32_t* number) = 0;
    virtual HRESULT SetChangeNumber(uint32_t number) = 0;
    virtual HRESULT GetGroupName(char16_t** name) = 0;       // the caller frees the copy
    virtual HRESULT SetGroupName(const char16_t* name) = 0;  // E_INVALIDARG for an empty name

    // Merges neighbouring nested lists of one source. S_FALSE: some could not be merged.
    virtual HRESULT Compact() = 0;

    // Takes in what the other list would announce. The old values are lost.
    virtual HRESULT MergeChanges(IhwsChangeList* other) = 0;

    virtual HRESULT RemoveModifyObjectChange(IhwsObject* object) = 0;  // S_FALSE when there was no such record
};
