# The Windows program's version resource, made from the version and the
# description given to project(), so both live in one place.
if(NOT WIN32 OR NOT TARGET Brimsel)
    return()
endif()

# The binary version fields take exactly four numbers; parts not given are 0.
set(BRIMSEL_RC_VERSION)
foreach(Part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${Part}}" STREQUAL "")
        list(APPEND BRIMSEL_RC_VERSION 0)
    else()
        list(APPEND BRIMSEL_RC_VERSION ${PROJECT_VERSION_${Part}})
    endif()
endforeach()
list(JOIN BRIMSEL_RC_VERSION "," BRIMSEL_RC_VERSION)

configure_file(${PROJECT_SOURCE_DIR}/src/win32/version_win32.rc.in ${PROJECT_BINARY_DIR}/src/version_win32.rc @ONLY)
target_sources(Brimsel PRIVATE ${PROJECT_BINARY_DIR}/src/version_win32.rc)
