// What the configuration, the experts' proxy and a client have in common: each stands in front of another storage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "Servers/in/Neo/hwsConfiguration/Wrapping.h"
#include "hws/Configuration.h"
#include "hws/Implements.h"
#include "hws/Ref.h"

// The overloads that this template leaves to its derived classes lie in interfaces that only some of them have, where
// no using-declaration can name them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

// Passes IhwsStorage and IhwsFastStorage on to the inner storage, wraps the objects that come back and unwraps those
// that go in. `Base` is the Implements<...> of the class, and lists an IhwsConfiguration and IhwsFastStorage.
//
// `Derived` supplies Commit, Revert, the EnumObjects that hands out objects, and
//
//     IhwsStorage* InnerStorage() const;                        // while it is null, every operation answers E_FAIL
//
// or a Ref<IhwsStorage> in its place, which each call holds while it runs, for an inner storage that another task may
// replace meanwhile.
//     HRESULT WrapObject(IhwsObject* inner, IhwsObject** out);  // `inner` stays the caller's
//
// It may also hide Change and UnwrapObject with its own. Whatever of these is private needs `friend StorageForwarder`,
// and a class that overrides one of several overloads brings the others along with a using-declaration.
template <typename Derived, typename Base>
class StorageForwarder : public Base {
public:
    // IhwsStorage
    HRESULT GetURL(char16_t** url) override { return Forward(&IhwsStorage::GetURL, url); }
    HRESULT SetLocale(hwsLocale locale) override { return Forward(&IhwsStorage::SetLocale, locale); }
    HRESULT GetLocale(hwsLocale* locale) override { return Forward(&IhwsStorage::GetLocale, locale); }
    HRESULT CreateClassQuery(_GUID classID, int32_t deep, _hwsQueryOperator op, IhwsQuery** query) override {
        return Forward(&IhwsStorage::CreateClassQuery, classID, deep, op, query);
    }
    HRESULT CreateObjectQuery(_GUID classID, int32_t deep, _hwsQueryOperator op, IhwsQuery** query) override {
        return Forward(&IhwsStorage::CreateObjectQuery, classID, deep, op, query);
    }
    HRESULT GetClass(_GUID classID, IhwsClass** type) override {
        return Forward(&IhwsStorage::GetClass, classID, type);
    }
    HRESULT EnumClasses(IhwsQuery* query, IhwsEnumID** ids) override {
        return Forward(&IhwsStorage::EnumClasses, query, ids);
    }
    HRESULT AddObserver(uint32_t mask, _GUID classFilter, IhwsStorageObserver* observer) override {
        return Forward(&IhwsStorage::AddObserver, mask, classFilter, observer);
    }
    HRESULT RemoveObserver(IhwsStorageObserver* observer) override {
        return Forward(&IhwsStorage::RemoveObserver, observer);
    }
    HRESULT ExportToFile(uint32_t count, const _GUID* ids, const char16_t* path) override {
        return Forward(&IhwsStorage::ExportToFile, count, ids, path);
    }
    HRESULT ImportFromFile(const char16_t* path) override { return Forward(&IhwsStorage::ImportFromFile, path); }
    HRESULT ReserveSpace(_GUID classID, uint32_t count) override {
        return Forward(&IhwsStorage::ReserveSpace, classID, count);
    }

    HRESULT CreateInstance(_GUID classID, int32_t initialise, IhwsObject** object) override {
        return FetchWrapped(object, [&](IhwsObject** inner) {
            return ForwardChange(&IhwsStorage::CreateInstance, classID, initialise != 0, inner);
        });
    }

    // A failure leaves `objects` alone. What was created before it stays in the open transaction.
    HRESULT CreateInstances(_GUID classID, uint32_t count, IhwsObject** objects) override {
        if (!objects) return E_POINTER;
        if (!Self().InnerStorage()) return E_FAIL;
        return FetchAll(count, objects,
                        [&](uint32_t, IhwsObject** object) { return this->CreateInstance(classID, true, object); });
    }

    HRESULT AddObjectAsRemote(IhwsObject* object) override { return Forward(&IhwsStorage::AddObjectAsRemote, object); }
    HRESULT RemoveObject(_GUID objectID, IhwsError** error) override {
        return ForwardChange(&IhwsStorage::RemoveObject, objectID, error);
    }
    HRESULT RemoveObjects(uint32_t count, const _GUID* ids) override {
        return ForwardChange(&IhwsStorage::RemoveObjects, count, ids);
    }

