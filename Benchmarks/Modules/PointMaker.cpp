// A resource expert: adding a sensor creates its point.
#include "BenchDictionary.h"
#include "hws/hws.h"

namespace {

class PointMaker final : public Implements<IhwsResourceExpert> {
public:
    HRESULT Initialize(IhwsConfiguration* configuration, uint32_t) override { return SetConfiguration(configuration); }

    HRESULT SetConfiguration(IhwsConfiguration* configuration) override {
        m_Configuration = Ref<IhwsConfiguration>(configuration);
        return S_OK;
    }

    HRESULT AddResourceForObject(IhwsObject* sensor, uint32_t) override {
        Ref<IhwsObject> point;
        HWS_RETURN_IF_FAILED(m_Configuration->CreateInstance(PointID, true, point.put()));
        return sensor->SetReference(SensorPointTag, point.get());
    }

    HRESULT RemoveResourceForObject(IhwsObject*, uint32_t) override { return S_OK; }
    HRESULT Synchronize(IhwsConfiguration*, uint32_t) override { return S_OK; }

private:
    Ref<IhwsConfiguration> m_Configuration;
};

}  // namespace

HWS_EXPORT HRESULT hwsCreateResourceExpert_benchexpert(_GUID, IhwsResourceExpert** expert) {
    return HandOutNew<PointMaker>(expert);
}
