// The objects, classes, blobs and enumerators that a client hands out. Whatever they lead to is wrapped again. Any task
// may call, and reads never wait for a transaction.
//
// Each keeps alive what it wraps, but not its client: it reaches that through the client's link. Once the client has
// gone, whatever would need it answers E_UNEXPECTED: every write and clone, GetStorage, and every read that hands out
// an object, a class or a blob. Reads of values and ids still answer from what the wrapper keeps, and the identifier
// enumerators, which need no client, go on as before.
#pragma once

#include <cstdint>
#include <utility>

#include "Servers/in/Neo/hwsConfiguration/EnumeratorForwarder.h"
#include "Servers/in/Neo/hwsConfiguration/ObjectForwarder.h"
#include "Servers/in/Neo/hwsInProcessClientCfg/ClassAttributes.h"
#include "Servers/in/Neo/hwsInProcessClientCfg/ClientCfg.h"
#include "hws/ClassIDs.h"

// Its writes join the client's transaction.
class ChwsInProcessClientBlob final : public Implements<IhwsBlob> {
public:
    ChwsInProcessClientBlob(ClientHandle client, IhwsBlob* inner) : m_Client(std::move(client)), m_Inner(inner) {}

    // For good, and before the blob is handed out.
    void SetReadOnly() { m_IsReadOnly = true; }

    HRESULT SetBytes(uint32_t count, const uint8_t* bytes) override { return Write(&IhwsBlob::SetBytes, count, bytes); }
    HRESULT GetBytes(uint32_t size, uint8_t* buffer, uint32_t* count) override {
        return m_Inner->GetBytes(size, buffer, count);
    }
    HRESULT AppendBytes(uint32_t count, const uint8_t* bytes) override {
        return Write(&IhwsBlob::AppendBytes, count, bytes);
    }

private:
    HRESULT Write(HRESULT (IhwsBlob::*write)(uint32_t, const uint8_t*), uint32_t count, const uint8_t* bytes);

    const ClientHandle m_Client;
    const Ref<IhwsBlob> m_Inner;
    bool m_IsReadOnly = false;
};

class ChwsInProcessClientEnumID final : public EnumeratorForwarder<IhwsEnumID> {
public:
    explicit ChwsInProcessClientEnumID(IhwsEnumID* inner) : EnumeratorForwarder(inner) {}

    static HRESULT Wrap(IhwsEnumID* inner, IhwsEnumID** outer) {
        return HandOutNew<ChwsInProcessClientEnumID>(outer, inner);
    }

    HRESULT Next(uint32_t count, _GUID* ids, uint32_t* fetched) override {
        if (count == 0) return E_INVALIDARG;
        return ids ? m_Inner->Next(count, ids, fetched) : E_POINTER;
    }

private:
    HRESULT WrapClone(IhwsEnumID* inner, IhwsEnumID** outer) override { return Wrap(inner, outer); }
};

class ChwsInProcessClientEnumObject final
    : public ObjectEnumeratorForwarder<ChwsInProcessClientEnumObject, ClientHandle, IhwsEnumObjectBiDirectional> {
public:
    using ObjectEnumeratorForwarder::ObjectEnumeratorForwarder;

    HRESULT SkipReverse(uint32_t count) override {
        return WithInterface<IhwsEnumObjectBiDirectional>(m_Inner.get(),
                                                          [&](auto& inner) { return inner.SkipReverse(count); });
    }
};

// What a client's objects and classes share.
template <typename Forwarder>
class ClientWrapper : public Forwarder {
public:
    // A failure leaves `target` alone.
    HRESULT GetReference(uint32_t attribute, IhwsObject** target) override {
        if (!target) return E_POINTER;
        IhwsObject* found = nullptr;
        const HRESULT result = Forwarder::GetReference(attribute, &found);
        if (Succeeded(result)) *target = found;
        return result;
    }
    using Forwarder::GetReference;

protected:
    template <typename Inner>
    ClientWrapper(ChwsInProcessClientCfg& client, Inner* inner, bool readOnly)
        : Forwarder(inner), m_Client(client.Handle()), m_IsReadOnly(readOnly) {}

