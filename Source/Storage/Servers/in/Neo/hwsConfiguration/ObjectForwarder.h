// IhwsObject, written once for everything that wraps an object or a class.
#pragma once

#include <cstdint>

#include "Common/FunctionRef.h"
#include "Servers/in/Neo/hwsConfiguration/Wrapping.h"
#include "hws/Class.h"
#include "hws/Implements.h"

// The overloads that this template leaves to its derived classes lie in interfaces that only some of them have, where
// no using-declaration can name them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

// Passes each operation on to the inner object, on which it holds a reference. A wrapper says where it differs by
// overriding the hooks, and supplies GetStorage. The forwarder has no lock and no state that changes.
template <typename Inner, typename... Interfaces>
class ObjectForwarder : public Implements<Interfaces...> {
public:
    HRESULT GetID(_GUID* id) override { return m_Inner->GetID(id); }
    HRESULT IsType(uint32_t count, const _GUID* classIDs, int32_t* index) override {
        return m_Inner->IsType(count, classIDs, index);
    }
    HRESULT Check(IhwsError** error) override { return m_Inner->Check(error); }
    HRESULT Commit(IhwsError** error) override {
        return Change([&] { return m_Inner->Commit(error); });
    }
    HRESULT Revert() override {
        return Change([&] { return m_Inner->Revert(); });
    }
    HRESULT EnumAttributes(IhwsEnumAttributeID** attributes) override { return m_Inner->EnumAttributes(attributes); }
    HRESULT GetAccess(uint32_t* access) override { return m_Inner->GetAccess(access); }
    HRESULT SetAccess(uint32_t access) override { return m_Inner->SetAccess(access); }

    HRESULT GetClass(IhwsClass** type) override {
        return HandOut(type, [&](IhwsClass** inner) { return m_Inner->GetClass(inner); });
    }

    HRESULT Clone(int32_t deep, IhwsObject** clone) override {
        return HandOutClone(clone, [&](IhwsObject** inner) { return m_Inner->Clone(deep != 0, inner); });
    }

    HRESULT SetI32(uint32_t attribute, int32_t value) override { return Set(&IhwsObject::SetI32, attribute, value); }
    HRESULT SetU32(uint32_t attribute, uint32_t value) override { return Set(&IhwsObject::SetU32, attribute, value); }
    HRESULT SetF64(uint32_t attribute, double value) override { return Set(&IhwsObject::SetF64, attribute, value); }
    HRESULT SetGuid(uint32_t attribute, _GUID value) override { return Set(&IhwsObject::SetGuid, attribute, value); }
    HRESULT SetString(uint32_t attribute, const char16_t* value) override {
        return Set(&IhwsObject::SetString, attribute, value);
    }
    HRESULT SetBlob(uint32_t attribute, IhwsBlob* blob) override { return Set(&IhwsObject::SetBlob, attribute, blob); }
    HRESULT SetI32Array(uint32_t attribute, uint32_t count, const int32_t* values) override {
        return Set(&IhwsObject::SetI32Array, attribute, count, values);
    }
    HRESULT SetU32Array(uint32_t attribute, uint32_t count, const uint32_t* values) override {
        return Set(&IhwsObject::SetU32Array, attribute, count, values);
    }
    HRESULT SetF64Array(uint32_t attribute, uint32_t count, const double* values) override {
        return Set(&IhwsObject::SetF64Array, attribute, count, values);
    }
    HRESULT SetGuidArray(uint32_t attribute, uint32_t count, const _GUID* values) override {
        return Set(&IhwsObject::SetGuidArray, attribute, count, values);
    }
    HRESULT SetStringArray(uint32_t attribute, uint32_t count, const char16_t* const* values) override {
        return Set(&IhwsObject::SetStringArray, attribute, count, values);
    }

    HRESULT SetReference(uint32_t attribute, IhwsObject* target) override {
        return Write(WriteKind::kSet, attribute, [&] {
            Ref<IhwsObject> inner;
            if (target) HWS_RETURN_IF_FAILED(Unwrap(target, inner));
            return Change([&] { return m_Inner->SetReference(attribute, inner.get()); });
        });
    }

