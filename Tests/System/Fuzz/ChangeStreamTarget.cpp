// A change list in the bytes of a MemoryInputStream, loaded and applied to the sample store.
#include <algorithm>

#include "Changes/ChangeList.h"
#include "Common/ScopeExit.h"
#include "Store/Storage/Family.h"
#include "Support/MemoryStream.h"
#include "System/Fuzz/FuzzTarget.h"
#include "System/Fuzz/SampleRoot.h"

namespace {

// Loads the input as a change list, saves and reloads it, and applies it to a store opened on the
// sample files. A refused list must leave the store and its file as they were, so the store stays
// open for the next input. An applied list is undone, the undo is taken back, and the store is
// closed and opened again to compare it with what was applied. The seeds are lists that real
// transactions on the same sample files gave, apart from one that is put together by hand.
HRESULT Load(IhwsChangeList& list, std::string_view bytes) {
    MemoryInputStream stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    stream.DisableLog();
    return list.Load(&stream);
}

std::string Save(IhwsChangeList& list) {
    MemoryOutputStream stream;
    stream.DisableLog();
    Expect(Succeeded(list.Save(&stream)), "a list can be saved");
    return {stream.Bytes().begin(), stream.Bytes().end()};
}

// Passes no list to apply and receives the one that describes the open transaction. Run() uses the
// same call the other way round.
Ref<IhwsChangeList> Commit(IhwsStorage& store) {
    Ref<IhwsChangeList> list;
    Expect(TryQuery<IhwsAtomicCommit>(&store)->CommitChanges(nullptr, list.put()) == S_OK, "a seed can be committed");
    return list;
}

void AddFamily(IhwsStorage& store) {
    FindObject(store, kPlainSampler)->SetReference(SamplerReferenceTag, NewObject(store, kParentID).get());
}

void SetEveryType(IhwsStorage& store) {
    const Ref<IhwsObject> sampler = FindObject(store, kPlainSampler);
    for (const auto& [attribute, value] : SamplerValues()) value.SetOnObject(sampler.get(), attribute);
}

// After this the chassis is no longer found as kSampleChassis, so an edit that looks for it there
// cannot follow in the same Record().
void Rename(IhwsStorage& store) {
    constexpr _GUID kFreeID{99, 0, 0, {}};
    FindObject(store, kSampleChassis)->SetGuid(HwObjectIDTag, kFreeID);
}

void SetClassValue(IhwsStorage& store) {
    Ref<IhwsObject> type;
    TryQuery<IhwsFastStorage>(&store)->GetObject(SamplerID, SamplerID, type.put());
    if (type) type->SetI32(SamplerRevisionTag, 41);
}

// The chassis takes the id of the sampler that the same list removes.
void TakeFreedID(IhwsStorage& store) {
    // The removal comes first, because the id must be free before the chassis can take it.
    store.RemoveObject(kPlainSampler, nullptr);
    FindObject(store, kSampleChassis)->SetGuid(HwObjectIDTag, kPlainSampler);
}

// Has to follow AddFamily and SetEveryType in a Record(), since both look up the sampler that it
// removes.
void Remove(IhwsStorage& store) {
    store.RemoveObject(kPlainSampler, nullptr);
    store.RemoveObject(kSampleParent, nullptr);
}

// Every id names one object, and each class's object is still where its class finds it.
void ExpectIdentities(IhwsStorage& store) {
    std::vector<_GUID> ids;
    for (const Ref<IhwsObject>& object : ListObjects(store)) {
        _GUID id = GUID_NULL;
        // Objects without an id are passed over, as several of them would otherwise count as
        // duplicates.
        if (object->GetID(&id) == S_OK && id != GUID_NULL) ids.push_back(id);
    }
    // Sorting puts equal ids side by side: 1, 3, 1 becomes 1, 1, 3, and adjacent_find stops at the
    // pair.
    std::sort(ids.begin(), ids.end());
    Expect(std::adjacent_find(ids.begin(), ids.end()) == ids.end(), "every id belongs to one object");

    Ref<IhwsEnumID> classes;
    Expect(store.EnumClasses(nullptr, classes.put()) == S_OK, "an open store lists its classes");
    uint32_t fetched = 0;
    for (_GUID classID; classes->Next(1, &classID, &fetched) == S_OK;) {
        Ref<IhwsObject> object;
        _GUID id = GUID_NULL;
        // A class's object is looked up with the class id as its own id too, so one that a list
        // has renamed is noticed here.
        const HRESULT found = TryQuery<IhwsFastStorage>(&store)->GetObject(classID, classID, object.put());
        Expect(found == S_OK && object->GetID(&id) == S_OK && id == classID, "every class object keeps its id");
    }
}

class ChangeStreamTarget final : public FuzzTarget {
public:
    FuzzInputs Seeds() override {
        return {{"family", Record({AddFamily})},
                {"every-type", Record({SetEveryType})},
                {"children", RecordChildren()},
                {"rename", Record({Rename})},
                {"removal", Record({Remove})},
                {"class-value", Record({SetClassValue})},
                {"freed-id", Record({TakeFreedID})},
                {"nested", Record({AddFamily, SetEveryType, Rename, Remove})},
                {"refused-late", Record({Rename, AddFamily, Remove}, /*repeatLast=*/true)}};
    }

