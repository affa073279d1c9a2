// A change list that has been through a stream, and so knows objects only by their ids.
#pragma once

#include <gtest/gtest.h>

#include "Changes/ChangeList.h"
#include "Support/MemoryStream.h"

inline Ref<ChwsChangeList> SavedAndLoaded(IhwsChangeList& changes) {
    MemoryOutputStream output;
    EXPECT_TRUE(Succeeded(changes.Save(&output)));
    MemoryInputStream input(output.Bytes());
    auto loaded = MakeRef<ChwsChangeList>();
    EXPECT_TRUE(Succeeded(loaded->Load(&input)));
    return loaded;
}
