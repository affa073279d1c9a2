# Fails unless the symbols that MODULE exports are the eleven functions that HEADER declares.
file(STRINGS "${HEADER}" declared REGEX "^HWS_EXPORT ")
list(TRANSFORM declared REPLACE "^HWS_EXPORT HRESULT ([A-Za-z0-9_]+).*" "\\1")
list(SORT declared)

execute_process(COMMAND "${NM}" --dynamic --defined-only --format=just-symbols "${MODULE}"
    OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" exported "${listing}")
list(SORT exported)

list(LENGTH exported count)
if(NOT exported STREQUAL declared OR NOT count EQUAL 11)
    message(FATAL_ERROR "exported: ${exported}\ndeclared: ${declared}")
endif()
