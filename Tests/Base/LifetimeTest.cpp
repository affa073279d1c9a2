// The life that a store and a client share: the count of users and the state in one word, against tasks that take and
// give up a use at the moments where that word changes.
#include "Common/Lifetime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

using Departure = Lifetime::Departure;

const auto kNobodyAdmitted = [] { return false; };

const auto kAdmitted = [] { return true; };

void Close(Lifetime& life) {
    uint32_t left = 0;
    ASSERT_EQ(life.ReleaseUser(left), Departure::kClose);
}

// Each state, as the owner reaches it, and who may become a user there: after the last user only an admitted task, and
// nobody once it is closed. An admitted user's release neither closes it again nor reopens it, what was handed over
// comes back once, into kClosing, with no second hand-over, and a release too many changes nothing.
TEST(Lifetime, AfterTheLastUserOnlyAnAdmittedTaskUsesItUntilItIsClosed) {
    using State = Lifetime::State;
    struct Case {
        const char* name;
        void (*reach)(Lifetime&);
        State state;
        bool usedByAnyone;
        bool usedByAdmitted;
        Departure admittedRelease;
        void (*comeBack)(Lifetime&);  // what was handed over, if anything
    };
    const Case cases[] = {
        {"open", [](Lifetime&) {}, State::kOpen, true, true, Departure::kStays, nullptr},
        {"closing", Close, State::kClosing, false, true, Departure::kUnpin, nullptr},
        {"handed over with a user",
         [](Lifetime& life) {
             Close(life);
             life.HandOver(Lifetime::Count::kUsers);
         },
         State::kHandedOver, false, true, Departure::kStays,
         [](Lifetime& life) {
             uint32_t left = 0;
             EXPECT_EQ(life.ReleaseUser(left), Departure::kClose);
         }},
        {"handed over with a pin",
         [](Lifetime& life) {
             Close(life);
             EXPECT_TRUE(life.Unpin());
             life.HandOver(Lifetime::Count::kPins);
         },
         State::kHandedOver, false, true, Departure::kUnpin, [](Lifetime& life) { EXPECT_TRUE(life.Unpin()); }},
        {"closed",
         [](Lifetime& life) {
             Close(life);
             life.Closed();
         },
         State::kClosed, false, false, Departure::kStays, nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Lifetime life;
        row.reach(life);
        ASSERT_EQ(life.Current(), row.state);
        EXPECT_EQ(life.TryUse(kNobodyAdmitted), row.usedByAnyone);
        if (row.usedByAnyone) continue;
        ASSERT_EQ(life.TryUse(kAdmitted), row.usedByAdmitted);
        uint32_t left = 0;
        if (row.usedByAdmitted) {
            EXPECT_EQ(life.ReleaseUser(left), row.admittedRelease);
            if (row.admittedRelease == Departure::kUnpin) {
                EXPECT_FALSE(life.Unpin());  // the pin that its use took
            }
            EXPECT_EQ(life.Current(), row.state);
        }
        if (row.comeBack) {
            row.comeBack(life);
            EXPECT_EQ(life.Current(), State::kClosing);
            EXPECT_FALSE(life.MayHandOver());
        }

        // A release that finds no user changes nothing.
        const State before = life.Current();
        EXPECT_EQ(life.ReleaseUser(left), Departure::kOverReleased);
        EXPECT_EQ(life.Current(), before);
    }
}

// An owner that reopens after its last user, as a store does to deliver what it queued, while another task keeps
// trying to use it: that task is one more user of the reopened life, or refused, and the last of the two closes it.
// Nothing else may happen: no second close, no release that finds no user, no pin left over when it closes for good.
TEST(Lifetime, AUseTakenAsTheOwnerReopensIsOneMoreUserOfTheReopenedLife) {
    Lifetime life;
    uint32_t left = 0;
    ASSERT_EQ(life.ReleaseUser(left), Departure::kClose);

    std::atomic<bool> done{false};
    std::atomic<bool> otherCloses{false};
    std::atomic<int> faults{0};
    std::thread other([&] {
        while (!done.load()) {
            if (!life.TryUse(kNobodyAdmitted)) continue;
            uint32_t users = 0;
            const Departure departure = life.ReleaseUser(users);
            if (departure == Departure::kClose) {
                otherCloses.store(true);
            } else if (departure != Departure::kStays) {
                faults.fetch_add(1);
            }
        }
    });

    // The owner holds the close whenever it reopens: after its own release, or once the other task's has closed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int round = 0; round < 2'000'000 && faults.load() == 0 && std::chrono::steady_clock::now() < until; ++round) {
        life.Reopen();
        const Departure departure = life.ReleaseUser(left);
        if (departure == Departure::kStays) {
            while (!otherCloses.exchange(false)) std::this_thread::yield();
        } else if (departure != Departure::kClose) {
            faults.fetch_add(1);
        }
    }
    done.store(true);
    other.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_FALSE(otherCloses.load());

    // The users' pin is the only one: it is the last.
    ASSERT_EQ(life.Current(), Lifetime::State::kClosing);
    life.Closed();
    EXPECT_TRUE(life.Unpin());
    EXPECT_EQ(life.Current(), Lifetime::State::kFreed);
}

// A count of users that would spill into the state leaves it open for ever instead: a leak, never a close under a user.
TEST(Lifetime, AsManyUsersAsTheCountHoldsKeepItOpen) {
    constexpr uint32_t kMore = 1u << 24;
    Lifetime life;
    for (uint32_t user = 0; user < kMore; ++user) life.AddUser();
    EXPECT_TRUE(life.IsOpen());
    EXPECT_TRUE(life.TryUse(kNobodyAdmitted));

    uint32_t left = 0;
    for (uint32_t user = 0; user < 3; ++user) EXPECT_EQ(life.ReleaseUser(left), Departure::kStays);
    EXPECT_TRUE(life.IsOpen());
}

}  // namespace
