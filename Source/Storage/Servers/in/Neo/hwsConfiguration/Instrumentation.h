// The optional modules "hwsin_logger" and "hwsin_profiler", which watch what experts do.
#pragma once

#include "hws/Ref.h"
#include "zo/bsl/osdep/SharedLibrary.h"

// Loads both modules for as long as it lives. One that is missing, or fails, is left out without a word; with both, the
// profiler wins. Any task may call.
class Instrumentation {
public:
    Instrumentation();

    // The module's wrapper around the subject, or else the subject itself.
    template <typename Interface>
    Ref<Interface> Wrap(Ref<Interface> subject) const {
        const Ref<IUnknown> wrapper = MakeWrapper(subject.get());
        Ref<Interface> wrapped = wrapper ? TryQuery<Interface>(wrapper.get()) : nullptr;
        return wrapped ? wrapped : subject;
    }

private:
    using CreateLogger = HRESULT (*)(const char16_t* name, IUnknown** logger);
    using CreateLoggingWrapper = HRESULT (*)(IUnknown* logger, IUnknown* subject, IUnknown** wrapper);
    using CreateProfilingWrapper = HRESULT (*)(const char* name, IUnknown* subject, IUnknown** wrapper);

    Ref<IUnknown> MakeWrapper(IUnknown* subject) const;

    const zo::bsl::osdep::SharedLibrary m_LoggerLibrary;
    const zo::bsl::osdep::SharedLibrary m_ProfilerLibrary;
    Ref<IUnknown> m_Logger;
    CreateLoggingWrapper m_CreateLoggingWrapper = nullptr;
    CreateProfilingWrapper m_CreateProfilingWrapper = nullptr;
};
