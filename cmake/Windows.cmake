# What a Windows build adds: the icon, manifest and version resource of each
# program.

# No link time in a program's header, so that the same sources give the
# same program.
add_link_options(-Wl,--no-insert-timestamp)

# The programs' icon, in the sizes Windows asks for; the installer uses it
# too.
include("${PROJECT_SOURCE_DIR}/cmake/Icon.cmake")
find_program(ICOTOOL icotool REQUIRED)
set(KESP_ICON "${CMAKE_BINARY_DIR}/kesp.ico")
kesp_draw_icon_sizes("${CMAKE_BINARY_DIR}/icon" icon_pngs)
add_custom_command(OUTPUT "${KESP_ICON}" COMMAND "${ICOTOOL}" -c -o "${KESP_ICON}" ${icon_pngs}
                   DEPENDS ${icon_pngs} VERBATIM)
add_custom_target(kesp_icon DEPENDS "${KESP_ICON}")

# Gives `target` the icon, a manifest and the version resource, named `name`
# and described by `description`; WINDOW adds a window's settings to the
# manifest.
function(kesp_add_program_resources target name description)
  cmake_parse_arguments(PARSE_ARGV 3 program "WINDOW" "" "")
  set(KESP_RC_NAME "${name}")
  set(KESP_RC_DESCRIPTION "${description}")
  set(KESP_MANIFEST_DEPENDENCY "")
  set(KESP_MANIFEST_WINDOW_SETTINGS "")
  if(program_WINDOW)
    set(KESP_MANIFEST_DEPENDENCY "
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"
                        processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>
    </dependentAssembly>
  </dependency>")
    set(KESP_MANIFEST_WINDOW_SETTINGS "
      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>
      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>")
  endif()
  set(KESP_RC_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/program.manifest.in" "${KESP_RC_MANIFEST}" @ONLY)
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version.rc.in" "${rc}" @ONLY)
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${KESP_ICON};${KESP_RC_MANIFEST}")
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
