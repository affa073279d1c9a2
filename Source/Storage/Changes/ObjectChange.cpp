#include "Changes/ObjectChange.h"

#include "Changes/Counted.h"
#include "hws/Class.h"
#include "hws/Implements.h"

HRESULT ChwsObjectChange::SetObject(IhwsObject* object) {
    m_Object = Ref(object);
    HWS_RETURN_IF_FAILED(object->GetID(&m_ObjectID));

    Ref<IhwsClass> type;
    const HRESULT result = object->GetClass(type.put());
    if (Succeeded(result) && type) type->GetID(&m_ClassID);
    return result;
}

HRESULT ChwsObjectChange::SaveIdsAndResult(IhwsOutputStream* stream) const {
    HWS_RETURN_IF_FAILED(SaveKind(stream));
    HWS_RETURN_IF_FAILED(stream->WriteGuid(&m_ObjectID));
    HWS_RETURN_IF_FAILED(stream->WriteGuid(&m_ClassID));
    return stream->WriteI32(m_ApplyResult);
}

HRESULT ChwsObjectChange::LoadIdsAndResult(IhwsInputStream* stream) {
    HWS_RETURN_IF_FAILED(stream->ReadGuid(&m_ObjectID));
    HWS_RETURN_IF_FAILED(stream->ReadGuid(&m_ClassID));
    return stream->ReadI32(&m_ApplyResult);
}

Ref<ChwsObjectChange> ChwsAddObjectChange::Clone() const {
    return MakeRef<ChwsAddObjectChange>(*this);
}

HRESULT ChwsAddObjectChange::ApplyChange(IhwsChangeTarget* target) {
    return ApplyWith(
        [&](IhwsObject** object) { return target->DoAddObjectChange(m_ClassID, m_ObjectID, m_Initialise, object); });
}

HRESULT ChwsAddObjectChange::RevertChange(IhwsChangeTarget* target) const {
    return m_Object ? target->UndoAddObjectChange(m_Object.get(), m_Initialise) : E_FAIL;
}

HRESULT ChwsAddObjectChange::NotifyChange(IhwsChangeNotify* sink) const {
    if (m_ApplyResult != S_OK) return S_FALSE;
    return m_Object ? sink->NotifyAddObjectChange(m_Object.get()) : E_FAIL;
}

HRESULT ChwsAddObjectChange::DumpChange(_hwsChangeSource source, IhwsChangeDumper* dumper) const {
    return dumper->DumpAddObjectChange(&source, &m_ClassID, &m_ObjectID, m_Object.get(), m_ApplyResult);
}

HRESULT ChwsAddObjectChange::Save(IhwsOutputStream* stream) const {
    HWS_RETURN_IF_FAILED(SaveKind(stream));
    HWS_RETURN_IF_FAILED(stream->WriteGuid(&m_ClassID));
    HWS_RETURN_IF_FAILED(stream->WriteGuid(&m_ObjectID));
    return stream->WriteU32(m_Initialise);
}

HRESULT ChwsAddObjectChange::Load(IhwsInputStream* stream) {
    HWS_RETURN_IF_FAILED(stream->ReadGuid(&m_ClassID));
    HWS_RETURN_IF_FAILED(stream->ReadGuid(&m_ObjectID));
    uint32_t initialise = 0;
    const HRESULT result = stream->ReadU32(&initialise);
    m_Initialise = initialise == 1;
    return result;
}

ChwsAddChildObjectChange::ChwsAddChildObjectChange(IhwsObject* parent, IhwsObject* child, uint32_t count,
                                                   const _hwsChildPathEntry* path)
    : m_Parent(parent), m_Path(path, path + count) {
    m_Object = Ref(child);
    parent->GetID(&m_ParentID);
    child->GetID(&m_ObjectID);
}

Ref<ChwsObjectChange> ChwsAddChildObjectChange::Clone() const {
    return MakeRef<ChwsAddChildObjectChange>(*this);
}

HRESULT ChwsAddChildObjectChange::ApplyChange(IhwsChangeTarget* target) {
    return ApplyWith([&](IhwsObject** child) {
        return target->DoAddChildObjectChange(m_ParentID, m_ObjectID, CountOf(m_Path), m_Path.data(), child);
    });
}

HRESULT ChwsAddChildObjectChange::NotifyChange(IhwsChangeNotify* sink) const {
    if (m_ApplyResult != S_OK) return S_FALSE;
    return m_Object ? sink->NotifyAddChildObjectChange(m_Object.get()) : S_OK;
}

HRESULT ChwsAddChildObjectChange::Save(IhwsOutputStream* stream) const {
    HWS_RETURN_IF_FAILED(SaveKind(stream));
    HWS_RETURN_IF_FAILED(stream->WriteGuid(&m_ParentID));
    HWS_RETURN_IF_FAILED(stream->WriteGuid(&m_ObjectID));
    return WriteCounted(stream, m_Path.size(), [&](size_t i) {
        HWS_RETURN_IF_FAILED(stream->WriteAttributeID(m_Path[i].attribute));
        return stream->WriteI32(m_Path[i].index);
    });
}

HRESULT ChwsAddChildObjectChange::Load(IhwsInputStream* stream) {
    HWS_RETURN_IF_FAILED(stream->ReadGuid(&m_ParentID));
    HWS_RETURN_IF_FAILED(stream->ReadGuid(&m_ObjectID));
    return ReadCounted(stream, [&] {
        _hwsChildPathEntry step{};
        HWS_RETURN_IF_FAILED(stream->ReadAttributeID(&step.attribute));
        const HRESULT result = stream->ReadI32(&step.index);
        if (Succeeded(result)) m_Path.push_back(step);
        return result;
    });
}

ChwsRemoveObjectChange::ChwsRemoveObjectChange(const _GUID& classID, const _GUID& objectID) {
    m_ClassID = classID;
    m_ObjectID = objectID;
}

Ref<ChwsObjectChange> ChwsRemoveObjectChange::Clone() const {
    return MakeRef<ChwsRemoveObjectChange>(*this);
}

HRESULT ChwsRemoveObjectChange::ApplyChange(IhwsChangeTarget* target) {
    return ApplyWith([&](IhwsObject** object) { return target->DoRemoveObjectChange(m_ObjectID, m_ClassID, object); });
}

HRESULT ChwsRemoveObjectChange::RevertChange(IhwsChangeTarget* target) const {
    return m_Object ? target->UndoRemoveObjectChange(m_Object.get()) : E_FAIL;
}

HRESULT ChwsRemoveObjectChange::NotifyChange(IhwsChangeNotify* sink) const {
    if (m_ApplyResult == S_OK) return m_Object ? sink->NotifyRemoveObjectChange(m_Object.get()) : S_OK;
    if (m_ApplyResult != S_FALSE || m_Object) return S_FALSE;

    // The target had no object to remove.
    const auto byID = TryQuery<IhwsChangeNotifyByID>(sink);
    return byID ? byID->NotifyRemoveObjectChangeByID(m_ObjectID, m_ClassID) : S_OK;
}

HRESULT ChwsRemoveObjectChange::DumpChange(_hwsChangeSource source, IhwsChangeDumper* dumper) const {
    return dumper->DumpRemoveObjectChange(&source, &m_ClassID, &m_ObjectID, m_Object.get(), m_ApplyResult);
}
