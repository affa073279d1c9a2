// Random transactions on a configuration, each commit's list streamed to a second store, which must then hold the same
// objects with the same values. A commit that an expert refuses leaves everything as it was before the transaction.
//
// HWS_REPLICA_SEEDS sets how many seeds run, each of kCommits commits; CI runs a few.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

#include "Changes/ChangeList.h"
#include "Configuration/ConfigurationFixture.h"
#include "Support/MemoryStream.h"
#include "Support/StubObject.h"
#include "Values/ChwsValue.h"
#include "Values/ObjectValue.h"

namespace {

constexpr int kCommits = 40;

constexpr uint32_t kTags[] = {
    SamplerI32Tag,         SamplerU32Tag,       SamplerF64Tag,       SamplerStringTag,
    SamplerGuidTag,        SamplerI32ArrayTag,  SamplerU32ArrayTag,  SamplerF64ArrayTag,
    SamplerStringArrayTag, SamplerGuidArrayTag, SamplerReferenceTag, SamplerReferenceArrayTag,
};

// Every value of every object, and the class-level value, by id.
using State = std::map<_GUID, std::vector<ChwsValue>>;

int Seeds() {
    const char* text = std::getenv("HWS_REPLICA_SEEDS");
    return text ? std::max(1, std::atoi(text)) : 3;
}

Ref<IhwsObject> ClassObject(IhwsStorage& store) {
    Ref<IhwsObject> object;
    if (const auto fast = TryQuery<IhwsFastStorage>(&store)) fast->GetObject(SamplerID, SamplerID, object.put());
    return object;
}

State Capture(IhwsStorage& store) {
    State state;
    for (const _GUID& id : AllObjects(store)) {
        const Ref<IhwsObject> object = FindObject(store, id);
        std::vector<ChwsValue>& values = state[id];
        for (const uint32_t tag : kTags) {
            ChwsValue value;
            // A reference to a removed target cannot be read, and stays one to GUID_NULL.
            const HRESULT read = hwsGetObjectValue(object.get(), tag, &value);
            const bool dangles = tag == SamplerReferenceTag && read == HWS_E_OBJECT_NOT_FOUND;
            EXPECT_TRUE(Succeeded(read) || dangles) << std::hex << tag << " " << read;
            values.push_back(std::move(value));
        }
    }
    if (const Ref<IhwsObject> type = ClassObject(store)) {
        ChwsValue revision;
        EXPECT_TRUE(Succeeded(hwsGetObjectValue(type.get(), SamplerRevisionTag, &revision)));
        state[SamplerID].push_back(std::move(revision));
        EXPECT_EQ(IDOf(*type), SamplerID);
    }
    return state;
}

Ref<ChwsChangeList> Streamed(IhwsChangeList& changes) {
    MemoryOutputStream output;
    EXPECT_TRUE(Succeeded(changes.Save(&output)));
    MemoryInputStream input(output.Bytes());
    auto loaded = MakeRef<ChwsChangeList>();
    EXPECT_TRUE(Succeeded(loaded->Load(&input)));
    return loaded;
}

class Replica : public ConfigurationFixture, public testing::WithParamInterface<int> {
protected:
    Replica() : m_Random(GetParam()) {
        AddResourceExpert(1, SamplerID, kCascading);
        On(1, "Synchronize", [this](const ExpertCall&) { return m_Refuse ? HWS_E_TYPE_MISMATCH : S_OK; });
        Start();
        AllClasses(*m_Replica);
        Make();  // so that the class object is there on both sides
        EXPECT_OK(Commit());
        Follow();
        m_Applied.clear();
    }

    // Applies what was announced since the last call to the replica.
    void Follow() {
        for (const Ref<IhwsChangeList>& changes : Announced()) {
            const auto loaded = Streamed(*changes);
            const HRESULT result = TryQuery<IhwsAtomicCommit>(m_Replica.get())->CommitChanges(loaded.get(), nullptr);
            ASSERT_OK(result) << m_Log;
            m_Applied.push_back(loaded);
        }
    }