    HRESULT SetReferenceArray(uint32_t attribute, uint32_t count, IhwsObject* const* targets) override {
        return Write(WriteKind::kSet, attribute, [&] {
            return WithAllUnwrapped(
                count, targets, [&](IhwsObject* outer, Ref<IhwsObject>& inner) { return Unwrap(outer, inner); },
                [&](IhwsObject* const* inner) {
                    return Change([&] { return m_Inner->SetReferenceArray(attribute, count, inner); });
                });
        });
    }

    HRESULT AddToReferenceArray(uint32_t attribute, IhwsObject* target) override {
        return Edit(&IhwsObject::AddToReferenceArray, attribute, target);
    }
    HRESULT RemoveFromReferenceArray(uint32_t attribute, IhwsObject* target) override {
        return Edit(&IhwsObject::RemoveFromReferenceArray, attribute, target);
    }

    HRESULT GetI32(uint32_t attribute, int32_t* value) override { return Get(&IhwsObject::GetI32, attribute, value); }
    HRESULT GetU32(uint32_t attribute, uint32_t* value) override { return Get(&IhwsObject::GetU32, attribute, value); }
    HRESULT GetF64(uint32_t attribute, double* value) override { return Get(&IhwsObject::GetF64, attribute, value); }
    HRESULT GetGuid(uint32_t attribute, _GUID* value) override { return Get(&IhwsObject::GetGuid, attribute, value); }
    HRESULT GetString(uint32_t attribute, char16_t** value) override {
        return Get(&IhwsObject::GetString, attribute, value);
    }
    HRESULT GetI32Array(uint32_t attribute, uint32_t capacity, int32_t* values, uint32_t* count) override {
        return Get(&IhwsObject::GetI32Array, attribute, capacity, values, count);
    }
    HRESULT GetU32Array(uint32_t attribute, uint32_t capacity, uint32_t* values, uint32_t* count) override {
        return Get(&IhwsObject::GetU32Array, attribute, capacity, values, count);
    }
    HRESULT GetF64Array(uint32_t attribute, uint32_t capacity, double* values, uint32_t* count) override {
        return Get(&IhwsObject::GetF64Array, attribute, capacity, values, count);
    }
    HRESULT GetGuidArray(uint32_t attribute, uint32_t capacity, _GUID* values, uint32_t* count) override {
        return Get(&IhwsObject::GetGuidArray, attribute, capacity, values, count);
    }
    HRESULT GetStringArray(uint32_t attribute, uint32_t capacity, char16_t** values, uint32_t* count) override {
        return Get(&IhwsObject::GetStringArray, attribute, capacity, values, count);
    }

    HRESULT GetBlob(uint32_t attribute, IhwsBlob** blob) override {
        return GetWrapped(&IhwsObject::GetBlob, attribute, blob);
    }
    HRESULT GetReference(uint32_t attribute, IhwsObject** target) override {
        return GetWrapped(&IhwsObject::GetReference, attribute, target);
    }

    HRESULT GetReferenceArray(uint32_t attribute, uint32_t capacity, IhwsObject** targets, uint32_t* count) override {
        if (capacity == 0) return Get(&IhwsObject::GetReferenceArray, attribute, capacity, targets, count);
        if (const auto other = StandIn(attribute)) return other->GetReferenceArray(attribute, capacity, targets, count);
        HWS_RETURN_IF_FAILED(BeforeRead(attribute));
        return HandOutAll(targets, count, [&](uint32_t* fetched) {
            return m_Inner->GetReferenceArray(attribute, capacity, targets, fetched);
        });
    }

    HRESULT GetReferenceArrayAsEnum(IhwsQuery* query, uint32_t attribute, IhwsEnumID** ids) override {
        if (const auto other = StandIn(attribute)) return other->GetReferenceArrayAsEnum(query, attribute, ids);
        return HandOut(ids, [&](IhwsEnumID** inner) {
            HWS_RETURN_IF_FAILED(BeforeRead(attribute));
            return m_Inner->GetReferenceArrayAsEnum(query, attribute, inner);
        });
    }

protected:
    enum class WriteKind {
        kSet,   // one of the thirteen setters
        kEdit,  // AddToReferenceArray or RemoveFromReferenceArray
    };

