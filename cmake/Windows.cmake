# What a Windows build adds: the icon and version resource of each program.

# No link time in a program's header, so that the same sources give the
# same program.
add_link_options(-Wl,--no-insert-timestamp)

# The programs' icon, drawn from the project's SVG in the sizes Windows shows;
# the installer uses it too.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(KESP_ICON "${CMAKE_BINARY_DIR}/kesp.ico")
set(icon_pngs)
set(icon_commands)
foreach(size 16 24 32 48 64 256)
  set(png "${CMAKE_BINARY_DIR}/icon/${size}.png")
  list(APPEND icon_pngs "${png}")
  list(APPEND icon_commands COMMAND "${RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}"
                                    "${PROJECT_SOURCE_DIR}/data/io.github.kesp.KESP.svg")
endforeach()
add_custom_command(OUTPUT "${KESP_ICON}" COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icon"
                   ${icon_commands} COMMAND "${ICOTOOL}" -c -o "${KESP_ICON}" ${icon_pngs}
                   DEPENDS "${PROJECT_SOURCE_DIR}/data/io.github.kesp.KESP.svg" VERBATIM)
add_custom_target(kesp_icon DEPENDS "${KESP_ICON}")

# Gives `target` the icon and the version resource, named `name` and
# described by `description`.
function(kesp_add_program_resources target name description)
  set(KESP_RC_NAME "${name}")
  set(KESP_RC_DESCRIPTION "${description}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version.rc.in" "${rc}" @ONLY)
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${KESP_ICON}")
  target_sources(${target} PRIVATE "${rc}")
  add_dependencies(${target} kesp_icon)
endfunction()

# A test that checks `target`'s machine type, imports and version resource;
# it needs no Windows to run, so the 32-bit build has it too.
function(kesp_check_windows_binary target)
  if(KESP_BUILD_TESTS)
    add_test(NAME ${target}.binary
             COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/check-windows-binary.sh" "$<TARGET_FILE:${target}>"
                     "${CMAKE_SYSTEM_PROCESSOR}" "${PROJECT_VERSION}")
  endif()
endfunction()
