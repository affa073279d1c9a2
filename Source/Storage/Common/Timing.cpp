#include "Common/Timing.h"

#include <cstdio>

void ChwsTimingScope::BeginInterval() {
    if (m_Xml) {
        std::printf("<Timing function=\"%s\" component=\"%s\" description=\"%s\">\n", m_Function, m_Component,
                    m_Description);
    }
    m_Timer.emplace();
}

void ChwsTimingScope::EndInterval(uint32_t microseconds, bool print) {
    m_Timer.reset();
    m_TotalMicroseconds += microseconds;
    ++m_Count;
    if (!print) return;

    if (m_Xml) {
        std::printf("<Time>%.01f</Time>\n</Timing>\n", m_TotalMicroseconds);
    } else {
        const auto average = static_cast<uint32_t>(m_TotalMicroseconds / m_Count);
        std::printf("%s: %u X %u = %.0lf us\n", m_Description, m_Count, average, m_TotalMicroseconds);
    }
}
