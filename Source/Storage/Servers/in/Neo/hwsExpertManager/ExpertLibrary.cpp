#include "Servers/in/Neo/hwsExpertManager/ExpertLibrary.h"

#include <cerrno>
#include <utility>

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

HRESULT LoadFaultOf(int error) {
    if (error == ENOMEM) return E_OUTOFMEMORY;
    return error == EIO ? HWS_E_LIBRARY_NOT_FOUND : S_OK;
}

}  // namespace

ChwsGenLibrary::ChwsGenLibrary(const WString& path)
    : m_Path(path), m_Module(path, true, true), m_LoadFault(m_Module.isLoaded() ? S_OK : LoadFaultOf(errno)) {}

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