    explicit ObjectForwarder(Inner* inner) : m_Inner(inner) {}

    // Who answers reads of the attribute in this wrapper's place, if anyone. Its results are not wrapped again.
    virtual Ref<IhwsObject> StandIn(uint32_t /*attribute*/) { return nullptr; }

    // Comes before each of the thirteen getters, and the other readers of a reference array. A failure is the answer.
    virtual HRESULT BeforeRead(uint32_t /*attribute*/) { return S_OK; }

    // Surround a whole write, from the check of its arguments on, and the making of a clone. Either may refuse.
    virtual HRESULT Write(WriteKind, uint32_t /*attribute*/, FunctionRef<HRESULT> write) { return write(); }
    virtual HRESULT MakeClone(FunctionRef<HRESULT> clone) { return clone(); }

    // Surrounds just the inner object's part of a write, and its Commit and Revert.
    virtual HRESULT Change(FunctionRef<HRESULT> change) { return change(); }

    // Results on their way out and arguments on their way in, none of them null.
    virtual HRESULT WrapObject(IhwsObject* inner, IhwsObject** outer) = 0;
    virtual HRESULT WrapClass(IhwsClass* inner, IhwsClass** outer) { return AsItIs(inner, outer); }
    virtual HRESULT WrapBlob(IhwsBlob* inner, IhwsBlob** outer) { return AsItIs(inner, outer); }
    virtual HRESULT WrapIDs(IhwsEnumID* inner, IhwsEnumID** outer) { return AsItIs(inner, outer); }
    virtual HRESULT Unwrap(IhwsObject* /*outer*/, Ref<IhwsObject>& /*inner*/) { return E_INVALIDARG; }

    template <typename T, typename Fetch>
    HRESULT HandOut(T** out, Fetch fetch) {
        return HandOutWrapped(out, fetch, [&](T* inner, T** outer) { return Wrap(inner, outer); });
    }

    template <typename Fetch>
    HRESULT HandOutAll(IhwsObject** objects, uint32_t* count, Fetch fetch) {
        return HandOutAllWrapped(objects, count, fetch,
                                 [&](IhwsObject* inner, IhwsObject** outer) { return WrapObject(inner, outer); });
    }

    template <typename Fetch>
    HRESULT HandOutClone(IhwsObject** clone, Fetch fetch) {
        return HandOut(clone, [&](IhwsObject** inner) { return MakeClone([&] { return fetch(inner); }); });
    }

    const Ref<Inner> m_Inner;

private:
    template <typename T>
    static HRESULT AsItIs(T* inner, T** outer) {
        *outer = Ref<T>(inner).detach();
        return S_OK;
    }

    HRESULT Wrap(IhwsObject* inner, IhwsObject** outer) { return WrapObject(inner, outer); }
    HRESULT Wrap(IhwsClass* inner, IhwsClass** outer) { return WrapClass(inner, outer); }
    HRESULT Wrap(IhwsBlob* inner, IhwsBlob** outer) { return WrapBlob(inner, outer); }
    HRESULT Wrap(IhwsEnumID* inner, IhwsEnumID** outer) { return WrapIDs(inner, outer); }

    template <typename Setter, typename... Arguments>
    HRESULT Set(Setter set, uint32_t attribute, Arguments... arguments) {
        return Write(WriteKind::kSet, attribute,
                     [&] { return Change([&] { return (*m_Inner.*set)(attribute, arguments...); }); });
    }

    template <typename Editor>
    HRESULT Edit(Editor edit, uint32_t attribute, IhwsObject* target) {
        return Write(WriteKind::kEdit, attribute, [&] {
            if (!target) return E_POINTER;
            Ref<IhwsObject> inner;
            HWS_RETURN_IF_FAILED(Unwrap(target, inner));
            return Change([&] { return (*m_Inner.*edit)(attribute, inner.get()); });
        });
    }

    template <typename Getter, typename... Arguments>
    HRESULT Get(Getter get, uint32_t attribute, Arguments... arguments) {
        if (const auto other = StandIn(attribute)) return (*other.*get)(attribute, arguments...);
        HWS_RETURN_IF_FAILED(BeforeRead(attribute));
        return (*m_Inner.*get)(attribute, arguments...);
    }

