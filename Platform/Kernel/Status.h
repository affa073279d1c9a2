#pragma once

// What a kernel call answers. With ERROR it sets errno.
using STATUS = int;
constexpr STATUS OK = 0;
constexpr STATUS ERROR = -1;