    void Run(std::string_view input) override {
        auto list = MakeRef<ChwsChangeList>();
        const HRESULT loaded = Load(*list, input);
        if (Failed(loaded)) {
            return Expect(loaded == HWS_E_INVALID_REQUEST || loaded == StreamProbe::kEndOfStream,
                          "a stream is refused as malformed or cut short");
        }

        const std::string saved = Save(*list);
        if (saved.empty()) return;
        const auto copy = MakeRef<ChwsChangeList>();
        // Compared with the first save and not with the input, which may spell the same list
        // differently.
        Expect(Succeeded(Load(*copy, saved)) && Save(*copy) == saved, "a saved list is loaded as it was");
        // Only the copy is compacted, so the list applied below is still the one that was loaded.
        copy->Compact();

        // An open m_Store holds exactly the sample. It is empty at first, after recording a seed
        // and after a list was applied, and then the files are restored before it is opened.
        if (!m_Store) {
            m_Root.Restore();
            m_Store = OpenStore();
        }
        if (Failed(TryQuery<IhwsAtomicCommit>(m_Store.get())->CommitChanges(list.get(), nullptr))) {
            ExpectSame(Dump(*m_Store), m_Root.SampleDump(), "a failed application changes nothing");
            // The commit would write whatever the refused list had left pending, and the
            // comparison of the file's bytes would show it.
            return Expect(m_Store->Commit(0, nullptr) == S_OK && m_Root.Read(kDefaultStorePath) == m_SampleFile,
                          "a failed application leaves nothing to commit");
        }

        // The moves leave m_Store empty and let the store close with the call, before the next
        // line opens the files again.
        const StoreDump applied = UndoAndClose(std::move(m_Store), std::move(list));
        ExpectSame(Dump(*OpenStore()), applied, "the next start finds what was applied");
    }

private:
    // The list of the first transaction, with those of the others nested in it.
    std::string Record(std::initializer_list<void (*)(IhwsStorage&)> transactions, bool repeatLast = false) {
        // Closed first, because Restore() replaces the files beneath it.
        m_Store.reset();
        m_Root.Restore();
        const Ref<IhwsStorage> store = OpenStore();
        std::vector<Ref<IhwsChangeList>> lists;
        for (const auto edit : transactions) {
            edit(*store);
            lists.push_back(Commit(*store));
        }
        // Nests the same list twice. After Rename, AddFamily and Remove, the second Remove names
        // objects that are already gone, when there are earlier changes to take back. It needs two
        // transactions or more, or the list would be nested in itself.
        if (repeatLast) lists.push_back(lists.back());

        for (size_t i = 1; i < lists.size(); ++i) lists.front()->AppendChanges(lists[i].get());
        return Save(*lists.front());
    }

    // A store lists no children itself. This list adds a parent, and gives ids to two of its children.
    std::string RecordChildren() {
        m_Store.reset();
        m_Root.Restore();
        const Ref<IhwsStorage> store = OpenStore();
        const Ref<IhwsObject> parent = NewObject(*store, kParentID);
        const auto list = MakeRef<ChwsChangeList>();
        // The parent comes before its children, whose entries name it as the start of their path.
        list->AppendAddObject(parent.get(), /*initialise=*/true);

        const auto appendChild = [&](const _hwsChildPathEntry& step, const _GUID& id) {
            list->AppendAddChildObject(parent.get(), FindObject(*store, id).get(), 1, &step);
        };
        appendChild({kEldestTag, hwsSingleReference}, TargetOf(*parent, kEldestTag));
        // The index in the step and the one in at() must agree: both mean the second of the
        // others.
        appendChild({kOthersTag, 1}, TargetsOf(*parent, kOthersTag).at(1));
        return Save(*list);
    }

    // Answers what the store holds with the list applied, which is also how it is left.
    static StoreDump UndoAndClose(Ref<IhwsStorage> store, Ref<IhwsChangeList> list) {
        // Parameters may be destroyed in either order. This local goes before both, so the list
        // lets go of its objects while the store is still open.
        const ScopeExit releaseObjects([&] { list.reset(); });
        StoreDump applied = Dump(*store);
        ExpectIdentities(*store);
        MakeRef<ChwsChangeList>()->MergeChanges(list.get());
        // The result is not looked at. However far the undo gets, the identities must hold and
        // Revert() must succeed.
        list->RevertChanges(TryQuery<IhwsChangeTarget>(store.get()).get());
        ExpectIdentities(*store);
        Expect(store->Revert() == S_OK, "an undo can be taken back");
        // Comes last, since the undo above may need the removed objects back.
        Expect(TryQuery<IhwsAtomicCommit>(store.get())->FinalizeChanges() == S_OK, "removals can be made final");
        return applied;
    }

    SampleRoot m_Root;
    // Read from m_Root, which therefore has to be declared before it.
    const std::string m_SampleFile = m_Root.Read(kDefaultStorePath);
    Ref<IhwsStorage> m_Store;  // Opening is slow, so it stays open for as long as no list has changed it.
};

}  // namespace

std::unique_ptr<FuzzTarget> MakeChangeStreamTarget() {
    return std::make_unique<ChangeStreamTarget>();
}
