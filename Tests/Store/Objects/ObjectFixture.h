// A store with the example and the preset dictionaries, and short ways to read and write its objects.
#pragma once

#include <gmock/gmock.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "PresetDictionary.h"
#include "Support/StoreFixture.h"
#include "Values/ChwsValue.h"
#include "hws/hws.h"

using testing::ElementsAre;
using testing::IsEmpty;

using Values = std::map<uint32_t, ChwsValue>;  // By attribute id.

void PrintTo(const ChwsValue& value, std::ostream* out);

struct Modifications {
    Values before;
    Values after;
};

class ObjectFixture : public StoreFixture {
protected:
    ObjectFixture();

    Ref<IhwsClass> Class(const _GUID& classID) { return ClassOf(*m_Store, classID); }

    // A value for each of the Sampler's thirteen attributes, with new channels as targets. No two seeds share a value.
    Values SampleValues(int32_t seed);

    // Commits, and answers what the change list says was modified.
    Modifications TakeModifications();
};

std::vector<_GUID> IDsOf(const std::vector<Ref<IhwsObject>>& objects);

ChwsValue Read(const Ref<IhwsObject>& object, uint32_t attribute);
void Assign(const Ref<IhwsObject>& object, const Values& values);

// These are about the Sampler's attributes.
Values ValuesOf(const Ref<IhwsObject>& object);
Ref<IhwsBlob> BlobOf(const Ref<IhwsObject>& object);
Ref<IhwsObject> Follow(const Ref<IhwsObject>& object);  // Null when there is none.
HRESULT SetTargets(const Ref<IhwsObject>& object, const std::vector<Ref<IhwsObject>>& targets);

// What is left in an enumerator, fetched two at a time.
template <typename Entry, typename Enumerator>
std::vector<Entry> Drain(const Ref<Enumerator>& enumerator) {
    std::vector<Entry> entries;
    for (HRESULT result = S_OK; result == S_OK;) {
        Entry batch[2];
        uint32_t fetched = 0;
        result = enumerator->Next(2, batch, &fetched);
        EXPECT_EQ(result, fetched == 2 ? S_OK : S_FALSE);
        entries.insert(entries.end(), batch, batch + fetched);
    }
    return entries;
}
