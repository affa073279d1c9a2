/*
 * Checks which records a selection finds, in which order, and how an iterator behaves while it is
 * moved or while the database changes under it. The tests give each record a number and compare
 * the numbers found with the expected ones. Key terms are checked on type, on special floating
 * point values and on case, with records that were read back from the file as well as one changed
 * since. The last two tests step an iterator by hand, where each check depends on the place that
 * the step before it has left.
 */
#include <cmath>

#include "Kit/KitTest.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

using Selections = KitTest;

TEST_F(Selections, TakeInTheClassAndIfDeepItsSubclasses) {
    Add(1, kSensor);
    Add(2, kDevice);
    Add(3, kBase);
    Add(4, kNote);
    Add(5, kDevice);
    // A deep selection goes on class by class: the devices 2 and 5 come before the sensor 1,
    // although that was added first.
    EXPECT_THAT(Numbers(m_Database, {kDevice, NeoDepth::Shallow}), ElementsAre(2, 5));
    EXPECT_THAT(Numbers(m_Database, {kDevice, NeoDepth::Deep, NeoJoin::Or}), ElementsAre(2, 5, 1));
    EXPECT_EQ(Number(m_Database->findObject({kBase, NeoDepth::Deep})), 3);
    // No class has this id, so the find delivers an empty record and does not fail.
    EXPECT_FALSE(m_Database->findObject({99, NeoDepth::Deep}));
}

TEST_F(Selections, MatchWhatTheRecordsDeliver) {
    Add(1)->setValue(kName, u"Z\u00E4hler \u0416\u03A9");
    Add(2)->setValue(kGain, 1.5);
    Add(3)->setStatus(kNeoStatusClassRecord);
    Find(3)->setValue(kGain, -0.0);
    Find(3)->setValue(kSlotCount, 6);
    Add(4)->setValue(kGain, std::nan(""));
    m_Database->commit();
    Reopen();
    // This value is set after reopening and stays uncommitted, so the case for kFlags must see
    // changes in memory.
    Find(2)->setValue(kFlags, 6U);

    // A term matches by type as well as by value, so 2U does not find the signed number 2. Both
    // zeros match each other, and a NaN matches another NaN whatever its sign. Record 3 holds the
    // slot count 6 as a class record; the term finds all four devices by it, and the default finds
    // none.
    const struct {
        NeoJoin join;
        std::vector<CNeoKey> terms;
        std::vector<int32_t> numbers;
    } cases[] = {
        {NeoJoin::And, {{kNumber, 2}}, {2}},
        {NeoJoin::And, {{kNumber, 2U}}, {}},
        {NeoJoin::And, {{kFlags, 6U}}, {2}},
        {NeoJoin::And, {{kGain, 0.0}}, {1, 3}},
        {NeoJoin::And, {{kGain, -0.0}}, {1, 3}},
        {NeoJoin::And, {{kGain, -std::nan("1")}}, {4}},
        {NeoJoin::And, {{HwObjectIDTag, Guid(3)}}, {3}},
        {NeoJoin::And, {{HwNeoIDKeyTag, Find(2)->getID()}}, {2}},
        {NeoJoin::And, {{kSlotCount, kDefaultSlotCount}}, {}},
        {NeoJoin::And, {{kSlotCount, 6}}, {1, 2, 3, 4}},
        {NeoJoin::And, {{kName, u"none"}}, {2, 3, 4}},
        {NeoJoin::And, {{kName, u"non"}}, {}},
        {NeoJoin::And, {{kName, u"z\u00C4HLER \u0436\u03C9"}}, {}},
        {NeoJoin::And, {{kName, u"z\u00C4HLER \u0436\u03C9", NeoCase::Insensitive}}, {1}},
        {NeoJoin::And, {{kName, u"none"}, {kGain, 0.0}}, {3}},
        {NeoJoin::Or, {{kNumber, 1}, {kGain, 1.5}}, {1, 2}},
    };
    for (const auto& test : cases) {
        CNeoSelect select(kBase, NeoDepth::Deep, test.join);
        for (const CNeoKey& term : test.terms) select.addTerm(term);
        // The loop variable must stay a reference, since its address gives the index of the case.
        EXPECT_THAT(Numbers(m_Database, select), ElementsAreArray(test.numbers)) << "case " << &test - cases;
        EXPECT_EQ(m_Database->getIterator(select)->getCount(), test.numbers.size());
    }
}

