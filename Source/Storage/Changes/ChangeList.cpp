// The label of a list, recording into it, and questions about its records.
#include "Changes/ChangeList.h"

#include <iterator>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Changes/ModifyChange.h"
#include "Common/Memory.h"
#include "Values/Sequences.h"
#include "Values/Value.h"
#include "hws/Attribute.h"

_hwsChangeSource MakeChangeSource(_hwsChangeSourceKind kind, const _GUID& id, const char16_t* name) {
    _hwsChangeSource source{kind, id, {}};
    for (size_t i = 0; name && i + 1 < std::size(source.name) && name[i] != 0; ++i) source.name[i] = name[i];
    return source;
}

ChwsChangeList::ChwsChangeList(_hwsChangeSourceKind kind, const _GUID& id, const char16_t* name)
    : m_Label{MakeChangeSource(kind, id, name)} {}

ChwsChangeList::XLabel ChwsChangeList::Label() const {
    const std::lock_guard lock(m_LabelMutex);
    return m_Label;
}

_hwsChangeSource ChwsChangeList::Source() const {
    const std::lock_guard lock(m_LabelMutex);
    return m_Label.source;
}

HRESULT ChwsChangeList::GetSource(_hwsChangeSource* source) {
    if (!source) return E_POINTER;
    *source = Source();
    return S_OK;
}

HRESULT ChwsChangeList::SetSource(_hwsChangeSource source) {
    const std::lock_guard lock(m_LabelMutex);
    m_Label.source = MakeChangeSource(source.kind, source.id, source.name);
    return S_OK;
}

HRESULT ChwsChangeList::GetChangeNumber(uint32_t* number) {
    if (!number) return E_POINTER;
    const std::lock_guard lock(m_LabelMutex);
    *number = m_Label.changeNumber;
    return S_OK;
}

HRESULT ChwsChangeList::SetChangeNumber(uint32_t number) {
    const std::lock_guard lock(m_LabelMutex);
    m_Label.changeNumber = number;
    return S_OK;
}

HRESULT ChwsChangeList::GetGroupName(char16_t** name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    const std::lock_guard lock(m_LabelMutex);
    return DupWideString(m_Label.groupName.c_str(), name);
}

HRESULT ChwsChangeList::SetGroupName(const char16_t* name) {
    if (!name || *name == 0) return E_INVALIDARG;
    const std::lock_guard lock(m_LabelMutex);
    m_Label.groupName = name;
    return S_OK;
}

HRESULT ChwsChangeList::Lock(int32_t lock) {
    if (lock) {
        m_Table.Mutex().lock();
    } else {
        m_Table.Mutex().unlock();
    }
    return S_OK;
}

HRESULT ChwsChangeList::Enable(int32_t enable) {
    const std::lock_guard lock(m_Table.Mutex());
    m_Enabled = enable != 0;
    return S_OK;
}

bool ChwsChangeList::IsEnabled() const {
    const std::lock_guard lock(m_Table.Mutex());
    return m_Enabled;
}

HRESULT ChwsChangeList::AppendAddObject(IhwsObject* object, int32_t initialise) {
    if (!object) return E_POINTER;
    return IsEnabled() ? RecordAddition(object, initialise != 0) : S_OK;
}

HRESULT ChwsChangeList::AppendAddChildObject(IhwsObject* parent, IhwsObject* child, uint32_t count,
                                             const _hwsChildPathEntry* path) {
    if (!parent || !child || (count != 0 && !path)) return E_POINTER;
    if (IsEnabled()) m_Table.File(MakeRef<ChwsAddChildObjectChange>(parent, child, count, path));
    return S_OK;
}

HRESULT ChwsChangeList::AppendRemoveObject(IhwsObject* object) {
    if (!object) return E_POINTER;
    return IsEnabled() ? RecordRemoval(object) : S_OK;
}

HRESULT ChwsChangeList::AppendRemoveObjectID(_GUID classID, _GUID objectID) {
    if (!IsEnabled()) return S_OK;
    if (RemoveAddChanges(objectID)) return S_FALSE;
    m_Table.File(MakeRef<ChwsRemoveObjectChange>(classID, m_Table.KeyOf(objectID)));
    return S_OK;
}

