# Builds the one served page: the template with every style and script module inlined.
# The server hands out only index.html and the icon font, so nothing may stay in a separate file.
# Run as: cmake -DSRC=<ui/src> -DSTYLES="a.css|b.css" -DSCRIPTS="x.js|y.js" -DOUTPUT=<page> -P assemble_page.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var SRC STYLES SCRIPTS OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "assemble_page.cmake: ${var} is not set")
  endif()
endforeach()

# Concatenates the modules named in `names` ("|"-separated, relative to SRC); refuses a module that
# would end the inline element early.
function(read_modules names closing out_var)
  string(REPLACE "|" ";" name_list "${names}")
  set(joined "")
  foreach(name IN LISTS name_list)
    file(READ "${SRC}/${name}" body)
    string(TOLOWER "${body}" lowered)
    string(FIND "${lowered}" "${closing}" hit)
    if(NOT hit EQUAL -1)
      message(FATAL_ERROR "${SRC}/${name} contains \"${closing}\", which would end the inline block early")
    endif()
    string(APPEND joined "/* ---- ${name} ---- */\n${body}\n")
  endforeach()
  set(${out_var} "${joined}" PARENT_SCOPE)
endfunction()

file(READ "${SRC}/index.html" page)
read_modules("${STYLES}" "</style" styles)
read_modules("${SCRIPTS}" "</script" scripts)

foreach(marker "/* @styles */" "/* @scripts */")
  string(FIND "${page}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SRC}/index.html lacks the marker ${marker}")
  endif()
endforeach()
string(REPLACE "/* @styles */" "${styles}" page "${page}")
string(REPLACE "/* @scripts */" "${scripts}" page "${page}")

get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
file(WRITE "${OUTPUT}" "${page}")
