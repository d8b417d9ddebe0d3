# What a build for another system or processor needs: GoogleTest built from
# Debian's sources with the target's compiler, and the header-only libraries
# of the build machine.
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
