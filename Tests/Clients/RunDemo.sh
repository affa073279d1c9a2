#!/usr/bin/env bash
# Runs the example host twice on a fresh target. The first run must print what the README shows.
#
#   RunDemo.sh staged <root> <command...>   a demo that is built already
#   RunDemo.sh installed <build folder>     installs hws, and builds Examples/ against that as an outside project;
#                                           the README's host is built and run with it
set -euo pipefail
project=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if [[ $1 == installed ]]; then
    cmake --install "$2" --prefix "$scratch/prefix"
    cp -r "$project/Examples" "$scratch/source"
    sed -n '/^```cpp$/,/^```$/p' "$project/README.md" | sed '1d;$d' >"$scratch/source/Readme.cpp"
    echo 'int main() { return Failed(AddChassis()); }' >>"$scratch/source/Readme.cpp"
    printf '%s\n' 'add_executable(readme Readme.cpp)' 'target_link_libraries(readme PRIVATE hws::host rack_ids)' \
        >>"$scratch/source/CMakeLists.txt"
    cmake -S "$scratch/source" -B "$scratch/build" -G Ninja -DCMAKE_PREFIX_PATH="$scratch/prefix"
    cmake --build "$scratch/build"
    cp -a "$scratch/build/root" "$scratch/readme"
    HWS_ROOT=$scratch/readme "$scratch/build/readme"
    export HWS_ROOT=$scratch/build/root
    demo=("$scratch/build/Host/demo")
else
    cp -a "$2" "$scratch/root"
    export HWS_ROOT=$scratch/root
    demo=("${@:3}")
fi

"${demo[@]}" >"$scratch/first"
sed -n '/^\$ \.\/dev demo$/,/^```$/p' "$project/README.md" | sed '1d;$d' | diff - "$scratch/first"

"${demo[@]}" >"$scratch/second"
grep 'Found the rig' "$scratch/second"
grep 'channel 0: -10 to 12 V' "$scratch/second"
