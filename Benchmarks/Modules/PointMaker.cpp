// A cascading expert: it is shown all new sensors at once, and creates a point for each.
#include "BenchDictionary.h"
#include "hws/hws.h"

namespace {

// CascadeChanges and AddResourceForObject do the work, on the configuration that was set last. The
// remaining methods have nothing to do and answer S_OK.
class PointMaker final : public Implements<IhwsResourceExpert4> {
public:
    // Goes through SetConfiguration, so that both ways in leave m_Configuration ready for
    // CreateInstance.
    HRESULT Initialize(IhwsConfiguration* configuration, uint32_t) override { return SetConfiguration(configuration); }

    HRESULT SetConfiguration(IhwsConfiguration* configuration) override {
        m_Configuration = Ref<IhwsConfiguration>(configuration);
        return S_OK;
    }

    HRESULT CascadeChanges(uint32_t addCount, IhwsObject* const* added, uint32_t, IhwsObject* const*, uint32_t,
                           const _hwsModifiedObject*) override {
        // The first failure ends the loop and is returned, so later sensors get no point. With an
        // addCount of 0 the answer is S_OK.
        for (uint32_t i = 0; i < addCount; ++i) HWS_RETURN_IF_FAILED(AddResourceForObject(added[i], 0));
        return S_OK;
    }

    HRESULT AddResourceForObject(IhwsObject* sensor, uint32_t) override {
        Ref<IhwsObject> point;
        HWS_RETURN_IF_FAILED(m_Configuration->CreateInstance(PointID, true, point.put()));
        // The sensor refers to the new point from here on, and our own Ref is released on return.
        // The point's attributes are not set here.
        return sensor->SetReference(SensorPointTag, point.get());
    }

    HRESULT RemoveResourceForObject(IhwsObject*, uint32_t) override { return S_OK; }
    HRESULT Synchronize(IhwsConfiguration*, uint32_t) override { return S_OK; }
    HRESULT Synchronize2(IhwsConfiguration*, IhwsResourceExpertContext*, uint32_t, const uint8_t*) override {
        return S_OK;
    }
    HRESULT UpgradeResources(IhwsConfiguration*, uint32_t, uint32_t, uint32_t) override { return S_OK; }
    HRESULT UpgradeResources2(IhwsConfiguration*, uint32_t, _GUID, uint32_t, uint32_t) override { return S_OK; }

private:
    Ref<IhwsConfiguration> m_Configuration;
};

}  // namespace

HWS_EXPORT HRESULT hwsCreateResourceExpert_benchexpert(_GUID, IhwsResourceExpert** expert) {
    return HandOutNew<PointMaker>(expert);
}
