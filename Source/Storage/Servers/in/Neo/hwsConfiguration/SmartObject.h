#pragma once

#include <cstdint>
#include <vector>

#include "Servers/in/Neo/hwsConfiguration/CfgObject.h"
#include "Servers/in/Neo/hwsExpertManager/ObjectExpert.h"
#include "zo/bsl/Mutex.h"

// A configuration object whose class has an object expert. The expert is attached for as long as the object lives, is
// consulted around the getters and setters, and checks and commits the attributes that were set through this object.
// It is always shown the store object, and is called with no lock of this object held, nor a guard of the task lock.
class ChwsCfgSmartObject final : public ChwsCfgObject {
public:
    // An expert that refuses to attach serves the object all the same.
    ChwsCfgSmartObject(ChwsCfgConfiguration& configuration, IhwsObject* stored, ChwsCfgObjectExpert::Handle expert);

    // After a failure the same attributes are offered again.
    HRESULT Check(IhwsError** error) override;
    HRESULT Commit(IhwsError** error) override;
    HRESULT Revert() override;

private:
    ~ChwsCfgSmartObject() override;

    HRESULT BeforeRead(uint32_t attribute) override;
    HRESULT Write(WriteKind kind, uint32_t attribute, FunctionRef<HRESULT> write) override;

    // Calls the expert without the guard of an expert's write that this may be part of: the object expert may wait for
    // a client whose commit needs that write to be revoked.
    template <typename Hook>
    HRESULT CallExpert(Hook hook);

    // Calls settle(count, attributes) with the changed attributes, and forgets them if that succeeds.
    template <typename Settle>
    HRESULT SettleChanges(Settle settle);

    const ChwsCfgObjectExpert::Handle m_Expert;

    zo::bsl::Mutex m_ChangedMutex;
    std::vector<uint32_t> m_Changed;  // in the order written, with repetitions
};
