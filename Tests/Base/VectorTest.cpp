/*
 * Checks the memory functions and Vector: when it allocates, how much, and what remains after a
 * failure. CountTo fills a vector by push_back, so its capacity shows the growth rule. Fragile
 * supplies copies that fail on demand and a count of living instances, which together reveal a
 * leak or a half-finished change.
 */
#include "zo/bsl/Vector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "zo/bsl/StringBase.h"

namespace {

using testing::ElementsAre;
using zo::bsl::Vector;

Vector<int> CountTo(int last) {
    Vector<int> numbers;
    for (int i = 1; i <= last; ++i) numbers.push_back(i);
    return numbers;
}

// Counts its instances, and refuses to be copied once `s_CopiesLeft` runs out.
struct Fragile {
    Fragile() { ++s_Alive; }
    Fragile(const Fragile&) {
        // With s_CopiesLeft at 2, two copies succeed and the third throws, leaving -1, which means
        // no limit. The throw precedes the count because a failed constructor gets no destructor
        // call.
        if (s_CopiesLeft-- == 0) throw std::runtime_error("copy");
        ++s_Alive;
    }
    Fragile& operator=(const Fragile&) = default;
    ~Fragile() { --s_Alive; }

    static inline int s_Alive = 0;
    static inline int s_CopiesLeft = -1;
};

TEST(Memory, OnlyTheThrowingFormsThrow) {
    void* block = zo::bsl::reallocate(zo::bsl::allocate(8), 64);
    EXPECT_NO_THROW(block = zo::bsl::reallocate(block, 0));
    zo::bsl::deallocate(block);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // They end the process instead.
    EXPECT_EQ(zo::bsl::mallocNoThrow(SIZE_MAX), nullptr);
    EXPECT_THROW(zo::bsl::allocate(SIZE_MAX), std::bad_alloc);
    EXPECT_THROW(zo::bsl::reallocate(nullptr, SIZE_MAX), std::bad_alloc);
#endif
}

TEST(Vector, GrowsToTwiceItsSizePlusOne) {
    std::vector<size_t> capacities;
    for (int size = 0; size <= 8; ++size) capacities.push_back(CountTo(size).capacity());
    // Each full buffer leads to 2 * size + 1: 0 to 1, 1 to 3, 3 to 7, 7 to 15.
    EXPECT_THAT(capacities, ElementsAre(0, 1, 3, 3, 7, 7, 7, 7, 15));
}

TEST(Vector, ReserveResizeAndCopyAllocateExactly) {
    Vector<int> numbers = CountTo(4);
    numbers.reserve(7);
    numbers.resize(3);
    EXPECT_EQ(numbers.capacity(), 7u);
    EXPECT_EQ(Vector<int>(numbers).capacity(), 3u);

    numbers.resize(5, 9);
    // Growing by resize allocates exactly 5, although the old buffer had room for 7.
    EXPECT_EQ(numbers.capacity(), 5u);
    numbers.reserve(10);
    EXPECT_EQ(numbers.capacity(), 10u);
    EXPECT_THAT(numbers, ElementsAre(1, 2, 3, 9, 9));

    numbers.clear();
    EXPECT_EQ(numbers.data(), nullptr);
    EXPECT_EQ(Vector<int>(0).data(), nullptr);
    EXPECT_THAT(Vector<int*>(2), ElementsAre(nullptr, nullptr));
}

TEST(Vector, EraseKeepsTheOrder) {
    Vector<int> numbers = CountTo(6);
    EXPECT_EQ(numbers.erase(numbers.begin(), numbers.begin()), numbers.begin());
    EXPECT_EQ(*numbers.erase(numbers.begin() + 1, numbers.begin() + 3), 4);
    numbers.erase(std::find(numbers.begin(), numbers.end(), 6));
    EXPECT_THAT(numbers, ElementsAre(1, 4, 5));
}

TEST(Vector, TakesItsOwnElementsWhileItMoves) {
    Vector<zo::bsl::String> names;
    names.push_back("first");
    // The buffer is full at one element, so the argument lies in the very block that growth
    // replaces.
    names.push_back(names[0]);
    names.resize(3, names[1]);
    names = *&names;
    EXPECT_THAT(names, ElementsAre("first", "first", "first"));
}

TEST(Vector, AFailedCopyChangesAndLeaksNothing) {
    {
        Vector<Fragile> items(3);
        const Fragile* const block = items.data();
        // push_back needs three copies for the old items and one for the new, so it fails at each
        // of the four in turn. resize to 5 needs one more, hence copies + 1 below.
        for (int copies = 0; copies <= 3; ++copies) {
            Fragile::s_CopiesLeft = copies;
            EXPECT_THROW(items.push_back(items[0]), std::runtime_error);
            Fragile::s_CopiesLeft = copies + 1;
            EXPECT_THROW(items.resize(5, items[0]), std::runtime_error);
            EXPECT_EQ(items.data(), block);
            EXPECT_EQ(Fragile::s_Alive, 3);
        }
        items.erase(items.begin());
        EXPECT_EQ(Fragile::s_Alive, 2);
    }
    EXPECT_EQ(Fragile::s_Alive, 0);
}

TEST(Vector, RefusesACountWhoseByteSizeWraps) {
    // (SIZE_MAX / 8 + 2) * 8 wraps to 8, so an unchecked product would allocate room for one
    // element.
    EXPECT_THROW(Vector<uint64_t>(SIZE_MAX / 8 + 2), std::bad_alloc);
}

}  // namespace
