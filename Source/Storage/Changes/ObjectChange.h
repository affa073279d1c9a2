// The records that are about one object: their base, and the addition and the removal of an object.
#pragma once

#include <cstdint>
#include <vector>

#include "Changes/Change.h"

// A record that was loaded has ids but no object, until a target supplies one.
class ChwsObjectChange : public ChwsChange {
public:
    // Keeps the object, and reads its id and that of its class.
    HRESULT SetObject(IhwsObject* object);

    IhwsObject* GetObject() const final { return m_Object.get(); }
    const _GUID& GetObjectID() const final { return m_ObjectID; }

    // Before the record is filed: the id under which it finds its object, when that is not the object's id now.
    void SetObjectID(const _GUID& id) { m_ObjectID = id; }

    // What the target answered last. It is S_OK at first, and only with S_OK is the record announced.
    HRESULT ApplyResult() const { return m_ApplyResult; }
    void SetApplyResult(HRESULT result) { m_ApplyResult = result; }

    // Whether NotifyChange tells a sink of the object.
    virtual bool IsAnnounced() const { return m_Object && m_ApplyResult == S_OK; }

    virtual Ref<ChwsObjectChange> Clone() const = 0;

protected:
    // Lets `apply(IhwsObject**)` replace the record's object, and keeps its answer.
    template <typename Apply>
    HRESULT ApplyWith(Apply apply) {
        struct Loan {
            ~Loan() { owner = Ref<IhwsObject>::Adopt(object); }
            Ref<IhwsObject>& owner;
            IhwsObject* object;
        } loan{m_Object, m_Object.detach()};
        return m_ApplyResult = apply(&loan.object);
    }

    // The start that the stream forms of a removal and a modification have in common.
    HRESULT SaveIdsAndResult(IhwsOutputStream* stream) const;
    HRESULT LoadIdsAndResult(IhwsInputStream* stream);

    Ref<IhwsObject> m_Object;
    _GUID m_ObjectID = GUID_NULL;
    _GUID m_ClassID = GUID_NULL;
    HRESULT m_ApplyResult = S_OK;
};

class ChwsAddObjectChange final : public ChwsObjectChange {
public:
    explicit ChwsAddObjectChange(bool initialise = false) : m_Initialise(initialise) {}

    ChangeKind Kind() const override { return ChangeKind::kAdd; }
    Ref<ChwsObjectChange> Clone() const override;
    HRESULT ApplyChange(IhwsChangeTarget* target) override;
    HRESULT RevertChange(IhwsChangeTarget* target) const override;
    HRESULT NotifyChange(IhwsChangeNotify* sink) const override;
    HRESULT DumpChange(_hwsChangeSource source, IhwsChangeDumper* dumper) const override;
    HRESULT Save(IhwsOutputStream* stream) const override;
    HRESULT Load(IhwsInputStream* stream) override;

private:
    bool m_Initialise;
};

// The record's object is the child. It comes and goes with its parent, so there is nothing to revert.
class ChwsAddChildObjectChange final : public ChwsObjectChange {
public:
    ChwsAddChildObjectChange() = default;
    ChwsAddChildObjectChange(IhwsObject* parent, IhwsObject* child, uint32_t count, const _hwsChildPathEntry* path);

    ChangeKind Kind() const override { return ChangeKind::kAddChild; }
    Ref<ChwsObjectChange> Clone() const override;
    HRESULT ApplyChange(IhwsChangeTarget* target) override;
    HRESULT RevertChange(IhwsChangeTarget*) const override { return S_OK; }
    HRESULT CascadeChange(_hwsChangeSource, IhwsChangeCascader*, IhwsChangeList**) const override { return S_OK; }
    HRESULT NotifyChange(IhwsChangeNotify* sink) const override;
    HRESULT DumpChange(_hwsChangeSource, IhwsChangeDumper*) const override { return S_OK; }
    HRESULT Save(IhwsOutputStream* stream) const override;
    HRESULT Load(IhwsInputStream* stream) override;

private:
    Ref<IhwsObject> m_Parent;
    _GUID m_ParentID = GUID_NULL;
    std::vector<_hwsChildPathEntry> m_Path;
};

class ChwsRemoveObjectChange final : public ChwsObjectChange {
public:
    ChwsRemoveObjectChange() = default;
    ChwsRemoveObjectChange(const _GUID& classID, const _GUID& objectID);

    ChangeKind Kind() const override { return ChangeKind::kRemove; }
    Ref<ChwsObjectChange> Clone() const override;
    HRESULT ApplyChange(IhwsChangeTarget* target) override;
    HRESULT RevertChange(IhwsChangeTarget* target) const override;
    HRESULT NotifyChange(IhwsChangeNotify* sink) const override;
    HRESULT DumpChange(_hwsChangeSource source, IhwsChangeDumper* dumper) const override;
    HRESULT Save(IhwsOutputStream* stream) const override { return SaveIdsAndResult(stream); }
    HRESULT Load(IhwsInputStream* stream) override { return LoadIdsAndResult(stream); }
};