    _GUID Pick(const std::vector<_GUID>& ids) {
        return ids[std::uniform_int_distribution<size_t>(0, ids.size() - 1)(m_Random)];
    }
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_Random); }

    // Ids spread over the whole order, for renames.
    _GUID FreshID() {
        return {static_cast<uint32_t>(Below(16)) << 28 | static_cast<uint32_t>(Below(1 << 20)), 0, 0, {}};
    }

    // The store gives new objects ids of its own choice, so every object that a step made at once takes one drawn from
    // the seed, and a seed makes the same run each time.
    void Adopt(const std::vector<_GUID>& before) {
        for (const _GUID& id : AllObjects(*m_Configuration)) {
            if (std::binary_search(before.begin(), before.end(), id)) continue;
            const Ref<IhwsObject> made = Find(id);
            HRESULT renamed = S_FALSE;
            while (renamed != S_OK) {
                renamed = made->SetGuid(HwObjectIDTag, FreshID());
                ASSERT_TRUE(renamed == S_OK || renamed == HWS_E_INVALID_REQUEST) << std::hex << renamed;
            }
        }
    }

    void Make() {
        const std::vector<_GUID> before = AllObjects(*m_Configuration);
        New();
        Adopt(before);
    }

    void Write(IhwsObject& object, const std::vector<_GUID>& ids) {
        const int32_t n = Below(1000);
        const int32_t i32s[] = {n, -n, 7};
        const uint32_t u32s[] = {uint32_t(n), 3};
        const double f64s[] = {n / 8.0, -0.5};
        const std::u16string text = u"t" + std::u16string(static_cast<size_t>(Below(4)), u'x');
        const char16_t* strings[] = {text.c_str(), u""};
        const _GUID guids[] = {FreshID(), GUID_NULL};
        const uint32_t count = static_cast<uint32_t>(Below(3));
        switch (Below(12)) {
            case 0:
                EXPECT_OK(object.SetI32(SamplerI32Tag, n));
                break;
            case 1:
                EXPECT_OK(object.SetU32(SamplerU32Tag, uint32_t(n)));
                break;
            case 2:
                EXPECT_OK(object.SetF64(SamplerF64Tag, n / 4.0));
                break;
            case 3:
                EXPECT_OK(object.SetString(SamplerStringTag, text.c_str()));
                break;
            case 4:
                EXPECT_OK(object.SetGuid(SamplerGuidTag, FreshID()));
                break;
            case 5:
                EXPECT_OK(object.SetI32Array(SamplerI32ArrayTag, count, i32s));
                break;
            case 6:
                EXPECT_OK(object.SetU32Array(SamplerU32ArrayTag, std::min(count, 2u), u32s));
                break;
            case 7:
                EXPECT_OK(object.SetF64Array(SamplerF64ArrayTag, std::min(count, 2u), f64s));
                break;
            case 8:
                EXPECT_OK(object.SetStringArray(SamplerStringArrayTag, std::min(count, 2u), strings));
                break;
            case 9:
                EXPECT_OK(object.SetGuidArray(SamplerGuidArrayTag, std::min(count, 2u), guids));
                break;
            case 10: {
                const Ref<IhwsObject> target = Below(4) ? Find(Pick(ids)) : nullptr;
                EXPECT_OK(object.SetReference(SamplerReferenceTag, target.get()));
                break;
            }
            default: {
                std::vector<Ref<IhwsObject>> held;
                std::vector<IhwsObject*> targets;
                for (uint32_t k = 0; k < count + 1; ++k) targets.push_back(held.emplace_back(Find(Pick(ids))).get());
                EXPECT_OK(object.SetReferenceArray(SamplerReferenceArrayTag, uint32_t(targets.size()), targets.data()));
            }
        }
    }

    // One transaction of a few steps. The ids of objects that it removes are free for its renames.
    static std::string Text(const _GUID& id) { return std::to_string(id.Data1 >> 20) + "." + std::to_string(id.Data2); }

    void Edit() {
        m_Log.clear();
        std::vector<_GUID> freed;
        std::set<_GUID> renamed;
        for (int step = 0, steps = 1 + Below(6); step < steps; ++step) {
            const std::vector<_GUID> ids = AllObjects(*m_Configuration);
            if (ids.empty()) {
                Make();
                continue;
            }
            const _GUID id = Pick(ids);
            const Ref<IhwsObject> object = Find(id);
            const int operation = Below(10);
            m_Log += std::to_string(operation) + "@" + Text(id) + " ";
            switch (operation) {
                case 0:
                    Make();
                    break;
                case 1: {
                    Ref<IhwsObject> clone;
                    EXPECT_OK(object->Clone(Below(2), clone.put()));
                    Adopt(ids);
                    break;
                }
                case 2:
                    if (ids.size() > 2 && Succeeded(m_Configuration->RemoveObject(id, nullptr)) && !renamed.count(id))
                        freed.push_back(id);
                    break;
                case 3: {
                    const bool takesFreed = !freed.empty() && Below(2);
                    const _GUID to = takesFreed ? freed.back() : FreshID();
                    m_Log += ">" + Text(to) + " ";
                    if (object->SetGuid(HwObjectIDTag, to) == S_OK) {
                        renamed.insert(to);
                        if (takesFreed) freed.pop_back();
                    }
                    break;
                }
                case 4:
                    object->Revert();
                    break;  // It may not get its id back, which another has taken.
                case 5:
                    EXPECT_OK(ClassObject(static_cast<IhwsStorage&>(*m_Configuration))
                                  ->SetI32(SamplerRevisionTag, Below(100)));
                    break;
                default:
                    Write(*object, ids);
            }
        }
    }

    // A hostile list: a child record that would rename an object from before. The replica refuses it whole.
    void TryChildRecord() {
        const std::vector<_GUID> ids = AllObjects(*m_Replica);
        const Ref<IhwsObject> parent = FindObject(*m_Replica, Pick(ids));
        if (TargetOf(*parent) == GUID_NULL) return;
        const auto list = MakeRef<ChwsChangeList>();
        const auto child = MakeRef<StubObject>(FreshID());
        const _hwsChildPathEntry step{SamplerReferenceTag, hwsSingleReference};
        ASSERT_OK(list->AppendAddChildObject(parent.get(), child.get(), 1, &step));
        EXPECT_EQ(TryQuery<IhwsAtomicCommit>(m_Replica.get())->CommitChanges(Streamed(*list).get(), nullptr),
                  HWS_E_INVALID_REQUEST);
    }

    // Undoing the lists on the replica, newest first, takes it back to where it began; undoing the oldest first is
    // refused where a later list took an id that it freed, and gives no id to two objects either way.
    void UndoAll(const State& start) {
        const Ref<IhwsChangeTarget> target = TryQuery<IhwsChangeTarget>(m_Replica.get());
        const HRESULT early = m_Applied.front()->RevertChanges(target.get());
        EXPECT_TRUE(early == S_OK || early == S_FALSE || early == HWS_E_INVALID_REQUEST) << early;
        const auto ids = AllObjects(*m_Replica);
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
        ASSERT_OK(m_Replica->Revert());

        for (auto list = m_Applied.rbegin(); list != m_Applied.rend(); ++list) {
            ASSERT_TRUE(Succeeded((*list)->RevertChanges(target.get())));
            ASSERT_OK(m_Replica->Commit(hwsCommitWithoutNotifying, nullptr));
        }
        EXPECT_EQ(Capture(*m_Replica), start);
    }

    Ref<IhwsStorage> m_Replica = CreateStore(kOtherStoreURL);
    std::vector<Ref<ChwsChangeList>> m_Applied;
    std::mt19937 m_Random;
    bool m_Refuse = false;
    std::string m_Log;  // what the transaction did
};