HRESULT ChwsChangeList::AppendModifyObject(IhwsObject* object, uint32_t attribute, const _hwsValue* oldValue,
                                           const _hwsValue* newValue, int32_t silent) {
    if (!object || !newValue) return E_POINTER;
    return IsEnabled() ? RecordModification(object, attribute, oldValue, *newValue, silent != 0) : S_OK;
}

HRESULT ChwsChangeList::AppendChanges(IhwsChangeList* changes) {
    if (!changes) return E_POINTER;
    if (changes == this) return E_INVALIDARG;
    if (IsEnabled() && HoldsSomething(*changes)) m_Table.AppendComposite(MakeRef<ChwsCompositeChange>(changes));
    return S_OK;
}

HRESULT ChwsChangeList::RecordAddition(IhwsObject* object, bool initialise) {
    auto record = MakeRef<ChwsAddObjectChange>(initialise);
    const HRESULT result = record->SetObject(object);
    if (Succeeded(result)) m_Table.File(std::move(record));
    return result;
}

HRESULT ChwsChangeList::RecordRemoval(IhwsObject* object) {
    _GUID id = GUID_NULL;
    HWS_RETURN_IF_FAILED(object->GetID(&id));
    if (RemoveAddChanges(id)) return S_FALSE;

    // Under its key, like its modification (ListIdentity.h).
    auto record = MakeRef<ChwsRemoveObjectChange>();
    HWS_RETURN_IF_FAILED(record->SetObject(object));
    record->SetObjectID(m_Table.KeyOf(id));
    m_Table.File(std::move(record));
    return S_OK;
}

namespace {

// The ids of a write that gives an object a new one.
bool IsRename(uint32_t attribute, const _hwsValue* oldValue, const _hwsValue& newValue) {
    return attribute == HwObjectIDTag && oldValue && oldValue->type == hwsGuidType && newValue.type == hwsGuidType &&
           GuidOf(*oldValue) != GuidOf(newValue);
}

}  // namespace

// The write of a new id is filed with the writes from before it, under the object's key (ListIdentity.h).
HRESULT ChwsChangeList::RecordModification(IhwsObject* object, uint32_t attribute, const _hwsValue* oldValue,
                                           const _hwsValue& newValue, bool silent) {
    _GUID id = GUID_NULL;
    HWS_RETURN_IF_FAILED(object->GetID(&id));
    const bool isRename = IsRename(attribute, oldValue, newValue);
    // An object that the list removed gave up the id. The references to it here could not be told from those to the
    // object that takes the id, and so they go as those to an object that the list added and removed.
    if (isRename && m_Table.Find(ChangeKind::kRemove, m_Table.KeyOf(GuidOf(newValue)))) {
        m_Table.ForgetTarget(GuidOf(newValue));
    }
    const _GUID key = isRename ? m_Table.Rename(GuidOf(*oldValue), GuidOf(newValue)) : m_Table.KeyOf(id);
    // The references here name their targets by the ids they have now (ListIdentity.h).
    if (isRename && GuidOf(newValue) != GUID_NULL) RenameTarget(GuidOf(*oldValue), GuidOf(newValue));
    const auto add = [&](ChwsModifyObjectChange& record) { record.AddModification(attribute, oldValue, newValue); };
    if (m_Table.Edit<ChwsModifyObjectChange>(key, add)) return S_OK;

    const auto record = MakeRef<ChwsModifyObjectChange>(attribute, oldValue, newValue, silent);
    const HRESULT result = record->SetObject(object);
    record->SetObjectID(key);
    if (Succeeded(result)) m_Table.FileModifications(*record);  // Another task may have filed one meanwhile.
    return result;
}

bool ChwsChangeList::RemoveAddChanges(const _GUID& objectID) {
    const _GUID key = m_Table.KeyOf(objectID);
    if (!m_Table.Erase(ChangeKind::kAdd, key) && !m_Table.Erase(ChangeKind::kAddChild, key)) return false;
    m_Table.Erase(ChangeKind::kModify, key);
    // The references to it stay in the store, which reads them as references to a removed object; no other store ever
    // has it.
    m_Table.ForgetTarget(objectID);
    return true;
}

