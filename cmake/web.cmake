# The browser build: the game on the web back end (src/hosts/web), compiled with emscripten into
# a static site in ${CMAKE_BINARY_DIR}/site. `make web` configures it with emcmake and
# QVZ_HOST_BUILD, a native build folder that supplies what host tools make: the code page 437
# font and the icon.
set(QVZ_HOST_BUILD "" CACHE PATH "Native build folder with the generated font and the icon")
if(NOT EXISTS "${QVZ_HOST_BUILD}/generated/font_cp437.cpp" OR
   NOT EXISTS "${QVZ_HOST_BUILD}/qvz.png")
  message(FATAL_ERROR "QVZ_HOST_BUILD must name a native build folder with its icon built")
endif()

# The machine and the game's layers as the native build has them, with the same include roots, so
# that the same wall holds here; then the page's host and the browser's start.
set(QVZ_FONT_SOURCE ${QVZ_HOST_BUILD}/generated/font_cp437.cpp)
include(cmake/sources.cmake)
# The game's waits hand the thread back to the browser and resume where they were (asyncify);
# ProgramEnd is an exception: every part is compiled for both.
foreach(part qvz_machine qvz_state qvz_rules qvz_screens qvz_program qvz_headless)
  target_compile_options(${part} PRIVATE -fexceptions -Os)
endforeach()

qvz_part(qvz_web_host hosts/web LINKS qvz_machine SOURCES
  browser_printer.cpp
  web_backend.cpp
  web_storage.cpp)
target_compile_options(qvz_web_host PRIVATE -fexceptions -Os)

set(QVZ_WEB_DIR ${PROJECT_SOURCE_DIR}/src/hosts/web)
set(QVZ_SITE ${CMAKE_BINARY_DIR}/site)

add_executable(qvz_web src/apps/web/main.cpp)
target_link_libraries(qvz_web PRIVATE qvz_program qvz_web_host)
set_target_properties(qvz_web PROPERTIES OUTPUT_NAME qvz SUFFIX .js
                                         RUNTIME_OUTPUT_DIRECTORY ${QVZ_SITE})
# The page's script comes in before the module's (--pre-js), the functions the back end calls in a
# library of their own.
target_compile_options(qvz_web PRIVATE -fexceptions -Os)
target_link_options(qvz_web PRIVATE
  -fexceptions -Os
  -sENVIRONMENT=web
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  "-sASYNCIFY_IMPORTS=['qvz_wait','qvz_files_begin','qvz_files_end']"
  -sINITIAL_MEMORY=33554432
  -sFORCE_FILESYSTEM
  --js-library ${QVZ_WEB_DIR}/library_qvz.js
  --pre-js ${QVZ_WEB_DIR}/web_page.js)
set_property(TARGET qvz_web APPEND PROPERTY LINK_DEPENDS
  ${QVZ_WEB_DIR}/library_qvz.js ${QVZ_WEB_DIR}/web_page.js)

# The rest of the site: the page, its manifest and the icon.
set(QVZ_SITE_FILES ${QVZ_SITE}/index.html ${QVZ_SITE}/manifest.webmanifest ${QVZ_SITE}/qvz.png)
add_custom_command(OUTPUT ${QVZ_SITE_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QVZ_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/index.html
          ${PROJECT_SOURCE_DIR}/web/manifest.webmanifest ${QVZ_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy ${QVZ_HOST_BUILD}/qvz.png ${QVZ_SITE}/qvz.png
  DEPENDS ${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_SOURCE_DIR}/web/manifest.webmanifest
          ${QVZ_HOST_BUILD}/qvz.png
  VERBATIM)
add_custom_target(site ALL DEPENDS ${QVZ_SITE_FILES} qvz_web)
