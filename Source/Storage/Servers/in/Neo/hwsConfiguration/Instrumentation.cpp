#include "Servers/in/Neo/hwsConfiguration/Instrumentation.h"

namespace {

using zo::bsl::WString;
using zo::bsl::osdep::SharedLibrary;

template <typename Function>
Function FindEntryPoint(const SharedLibrary& library, const char16_t* name) {
    return library.isLoaded() ? reinterpret_cast<Function>(library.getFunctionPointer(WString(name), true)) : nullptr;
}

}  // namespace

Instrumentation::Instrumentation()
    : m_LoggerLibrary(WString(u"hwsin_logger"), true, true), m_ProfilerLibrary(WString(u"hwsin_profiler"), true, true) {
    const auto createLogger = FindEntryPoint<CreateLogger>(m_LoggerLibrary, u"CreateDebugOutputLogger");
    if (createLogger && Succeeded(createLogger(u"hwsin(internal)", m_Logger.put()))) {
        m_CreateLoggingWrapper = FindEntryPoint<CreateLoggingWrapper>(m_LoggerLibrary, u"CreateObjectLoggerManager");
    }
    m_CreateProfilingWrapper =
        FindEntryPoint<CreateProfilingWrapper>(m_ProfilerLibrary, u"CreateObjectProfilerManager");
}

Ref<IUnknown> Instrumentation::MakeWrapper(IUnknown* subject) const {
    IUnknown* wrapper = nullptr;
    HRESULT result = E_FAIL;
    if (m_CreateProfilingWrapper) {
        result = m_CreateProfilingWrapper("hwsin.dll", subject, &wrapper);
    } else if (m_CreateLoggingWrapper) {
        result = m_CreateLoggingWrapper(m_Logger.get(), subject, &wrapper);
    }
    return Ref<IUnknown>::Adopt(Succeeded(result) ? wrapper : nullptr);
}