HRESULT ChwsChangeList::RemoveModifyObjectChange(IhwsObject* object) {
    if (!object) return E_POINTER;
    _GUID id = GUID_NULL;
    HWS_RETURN_IF_FAILED(object->GetID(&id));
    return m_Table.Erase(ChangeKind::kModify, m_Table.KeyOf(id)) ? S_OK : S_FALSE;
}

ChwsChangeList::XModificationMark ChwsChangeList::MarkModification(const _GUID& objectID, uint32_t attribute) const {
    XModificationMark mark;
    const Ref<const ChwsObjectChange> record = m_Table.Find(ChangeKind::kModify, m_Table.KeyOf(objectID));
    const ChwsValue* const newValue =
        record ? static_cast<const ChwsModifyObjectChange&>(*record).NewValueOf(attribute) : nullptr;
    if (newValue) mark = {true, *newValue};
    return mark;
}

bool ChwsChangeList::FindMarkedValue(const _GUID& objectID, uint32_t attribute, const XModificationMark& mark,
                                     ChwsValue& earlier) const {
    const Ref<const ChwsObjectChange> record = m_Table.Find(ChangeKind::kModify, m_Table.KeyOf(objectID));
    const ChwsValue* const oldValue =
        record ? static_cast<const ChwsModifyObjectChange&>(*record).OldValueOf(attribute) : nullptr;
    if (!oldValue || (!mark.isListed && oldValue->type == hwsUnspecifiedType)) return false;
    earlier = mark.isListed ? mark.newValue : *oldValue;
    return true;
}

// A rename taken back is taken back from the list's ids too, before the record that may be erased (ListIdentity.h).
void ChwsChangeList::TakeBackModification(const _GUID& objectID, uint32_t attribute, const XModificationMark& mark) {
    const _GUID key = m_Table.KeyOf(objectID);
    const ChwsValue now(objectID);
    if (ChwsValue earlier; FindMarkedValue(objectID, attribute, mark, earlier) && IsRename(attribute, &now, earlier)) {
        m_Table.Rename(objectID, GuidOf(earlier));
        if (objectID != GUID_NULL && GuidOf(earlier) != GUID_NULL) RenameTarget(objectID, GuidOf(earlier));
    }
    bool isEmpty = false;
    m_Table.Edit<ChwsModifyObjectChange>(key, [&](ChwsModifyObjectChange& record) {
        isEmpty = record.TakeBack(attribute, mark.isListed ? &mark.newValue : nullptr);
    });
    if (isEmpty) m_Table.Erase(ChangeKind::kModify, key);
}

void ChwsChangeList::RenameTarget(const _GUID& from, const _GUID& to) {
    for (const Ref<const ChwsObjectChange>& record : m_Table.RecordsOf(ChangeKind::kModify)) {
        if (!static_cast<const ChwsModifyObjectChange&>(*record).NamesTarget(from)) continue;
        m_Table.Edit<ChwsModifyObjectChange>(record->GetObjectID(),
                                             [&](ChwsModifyObjectChange& edited) { edited.RenameTarget(from, to); });
    }
}

HRESULT ChwsChangeList::ClearChanges() {
    m_Table.Clear();
    return S_OK;
}

namespace {

// Measured on a 64-bit host, with lists of one modified object each, which a list counts as one record.
constexpr size_t kListFootprint = 800;
constexpr size_t kRecordFootprint = 700;

}  // namespace

size_t ChwsChangeList::EstimateFootprint(IhwsChangeList* changes) {
    size_t bytes = 0;
    std::vector<Ref<IhwsChangeList>> waiting;
    if (changes) waiting.push_back(Ref(changes));
    while (!waiting.empty()) {
        const Ref<IhwsChangeList> list = std::move(waiting.back());
        waiting.pop_back();
        bytes += kListFootprint;
        const auto own = Recognize<ChwsChangeList>(list.get(), kChangeListClassID);
        if (own.get() == list.get()) bytes += kRecordFootprint * own->m_Table.TryMeasure(waiting);
    }
    return bytes;
}

