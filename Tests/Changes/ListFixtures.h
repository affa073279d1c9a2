// Short ways to build change lists, and a counterpart that writes down all that a list asks of it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>

#include "Changes/ChangeList.h"
#include "Changes/FakeObject.h"
#include "Support/MemoryStream.h"
#include "Values/ChwsValue.h"

using List = Ref<ChwsChangeList>;

inline List NewList(uint32_t source = 0, _hwsChangeSourceKind kind = hwsServerSource) {
    return MakeRef<ChwsChangeList>(kind, Id(source));
}

// Makes a new FakeObject on each call. Two calls with the same id thus pass different objects, and
// a list can recognise them as one only by their ID.
inline HRESULT Add(const List& list, uint32_t id, bool initialise = false) {
    return list->AppendAddObject(MakeRef<FakeObject>(id).get(), initialise);
}

// The path has two entries: attribute 5 as a single reference and attribute 6 at index 2. In a
// saved list they appear as 5 with -1 and 6 with 2.
inline HRESULT AddChild(const List& list, uint32_t parent, uint32_t child) {
    const _hwsChildPathEntry path[] = {{5, hwsSingleReference}, {6, 2}};
    return list->AppendAddChildObject(MakeRef<FakeObject>(parent).get(), MakeRef<FakeObject>(child).get(), 2, path);
}

inline HRESULT Remove(const List& list, uint32_t id) {
    return list->AppendRemoveObject(MakeRef<FakeObject>(id).get());
}

// Since -1 means that no old value is passed, a test cannot use -1 as a real old value.
inline constexpr int32_t kNoOldValue = -1;

// Passes pointers to two local values, which live until AppendModifyObject has returned. Repeated
// calls for one object gather in one record, with one entry for each attribute.
inline HRESULT Modify(const List& list, uint32_t id, uint32_t attribute, int32_t from, int32_t to,
                      bool silent = false) {
    const ChwsValue oldValue(from);
    const ChwsValue newValue(to);
    return list->AppendModifyObject(MakeRef<FakeObject>(id).get(), attribute, from == kNoOldValue ? nullptr : &oldValue,
                                    &newValue, silent);
}

inline List Adding(uint32_t source, uint32_t id) {
    List list = NewList(source);
    Add(list, id);
    return list;
}

// The outer list holds the nested lists themselves, not copies. A test that clears a nested list
// afterwards changes what the outer one contains.
inline List Nest(List outer, std::initializer_list<List> nested) {
    for (const List& list : nested) outer->AppendChanges(list.get());
    return outer;
}

// The list as it is after a trip through a stream.
inline List Reloaded(const List& list) {
    // The list must be dirty, because Save answers S_FALSE for a clean one and the check below
    // would fail.
    MemoryOutputStream out;
    EXPECT_EQ(list->Save(&out), S_OK);
    MemoryInputStream in(out.Bytes());
    // The source given here does not last, since Load takes the source from the stream.
    List loaded = NewList();
    EXPECT_EQ(loaded->Load(&in), S_OK);
    // Bytes left over would mean that Load and Save disagree on the format, even if the loaded
    // list looked right.
    EXPECT_EQ(in.BytesLeft(), 0u);
    return loaded;
}

