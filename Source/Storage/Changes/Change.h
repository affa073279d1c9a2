// What every record of a change list can do.
#pragma once

#include <atomic>
#include <cstdint>

#include "hws/ChangeList.h"
#include "hws/Ref.h"

// The numbers are the records' tags in a stream.
enum class ChangeKind : uint32_t { kAdd = 0, kAddChild = 1, kRemove = 2, kModify = 3, kComposite = 4 };

// Records are counted, so that a walk can keep the ones that it started with while their list moves on. A record that
// is shared is never written: the writer puts a copy in its place. Any number of tasks may therefore read one at once.
//
// What a target, a sink, a dumper or a stream answers is passed on unchanged.
class ChwsChange {
public:
    ChwsChange& operator=(const ChwsChange&) = delete;

    // The count starts at 1.
    void AddRef() const { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release() const {
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1) Destroy();
    }
    bool IsShared() const { return m_References.load(std::memory_order_acquire) > 1; }

    virtual ChangeKind Kind() const = 0;

    // These are borrowed, and null where the record has none.
    virtual IhwsObject* GetObject() const { return nullptr; }
    virtual const _GUID& GetObjectID() const { return GUID_NULL; }
    virtual IhwsChangeList* GetChangeList() const { return nullptr; }

    virtual HRESULT ApplyChange(IhwsChangeTarget* target) = 0;
    virtual HRESULT RevertChange(IhwsChangeTarget* target) const = 0;
    virtual HRESULT NotifyChange(IhwsChangeNotify* sink) const = 0;
    virtual HRESULT DumpChange(_hwsChangeSource source, IhwsChangeDumper* dumper) const = 0;

    // These are for nested lists. The changes to objects are cascaded by their list, all in one call.
    virtual HRESULT CascadeChange(_hwsChangeSource, IhwsChangeCascader*, IhwsChangeList**) const { return E_FAIL; }
    virtual HRESULT ClearChange() const { return S_OK; }
    virtual HRESULT Compact() const { return S_OK; }

    // Save begins with the kind. Load expects that the caller has read it.
    virtual HRESULT Save(IhwsOutputStream* stream) const = 0;
    virtual HRESULT Load(IhwsInputStream* stream) = 0;

protected:
    ChwsChange() = default;
    ChwsChange(const ChwsChange&) {}
    virtual ~ChwsChange() = default;

    virtual void Destroy() const { delete this; }

    HRESULT SaveKind(IhwsOutputStream* stream) const { return stream->WriteU32(static_cast<uint32_t>(Kind())); }

private:
    mutable std::atomic<uint32_t> m_References{1};
};
