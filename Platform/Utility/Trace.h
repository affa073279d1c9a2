#pragma once

#include <string>

// Prints "<subject>: <message>" unless hwsGetTraceFlags silences errors. The server's trace stands on this module, so
// it cannot be used here.
void TraceError(const std::string& subject, const std::string& message);
