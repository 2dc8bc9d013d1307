# The options the project's code and console programs are built with: the
# warnings, only what is used linked in, the hardening Debian gives its own
# packages (and its MinGW equivalents), on Linux the code built for size, and
# on Windows the static run-time.
include(CheckPIESupported)
include(CheckIPOSupported)

# Warning flags for every target of the project, by compiler.
function(brimsel_warnings Target)
    if(MSVC)
        target_compile_options(${Target} PRIVATE /W4)
        if(BRIMSEL_WARNINGS_AS_ERRORS)
            target_compile_options(${Target} PRIVATE /WX)
        endif()
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${Target} PRIVATE -Wall -Wextra -Wpedantic)
        if(BRIMSEL_WARNINGS_AS_ERRORS)
            target_compile_options(${Target} PRIVATE -Werror)
        endif()
    endif()
endfunction()

# The hardening, once for every target. On Linux these are the flags that
# dpkg-buildflags gives a Debian package built with hardening=+all: Debian
# 12's gives the stack protector, _FORTIFY_SOURCE, -Wformat-security, relro
# and -z now; stack-clash and control-flow protection come from Debian 13's
# (dpkg 1.22). They are written here rather than asked of dpkg-buildflags at
# configure time because Debian 12's would leave those two out, and its -O2
# -g and -ffile-prefix-map belong to the build type, not to the hardening.
set(BrimselHardeningCompile)
set(BrimselHardeningLink)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(APPEND BrimselHardeningCompile
        -fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
        list(APPEND BrimselHardeningCompile -fcf-protection)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
        list(APPEND BrimselHardeningCompile -mbranch-protection=standard)
    endif()
    # _FORTIFY_SOURCE checks only optimised code, and the sanitizers' own
    # checks want the plain C library calls; -U first, for compilers that
    # already define it.
    if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
        list(APPEND BrimselHardeningCompile $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
    endif()
    list(APPEND BrimselHardeningLink -Wl,-z,relro -Wl,-z,now)
    check_pie_supported()
elseif(MINGW)
    # GCC's stack protector; its guard and failure routine are the program's
    # own (src/win32/stack_guard_win32.cpp), since libssp's would import
    # ADVAPI32.dll for the guard's random value. _FORTIFY_SOURCE is left out:
    # MinGW takes its checking functions from libssp too. DYNAMIC_BASE (with
    # the relocations it needs) and NX_COMPAT; a 32-bit program has no
    # HIGH_ENTROPY_VA.
    list(APPEND BrimselHardeningCompile -fstack-protector-strong)
    list(APPEND BrimselHardeningLink -Wl,--dynamicbase -Wl,--nxcompat)
endif()

# Size, on Linux with g++ outside the sanitizers' and the Debug builds: the
# code compiled for size (-Os, after the build type's -O2) and optimised
# across its files at the link, and the relative relocations packed (glibc
# 2.36). KWin reads the whole executable before it offers its restricted
# globals, about 0.1 ms a KiB under TCG, and each run maps and relocates
# what it touches of it: this takes build/host/Brimsel from 339 to 204 KB
# stripped, its peak resident size on X11 from 2280 to 2096 KiB, for some 3%
# more instructions.
set(BrimselForSize OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize="
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    check_ipo_supported()
    set(BrimselForSize ON)
endif()

# brimsel_code_options(Target): what every library and program of the project
# is compiled with: the warnings, each function and datum in a section of its
# own so that the link can drop what is not used, and the hardening.
function(brimsel_code_options Target)
    brimsel_warnings(${Target})
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${Target} PRIVATE -ffunction-sections -fdata-sections ${BrimselHardeningCompile})
    endif()
    if(BrimselForSize)
        target_compile_options(${Target} PRIVATE -Os)
        set_target_properties(${Target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
    endif()
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        set_target_properties(${Target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
endfunction()

# brimsel_console_program(Target [EXCLUDE_FROM_ALL] Source...): a console
# program of the project (Brimsel itself, the Windows test programs, the
# benchmark floors), built as Brimsel is: the code options above, the
# sections nobody uses dropped, the C++ run-time linked in and the hardening
# at the link; on Windows wmain as the entry point, the whole run-time
# linked statically so that it needs no DLL that Windows does not ship, and
# the symbols stripped.
function(brimsel_console_program Target)
    add_executable(${Target} ${ARGN})
    brimsel_code_options(${Target})
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        # Loading and relocating libstdc++ would cost every run of the Linux
        # program about a millisecond and a megabyte of memory, more than the
        # rest of the program.
        target_link_options(${Target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections ${BrimselHardeningLink})
    endif()
    if(BrimselForSize)
        target_link_options(${Target} PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
    if(MINGW)
        target_link_options(${Target} PRIVATE -municode -static -s)
        target_sources(${Target} PRIVATE ${PROJECT_SOURCE_DIR}/src/win32/stack_guard_win32.cpp)
    endif()
endfunction()
