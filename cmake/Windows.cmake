# What a Windows build adds: the version resource of each program, and, when
# cross-compiling, GoogleTest built from Debian's sources and the header-only
# libraries of the build machine.

# Gives `target` the version resource, named `name` and described by `description`.
function(kesp_add_version_resource target name description)
  set(KESP_RC_NAME "${name}")
  set(KESP_RC_DESCRIPTION "${description}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()

if(CMAKE_CROSSCOMPILING)
  # Copied so that no other header of the build machine is ever seen.
  set(header_only "${CMAKE_BINARY_DIR}/header-only")
  file(COPY /usr/include/CLI /usr/include/nlohmann DESTINATION "${header_only}")
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 INTERFACE "${header_only}")
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE "${header_only}")

  if(KESP_BUILD_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  endif()
endif()

# A test that checks `target`'s machine type, imports and version resource;
# it needs no Windows to run, so the 32-bit build has it too.
function(kesp_check_windows_binary target)
  if(KESP_BUILD_TESTS)
    add_test(NAME ${target}.binary
             COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/check-windows-binary.sh" "$<TARGET_FILE:${target}>"
                     "${CMAKE_SYSTEM_PROCESSOR}" "${PROJECT_VERSION}")
  endif()
endfunction()
