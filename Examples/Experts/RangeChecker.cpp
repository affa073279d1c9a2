// An object expert: a channel refuses a range whose minimum exceeds its maximum.
#include "RackDictionary.h"
#include "hws/hws.h"

namespace {

class RangeChecker final : public Implements<IhwsObjectExpert> {
public:
    HRESULT Attach(IhwsObject*) override { return S_OK; }
    HRESULT Detach(IhwsObject*) override { return S_OK; }
    HRESULT AfterSet(IhwsObject*, uint32_t) override { return S_OK; }
    HRESULT BeforeGet(IhwsObject*, uint32_t) override { return S_OK; }

    HRESULT Check(IhwsObject* channel, uint32_t, const uint32_t*) override {
        double minimum = 0;
        double maximum = 0;
        HWS_RETURN_IF_FAILED(channel->GetF64(ChannelMinimumTag, &minimum));
        HWS_RETURN_IF_FAILED(channel->GetF64(ChannelMaximumTag, &maximum));
        return minimum <= maximum ? S_OK : E_INVALIDARG;
    }

    // The configuration's commit calls only this one.
    HRESULT Commit(IhwsObject* channel, uint32_t count, const uint32_t* attributes) override {
        return Check(channel, count, attributes);
    }
};

}  // namespace

HWS_EXPORT HRESULT hwsCreateObjectExpert_ranges(_GUID, IhwsObjectExpert** expert) {
    return HandOutNew<RangeChecker>(expert);
}
