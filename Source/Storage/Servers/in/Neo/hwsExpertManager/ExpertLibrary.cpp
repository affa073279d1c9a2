#include "Servers/in/Neo/hwsExpertManager/ExpertLibrary.h"

#include <utility>

#include "Common/LoadFault.h"
#include "zo/bsl/osdep/path.h"

using zo::bsl::WString;

namespace {

template <typename Expert>
HRESULT CallFactory(HRESULT (*factory)(_GUID, Expert**), const _GUID& componentID, Expert** expert) {
    *expert = nullptr;
    if (!factory) return E_FAIL;

    Expert* made = nullptr;
    const HRESULT result = factory(componentID, &made);
    if (Failed(result)) return result;
    *expert = made;
    return made ? result : E_FAIL;
}

}  // namespace

ChwsGenLibrary::ChwsGenLibrary(const WString& path)
    : m_Path(path), m_Module(path, true, true), m_LoadFault(LoadFaultOf(m_Module)) {}

std::unique_ptr<ChwsGenLibrary> ChwsGenLibrary::Create(const WString& path) {
    return std::make_unique<ChwsGenLibrary>(path);
}

WString ModuleBaseName(const WString& path) {
    const WString fileName = zo::bsl::osdep::path::getFileName(path);
    return fileName.substr(0, fileName.rfind(u'.'));
}

ChwsCfgExpertLibrary::ChwsCfgExpertLibrary(std::unique_ptr<ChwsGenLibrary> module)
    : m_Module(std::move(module)),
      m_BaseName(ModuleBaseName(m_Module->GetFileName())),
      m_CreateObjectExpert(reinterpret_cast<hwsCreateObjectExpertProc>(
          m_Module->GetProcAddress(u"hwsCreateObjectExpert_" + m_BaseName))),
      m_CreateResourceExpert(reinterpret_cast<hwsCreateResourceExpertProc>(
          m_Module->GetProcAddress(u"hwsCreateResourceExpert_" + m_BaseName))) {}

HRESULT ChwsCfgExpertLibrary::CreateObjectExpert(const _GUID& componentID, IhwsObjectExpert** expert) const {
    return CallFactory(m_CreateObjectExpert, componentID, expert);
}

HRESULT ChwsCfgExpertLibrary::CreateResourceExpert(const _GUID& componentID, IhwsResourceExpert** expert) const {
    return CallFactory(m_CreateResourceExpert, componentID, expert);
}
