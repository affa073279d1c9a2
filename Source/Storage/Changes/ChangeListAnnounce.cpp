// Showing a list to a cascader, a sink or a dumper.
#include <memory>
#include <utility>
#include <vector>

#include "Changes/ChangeList.h"
#include "Changes/Counted.h"
#include "Changes/ListVisit.h"
#include "Changes/ModifyChange.h"

namespace {

// The pointers are borrowed, so the records must outlive the array. An entry is null where its
// record has no object.
std::vector<IhwsObject*> ObjectsOf(const ChangeSnapshot::Records& records) {
    std::vector<IhwsObject*> objects;
    objects.reserve(records.size());
    for (const auto& record : records) objects.push_back(record->GetObject());
    return objects;
}

// The cast holds only for records of kind kModify.
std::vector<_hwsCascadedModifyChange> ModificationsOf(const ChangeSnapshot::Records& records) {
    std::vector<_hwsCascadedModifyChange> modifications;
    modifications.reserve(records.size());
    for (const auto& record : records) {
        modifications.push_back(static_cast<const ChwsModifyObjectChange&>(*record).MakeCascadeModifyInfo());
    }
    return modifications;
}

// Gives a null array for a count of zero, whatever data() of an empty vector would return.
template <typename T>
const T* ArrayOrNull(const std::vector<T>& items) {
    return items.empty() ? nullptr : items.data();
}

}  // namespace

// Each list's own object changes go to the cascader in one call. What that derives climbs one
// level at a time: a nested visit writes to its parent's m_DerivedFromNested, and the parent's
// Collect joins it to its own result.
class ChwsChangeList::XCascadeVisit final : public ListVisit {
public:
    XCascadeVisit(ChwsChangeList& list, IhwsChangeCascader* cascader, IhwsChangeList** derived)
        : ListVisit(list), m_Cascader(cascader), m_Derived(derived) {}

private:
    HRESULT Begin() override {
        // A clean list leaves here before the output is written, so the caller's pointer keeps the
        // value it had.
        if (m_Changes.clean) return S_FALSE;
        *m_Derived = nullptr;
        // Comes after the output is nulled, since Collect reads it, and before the cascader is
        // called, so that a throw from there still leads to End.
        RequireEnd();

        // Records of kind kAddChild are not passed to the cascader.
        const auto added = ObjectsOf(m_Changes.records[ChangeKind::kAdd]);
        const auto removed = ObjectsOf(m_Changes.records[ChangeKind::kRemove]);
        const auto modified = ModificationsOf(m_Changes.records[ChangeKind::kModify]);
        HWS_RETURN_IF_FAILED(m_Cascader->CascadeChanges(m_List.Source(), CountOf(added), ArrayOrNull(added),
                                                        CountOf(removed), ArrayOrNull(removed), CountOf(modified),
                                                        ArrayOrNull(modified), m_Derived));
        return S_OK;
    }

    std::unique_ptr<ListVisit> VisitOwn(ChwsChangeList& nested) override {
        return std::make_unique<XCascadeVisit>(nested, m_Cascader, m_DerivedFromNested.put());
    }

    HRESULT CallForeign(ChwsCompositeChange& nested) override {
        return nested.CascadeChange(m_List.Source(), m_Cascader, m_DerivedFromNested.put());
    }

    HRESULT AfterNested(size_t, HRESULT result) override { return Collect(result); }

    // Something is left to collect only when an exception has cut a nested list short.
    HRESULT End(HRESULT result) override { return Collect(result); }

    // What a failing step derived has been done to the store all the same, and the caller needs it to undo that.
    HRESULT Collect(HRESULT result) {
        // The move empties the member, so the next nested list starts afresh and End does not
        // collect the same list twice.
        Ref<IhwsChangeList> changes = std::move(m_DerivedFromNested);
        if (!changes || !ChwsChangeList::HoldsSomething(*changes)) return result;
        // With nothing derived yet, the first list that holds something becomes the result itself,
        // and its reference passes to the caller. Later ones are nested in it: if the cascader
        // gives null here and two nested lists yield D1 and D2, the caller gets D1 with D2 inside.
        if (*m_Derived) {
            (*m_Derived)->AppendChanges(changes.get());
        } else {
            *m_Derived = changes.detach();
        }
        return result;
    }

