# Compiler and linker settings that hold for everything in the tree.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# A module really leaves memory when it is unloaded only if it has no unique or needlessly visible symbols.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
add_compile_options($<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)

add_compile_options(-Wall -Wextra)
add_compile_definitions(_FILE_OFFSET_BITS=64)

if(HWS_SANITIZE)
    add_compile_options(-fsanitize=${HWS_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${HWS_SANITIZE})
endif()

find_package(Threads REQUIRED)
link_libraries(Threads::Threads)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    link_libraries(atomic)
endif()
