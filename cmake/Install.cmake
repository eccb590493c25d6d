# Where `cmake --install` puts the converter, so that a Linux desktop finds it: the two
# programs, the desktop entry (applications menu, "Open with" for PNG, JPEG and BMP) and its
# icon. CPack makes a .deb of the same files whose dependencies dpkg-shlibdeps reads from
# the programs' shared libraries:
#   cmake --install build --prefix ~/.local        # for one user
#   cd build && cpack                              # build/zavru-fli_<version>_<arch>.deb
#   sudo apt install ./build/zavru-fli_*.deb
include(GNUInstallDirs)

install(TARGETS zavru-fli-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(ZAVRU_BUILD_WINDOW)
  install(TARGETS zavru-fli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/src/app/desktop/zavru-fli.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/src/app/artwork/zavru-fli.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
endif()
# The engine for other programs (component "engine", src/engine) is installed by
# `cmake --install` but not packed: the .deb carries the programs.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zavru-fli)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ZAVRU-FLI team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Picture converter for the Commodore 64's ZAVRU-FLI mode")
set(CPACK_PACKAGE_DESCRIPTION
    "Converts BMP, JPEG and PNG pictures into ZAVRU-FLI, a hires FLI bitmap over five x-expanded multicolour sprites, and saves a .prg that shows the picture on a PAL C64. Includes the window (zavru-fli) and the command-line converter (zavru-fli-convert).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ZAVRU-FLI team <zavru-fli@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
