/*
 * Runs the same random inserts and removals on a DenseMap and a std::map and compares the whole
 * contents after each step.
 */
#include "Common/DenseMap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

// The keys are multiples of 16, so that they share buckets.
TEST(DenseMap, AgreesWithAnOrderedMapThroughInsertsAndRemovals) {
    constexpr int kKeys = 200;
    DenseMap<int, std::string> map;
    std::map<int, std::string> model;
    std::mt19937 random;

    for (int step = 0; step < 2000; ++step) {
        const int key = 16 * static_cast<int>(random() % kKeys);
        if (random() % 3 != 0) {
            map[key] = model[key] = std::to_string(step);
        } else {
            // For an absent key, model[key] creates an empty string, so Take must answer one too;
            // the erase below removes it again.
            ASSERT_EQ(map.Take(key), model[key]);
            ASSERT_EQ(map.Find(key), nullptr);
            model.erase(key);
        }

        ASSERT_EQ(map.Size(), model.size());
        for (const auto& [kept, value] : model) ASSERT_TRUE(map.Find(kept) && *map.Find(kept) == value) << step;
    }
}

}  // namespace