// A record in this list or in one nested in it, however deep, makes it dirty; nested lists that hold none do not.
HRESULT ChwsChangeList::IsDirty() {
    if (m_Table.HasRecords()) return S_OK;
    if (!m_Table.HasComposites()) return S_FALSE;
    return DirtinessOfAll().at(this) ? S_OK : S_FALSE;
}

bool ChwsChangeList::HoldsSomething(IhwsChangeList& changes) {
    const auto own = Recognize<ChwsChangeList>(&changes, kChangeListClassID);
    if (own.get() == &changes) return !own->m_Table.IsEmpty();
    return changes.IsDirty() == S_OK;
}

// After the nested lists of a list, the list itself: the lists still open are kept on the heap, as a task's stack is
// small. A list met again is known by then, and one that nests a list that is still open counts that one as clean.
ChwsChangeList::Dirtiness ChwsChangeList::DirtinessOfAll() {
    struct Open {
        const IhwsChangeList* list;
        std::vector<Ref<ChwsCompositeChange>> nested;
        size_t next;
        bool dirty;
    };
    Dirtiness dirtiness;
    const auto open = [&](std::vector<Open>& lists, ChwsChangeList& list) {
        const IhwsChangeList* key = &list;
        dirtiness[key] = false;
        lists.push_back({key, list.m_Table.Composites(), 0, list.m_Table.HasRecords()});
    };
    std::vector<Open> lists;
    open(lists, *this);
    while (!lists.empty()) {
        Open& last = lists.back();
        if (last.next == last.nested.size()) {
            const bool dirty = last.dirty;
            dirtiness[last.list] = dirty;
            lists.pop_back();
            if (!lists.empty()) lists.back().dirty |= dirty;
            continue;
        }
        const Ref<ChwsCompositeChange> composite = last.nested[last.next++];
        IhwsChangeList* const list = composite->GetChangeList();
        if (const auto known = dirtiness.find(list); known != dirtiness.end()) {
            last.dirty |= known->second;
        } else if (ChwsChangeList* const own = composite->OwnList()) {
            open(lists, *own);  // `last` is no more to be used
        } else {
            const bool dirty = list->IsDirty() == S_OK;
            dirtiness[list] = dirty;
            last.dirty |= dirty;
        }
    }
    return dirtiness;
}

HRESULT ChwsChangeList::QueryObject(IhwsObject* object, std::initializer_list<ChangeKind> kinds) const {
    if (!object) return E_POINTER;
    _GUID id = GUID_NULL;
    HWS_RETURN_IF_FAILED(object->GetID(&id));
    for (const ChangeKind kind : kinds) {
        if (m_Table.Find(kind, m_Table.KeyOf(id))) return S_OK;
    }
    return S_FALSE;
}

HRESULT ChwsChangeList::QueryRemovedObject(IhwsObject* object) {
    return QueryObject(object, {ChangeKind::kRemove});
}

HRESULT ChwsChangeList::QueryDirtyObject(IhwsObject* object) {
    return QueryObject(object, {ChangeKind::kModify, ChangeKind::kAdd, ChangeKind::kAddChild});
}

HRESULT ChwsChangeList::EnumDirtyObjects(IhwsEnumObject** objects) {
    if (!objects) return E_POINTER;
    *objects = nullptr;

    const ChangeSnapshot changes = m_Table.Snapshot();
    std::vector<IhwsObject*> dirty;
    std::unordered_set<IhwsObject*> seen;
    for (const ChangeKind kind : {ChangeKind::kAdd, ChangeKind::kAddChild, ChangeKind::kModify}) {
        for (const auto& record : changes.records[kind]) {
            const bool isNew = seen.insert(record->GetObject()).second;
            if (isNew || kind != ChangeKind::kModify) dirty.push_back(record->GetObject());
        }
    }
    if (dirty.empty()) return S_FALSE;
    return HandOutNew<ChwsEnumObjectSequence<std::vector<IhwsObject*>>>(objects, dirty);
}
