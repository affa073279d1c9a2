// Built as the logger and as the profiler. Each notes what it is asked to wrap, and hands out the subject itself.
#include <string>

#include "hws/hws.h"

namespace {

std::string s_Notes;

HRESULT Wrap(IUnknown* subject, IUnknown** wrapper) {
    s_Notes += TryQuery<IhwsConfiguration>(subject) ? "configuration " : "object ";
    *wrapper = Ref<IUnknown>(subject).detach();
    return S_OK;
}

}  // namespace

#ifdef PROFILER

HWS_EXPORT const char* ProfilerNotes() {
    return s_Notes.c_str();
}

HWS_EXPORT HRESULT CreateObjectProfilerManager(const char* name, IUnknown* subject, IUnknown** wrapper) {
    return std::string(name) == "hwsin.dll" ? Wrap(subject, wrapper) : E_INVALIDARG;
}

#else

HWS_EXPORT const char* LoggerNotes() {
    return s_Notes.c_str();
}

HWS_EXPORT HRESULT CreateDebugOutputLogger(const char16_t* name, IUnknown** logger) {
    class Logger final : public Implements<IUnknown> {};
    return std::u16string(name) == u"hwsin(internal)" ? HandOutNew<Logger>(logger) : E_INVALIDARG;
}

// Objects it notes and then fails for.
HWS_EXPORT HRESULT CreateObjectLoggerManager(IUnknown* logger, IUnknown* subject, IUnknown** wrapper) {
    if (!logger) return E_POINTER;
    Ref<IUnknown> made;
    Wrap(subject, made.put());
    if (TryQuery<IhwsObject>(subject)) return E_FAIL;
    *wrapper = made.detach();
    return S_OK;
}

#endif
