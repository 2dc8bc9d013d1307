# The Linux install as a Debian package has it: the program and a lower-case
# link to it in bin/; the manual page, and a link to it under the lower-case
# name, compressed; in share/doc/brimsel/ the README, the changelog
# (compressed) and the licence as a machine-readable copyright file, which is
# the licence's only copy there.
set(BrimselDocDir ${CMAKE_INSTALL_DATAROOTDIR}/doc/brimsel)
set(BrimselMan1Dir ${CMAKE_INSTALL_MANDIR}/man1)
set(BrimselDocuments ${PROJECT_BINARY_DIR}/documents)
file(MAKE_DIRECTORY ${BrimselDocuments}/links)

# Without a name or a time stamp in the header, so that the same text always
# packs to the same bytes.
find_program(BRIMSEL_GZIP gzip REQUIRED)
function(brimsel_gzip Source Output)
    add_custom_command(OUTPUT ${Output}
        COMMAND ${BRIMSEL_GZIP} -n9 -c ${Source} > ${Output}
        DEPENDS ${Source}
        COMMENT "Compressing ${Output}")
endfunction()

# The changelog's newest entry is the version project() gives.
set(Changelog ${PROJECT_SOURCE_DIR}/doc/changelog.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${Changelog})
file(STRINGS ${Changelog} ChangelogTop LIMIT_COUNT 1)
if(NOT ChangelogTop MATCHES "^brimsel \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "doc/changelog.in: its first entry is \"${ChangelogTop}\", not version ${PROJECT_VERSION}")
endif()
configure_file(${Changelog} ${BrimselDocuments}/changelog @ONLY)

# The copyright file in Debian's machine-readable format, the licence text
# from LICENSE below its title and copyright line; an empty line is " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE Licence)
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" Licence "${Licence}")
string(STRIP "${Licence}" Licence)
string(REPLACE "\n\n" "\n.\n" Licence "${Licence}")
string(REPLACE "\n" "\n " Licence "${Licence}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(CONFIGURE OUTPUT ${BrimselDocuments}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: ${BRIMSEL_MAINTAINER}

Files: *
Copyright: ${BRIMSEL_COPYRIGHT}
License: Expat
 ${Licence}
")

brimsel_gzip(${BrimselDocuments}/changelog ${BrimselDocuments}/changelog.gz)
brimsel_gzip(${PROJECT_SOURCE_DIR}/doc/Brimsel.1 ${BrimselDocuments}/Brimsel.1.gz)
add_custom_target(brimsel_documents ALL DEPENDS ${BrimselDocuments}/changelog.gz ${BrimselDocuments}/Brimsel.1.gz)

# The links, made here and installed as links.
file(CREATE_LINK Brimsel ${BrimselDocuments}/links/brimsel SYMBOLIC)
file(CREATE_LINK Brimsel.1.gz ${BrimselDocuments}/links/brimsel.1.gz SYMBOLIC)

if(TARGET Brimsel)
    install(TARGETS Brimsel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # The build keeps a .comment section per compiler that made a piece of
    # the program; the installed program needs none.
    if(CMAKE_OBJCOPY)
        install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Brimsel\" COMMAND_ERROR_IS_FATAL ANY)")
    endif()
    install(FILES ${BrimselDocuments}/links/brimsel DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${BrimselDocuments}/Brimsel.1.gz ${BrimselDocuments}/links/brimsel.1.gz DESTINATION ${BrimselMan1Dir})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${BrimselDocuments}/copyright ${BrimselDocuments}/changelog.gz
        DESTINATION ${BrimselDocDir})
install(FILES ${PROJECT_SOURCE_DIR}/doc/70-brimsel-uinput.rules.example DESTINATION ${BrimselDocDir}/examples)