// Each call becomes a word: "+1" adds object 1, "+1!" with its initialiser, "c1" adds it as a child, "-1" removes it,
// "~1[5=7]" sets its attribute 5 to 7, "undo" goes before the undoing of those, and "(" and ")" are the brackets.
template <typename... Extras>
class CounterpartWith final
    : public Implements<IhwsChangeTarget, IhwsChangeNotify, IhwsChangeDumper, IhwsChangeCascader, Extras...> {
public:
    // Differs from the old values that the tests write into their lists, so a revert shows where
    // its values came from: 99 was recorded while applying, another number when the change was
    // appended.
    static constexpr int32_t kValueBefore = 99;  // what the target says that every attribute was

    // The key is the whole word with its values. To refuse one write, a test sets
    // answers["~2[5=1]"]; "~2" alone would match nothing.
    std::map<std::string, HRESULT> answers;          // by word; S_OK for the others
    // It also runs before the answer is looked up, so it can still set the answer for the very
    // word it is given.
    std::function<void(const std::string&)> onCall;  // runs after the word has been written down
    // Receives the number from the source's ID. When it is not set, the cascader hands out empty
    // lists.
    std::function<List(uint32_t source)> derive;     // what the cascader hands out

    // Empties the log as well, so the next word starts a new log without a leading space.
    std::string TakeLog() { return std::exchange(m_Log, {}); }

    HRESULT BeginChanges() override { return Note("("); }
    // Returns the result it was given, so an entry in answers for the closing bracket has no
    // effect.
    HRESULT EndChanges(HRESULT result) override { return Close(result); }
    HRESULT DoAddObjectChange(_GUID, _GUID id, int32_t initialise, IhwsObject** object) override {
        return Supply(Note("+" + Name(id) + (initialise ? "!" : "")), id, object);
    }
    // Neither the parent nor the path is written down; a test of those has to look at the stream.
    HRESULT DoAddChildObjectChange(_GUID, _GUID id, uint32_t, const _hwsChildPathEntry*, IhwsObject** child) override {
        return Supply(Note("c" + Name(id)), id, child);
    }
    HRESULT DoRemoveObjectChange(_GUID id, _GUID, IhwsObject** object) override {
        return Supply(Note("-" + Name(id)), id, object);
    }
    HRESULT DoModifyObjectChange(_GUID id, _GUID, uint32_t count, const uint32_t* attributes,
                                 const _hwsValue* newValues, _hwsValue* oldValues, uint32_t* targetWord,
                                 IhwsObject** object) override {
        const HRESULT result = Note("~" + Name(id) + Values(count, attributes, newValues));
        // Old values are filled in even when the answer is a failure.
        for (uint32_t i = 0; i < count; ++i) oldValues[i] = ChwsValue(kValueBefore);
        // Together with a failure goes target word 0, which a later dump of the record shows as
        // "#0".
        if (Failed(result)) *targetWord = 0;
        return Supply(result, id, object);
    }
    HRESULT UndoAddObjectChange(IhwsObject* object, int32_t) override { return Note("undo+" + Name(object)); }
    HRESULT UndoRemoveObjectChange(IhwsObject* object) override { return Note("undo-" + Name(object)); }
    HRESULT UndoModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                   const _hwsValue* oldValues) override {
        return Note("undo~" + Name(object) + Values(count, attributes, oldValues));
    }

    // The source stands at both ends, as in "(0 (1 +2 1) 0)", so a reader can see which list a
    // bracket closes.
    HRESULT NotifyBeginChange(_GUID source) override { return Note("(" + Name(source)); }
    HRESULT NotifyEndChange(_GUID source) override { return Note(Name(source) + ")"); }
    HRESULT NotifyAddObjectChange(IhwsObject* object) override { return Note("+" + Name(object)); }
    HRESULT NotifyAddChildObjectChange(IhwsObject* child) override { return Note("c" + Name(child)); }
    HRESULT NotifyRemoveObjectChange(IhwsObject* object) override { return Note("-" + Name(object)); }
    HRESULT NotifyModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                     const _hwsValue* newValues) override {
        return Note("~" + Name(object) + Values(count, attributes, newValues));
    }

    // A dumped record ends with "@" and its list's source, and with "!" if its result is not S_OK.
    HRESULT BeginDump() override { return Note("("); }
    HRESULT EndDump(HRESULT result) override { return Close(result); }
    HRESULT DumpAddObjectChange(const _hwsChangeSource* source, const _GUID*, const _GUID* id, IhwsObject*,
                                HRESULT result) override {
        return Dumped("+" + Name(*id), *source, result);
    }
    HRESULT DumpRemoveObjectChange(const _hwsChangeSource* source, const _GUID*, const _GUID* id, IhwsObject*,
                                   HRESULT result) override {
        return Dumped("-" + Name(*id), *source, result);
    }
    HRESULT DumpModifyObjectChange(const _hwsChangeSource* source, const _GUID*, const _GUID* id, IhwsObject*,
                                   uint32_t count, const uint32_t* attributes, const _hwsValue* oldValues,
                                   const _hwsValue* newValues, uint32_t targetWord, HRESULT result) override {
        // Old values come first and new ones second. The target word is shown unless it is
        // 0xFFFFFFFF, the value a record has before it is applied. A refused write of 1 to
        // attribute 5 of object 2 reads "~2[5=?][5=1]#0@0!" when its old value is not known.
        return Dumped("~" + Name(*id) + Values(count, attributes, oldValues) + Values(count, attributes, newValues) +
                          (targetWord == 0xFFFFFFFF ? "" : "#" + std::to_string(targetWord)),
                      *source, result);
    }

    // One word: the source, a colon and the changes.
    HRESULT CascadeChanges(_hwsChangeSource source, uint32_t addCount, IhwsObject* const* added, uint32_t removeCount,
                           IhwsObject* const* removed, uint32_t modifyCount, const _hwsCascadedModifyChange* modified,
                           IhwsChangeList** derived) override {
        // An empty set of added objects has to come as a null pointer, and a set with objects must
        // not.
        EXPECT_EQ(addCount == 0, added == nullptr);
        std::string word = Name(source.id) + ":";
        for (uint32_t i = 0; i < addCount; ++i) word += "+" + Name(added[i]);
        for (uint32_t i = 0; i < removeCount; ++i) word += "-" + Name(removed[i]);
        // With no modifications the pointer may be null: adding zero to it is allowed, and the
        // loop ends at once.
        for (const auto* one = modified; one != modified + modifyCount; ++one) {
            word += "~" + Name(one->object) + Values(one->count, one->attributes, one->newValues);
        }
        *derived = (derive ? derive(source.id.Data1) : NewList()).detach();
        // The derived list has been handed over by now, so the caller owns it even when the answer
        // for this word is a failure.
        return Note(word);
    }

    // These two count only when their interfaces are among the Extras.
    // NOLINTBEGIN(modernize-use-override)
    HRESULT NotifyRemoveObjectChangeByID(_GUID id, _GUID type) { return Note("-" + Name(id) + "of" + Name(type)); }
    // Writes down only whether the object is being removed. The old values, the target word and
    // the object are left as the caller set them.
    HRESULT DoOptModifyObjectChange(uint32_t removed, _GUID id, _GUID, uint32_t, const uint32_t*, const _hwsValue*,
                                    _hwsValue*, uint32_t*, IhwsObject**) {
        return Note((removed ? "doomed" : "kept") + Name(id));
    }
    // NOLINTEND(modernize-use-override)

