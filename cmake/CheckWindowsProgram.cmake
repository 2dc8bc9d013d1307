# Checks the shape of the Windows program from what objdump -p reads in it: a
# 32-bit (PE32) console program for Intel 80386, marked DYNAMIC_BASE (with the
# relocations that lets Windows move it) and NX_COMPAT, that imports from no
# DLL but KERNEL32, USER32 and msvcrt, all of which every Windows ships, and
# that is at most MaxBytes long.
#
#   cmake -DProgram=Brimsel.exe -DObjdump=i686-w64-mingw32-objdump [-DMaxBytes=N] -P CheckWindowsProgram.cmake
#
# Replace and With, when given, change objdump's report by a regular
# expression before it is checked: the tests give the checker a program that
# lacks one property at a time this way.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED MaxBytes)
    set(MaxBytes 262144)
endif()
set(AllowedDlls kernel32.dll user32.dll msvcrt.dll)
# Each as objdump names it under DllCharacteristics.
set(RequiredCharacteristics DYNAMIC_BASE NX_COMPAT)

set(Problems "")
macro(problem Text)
    string(APPEND Problems "\n  ${Text}")
endmacro()

file(SIZE "${Program}" Bytes)
if(Bytes GREATER MaxBytes)
    problem("is ${Bytes} bytes long, more than ${MaxBytes}")
endif()

execute_process(COMMAND "${Objdump}" -p "${Program}" OUTPUT_VARIABLE Dump RESULT_VARIABLE Result ERROR_VARIABLE Error)
if(NOT Result EQUAL 0)
    message(FATAL_ERROR "${Program}: ${Objdump} -p cannot read it (status ${Result}): ${Error}")
endif()
if(DEFINED Replace)
    string(REGEX REPLACE "${Replace}" "${With}" Dump "${Dump}")
endif()

# field(Out Regex): the first group of Regex in the report, or NOTFOUND.
function(field Out Regex)
    if("${Dump}" MATCHES "${Regex}")
        set(${Out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    else()
        set(${Out} NOTFOUND PARENT_SCOPE)
    endif()
endfunction()

field(Format "file format ([^\n]+)")
field(Magic "\nMagic[ \t]+([0-9a-fA-F]+)")
field(Subsystem "\nSubsystem[ \t]+([0-9a-fA-F]+)")
field(Characteristics "\nDllCharacteristics[ \t]+[0-9a-fA-F]+\n((\t[^\n]*\n)*)")
field(Relocations "\nEntry 5 [0-9a-fA-F]+ ([0-9a-fA-F]+) Base Relocation Directory")

# BFD's name for a PE image of machine type 0x14c.
if(NOT Format STREQUAL "pei-i386")
    problem("is not a PE image for Intel 80386 (file format ${Format})")
endif()
if(NOT Magic STREQUAL "010b")
    problem("is not a PE32 image (optional header magic ${Magic}, not 010b)")
endif()
if(NOT Subsystem MATCHES "^0*3$")
    problem("is for subsystem ${Subsystem}, not the console (3)")
endif()
string(REGEX MATCHALL "[A-Z_]+" Characteristics "${Characteristics}")
foreach(Wanted IN LISTS RequiredCharacteristics)
    if(NOT Wanted IN_LIST Characteristics)
        problem("is not marked ${Wanted} (its DllCharacteristics: ${Characteristics})")
    endif()
endforeach()
if(NOT Relocations MATCHES "[1-9a-fA-F]")
    problem("has no base relocations, so Windows cannot move it despite DYNAMIC_BASE")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" Imports "${Dump}")
set(Dlls "")
foreach(Import IN LISTS Imports)
    string(REGEX REPLACE "^DLL Name: *" "" Dll "${Import}")
    string(STRIP "${Dll}" Dll)
    list(APPEND Dlls "${Dll}")
    string(TOLOWER "${Dll}" Lower)
    if(NOT Lower IN_LIST AllowedDlls)
        problem("imports from ${Dll}")
    endif()
endforeach()
if(NOT Dlls)
    problem("shows no imports at all, so the import check saw nothing")
endif()

if(Problems)
    message(FATAL_ERROR "${Program}:${Problems}")
endif()
list(JOIN Dlls ", " DllText)
list(JOIN Characteristics " " CharacteristicsText)
message(STATUS "${Program}: PE32 console program for Intel 80386, ${CharacteristicsText}, ${Bytes} bytes, imports ${DllText}")
