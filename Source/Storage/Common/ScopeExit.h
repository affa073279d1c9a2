// Runs a function when its scope is left, whether by return or by exception.
#pragma once

#include <utility>

// ScopeExit undo([&] { ... }); The function must not throw.
template <typename Function>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Function function) : m_Function(std::move(function)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    ~ScopeExit() {
        if (m_Armed) m_Function();
    }

    // The function will not be run.
    void Dismiss() { m_Armed = false; }

private:
    Function m_Function;
    bool m_Armed = true;
};