    const ClientHandle m_Client;
    bool m_IsReadOnly;

private:
    HRESULT WrapClass(IhwsClass* inner, IhwsClass** outer) override {
        return m_Client.With([&](ChwsInProcessClientCfg& client) { return client.WrapClass(inner, outer); });
    }
    HRESULT WrapIDs(IhwsEnumID* inner, IhwsEnumID** outer) override {
        return ChwsInProcessClientEnumID::Wrap(inner, outer);
    }

    HRESULT WrapBlob(IhwsBlob* inner, IhwsBlob** outer) override {
        return m_Client.With([&](ChwsInProcessClientCfg&) {
            ChwsInProcessClientBlob* blob = nullptr;
            HWS_RETURN_IF_FAILED(HandOutNew<ChwsInProcessClientBlob>(&blob, m_Client, inner));
            if (m_IsReadOnly) blob->SetReadOnly();
            *outer = blob;
            return S_OK;
        });
    }
};

// Wraps a configuration object. Writes and clones join the client's transaction, even when they are then refused. A
// class-level attribute is read from the class and cannot be written. Targets must be objects of a client, any client.
class ChwsInProcessClientObject final : public ClientWrapper<InstanceForwarder<KnownAs<CLSID_hwsIpcObject>>> {
public:
    ChwsInProcessClientObject(ChwsInProcessClientCfg& client, IhwsObject* inner);

    // For good, and before the object is handed out. Its blobs are read-only with it.
    void SetReadOnly() { m_IsReadOnly = true; }

    bool IsClassAttribute(uint32_t attribute) const;
    HRESULT GetInnerObject(IhwsObject** inner) const;

    HRESULT GetStorage(IhwsStorage** storage) override;

    // The class id is not consulted.
    HRESULT GetReference(uint32_t attribute, _GUID, IhwsObject** target) override {
        return GetReference(attribute, target);
    }
    using ClientWrapper::GetReference;

private:
    Ref<IhwsObject> StandIn(uint32_t attribute) override;
    HRESULT Write(WriteKind kind, uint32_t attribute, FunctionRef<HRESULT> write) override;
    HRESULT MakeClone(FunctionRef<HRESULT> clone) override;
    HRESULT WrapObject(IhwsObject* inner, IhwsObject** outer) override { return m_Client.WrapObject(inner, outer); }
    HRESULT Unwrap(IhwsObject* outer, Ref<IhwsObject>& inner) override;

    const ClassAttributes m_ClassAttributes;
};

// Wraps one of the store's classes. It refuses every write, and so do the objects and blobs that it hands out.
class ChwsInProcessClientClass final : public ClientWrapper<ClassForwarder<>> {
public:
    ChwsInProcessClientClass(ChwsInProcessClientCfg& client, IhwsClass* inner)
        : ClientWrapper(client, inner, /*readOnly=*/true) {}

    HRESULT GetClass(IhwsClass** type) override;
    HRESULT Clone(int32_t deep, IhwsObject** clone) override { return m_Inner->Clone(deep != 0, clone); }
    HRESULT GetStorage(IhwsStorage**) override { return HWS_E_READ_ONLY; }

    // S_OK whenever it hands out a target, even if others are gone.
    HRESULT GetReferenceArray(uint32_t attribute, uint32_t capacity, IhwsObject** targets, uint32_t* count) override;

private:
    HRESULT Write(WriteKind kind, uint32_t, FunctionRef<HRESULT>) override {
        return kind == WriteKind::kSet ? HWS_E_READ_ONLY : E_FAIL;
    }
    HRESULT WrapObject(IhwsObject* stored, IhwsObject** outer) override;
};
