// Installs components in a test's own root. These throw when they fail.
#pragma once

#include <string>

#include "Support/TargetRoot.h"

// Puts what hws_add_test_module(<target> ...) has built into the system folder as `fileName`. A file of that name is
// replaced, and a module that was loaded from it is not disturbed.
void InstallModule(const TargetRoot& root, const std::string& target, const std::string& fileName);

// Appends sections to "hws.hwr".
void Register(const TargetRoot& root, const std::string& sections);

// Both, for a dictionary. The entry point's name follows from `fileName`: "foodd.out" for HWS_DICTIONARY(foo, ...).
void InstallDictionary(const TargetRoot& root, const std::string& target, const std::string& fileName);
