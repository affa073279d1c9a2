#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Kit/Database.h"

class NewRecords;

// Renewing class objects, and what goes and what stays when one is renewed.
//
// A class object holds its class's class-level values. The objects that the class's initialiser made along with it are
// its parts: those that carry the part mark (kNeoStatusClassPart) and that it refers to itself, or that such a part
// leads to. An object that a user has made a part refer to is no part, nor is one that a user has made the class object
// refer to itself, through the object that holds its class-level values. Only a store written before parts were
// marked has class objects none of which refers to a marked part; there what a class object refers to directly is its
// part, marked or not.
//
// A class object is renewed when its dictionary is upgraded or downgraded, when a restored backup's class object is
// older than the one that the class cache knows, when another store first uses a class whose module has changed, and
// again when a revert takes such a renewal away. The class's initialiser then makes a new class object with new parts,
// and the old ones are replaced by them like this:
//
//  - A part's place is a way that leads to it from its class object: for each step the attribute, and in a reference
//    array the number of the parts before it in that array, counting an element that leads nowhere as a part that was
//    removed, and not counting what is no part. Each new part has one place. The old part that the same place leads to
//    in the old class object, if it is of the same kit class, is its counterpart. So only the ways that the new
//    initialiser makes are followed: one that a user added, say a reference that the initialiser leaves empty, hides
//    no part. But a part that a user puts into an array that the initialiser fills, ahead of the parts that it made
//    there, shifts them.
//  - An old part that has a counterpart stays: it keeps its kit id and its GUID, so every reference to it, from any
//    object, reference array, change list or id map, still leads to it. It takes all of the counterpart's values, whose
//    references to other new parts lead to the old parts that take their places, and the counterpart goes. So what a
//    user changed in a part is renewed with it, and what the part referred to stays, as an ordinary object.
//  - An old part without a counterpart goes, and references to it dangle. A new part without one is a new object.
//  - Another class object that stays keeps what it refers to itself, and whatever it leads to through its parts but
//    for what a renewed class object refers to itself. A part of the renewed one that it keeps so is no longer a part
//    of the renewed one: it stays, as it is, and has no counterpart. A part of one renewed class object that another
//    one leads to goes to the first one that has it; the class objects are taken by their kit ids.
//  - None of this is listed. So what the open transaction wrote to an old part that stays is gone with its values, and
//    leaves the pending change list, but for a rename of it, since the part keeps its GUID; and what the transaction
//    wrote to an old record that goes, or its removal of one, leaves the list too.
//
// A downgrade copies the parts of the class objects of its dictionaries like any of their objects, and makes the class
// objects anew at the end of the copy, where the new parts take the places of the copies by the same rules
// (Downgrade.h, DowngradeObjects.h).
//
// All of this is one change of the database, with the removal of the old class objects: a commit takes it to the file
// as a whole, and a loss of power before leaves the old class objects as they were. It is used under g_DBGuard.
class ClassRenewal {
public:
    using Record = TNeoSwizzler<CNeoPersist>;
    using Tree = std::vector<Record>;  // the class record first, then its parts

    // The parts of a tree, as its places lead to them: for each record, by attribute, the kit id at each number, or 0
    // for a part that went.
    using Outline = std::unordered_map<int32_t, std::map<uint32_t, std::vector<int32_t>>>;

    // The class objects that stay, which it asks for only when it could meet their parts.
    using StayingClassRecords = std::function<std::vector<Record>(const std::set<int32_t>& renewed)>;

    explicit ClassRenewal(CNeoDatabase& database) : m_Database(database) {}

    // Replaces each old class record, given by its kit id, with the records that were made for its class, or with
    // nothing when there are none. Those it kept are taken out of the new records. Answers the records that go, each
    // once: the old class records, and the old parts that have no counterpart.
    std::vector<Record> Renew(const std::map<int32_t, NewRecords*>& renewals, const StayingClassRecords& staying);

    // The old parts that the last Renew kept, with the values of their counterparts. What a transaction wrote to them
    // before is gone.
    const std::vector<Record>& Kept() const { return m_Kept; }

    // What renewing these class records takes: a tree for each, by their kit ids.
    std::vector<Tree> CollectTrees(const std::set<int32_t>& roots, const StayingClassRecords& staying);

    // A record and its parts. What `excluded` holds, and all below it, is left out.
    Tree CollectTree(int32_t rootID, const std::unordered_set<int32_t>& excluded = {});

    Outline OutlineOf(const Tree& tree);

    // For the kit id of each new part, the kit id that its place leads to in the old tree, whose root had `oldRootID`.
    std::unordered_map<int32_t, int32_t> Match(const Outline& old, int32_t oldRootID, const NewRecords& made);

    // Each old record takes the place of the new part with the kit id that leads to it: the new records' references to
    // that part lead to it, it takes the part's values, and the part goes.
    void TakePlaces(NewRecords& made, const std::unordered_map<int32_t, Record>& places);

private:
    bool IsPartOf(const CNeoPersist& owner, const CNeoPersist& record) const;
    void TakeOverParts(const Tree& oldTree, NewRecords& made, std::unordered_set<int32_t>& kept);

    CNeoDatabase& m_Database;
    std::vector<Record> m_Kept;
    bool m_CountsUnmarked = true;  // What a class record refers to is its part without the mark too.
};