    template <typename Getter, typename T>
    HRESULT GetWrapped(Getter get, uint32_t attribute, T** out) {
        if (const auto other = StandIn(attribute)) return (*other.*get)(attribute, out);
        return HandOut(out, [&](T** inner) {
            HWS_RETURN_IF_FAILED(BeforeRead(attribute));
            return (*m_Inner.*get)(attribute, inner);
        });
    }
};

#pragma GCC diagnostic pop

// The wrapper of an object: it adds the later clone operations and the readers that take a class id.
template <typename... Others>
class InstanceForwarder : public ObjectForwarder<IhwsObject, IhwsObject2, IhwsFastObject2, IhwsObject3, Others...> {
    using Base = ObjectForwarder<IhwsObject, IhwsObject2, IhwsFastObject2, IhwsObject3, Others...>;

public:
    using Base::GetReference;
    using Base::GetReferenceArray;
    using Base::GetReferenceArrayAsEnum;

    HRESULT Clone2(int32_t deep, IhwsObject** clone) override {
        return this->HandOutClone(clone,
                                  [&](IhwsObject** inner) { return Call(&IhwsObject2::Clone2, deep != 0, inner); });
    }

    HRESULT Clone3(int32_t deep, int32_t deepArrays, IhwsObject** clone) override {
        return this->HandOutClone(
            clone, [&](IhwsObject** inner) { return Call(&IhwsObject3::Clone3, deep, deepArrays, inner); });
    }

    HRESULT GetReference(uint32_t, _GUID, IhwsObject**) override { return E_NOTIMPL; }

    HRESULT GetReferenceArray(uint32_t attribute, uint32_t capacity, _GUID classID, IhwsObject** targets,
                              uint32_t* count) override {
        if (const auto other = this->StandIn(attribute))
            return other->GetReferenceArray(attribute, capacity, targets, count);
        HWS_RETURN_IF_FAILED(this->BeforeRead(attribute));
        if (capacity == 0) return this->m_Inner->GetReferenceArray(attribute, capacity, targets, count);
        return this->HandOutAll(targets, count, [&](uint32_t* fetched) {
            return Call(&IhwsFastObject::GetReferenceArray, attribute, capacity, classID, targets, fetched);
        });
    }

    HRESULT GetReferenceArrayAsEnum(IhwsQuery* query, uint32_t attribute, _GUID classID, IhwsEnumID** ids) override {
        if (const auto other = this->StandIn(attribute)) return other->GetReferenceArrayAsEnum(query, attribute, ids);
        return this->HandOut(ids, [&](IhwsEnumID** inner) {
            HWS_RETURN_IF_FAILED(this->BeforeRead(attribute));
            return Call(&IhwsFastObject2::GetReferenceArrayAsEnum, query, attribute, classID, inner);
        });
    }

protected:
    using Base::Base;

    // Calls an operation of one of the inner object's other interfaces.
    template <typename Interface, typename Operation, typename... Arguments>
    HRESULT Call(Operation Interface::*operation, Arguments... arguments) {
        return WithInterface<Interface>(this->m_Inner.get(),
                                        [&](Interface& inner) { return (inner.*operation)(arguments...); });
    }
};

// The wrapper of a class.
template <typename... Others>
class ClassForwarder : public ObjectForwarder<IhwsClass, IhwsClass, Others...> {
public:
    HRESULT GetName(char16_t** name) override { return this->m_Inner->GetName(name); }
    HRESULT GetMetaAttribute(uint32_t attribute, IhwsMetaAttribute** description) override {
        return this->m_Inner->GetMetaAttribute(attribute, description);
    }
    HRESULT EnumMetaAttributes(IhwsEnumAttributeID** attributes) override {
        return this->m_Inner->EnumMetaAttributes(attributes);
    }
    HRESULT GetBaseClass(IhwsClass** base) override {
        return this->HandOut(base, [&](IhwsClass** inner) { return this->m_Inner->GetBaseClass(inner); });
    }

protected:
    using ObjectForwarder<IhwsClass, IhwsClass, Others...>::ObjectForwarder;
};