    HRESULT GetObject(_GUID objectID, IhwsObject** object) override {
        return FetchWrapped(object,
                            [&](IhwsObject** inner) { return Forward(&IhwsStorage::GetObject, objectID, inner); });
    }

    // A failure leaves every place null.
    HRESULT GetObjects(uint32_t count, const _GUID* ids, IhwsObject** objects) override {
        if (!Self().InnerStorage()) return E_FAIL;
        if (!objects || (count != 0 && !ids)) return E_POINTER;
        std::fill_n(objects, count, nullptr);
        return FetchAll(count, objects,
                        [&](uint32_t index, IhwsObject** object) { return this->GetObject(ids[index], object); });
    }

    HRESULT GetObjectI32Value(_GUID objectID, uint32_t attribute, int32_t* value) override {
        return Forward(&IhwsStorage::GetObjectI32Value, objectID, attribute, value);
    }
    HRESULT GetObjectU32Value(_GUID objectID, uint32_t attribute, uint32_t* value) override {
        return Forward(&IhwsStorage::GetObjectU32Value, objectID, attribute, value);
    }
    HRESULT GetObjectF64Value(_GUID objectID, uint32_t attribute, double* value) override {
        return Forward(&IhwsStorage::GetObjectF64Value, objectID, attribute, value);
    }
    HRESULT GetObjectStringValue(_GUID objectID, uint32_t attribute, char16_t** value) override {
        return Forward(&IhwsStorage::GetObjectStringValue, objectID, attribute, value);
    }
    HRESULT GetObjectGuidValue(_GUID objectID, uint32_t attribute, _GUID* value) override {
        return Forward(&IhwsStorage::GetObjectGuidValue, objectID, attribute, value);
    }
    HRESULT GetObjectReferenceValue(_GUID objectID, uint32_t attribute, IhwsObject** value) override {
        return FetchWrapped(value, [&](IhwsObject** inner) {
            return Forward(&IhwsStorage::GetObjectReferenceValue, objectID, attribute, inner);
        });
    }

    HRESULT EnumObjects(IhwsQuery* query, IhwsEnumID** ids) override {
        return Forward(&IhwsStorage::EnumObjects, query, ids);
    }
    HRESULT AddIndex(_GUID classID, uint32_t attribute) override {
        return Forward(&IhwsStorage::AddIndex, classID, attribute);
    }
    HRESULT RemoveIndex(_GUID classID, uint32_t attribute) override {
        return Forward(&IhwsStorage::RemoveIndex, classID, attribute);
    }
    HRESULT UpdateIndices() override { return Forward(&IhwsStorage::UpdateIndices); }

    // IhwsConfiguration
    HRESULT GetStorage(IhwsStorage** storage) override {
        if (!storage) return E_POINTER;
        *storage = Ref<IhwsStorage>(this).detach();
        return S_OK;
    }

    // IhwsFastStorage
    HRESULT EnumObjects(IhwsQuery* query, IhwsEnumObject** objects) override = 0;

    HRESULT GetObject(_GUID objectID, _GUID classID, IhwsObject** object) override {
        return FetchWrapped(
            object, [&](IhwsObject** inner) { return Forward(&IhwsFastStorage::GetObject, objectID, classID, inner); });
    }

    // Goes on after a failure, which is the answer only when nothing was found.
    HRESULT GetObjects(uint32_t count, const _GUID* objectIDs, const _GUID* classIDs, IhwsObject** objects) override {
        if (!objectIDs || !classIDs || !objects) return E_POINTER;

        ObjectArray fetched;
        HRESULT failure = S_OK;
        bool anyFound = false;
        for (uint32_t index = 0; index < count; ++index) {
            Ref<IhwsObject> object;
            const HRESULT result = this->GetObject(objectIDs[index], classIDs[index], object.put());
            fetched.Append(std::move(object));
            if (Failed(result)) failure = result;
            anyFound |= Succeeded(result);
        }
        fetched.MoveTo(objects);
        return Failed(failure) && anyFound ? S_FALSE : failure;
    }

    HRESULT RemoveObjectByClass(_GUID classID, _GUID objectID) override {
        return ForwardChange(&IhwsFastStorage::RemoveObjectByClass, classID, objectID);
    }

