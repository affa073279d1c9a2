/*
 * Runs one random series of pushes and erasures on an InlineVector with inline room for four
 * strings and on a std::vector, and compares the two after each step.
 */
#include "Common/InlineVector.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Long strings own memory, so that the sanitizers see an element that is lost or freed twice.
TEST(InlineVector, AgreesWithAVectorAcrossItsInlineRoom) {
    InlineVector<std::string, 4> items;
    std::vector<std::string> model;
    // The generator has its default seed, so a failing step number comes up again on the next run.
    std::mt19937 random;

    for (int step = 0; step < 2000; ++step) {
        // An empty model forces a push, which also keeps the modulo below from dividing by zero.
        if (model.empty() || random() % 3 != 0) {
            const std::string item = std::to_string(step) + std::string(40, 'x');
            items.push_back(item);
            model.push_back(item);
        } else {
            const size_t position = random() % model.size();
            items.erase(items.begin() + position);
            model.erase(model.begin() + static_cast<ptrdiff_t>(position));
        }

        ASSERT_EQ(std::vector<std::string>(items.begin(), items.end()), model) << step;
        if (step % 100 == 0) {
            // Every hundredth step also checks the copy constructor at the size reached by then.
            const InlineVector<std::string, 4> copy(items);
            ASSERT_EQ(std::vector<std::string>(copy.begin(), copy.end()), model) << step;
        }
    }
}

}  // namespace