// Letters from each block of the three scripts that has capitals, those that were once missed among them.
TEST_F(Selections, IgnoreCaseForEveryLatinGreekAndCyrillicLetter) {
    // The false cases are near misses: @ and ` lie 32 apart as letters do but are none, and U+0133
    // and U+0134 are neighbours from different pairs.
    const struct {
        char16_t stored;
        char16_t asked;
        bool same;
    } cases[] = {
        {u'Q', u'q', true},           {u'\u00C0', u'\u00E0', true}, {u'\u0141', u'\u0142', true},
        {u'\u01CD', u'\u01CE', true}, {u'\u01C4', u'\u01C6', true}, {u'\u01C5', u'\u01C6', true},
        {u'\u0218', u'\u0219', true}, {u'\u023A', u'\u2C65', true}, {u'\u1E00', u'\u1E01', true},
        {u'\u1EA0', u'\u1EA1', true}, {u'\u1E9E', u'\u00DF', true}, {u'\u017F', u's', true},
        {u'\u2C60', u'\u2C61', true}, {u'\uA722', u'\uA723', true}, {u'\uA7C0', u'\uA7C1', true},
        {u'\u212A', u'k', true},      {u'\u212B', u'\u00E5', true}, {u'\uFF21', u'\uFF41', true},
        {u'\u0386', u'\u03AC', true}, {u'\u03A9', u'\u03C9', true}, {u'\u03C2', u'\u03C3', true},
        {u'\u03E2', u'\u03E3', true}, {u'\u03F4', u'\u03B8', true}, {u'\u1F08', u'\u1F00', true},
        {u'\u1FBC', u'\u1FB3', true}, {u'\u2126', u'\u03C9', true}, {u'\u0400', u'\u0450', true},
        {u'\u0416', u'\u0436', true}, {u'\u0490', u'\u0491', true}, {u'\u04C0', u'\u04CF', true},
        {u'\u04D8', u'\u04D9', true}, {u'\u0500', u'\u0501', true}, {u'\u1C80', u'\u0432', true},
        {u'\uA640', u'\uA641', true}, {u'\uA698', u'\uA699', true}, {u'@', u'`', false},
        {u'\u0130', u'i', false},     {u'\u0132', u'\u0133', true}, {u'\u0133', u'\u0134', false},
    };
    for (const auto& test : cases)
        Add(static_cast<int32_t>(&test - cases) + 1)->setValue(kName, std::u16string{u'x', test.stored});

    for (const auto& test : cases) {
        const int32_t number = static_cast<int32_t>(&test - cases) + 1;
        CNeoSelect select(kBase, NeoDepth::Deep);
        // The number limits the search to one record. Without it U+03C9 would find both U+03A9 and
        // U+2126, and the count would be 2.
        select.addTerm({kNumber, number});
        select.addTerm({kName, std::u16string{u'X', test.asked}, NeoCase::Insensitive});
        EXPECT_EQ(Numbers(m_Database, select).size(), test.same ? 1U : 0U)
            << std::hex << "U+" << static_cast<uint32_t>(test.stored) << " and U+" << static_cast<uint32_t>(test.asked);
    }
}

TEST_F(Selections, AreWalkedInBothDirections) {
    for (const int32_t number : {1, 2}) Add(number, kDevice);
    for (const int32_t number : {3, 4}) Add(number, kSensor);
    const auto iterator = m_Database->getIterator({kBase, NeoDepth::Deep});

    // At the first record a step back delivers nothing and does not move, so the next step leads
    // to 2 and not to 1.
    EXPECT_FALSE(iterator->previousObject());
    EXPECT_EQ(Number(iterator->nextObject()), 2);
    const auto copy = iterator->copy();
    EXPECT_TRUE(iterator->skip(1));
    EXPECT_EQ(Number(iterator->currentObject()), 3);
    EXPECT_EQ(Number(iterator->previousObject()), 2);
    // From 2 three steps lead just past 4, which still counts as success. From 4 below, two steps
    // are one too many: skip returns false, and the iterator stands at the end all the same.
    EXPECT_TRUE(iterator->skip(3));
    EXPECT_FALSE(iterator->currentObject());
    EXPECT_FALSE(iterator->nextObject());
    EXPECT_EQ(Number(iterator->previousObject()), 4);
    EXPECT_FALSE(iterator->skip(2));
    EXPECT_FALSE(iterator->currentObject());
    iterator->reset();
    EXPECT_EQ(Number(iterator->currentObject()), 1);
    EXPECT_EQ(Number(copy->currentObject()), 2);
}

TEST_F(Selections, AreWalkedSafelyWhileTheDatabaseChanges) {
    for (int32_t number = 1; number <= 8; ++number) Add(number);
    const auto iterator = m_Database->getIterator({kDevice, NeoDepth::Shallow});

    // Removing the current record does not use up a step, so nextObject delivers 2 and does not
    // pass over it.
    iterator->removeCurrent();
    EXPECT_EQ(Number(iterator->nextObject()), 2);
    for (const int32_t number : {2, 3, 4, 6}) m_Database->removeObject(*Find(number));
    Add(9);
    Compact();
    // The iterator stood at 2, which has gone together with 3 and 4, so it moves on to 5. The
    // count of 4 is made up of 5, 7, 8 and the new 9.
    EXPECT_EQ(Number(iterator->currentObject()), 5);
    EXPECT_EQ(Number(iterator->nextObject()), 7);
    EXPECT_EQ(iterator->getCount(), 4U);

    m_Database->close();
    // The iterator outlives the database here and must report its end without reaching into it.
    m_Database.reset();
    EXPECT_FALSE(iterator->nextObject());
}

}  // namespace