    HRESULT RemoveObject(IhwsObject* object) override {
        return Self().Change([&] {
            IhwsObject* inner = nullptr;
            HWS_RETURN_IF_FAILED(Self().UnwrapObject(object, &inner));
            return Forward(&IhwsFastStorage::RemoveObject, inner);
        });
    }

    HRESULT RemoveObjects(uint32_t count, IhwsObject* const* objects) override {
        if (!objects) return E_POINTER;
        return Self().Change([&] {
            std::vector<IhwsObject*> inner;
            for (uint32_t index = 0; index < count; ++index) {
                HWS_RETURN_IF_FAILED(Self().UnwrapObject(objects[index], &inner.emplace_back()));
            }
            return Forward(&IhwsFastStorage::RemoveObjects, count, count != 0 ? inner.data() : objects);
        });
    }

protected:
    // Runs each operation that creates or removes objects. A class that must hold a lock for them takes it here.
    template <typename Operation>
    HRESULT Change(Operation operation) {
        return operation();
    }

    // What the inner storage is given in place of an object. `inner` carries no reference.
    HRESULT UnwrapObject(IhwsObject* object, IhwsObject** inner) {
        *inner = object;
        return S_OK;
    }

    // Calls an operation of any interface of the inner storage. If it does not offer that one, its refusal is the
    // answer.
    template <typename Interface, typename... Parameters, typename... Arguments>
    HRESULT Forward(HRESULT (Interface::*operation)(Parameters...), Arguments... arguments) {
        const auto held = Self().InnerStorage();
        auto* const inner = Pointer(held);
        if (!inner) return E_FAIL;

        if constexpr (std::is_convertible_v<decltype(inner), Interface*>) {
            return (inner->*operation)(arguments...);
        } else {
            return WithInterface<Interface>(inner, [&](Interface& other) { return (other.*operation)(arguments...); });
        }
    }

    template <typename Operation, typename... Arguments>
    HRESULT ForwardChange(Operation operation, Arguments... arguments) {
        return Self().Change([&] { return Forward(operation, arguments...); });
    }

    // Wraps what `fetch(IhwsObject** inner)` hands out. When that is nothing, its answer is passed on with null.
    template <typename Fetch>
    HRESULT FetchWrapped(IhwsObject** object, Fetch fetch) {
        return HandOutWrapped(object, fetch,
                              [&](IhwsObject* inner, IhwsObject** outer) { return Self().WrapObject(inner, outer); });
    }

    // Fills `objects` from `fetch(index, IhwsObject** object)`, or not at all if one call fails. S_FALSE for none.
    template <typename Fetch>
    static HRESULT FetchAll(uint32_t count, IhwsObject** objects, Fetch fetch) {
        ObjectArray fetched;
        for (uint32_t index = 0; index < count; ++index) {
            Ref<IhwsObject> object;
            HWS_RETURN_IF_FAILED(fetch(index, object.put()));
            fetched.Append(std::move(object));
        }
        fetched.MoveTo(objects);
        return count != 0 ? S_OK : S_FALSE;
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }

    template <typename Inner>
    static Inner* Pointer(Inner* inner) {
        return inner;
    }
    template <typename Inner>
    static Inner* Pointer(const Ref<Inner>& inner) {
        return inner.get();
    }
};

#pragma GCC diagnostic pop

// The same in front of the shared configuration, whose store is not the caller's to replace. InnerStorage() gives an
// IhwsConfiguration* here.
template <typename Derived, typename Base>
class ConfigurationForwarder : public StorageForwarder<Derived, Base> {
public:
    HRESULT SetStorage(IhwsStorage*) override { return HWS_E_READ_ONLY; }
    HRESULT Logon(const char16_t* user, const char16_t* password, const char16_t* domain) override {
        return this->Forward(&IhwsConfiguration::Logon, user, password, domain);
    }
    HRESULT Logoff() override { return this->Forward(&IhwsConfiguration::Logoff); }
    HRESULT AddConfigurationObserver(IhwsConfigurationObserver* observer) override {
        return this->Forward(&IhwsConfiguration::AddConfigurationObserver, observer);
    }
    HRESULT RemoveConfigurationObserver(IhwsConfigurationObserver* observer) override {
        return this->Forward(&IhwsConfiguration::RemoveConfigurationObserver, observer);
    }
    HRESULT DeployToStorage(IhwsObject* object, IhwsStorage* storage) override {
        return this->Forward(&IhwsConfiguration::DeployToStorage, object, storage);
    }
};
