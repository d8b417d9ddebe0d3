# The program's icon, drawn at each size from the one picture,
# data/io.github.kesp.KESP.svg, so that every size is the same drawing.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(KESP_ICON_SVG "${PROJECT_SOURCE_DIR}/data/io.github.kesp.KESP.svg")
# The sizes Windows asks an icon for (the title bar, the taskbar and
# Explorer's views, at 100 % to 250 % scaling); the Qt window carries the
# same ones.
set(KESP_ICON_SIZES 16 20 24 32 40 48 64 256)

# A rule that draws the picture `size` pixels square into the PNG `png`; a
# target of the same folder's CMakeLists.txt has to use the PNG.
function(kesp_draw_icon size png)
  get_filename_component(folder "${png}" DIRECTORY)
  add_custom_command(OUTPUT "${png}" COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
                     COMMAND "${RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${KESP_ICON_SVG}"
                     DEPENDS "${KESP_ICON_SVG}" VERBATIM)
endfunction()

# Rules that draw the picture at every size of KESP_ICON_SIZES, as
# `folder`/SIZE.png; `pngs` names the variable that gets their list.
function(kesp_draw_icon_sizes folder pngs)
  set(drawn)
  foreach(size ${KESP_ICON_SIZES})
    kesp_draw_icon(${size} "${folder}/${size}.png")
    list(APPEND drawn "${folder}/${size}.png")
  endforeach()
  set(${pngs} "${drawn}" PARENT_SCOPE)
endfunction()
