// Who is who within one change list. Every rule about the ids of objects in a list lives here; the records, the stream,
// the store and the merging of lists follow it.
//
// Keys. Each object that a list holds records about is keyed by one id for the whole list: the id that it had when the
// list began, or, for an object that the list adds, the id with which it was added. Its addition, child record,
// modification and removal are filed and saved under that key, whatever ids it is given later.
//
// Renames. Writing `HwObjectIDTag` is a rename. It becomes an attribute of the object's modification like any other, so
// the record carries the key and, as that attribute's new value, the id at the end of the list. While the list records,
// the ids that an object is given are taken in order: each new id is free when it is taken, and every reference in the
// list, old value or new, is made to name its target by the target's id now. So a reference in a list always names its
// target by the id the target has at the end of the list, which no other object has then. A rename that is taken back
// as it is made, as an object expert may refuse one, goes back the same way: the object is known by its earlier id
// again, and so are the references to it.
//
// Targets that no other store will have. An object that the list adds and then removes leaves no record, and an object
// that the list removes before a rename takes its id could not be told from the one that takes it. So each new
// reference to such an object is made empty, and left out of each new array (ChangeTable::ForgetTarget); the store that
// recorded the list keeps its reference, which reads as one to a removed target, as does an array that leaves it out.
//
// Applying elsewhere. The list translates every reference from an id at the end to the key of the object that ends with
// it (ListRenames; also of an object that the list renames and removes, unless a rename takes its key), and the target
// finds each object by its key: an object whose record it has met in this application by that record, any other in its
// database. Removals come after modifications, except the removal of an object whose key a rename of the same list
// takes, or the id that the list renamed it to: that object's modification and then its removal come first, so that the
// id is free. An application that would give two objects one id at any point is refused whole with
// HWS_E_INVALID_REQUEST; two objects that swap ids are refused so elsewhere.
//
// Undoing. The store, which alone knows the ids in between, is taken back in the opposite order: the removals that come
// last, then every value but the ids, then the ids (each renamed object first gives up the id it ended with, then takes
// its key back, which undoes any order of renames), then the removals that came first, then the old references to the
// objects that those removals give back, then the additions. An old value names a target whose removal is not final
// yet, also one that an earlier record of the same application removed. Each undo stops at its first failure and
// answers it. An undo that would give an object an id that another object holds answers
// HWS_E_INVALID_REQUEST and leaves that object's id as it was.
//
// Refused whatever the path (a setter, a value, a list applied, an import): a write of `HwClassIDTag`, which is read
// and never written; a rename of a class object, which its class finds by the class's id; and a child record that
// reaches an object that no addition of the same application made, since nothing could give that object its id back.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Changes/ChangeTable.h"
#include "Values/ChwsValue.h"

// The renames of one list, as its modification records carry them.
class ListRenames {
public:
    // An object that the list renames and removes is known by its last id, unless a rename takes its key.
    ListRenames(const ChangeSnapshot::Records& modifications, const ChangeSnapshot::Records& removals);

    bool IsEmpty() const { return m_KeyOfLast.empty(); }

    // The key of the object that ends the list with `id`; `id` itself when no renamed object does.
    _GUID KeyOf(const _GUID& id) const;

    // Whether a rename of the list takes `id`, even one of an object that the list removes afterwards.
    bool IsTaken(const _GUID& id) const { return m_Taken.count(id) != 0; }

    // Whether the removal of the object with that key comes before the modifications: a rename of the list takes its
    // key, or the id that the list gave it.
    bool IsFreedFirst(const _GUID& key) const { return m_FreedFirst.count(key) != 0; }

    // The value with each reference naming its target by key.
    ChwsValue ToKeys(const ChwsValue& value) const;

private:
    std::unordered_map<_GUID, _GUID> m_KeyOfLast;
    std::unordered_set<_GUID> m_Taken;
    std::unordered_set<_GUID> m_FreedFirst;
};
