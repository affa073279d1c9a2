#pragma once

#include <atomic>

#include "hws/Result.h"

// Keeps an expert's exceptions from the server, and the server from an expert that has thrown. Any task may call.
class FailureLatch {
public:
    // What `call` answers; E_FAIL if it throws, and from then on without calling.
    template <typename Call>
    HRESULT Guard(Call call) {
        if (m_Failed) return E_FAIL;
        try {
            return call();
        } catch (...) {
            return Trip();
        }
    }

    // Has the effect of an exception.
    HRESULT Trip() {
        m_Failed = true;
        return E_FAIL;
    }

private:
    std::atomic<bool> m_Failed{false};
};
