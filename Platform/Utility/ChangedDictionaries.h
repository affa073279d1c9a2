// Which dictionaries one store has yet to catch up with.
//
// The time in the store's class cache cannot tell two builds of one second apart, and the cache is rewritten before the
// store has renewed its class objects. So each store has a file of notes beside its cache, "config3.hwm", with a line
// for each dictionary: the fingerprint of the build seen last and, if that replaced another, the highest class object
// id in the cache at that moment. The dictionary counts as changed until the cache has an id for each of its classes
// and that one is not among them. A loss of power at any point therefore only repeats the renewal.
//
// This relies on the following of the cache, "<store path less its file name's extension>.hwd", and on nothing else:
// - A dictionary's section is named by hwsGuidToString.
// - HighCreatedTime and LowCreatedTime are the module's modification time, in whole seconds, when it was written.
// - The value of each key "neo<n>" ends in ",<class object id>". The id is 0 in a section that was written anew, and
//   that of a renewed class object reaches the file only after the store has committed it.
#pragma once

#include <string>
#include <vector>

#include "Utility/DictionaryModule.h"

// Whether each of the builds counts as changed for the store. Writes the notes, and syncs, only on meeting a build that
// is new to the store. Any task may call it.
std::vector<bool> FindChangedDictionaries(const std::string& storePath, const std::vector<DictionaryBuild>& builds);
