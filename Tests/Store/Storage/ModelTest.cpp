// Random operations on a store and on a plain model of it.
#include <map>
#include <random>

#include "Support/StoreFixture.h"

namespace {

// What one object in the store is expected to hold; the defaults are those of a new object. Its
// targets may name objects that have since been removed, which Compare allows for.
struct Sampler {
    int32_t number = 0;
    std::u16string text;
    _GUID target = GUID_NULL;
    std::vector<_GUID> targets;
};
using Model = std::map<_GUID, Sampler>;

class StoreModel : public CreatedStoreFixture, public testing::WithParamInterface<uint32_t> {
protected:
    uint32_t Below(size_t limit) { return m_Random() % limit; }
    // m_Current must not be empty, or the modulo in Below would divide by zero. Step sees to that
    // by creating an object first.
    _GUID AnyID() { return std::next(m_Current.begin(), Below(m_Current.size()))->first; }

    // Half of the objects are reached through wrappers that have lived through earlier commits and reverts.
    Ref<IhwsObject> Wrapper(const _GUID& id) {
        Ref<IhwsObject>& held = m_Held[id];
        if (!held || Below(2) == 0) held = Find(id);
        return held;
    }

    // Applies one random edit to the store and the model alike. `id` must be in m_Current.
    void Edit(const _GUID& id) {
        const Ref<IhwsObject> object = Wrapper(id);
        Sampler& model = m_Current.at(id);
        // May be `id` itself, so objects also come to refer to themselves.
        const _GUID other = AnyID();
        switch (Below(7)) {
            case 0:
                EXPECT_OK(object->SetI32(SamplerI32Tag, model.number = Below(1000)));
                break;
            case 1:
                EXPECT_OK(object->SetString(SamplerStringTag, model.text.assign(Below(2000), u'x').c_str()));
                break;
            case 2:
                model.target = other;
                EXPECT_OK(object->SetReference(SamplerReferenceTag, Wrapper(other).get()));
                break;
            case 3:
                // Adding a target that is already in the array is expected to succeed and leave
                // the array unchanged.
                if (!std::count(model.targets.begin(), model.targets.end(), other)) model.targets.push_back(other);
                EXPECT_OK(object->AddToReferenceArray(SamplerReferenceArrayTag, Wrapper(other).get()));
                break;
            case 4: {
                Ref<IhwsObject> clone;
                ASSERT_OK(TryQuery<IhwsObject3>(object.get())->Clone3(false, false, clone.put()));
                // The clone is expected to keep the array of references but not the single
                // reference.
                m_Current[IDOf(*clone)] = {model.number, model.text, GUID_NULL, model.targets};
                break;
            }
            default:
                // Takes draws 5 and 6, so two edits in seven remove. `model` dangles from here on,
                // while `id` stays valid because AnyID returned a copy.
                m_Current.erase(id);
                EXPECT_TRUE(Succeeded(m_Store->RemoveObject(id, nullptr)));
                break;
        }
    }

    void Step() {
        const uint32_t choice = Below(100);
        if (choice < 15 || m_Current.empty()) {
            m_Current[IDOf(*New())];
        } else if (choice < 78) {
            Edit(AnyID());
        } else if (choice < 87) {
            Commit();
            m_Committed = m_Current;
        } else if (choice < 91) {
            EXPECT_OK(m_Store->Revert());
            m_Current = m_Committed;
        } else if (choice < 96) {
            // Finalizing must not change anything visible, so the model stays as it is.
            EXPECT_TRUE(Succeeded(As<IhwsAtomicCommit>()->FinalizeChanges()));
        } else if (choice < 98) {
            AllClasses(*m_Store);
        } else {
            // The wrappers come from the store that is about to close, so they go first.
            // Uncommitted edits are lost with it.
            m_Held.clear();
            Reopen();
            m_Current = m_Committed;
        }
    }

    void Compare() {
        std::vector<_GUID> ids;
        for (const auto& entry : m_Current) ids.push_back(entry.first);
        // The model's map is sorted by id, so this also checks the order of the listing.
        ASSERT_EQ(AllObjects(*m_Store), ids);

        // Each entry is a copy, so dropping gone targets leaves m_Current alone. With targets A
        // and B and B removed, the store must answer just A.
        for (auto [id, model] : m_Current) {
            const auto isGone = [&](const _GUID& target) { return m_Current.count(target) == 0; };
            model.targets.erase(std::remove_if(model.targets.begin(), model.targets.end(), isGone),
                                model.targets.end());
            // This draws from m_Random too, so the comparisons are part of the sequence a seed
            // gives.
            const Ref<IhwsObject> object = Wrapper(id);
            EXPECT_EQ(I32Of(*object), model.number);
            EXPECT_EQ(StringOf(*object), model.text);
            EXPECT_EQ(TargetOf(*object), isGone(model.target) ? GUID_NULL : model.target);
            EXPECT_EQ(TargetsOf(*object), model.targets);
        }
    }

    std::mt19937 m_Random{GetParam()};
    Model m_Current;
    Model m_Committed;
    // A removed object's wrapper stays here until a reopen, so a revert that brings the object
    // back may put the old wrapper to use again.
    std::map<_GUID, Ref<IhwsObject>> m_Held;
};

TEST_P(StoreModel, AgreesAcrossCommitsRevertsAndRestarts) {
    // Stops at the first step that disagrees, since later ones would only repeat the difference.
    for (int step = 0; step < 800 && !HasFailure(); ++step) {
        SCOPED_TRACE(step);
        Step();
        Compare();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, StoreModel, testing::Values(1, 2, 3));

}  // namespace