TEST_P(Replica, FollowsEveryCommitAndARefusalLeavesNothing) {
    const State start = Capture(*m_Replica);
    for (int commit = 0; commit < kCommits && !HasFailure(); ++commit) {
        SCOPED_TRACE(testing::Message() << "commit " << commit);
        const State before = Capture(*m_Configuration);
        Edit();
        m_Refuse = Below(5) == 0;
        const HRESULT result = Commit();
        m_Refuse = false;
        if (Failed(result)) {
            EXPECT_EQ(result, HWS_E_TYPE_MISMATCH);
            EXPECT_EQ(Capture(*m_Configuration), before);
            EXPECT_THAT(Announced(), IsEmpty());
            continue;
        }
        Follow();
        ASSERT_EQ(Capture(*m_Replica), Capture(*m_Configuration)) << m_Log;
        if (Below(4) == 0) TryChildRecord();
    }
    UndoAll(start);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Replica, testing::Range(1, 1 + Seeds()));

// A configuration whose announced lists a second store applies.
class Mirror : public ConfigurationFixture {
protected:
    // `experts` adds the experts that the configuration starts with.
    explicit Mirror(const std::function<void()>& experts = {}) {
        if (experts) experts();
        Start();
        AllClasses(*m_Replica);
    }

    HRESULT Follow() {
        HRESULT result = S_OK;
        for (const Ref<IhwsChangeList>& changes : Announced()) {
            const HRESULT applied =
                TryQuery<IhwsAtomicCommit>(m_Replica.get())->CommitChanges(Streamed(*changes).get(), nullptr);
            if (Failed(applied)) result = applied;
        }
        return result;
    }

