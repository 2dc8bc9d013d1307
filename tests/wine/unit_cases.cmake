# On the host: cases.txt must keep every command line of the unit tests' table
# (src/core/command_line_cases.h), with its outcome, so that the Windows program is
# run under Wine on each of them. list_unit_cases is a test tool, never installed.
find_program(BRIMSEL_BASH bash REQUIRED)

add_executable(list_unit_cases ${CMAKE_CURRENT_LIST_DIR}/list_unit_cases.cpp)
target_include_directories(list_unit_cases PRIVATE ${PROJECT_SOURCE_DIR}/src/core)
set_target_properties(list_unit_cases PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/wine)
brimsel_warnings(list_unit_cases)

add_test(NAME WineCases.MatchUnitCases
    COMMAND ${BRIMSEL_BASH} ${CMAKE_CURRENT_LIST_DIR}/check_unit_cases
        $<TARGET_FILE:list_unit_cases> ${CMAKE_CURRENT_LIST_DIR}/cases.txt)
set_tests_properties(WineCases.MatchUnitCases PROPERTIES LABELS unit)
