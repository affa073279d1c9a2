#include "Servers/in/Neo/hwsConfiguration/SmartObject.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "Servers/in/Neo/hwsConfiguration/Configuration.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"

ChwsCfgSmartObject::ChwsCfgSmartObject(ChwsCfgConfiguration& configuration, IhwsObject* stored,
                                       ChwsCfgObjectExpert::Handle expert)
    : ChwsCfgObject(configuration, stored), m_Expert(std::move(expert)) {
    CallExpert([&] { return m_Expert->Attach(stored); });
}

ChwsCfgSmartObject::~ChwsCfgSmartObject() {
    CallExpert([&] { return m_Expert->Detach(m_Inner.get()); });
}

template <typename Hook>
HRESULT ChwsCfgSmartObject::CallExpert(Hook hook) {
    const ChwsCfgTransactionLock::XUnguarded unguarded(Configuration().TaskLock());
    return hook();
}

HRESULT ChwsCfgSmartObject::BeforeRead(uint32_t attribute) {
    return m_Expert->BeforeGet(m_Inner.get(), attribute);
}

// A write that the expert refuses is taken back, or the next commit would make it durable unchecked. Only the store's
// own objects can take a write back. An expert task's write that a commit took while the expert was being asked is
// durable already, or about to be, and taking it back then would undo what others wrote since: the task learns that
// it was revoked instead.
HRESULT ChwsCfgSmartObject::Write(WriteKind kind, uint32_t attribute, FunctionRef<HRESULT> write) {
    if (kind == WriteKind::kEdit) return write();

    const auto stored = Recognize<ChwsNeoObject>(m_Inner.get(), CLSID_hwsNeoObject);
    const auto mark = stored ? stored->Storage().MarkWrite(*stored, attribute) : ChwsNeoStorage::WriteMark();
    HWS_RETURN_IF_FAILED(write());
    using Loss = ChwsCfgTransactionLock::XUnguarded::Loss;
    ChwsCfgTransactionLock::XUnguarded unguarded(Configuration().TaskLock());
    const HRESULT result = m_Expert->AfterSet(m_Inner.get(), attribute);
    const Loss loss = unguarded.Restore();
    if (Failed(result)) {
        if (loss == Loss::kRevoked) return HWS_E_TRANSACTION_REVOKED;
        if (stored && loss == Loss::kNone) stored->Storage().TakeBackWrite(*stored, attribute, mark);
        return result;
    }

    const std::lock_guard lock(m_ChangedMutex);
    m_Changed.push_back(attribute);
    return result;
}

template <typename Settle>
HRESULT ChwsCfgSmartObject::SettleChanges(Settle settle) {
    std::unique_lock lock(m_ChangedMutex);
    const std::vector<uint32_t> offered = m_Changed;
    lock.unlock();

    const HRESULT result = settle(static_cast<uint32_t>(offered.size()), offered.data());
    HWS_RETURN_IF_FAILED(result);

    // What another task has set meanwhile stays for the next time.
    lock.lock();
    m_Changed.erase(m_Changed.begin(), m_Changed.begin() + std::min(offered.size(), m_Changed.size()));
    return result;
}

HRESULT ChwsCfgSmartObject::Check(IhwsError**) {
    return SettleChanges([&](uint32_t count, const uint32_t* attributes) {
        return CallExpert([&] { return m_Expert->Check(m_Inner.get(), count, attributes); });
    });
}

HRESULT ChwsCfgSmartObject::Commit(IhwsError** error) {
    if (error) *error = nullptr;
    return SettleChanges([&](uint32_t count, const uint32_t* attributes) {
        HWS_RETURN_IF_FAILED(CallExpert([&] {
            HWS_RETURN_IF_FAILED(m_Expert->Check(m_Inner.get(), count, attributes));
            return m_Expert->Commit(m_Inner.get(), count, attributes);
        }));
        return ChwsCfgObject::Commit(error);
    });
}

HRESULT ChwsCfgSmartObject::Revert() {
    return SettleChanges([&](uint32_t, const uint32_t*) { return ChwsCfgObject::Revert(); });
}