    IhwsChangeCascader* const m_Cascader;
    IhwsChangeList** const m_Derived;
    Ref<IhwsChangeList> m_DerivedFromNested;
};

// Each list that is not clean gets its own begin and end with its own source id, all on the same
// sink. Begin and End return S_OK whatever the sink answers.
class ChwsChangeList::XNotifyVisit final : public ListVisit {
public:
    // The id is copied once, so that begin and end match even if another task calls SetSource
    // during the walk.
    XNotifyVisit(ChwsChangeList& list, IhwsChangeNotify* sink)
        : ListVisit(list), m_Sink(sink), m_SourceID(list.Source().id) {}

private:
    HRESULT Begin() override {
        if (m_Changes.clean) return S_FALSE;
        m_Sink->NotifyBeginChange(m_SourceID);
        RequireEnd();

        // A failure costs only the rest of its own kind.
        for (const ChangeKind kind : kObjectChangeKinds) {
            ForEachUntilFailure(m_Changes.records[kind], S_OK,
                                [&](const ChwsObjectChange& record) { return record.NotifyChange(m_Sink); });
        }
        return S_OK;
    }

    std::unique_ptr<ListVisit> VisitOwn(ChwsChangeList& nested) override {
        return std::make_unique<XNotifyVisit>(nested, m_Sink);
    }

    HRESULT CallForeign(ChwsCompositeChange& nested) override { return nested.NotifyChange(m_Sink); }

    HRESULT End(HRESULT) override {
        m_Sink->NotifyEndChange(m_SourceID);
        return S_OK;
    }

    IhwsChangeNotify* const m_Sink;
    const _GUID m_SourceID;
};

// Unlike the other two visits, this one has no early exit for a clean list, so an empty list is
// still shown as a BeginDump and EndDump pair.
class ChwsChangeList::XDumpVisit final : public ListVisit {
public:
    XDumpVisit(ChwsChangeList& list, IhwsChangeDumper* dumper)
        : ListVisit(list), m_Dumper(dumper), m_Source(list.Source()) {}

private:
    HRESULT Begin() override {
        HRESULT result = m_Dumper->BeginDump();
        // The answer of BeginDump is not looked at first, so a dumper that fails there still gets
        // its EndDump.
        RequireEnd();
        for (const ChangeKind kind : {ChangeKind::kAdd, ChangeKind::kModify, ChangeKind::kRemove}) {
            // The result is carried from kind to kind, where XNotifyVisit starts each with S_OK,
            // so a failure is still there when Begin returns.
            result = ForEachUntilFailure(m_Changes.records[kind], result, [&](const ChwsObjectChange& record) {
                return record.DumpChange(m_Source, m_Dumper);
            });
        }
        return result;
    }

    std::unique_ptr<ListVisit> VisitOwn(ChwsChangeList& nested) override {
        return std::make_unique<XDumpVisit>(nested, m_Dumper);
    }

    HRESULT CallForeign(ChwsCompositeChange& nested) override { return nested.DumpChange(m_Source, m_Dumper); }
    // The dumper has the last word: it is told the result, and its answer replaces it.
    HRESULT End(HRESULT result) override { return m_Dumper->EndDump(result); }

    IhwsChangeDumper* const m_Dumper;
    const _hwsChangeSource m_Source;
};

// A null argument is refused before a visit exists, so nothing is written to the output then.
HRESULT ChwsChangeList::CascadeChanges(IhwsChangeCascader* cascader, IhwsChangeList** derived) {
    return cascader && derived ? XCascadeVisit(*this, cascader, derived).Walk() : E_POINTER;
}

HRESULT ChwsChangeList::NotifyChanges(IhwsChangeNotify* sink) {
    return sink ? XNotifyVisit(*this, sink).Walk() : E_POINTER;
}

HRESULT ChwsChangeList::DumpChanges(IhwsChangeDumper* dumper) {
    return dumper ? XDumpVisit(*this, dumper).Walk() : E_POINTER;
}
