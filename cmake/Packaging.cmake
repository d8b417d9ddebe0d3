# Installing KESP as a desktop program, and the packages made from that:
# on Linux the freedesktop files and a Debian package; on Windows the files
# that scripts/package.sh puts into a zip and an installer.
include(GNUInstallDirs)
set(KESP_APP_ID io.github.kesp.KESP)
set(data "${PROJECT_SOURCE_DIR}/data")
# The files that show the version get it from the project's.
set(versioned "${CMAKE_BINARY_DIR}/versioned")

set(CPACK_PACKAGE_NAME kesp)
set(CPACK_PACKAGE_VENDOR "The KESP developers")
set(CPACK_PACKAGE_CONTACT "The KESP developers <kesp-developers@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "edit the replay options of LOMAC track files")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # A Windows player's readme and the licence, in Windows' line ends; the
  # zips and the installer (data/windows/kesp.wxs) hold the same files.
  set(windows_docs "${CMAKE_BINARY_DIR}/windows-docs")
  # The title's underline is as long as the title, "KESP " and the version.
  string(LENGTH "KESP ${PROJECT_VERSION}" title_length)
  string(REPEAT "=" ${title_length} KESP_README_UNDERLINE)
  configure_file("${data}/windows/README.txt" "${windows_docs}/README.txt" @ONLY NEWLINE_STYLE CRLF)
  configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${windows_docs}/LICENSE.txt" @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS kesp kesp-cli RUNTIME DESTINATION .)
  install(FILES "${windows_docs}/README.txt" "${windows_docs}/LICENSE.txt" DESTINATION .)
  return()
endif()

install(TARGETS kesp-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kesp)
  install(TARGETS kesp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES "${data}/${KESP_APP_ID}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file("${data}/${KESP_APP_ID}.metainfo.xml.in" "${versioned}/${KESP_APP_ID}.metainfo.xml" @ONLY)
configure_file("${data}/kesp.1.in" "${versioned}/kesp.1" @ONLY)
configure_file("${data}/changelog.in" "${versioned}/changelog" @ONLY)
install(FILES "${versioned}/${KESP_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${data}/${KESP_APP_ID}.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES "${data}/${KESP_APP_ID}.svg" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The PNG sizes of the icon that the desktops' icon theme has folders for.
include("${PROJECT_SOURCE_DIR}/cmake/Icon.cmake")
set(generated)
foreach(size 16 24 32 48 64 128 256)
  set(png "${CMAKE_BINARY_DIR}/icons/${size}x${size}/${KESP_APP_ID}.png")
  kesp_draw_icon(${size} "${png}")
  install(FILES "${png}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  list(APPEND generated "${png}")
endforeach()

# Manual pages, compressed as Debian wants them; kesp-cli's from its help of
# every command (--help-all) and data/kesp-cli.h2m, so it cannot drift from
# the program.
find_program(HELP2MAN help2man REQUIRED)
set(man "${CMAKE_BINARY_DIR}/man")
add_custom_command(OUTPUT "${man}/kesp-cli.1.gz"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${man}"
                   COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --help-option=--help-all
                           "--include=${data}/kesp-cli.h2m"
                           "--name=show and set the replay options of LOMAC track files" -o "${man}/kesp-cli.1"
                           $<TARGET_FILE:kesp-cli>
                   COMMAND gzip -9nf "${man}/kesp-cli.1"
                   DEPENDS kesp-cli "${data}/kesp-cli.h2m" VERBATIM)
add_custom_command(OUTPUT "${man}/kesp.1.gz"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${man}"
                   COMMAND sh -c "gzip -9nc '${versioned}/kesp.1' > '${man}/kesp.1.gz'"
                   DEPENDS "${versioned}/kesp.1" VERBATIM)
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/doc/changelog.gz"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/doc"
                   COMMAND sh -c "gzip -9nc '${versioned}/changelog' > '${CMAKE_BINARY_DIR}/doc/changelog.gz'"
                   DEPENDS "${versioned}/changelog" VERBATIM)
list(APPEND generated "${man}/kesp-cli.1.gz" "${man}/kesp.1.gz" "${CMAKE_BINARY_DIR}/doc/changelog.gz")
add_custom_target(kesp_desktop_files ALL DEPENDS ${generated})
install(FILES "${man}/kesp-cli.1.gz" "${man}/kesp.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Debian keeps them under the package's name, whatever the project's is.
install(FILES "${data}/copyright" "${CMAKE_BINARY_DIR}/doc/changelog.gz" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kesp)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The synopsis comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY; CPack indents
# each line of this one by a space, and "." stands for an empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "KESP opens a replay track of the combat flight simulator LOMAC and shows
five of its replay options as check boxes: aircraft switching, labels,
external views, the map view and the map view filter.
.
Saving rewrites just the value bytes of those options in place, and never
when another program changed the track since it was opened. The command
kesp-cli shows and sets the same options in many tracks at once.")
include(CPack)
