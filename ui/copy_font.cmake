# Copies the icon font beside the page when the npm package is installed; without it the page
# still works, only the icons are missing.
# Run as: cmake -DFONT=<fa-solid-900.ttf> -DOUTPUT=<ui/fontawesome.ttf> -P copy_font.cmake
cmake_minimum_required(VERSION 3.25)
if(EXISTS "${FONT}")
  file(COPY_FILE "${FONT}" "${OUTPUT}" ONLY_IF_DIFFERENT)
else()
  message(STATUS "Icon font not found at ${FONT} (run `npm install` or `make setup`); icons will be blank.")
endif()