    Ref<IhwsStorage> m_Replica = CreateStore(kOtherStoreURL);
};

// An object that one list adds and removes is in no store, and a reference that the list wrote to it reads on both
// sides as one to a removed object.
TEST_F(Mirror, TakesAReferenceToAnObjectThatTheListAddsAndRemoves) {
    const _GUID holder = IDOf(*New());
    ASSERT_OK(Commit());
    ASSERT_OK(Follow());

    for (const bool array : {false, true}) {
        SCOPED_TRACE(array ? "array" : "single");
        const Ref<IhwsObject> passing = New();
        IhwsObject* targets[] = {passing.get()};
        ASSERT_OK(array ? Find(holder)->SetReferenceArray(SamplerReferenceArrayTag, 1, targets)
                        : Find(holder)->SetReference(SamplerReferenceTag, passing.get()));
        ASSERT_EQ(m_Configuration->RemoveObject(IDOf(*passing), nullptr), S_FALSE);
        ASSERT_OK(Commit());
        EXPECT_OK(Follow());
        EXPECT_EQ(Capture(*m_Replica), Capture(*m_Configuration));
    }
}

// A reference to an object that the list renames and then removes names it by its last id, which the other store
// knows by its key; whichever of the two records it meets first.
TEST_F(Mirror, TakesAReferenceToAnObjectThatTheListRenamesAndRemoves) {
    constexpr _GUID kTarget{0x20, 0, 0, {}}, kLast{0x40, 0, 0, {}};
    for (const _GUID& holder : {_GUID{0x10, 0, 0, {}}, _GUID{0x30, 0, 0, {}}}) {
        SCOPED_TRACE(holder.Data1);
        ASSERT_OK(New()->SetGuid(HwObjectIDTag, holder));
        ASSERT_OK(New()->SetGuid(HwObjectIDTag, kTarget));
        ASSERT_OK(Commit());
        ASSERT_OK(Follow());

        for (const bool array : {false, true}) {
            const Ref<IhwsObject> target = Find(kTarget);
            IhwsObject* targets[] = {target.get()};
            ASSERT_OK(array ? Find(holder)->SetReferenceArray(SamplerReferenceArrayTag, 1, targets)
                            : Find(holder)->SetReference(SamplerReferenceTag, target.get()));
        }
        ASSERT_OK(Find(kTarget)->SetGuid(HwObjectIDTag, kLast));
        ASSERT_OK(m_Configuration->RemoveObject(kLast, nullptr));
        ASSERT_OK(Commit());
        EXPECT_OK(Follow());
        EXPECT_EQ(Capture(*m_Replica), Capture(*m_Configuration));
        ASSERT_OK(m_Configuration->RemoveObject(holder, nullptr));
        ASSERT_OK(Commit());
        ASSERT_OK(Follow());
    }
}

// An object takes the id of one that the list removed. A reference to the removed one stays no reference to it.
TEST_F(Mirror, TellsAReferenceToARemovedObjectFromOneToTheObjectThatTakesItsID) {
    const _GUID holder = IDOf(*New()), removed = IDOf(*New()), taker = IDOf(*New());
    ASSERT_OK(Commit());
    ASSERT_OK(Follow());

    IhwsObject* targets[] = {Find(removed).detach(), Find(taker).detach()};
    ASSERT_OK(Find(holder)->SetReferenceArray(SamplerReferenceArrayTag, 2, targets));
    ASSERT_OK(Find(holder)->SetReference(SamplerReferenceTag, targets[0]));
    for (IhwsObject* target : targets) target->Release();
    ASSERT_OK(m_Configuration->RemoveObject(removed, nullptr));
    ASSERT_OK(Find(taker)->SetGuid(HwObjectIDTag, removed));
    ASSERT_OK(Commit());
    EXPECT_OK(Follow());
    EXPECT_EQ(Capture(*m_Replica), Capture(*m_Configuration));
    EXPECT_THAT(TargetsOf(*FindObject(*m_Replica, holder), SamplerReferenceArrayTag), testing::ElementsAre(removed));
}