private:
    // Prints the first field of the ID alone, so IDs that differ elsewhere look the same in a log.
    static std::string Name(const _GUID& id) { return std::to_string(id.Data1); }
    static std::string Name(IhwsObject* object) {
        _GUID id{};
        object->GetID(&id);
        return Name(id);
    }

    // Only 32-bit integers are printed, and any other type becomes "?". Attribute 5 with 51 and
    // attribute 6 with a string give "[5=51,6=?]", and a record without attributes gives "[]".
    static std::string Values(uint32_t count, const uint32_t* attributes, const _hwsValue* values) {
        std::string text;
        for (uint32_t i = 0; i < count; ++i) {
            text += (i ? "," : "") + std::to_string(attributes[i]) + "=";
            text += values[i].type == hwsI32Type ? std::to_string(values[i].i32) : "?";
        }
        return "[" + text + "]";
    }

    // An object that the caller already holds is left alone. A new one is made only for exactly
    // S_OK, and its reference passes to the caller; after any other answer a null stays null.
    static HRESULT Supply(HRESULT result, const _GUID& id, IhwsObject** object) {
        if (result == S_OK && !*object) *object = MakeRef<FakeObject>(id.Data1).detach();
        return result;
    }

    // The answer from Note is dropped, so that the result of the whole walk reaches the caller
    // unchanged.
    HRESULT Close(HRESULT result) {
        Note(Failed(result) ? "failed)" : ")");
        return result;
    }

    HRESULT Dumped(const std::string& word, const _hwsChangeSource& source, HRESULT result) {
        return Note(word + "@" + Name(source.id) + (result == S_OK ? "" : "!"));
    }

    // Three steps in a fixed order: the word is logged, onCall runs, and only then is the answer
    // looked up. A callback thus sees its own word in the log and can still decide the answer.
    HRESULT Note(const std::string& word) {
        m_Log += (m_Log.empty() ? "" : " ") + word;
        if (onCall) onCall(word);
        const auto answer = answers.find(word);
        return answer != answers.end() ? answer->second : S_OK;
    }

    // All the roles write to this one log, so calls on different interfaces stand in the order in
    // which they came.
    std::string m_Log;
};

using Counterpart = CounterpartWith<>;

// Takes the bare interface because a cascade returns its derived lists that way. The result of the
// walk is dropped, and tests that need it call NotifyChanges themselves.
inline std::string Announced(IhwsChangeList* list) {
    Counterpart sink;
    list->NotifyChanges(&sink);
    return sink.TakeLog();
}

inline std::string Announced(const List& list) {
    return Announced(list.get());
}

// Applying changes the list: its records take the objects and old values that the target supplies.
// A later Reverted or Announced can therefore differ from one made before.
inline std::string Applied(const List& list) {
    Counterpart target;
    list->ApplyChanges(&target);
    return target.TakeLog();
}

inline std::string Reverted(const List& list) {
    Counterpart target;
    list->RevertChanges(&target);
    return target.TakeLog();
}

inline std::string Dumped(const List& list) {
    Counterpart dumper;
    list->DumpChanges(&dumper);
    return dumper.TakeLog();
}
