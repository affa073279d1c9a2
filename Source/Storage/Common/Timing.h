#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "zo/bsl/osdep/CallQPC.h"

// Stopwatches for long operations. A source file declares its switch once, and times a function with one line:
//
//     TimingSwitch s_RunTimer;  // In the file's unnamed namespace.
//     const ChwsTimingScope timing(s_RunTimer, "Open", "hwsin", "hwsin::ChwsNeoStorage::Open");

// Whether a file's scopes measure and print. Its first use turns it off, unless a build or a debugger has turned it on.
// Any task may use it.
class TimingSwitch {
public:
    enum State { kUndecided = -1, kOff = 0, kOn = 1 };

    constexpr explicit TimingSwitch(State state = kUndecided) : m_State(state) {}

    State Get() const { return m_State.load(std::memory_order_relaxed); }
    void Set(State state) { m_State.store(state, std::memory_order_relaxed); }

    bool IsOn() {
        State state = Get();
        if (state == kUndecided) m_State.compare_exchange_strong(state, kOff, std::memory_order_relaxed);
        return state == kOn;
    }

private:
    std::atomic<State> m_State;
};

// One running interval.
class ChwsTimer {
public:
    // Wraps after about 71 minutes.
    uint32_t ElapsedMicroseconds() const { return Now() - m_Start; }

private:
    uint32_t Now() const { return static_cast<uint32_t>(m_Counter.now(zo::bsl::osdep::CallQPC::k_MICRO)); }

    zo::bsl::osdep::CallQPC m_Counter;
    uint32_t m_Start = Now();
};

// Adds up intervals and prints their total on the console. It belongs to one task and borrows its texts. While the
// switch is off it costs a load and a comparison.
class ChwsTimingScope {
public:
    // With `autoStart` the scope runs from construction to destruction. `xml` picks a Timing record over a one-line
    // summary.
    ChwsTimingScope(TimingSwitch& runTimer, const char* function, const char* component, const char* description,
                    bool autoStart = true, bool xml = true)
        : m_RunTimer(runTimer),
          m_Function(function),
          m_Component(component),
          m_Description(description),
          m_AutoStart(autoStart),
          m_Xml(xml) {
        if (m_AutoStart) Start();
    }
    ~ChwsTimingScope() {
        if (m_AutoStart) Stop(true);
    }
    ChwsTimingScope(const ChwsTimingScope&) = delete;
    ChwsTimingScope& operator=(const ChwsTimingScope&) = delete;

    // A running scope is not restarted, and stopping an idle one does nothing.
    void Start() {
        if (!m_Timer && m_RunTimer.IsOn()) BeginInterval();
    }
    void Stop(bool print) {
        if (m_Timer && m_RunTimer.IsOn()) EndInterval(m_Timer->ElapsedMicroseconds(), print);
    }

private:
    void BeginInterval();
    void EndInterval(uint32_t microseconds, bool print);

    TimingSwitch& m_RunTimer;
    std::optional<ChwsTimer> m_Timer;
    double m_TotalMicroseconds = 0;
    uint32_t m_Count = 0;
    const char* m_Function;
    const char* m_Component;
    const char* m_Description;
    bool m_AutoStart;
    bool m_Xml;
};