// Undoing such a list on the other store gives the removed object its id and its referrer back, and the object that
// took the id its own.
TEST_F(Mirror, UndoesAListInWhichAnObjectTookTheIDOfOneThatItRemoved) {
    const _GUID holder = IDOf(*New()), removed = IDOf(*New()), taker = IDOf(*New());
    ASSERT_OK(Find(holder)->SetReference(SamplerReferenceTag, Find(removed).get()));
    ASSERT_OK(Commit());
    ASSERT_OK(Follow());
    const State before = Capture(*m_Replica);

    ASSERT_OK(Find(holder)->SetReference(SamplerReferenceTag, Find(taker).get()));
    ASSERT_OK(m_Configuration->RemoveObject(removed, nullptr));
    ASSERT_OK(Find(taker)->SetGuid(HwObjectIDTag, removed));
    ASSERT_OK(Commit());
    std::vector<Ref<ChwsChangeList>> lists;
    for (const Ref<IhwsChangeList>& changes : Announced()) lists.push_back(Streamed(*changes));
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_OK(TryQuery<IhwsAtomicCommit>(m_Replica.get())->CommitChanges(lists[0].get(), nullptr));
    ASSERT_OK(lists[0]->RevertChanges(TryQuery<IhwsChangeTarget>(m_Replica.get()).get()));
    ASSERT_OK(m_Replica->Commit(hwsCommitWithoutNotifying, nullptr));
    EXPECT_EQ(Capture(*m_Replica), before);
    EXPECT_EQ(TargetOf(*FindObject(*m_Replica, holder)), removed);
    EXPECT_EQ(IDOf(*FindObject(*m_Replica, taker)), taker);
}

// A rename that an object expert refuses leaves the list as it was before it: a reference written before it still names
// the object by the id it keeps, and the id that it did not take names nothing in the list.
class RefusedRename : public Mirror {
protected:
    RefusedRename()
        : Mirror([this] {
              AddObjectExpert(1, SamplerID, "AttributeHooks = yes");
              On(1, "AfterSet", [this](const ExpertCall&) -> HRESULT { return m_Refuse ? E_INVALIDARG : S_OK; });
          }) {}

    bool m_Refuse = false;
};

TEST_F(RefusedRename, LeavesTheListAsItWas) {
    constexpr _GUID kRefused{0x7E57, 0, 0, {}};
    const _GUID holder = IDOf(*New());
    const _GUID renamed = IDOf(*New());
    const _GUID other = IDOf(*New());
    ASSERT_OK(Commit());
    ASSERT_OK(Follow());

    ASSERT_OK(Find(holder)->SetReference(SamplerReferenceTag, Find(renamed).get()));
    m_Refuse = true;
    EXPECT_EQ(Find(renamed)->SetGuid(HwObjectIDTag, kRefused), E_INVALIDARG);
    m_Refuse = false;
    ASSERT_OK(Find(renamed)->SetI32(SamplerI32Tag, 3));
    // Another object takes the id that the first one did not, and keeps its own writes.
    ASSERT_OK(Find(other)->SetGuid(HwObjectIDTag, kRefused));
    ASSERT_OK(Find(kRefused)->SetI32(SamplerI32Tag, 4));
    ASSERT_OK(Commit());
    ASSERT_OK(Follow());
    EXPECT_EQ(Capture(*m_Replica), Capture(*m_Configuration));
    EXPECT_EQ(TargetOf(*FindObject(*m_Replica, holder)), renamed);
    EXPECT_EQ(I32Of(*FindObject(*m_Replica, renamed)), 3);
    EXPECT_EQ(I32Of(*FindObject(*m_Replica, kRefused)), 4);
}

}  // namespace
