# Installing and packing Brimsel: on Windows the program with its README and
# licence in one folder, packed as a .zip; elsewhere the program in bin/ with a
# lower-case link to it, its manual page and documents as Debian has them,
# packed as a .deb.
include(GNUInstallDirs)

if(WIN32)
    # A Windows program keeps its few files together in its own folder.
    if(TARGET Brimsel)
        install(TARGETS Brimsel RUNTIME DESTINATION .)
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
else()
    include(cmake/BrimselDebianDocuments.cmake)
    # Not a menu entry: KWin offers its keystate and fake input protocols
    # only to a program that an installed .desktop file names, by its Exec=
    # path, with them in X-KDE-Wayland-Interfaces.
    install(FILES ${PROJECT_SOURCE_DIR}/doc/brimsel.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
endif()

set(CPACK_PACKAGE_VENDOR "${BRIMSEL_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${BRIMSEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    # The files sit at the top of the archive, ready to unpack into the
    # folder the program is to live in.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_PACKAGE_NAME brimsel)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRIMSEL_MAINTAINER}")
    # Depends is worked out from the libraries the program links (the C
    # library), and names the X libraries, which it loads only when it opens
    # an X display (libxcb-xtest only when it has to strike the key), and the
    # Wayland client library, loaded only when it talks to a compositor;
    # libXau's version is the one its symbols would have asked for had it
    # been linked.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # libsystemd's sd-bus is loaded for GNOME's way only (the newest function
    # it takes is of systemd 241); every Debian system has it.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libxcb1, libxcb-xkb1, libxau6 (>= 1:1.0.9), libxcb-xtest0, libwayland-client0, libsystemd0 (>= 241)")
    # Below the summary line, which comes from project(); the lines are kept as written.
    set(CPACK_PACKAGE_DESCRIPTION
"Brimsel ON and Brimsel OFF put Num Lock into the state named: in a
Wayland session through KWin's own protocols under KDE Plasma, through
GNOME's remote-desktop interface under GNOME where /dev/uinput is not
writable, else through a keyboard of its own that the compositor takes
(it needs write access to /dev/uinput); in an X session through the X
server; on the Linux console through the virtual terminal's keyboard
flags. The word may be written in any letter case. It prints nothing
when it succeeds and its exit status can be trusted, so it fits
~/.xprofile, session scripts and systemd units.")
endif()

include(CPack)
