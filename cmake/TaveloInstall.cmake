# Installation as a desktop program: "make install" (PREFIX, DESTDIR), "make uninstall" from the
# install manifest, and "make package" (a Debian package of the same files).
#
# Everything the program needs lands in one program folder, <prefix>/lib/tavelo, which the program
# finds from its own path (/proc/self/exe) and its libraries through the RPATH $ORIGIN;
# <prefix>/bin/tavelo links to it. Beside it: the pen's udev rule, the desktop entry that takes
# "tavelo://" links, the hicolor icons, and the package's copyright and changelog.
#
# Every file is in the component "tavelo". The tests and the package install only that component,
# so their manifest (install_manifest_tavelo.txt) never replaces the one of "make install", which
# "make uninstall" reads.
# Installing and packaging never build: "make install" and "make package" build first, and a
# test that installs must not start a build in the tree the other tests run from.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(TAVELO_COMPONENT tavelo)
set(TAVELO_PROGRAM_FOLDER lib/tavelo)
set(TAVELO_DESKTOP_SOURCE ${PROJECT_SOURCE_DIR}/resources/desktop)
set(TAVELO_DESKTOP_BUILD ${CMAKE_BINARY_DIR}/desktop)

install(TARGETS Tavelo devicehub RUNTIME DESTINATION ${TAVELO_PROGRAM_FOLDER} COMPONENT ${TAVELO_COMPONENT})
install(TARGETS coretools player pdflinks mediavault LIBRARY DESTINATION ${TAVELO_PROGRAM_FOLDER}
        COMPONENT ${TAVELO_COMPONENT})
# The built program folder's data as it stands: default.config, the skins and style packs, Ruffle,
# the translations folder (which must exist, even empty) and the rule the device monitor copies.
install(FILES ${TAVELO_BIN_DIR}/default.config DESTINATION ${TAVELO_PROGRAM_FOLDER} COMPONENT ${TAVELO_COMPONENT})
install(DIRECTORY ${TAVELO_BIN_DIR}/resources ${TAVELO_BIN_DIR}/translations ${TAVELO_BIN_DIR}/udev
        DESTINATION ${TAVELO_PROGRAM_FOLDER} COMPONENT ${TAVELO_COMPONENT})

# bin/tavelo: a relative link, so that the tree can be moved (DESTDIR, the package).
file(MAKE_DIRECTORY ${TAVELO_DESKTOP_BUILD})
file(CREATE_LINK ../${TAVELO_PROGRAM_FOLDER}/Tavelo ${TAVELO_DESKTOP_BUILD}/tavelo SYMBOLIC)
install(FILES ${TAVELO_DESKTOP_BUILD}/tavelo DESTINATION bin COMPONENT ${TAVELO_COMPONENT})

install(FILES ${PROJECT_SOURCE_DIR}/resources/udev/70-tavelo-pen.rules DESTINATION lib/udev/rules.d
        COMPONENT ${TAVELO_COMPONENT})
install(FILES ${TAVELO_DESKTOP_SOURCE}/tavelo.desktop DESTINATION share/applications COMPONENT ${TAVELO_COMPONENT})

# The application icon: the drawing itself as the scalable icon, and PNGs rendered from it.
find_program(TAVELO_RSVG_CONVERT rsvg-convert REQUIRED)
set(TAVELO_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(icons)
foreach(size IN LISTS TAVELO_ICON_SIZES)
  set(png ${TAVELO_DESKTOP_BUILD}/icons/${size}/tavelo.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVELO_DESKTOP_BUILD}/icons/${size}
    COMMAND ${TAVELO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${TAVELO_DESKTOP_SOURCE}/tavelo.svg
    DEPENDS ${TAVELO_DESKTOP_SOURCE}/tavelo.svg VERBATIM)
  list(APPEND icons ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT ${TAVELO_COMPONENT})
endforeach()
install(FILES ${TAVELO_DESKTOP_SOURCE}/tavelo.svg DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT ${TAVELO_COMPONENT})

# The package's documents; Debian wants the changelog compressed, reproducibly (no name, no time).
set(changelog ${TAVELO_DESKTOP_BUILD}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${TAVELO_DESKTOP_SOURCE}/changelog > ${changelog}
  DEPENDS ${TAVELO_DESKTOP_SOURCE}/changelog)
add_custom_target(tavelo_desktop_files ALL DEPENDS ${icons} ${changelog})
install(FILES ${TAVELO_DESKTOP_SOURCE}/copyright ${changelog} DESTINATION share/doc/tavelo
        COMPONENT ${TAVELO_COMPONENT})

# A plain install into the live system (no DESTDIR) makes the entry and the icons known at once;
# packages do this in their maintainer scripts. A component of its own, which the package and the
# tests leave out.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    execute_process(COMMAND update-desktop-database -q "${CMAKE_INSTALL_PREFIX}/share/applications"
                    RESULT_VARIABLE ignored ERROR_QUIET)
    execute_process(COMMAND gtk-update-icon-cache -q -t -f "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor"
                    RESULT_VARIABLE ignored ERROR_QUIET)
  endif()
]] COMPONENT tavelo_caches)

# "make uninstall": removes what the install manifest lists, then the program folder's empty folders.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt -P
          ${CMAKE_CURRENT_LIST_DIR}/TaveloUninstall.cmake
  VERBATIM)

# The Debian package: the component "tavelo" under /usr, stripped, its dependencies from the
# binaries (dpkg-shlibdeps) and Qt's SVG plug-in, the programs it starts, the image plug-ins and the
# fonts it prefers as recommendations.
set(TAVELO_PACKAGE_PREFIX /usr)
foreach(script postinst postrm)
  configure_file(${TAVELO_DESKTOP_SOURCE}/${script}.in ${TAVELO_DESKTOP_BUILD}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE)
endforeach()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavelo Maintainers")
set(CPACK_PACKAGE_CONTACT "Tavelo Maintainers <maintainers@tavelo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for a reading pen")
# The extended description; CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tavelo receives the codes that a reading pen reads in printed books, finds
the user's media for each code and plays or shows it. It keeps the user's
library, copies goods onto the pen, shows the web shop and reads PDF books.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${TAVELO_PACKAGE_PREFIX})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${TAVELO_COMPONENT};/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded, not linked, so the binaries do not name them: Qt's SVG image plug-in draws the style
# sheets' icons; libplayer opens libmpv with its first player.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5svg5, libmpv2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libreoffice-writer | libreoffice-writer-nogui, libreoffice-calc | libreoffice-calc-nogui, \
libreoffice-impress | libreoffice-impress-nogui, fonts-wqy-microhei | fonts-noto-cjk, xdg-utils, pkexec, \
udisks2, qt5-image-formats-plugins, kimageformat-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${TAVELO_DESKTOP_BUILD}/debian/postinst ${TAVELO_DESKTOP_BUILD}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
