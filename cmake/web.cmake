# The browser build: the game on the web back end (src/hosts/web), compiled with emscripten into
# a static site in ${CMAKE_BINARY_DIR}/site. `make web` configures it with emcmake and
# QVZ_HOST_BUILD, a native build folder that supplies what host tools make: the code page 437
# font, the icon and the page's key table (tools/webkeys).
set(QVZ_HOST_BUILD "" CACHE PATH
    "Native build folder with the generated font, the icon and the key table")
if(NOT EXISTS "${QVZ_HOST_BUILD}/generated/font_cp437.cpp" OR
   NOT EXISTS "${QVZ_HOST_BUILD}/qvz.png" OR
   NOT EXISTS "${QVZ_HOST_BUILD}/generated/web_keys.js")
  message(FATAL_ERROR
          "QVZ_HOST_BUILD must name a native build folder with its icon and web_keys built")
endif()

# The machine, the game's layers, the headless and replay hosts and the session as the native build
# has them, with the same include roots, so that the same wall holds here; then the page's host
# and the browser's start.
set(QVZ_FONT_SOURCE ${QVZ_HOST_BUILD}/generated/font_cp437.cpp)
include(cmake/sources.cmake)
# The game's waits hand the thread back to the browser and resume where they were (asyncify);
# ProgramEnd is an exception: every part is compiled for both.
foreach(part qvz_machine qvz_state qvz_rules qvz_screens qvz_program qvz_headless qvz_replay
             qvz_session)
  target_compile_options(${part} PRIVATE -fexceptions -Os)
endforeach()

qvz_part(qvz_web_host hosts/web LINKS qvz_machine qvz_replay SOURCES
  browser_printer.cpp
  web_backend.cpp
  web_recordings.cpp
  web_storage.cpp)
target_compile_options(qvz_web_host PRIVATE -fexceptions -Os)

set(QVZ_WEB_DIR ${PROJECT_SOURCE_DIR}/src/hosts/web)
set(QVZ_SITE ${CMAKE_BINARY_DIR}/site)

add_executable(qvz_web src/apps/web/main.cpp src/apps/web/setup_transfer.cpp)
target_link_libraries(qvz_web PRIVATE qvz_session qvz_web_host)
set_target_properties(qvz_web PROPERTIES OUTPUT_NAME qvz SUFFIX .js
                                         RUNTIME_OUTPUT_DIRECTORY ${QVZ_SITE})
# The page's script comes in before the module's (--pre-js), after the key table it shares with
# the back end, one file per concern in this order (web_page.js says what each holds); the
# functions the back end calls in a library of their own. SHELL: keeps each option with its file
# (CMake folds repeated options into one).
set(QVZ_WEB_KEYS ${QVZ_HOST_BUILD}/generated/web_keys.js)
set(QVZ_WEB_SCRIPTS)
set(QVZ_WEB_PAGE_SCRIPTS)
foreach(part page display keyboard sound touch storage recordings games watch setup_transfer loading)
  list(APPEND QVZ_WEB_SCRIPTS ${QVZ_WEB_DIR}/web_${part}.js)
  list(APPEND QVZ_WEB_PAGE_SCRIPTS "SHELL:--pre-js ${QVZ_WEB_DIR}/web_${part}.js")
endforeach()
target_compile_options(qvz_web PRIVATE -fexceptions -Os)
target_link_options(qvz_web PRIVATE
  -fexceptions -Os
  -sENVIRONMENT=web
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  "-sASYNCIFY_IMPORTS=['qvz_wait','qvz_files_begin','qvz_files_end','qvz_recording_read','qvz_deflate','qvz_inflate']"
  -sINITIAL_MEMORY=33554432
  # A watched recording may hold up to 36 MiB of records (hosts/replay/replay_format.h).
  -sALLOW_MEMORY_GROWTH=1
  -sMAXIMUM_MEMORY=268435456
  -sFORCE_FILESYSTEM
  "SHELL:--js-library ${QVZ_WEB_DIR}/library_qvz.js"
  "SHELL:--pre-js ${QVZ_WEB_KEYS}"
  ${QVZ_WEB_PAGE_SCRIPTS})
set_property(TARGET qvz_web APPEND PROPERTY LINK_DEPENDS
  ${QVZ_WEB_DIR}/library_qvz.js ${QVZ_WEB_KEYS} ${QVZ_WEB_SCRIPTS})

# The rest of the site: the page (with the module's size for its loading bar), its manifest and
# the icon, and the compressed copies a server sends to browsers that take them
# (cmake/web_site.cmake). Brotli when Debian's brotli program is there, gzip always.
find_program(QVZ_GZIP gzip REQUIRED)
find_program(QVZ_BROTLI brotli)
if(NOT QVZ_BROTLI)
  message(WARNING "no brotli program: the site gets gzip copies only")
  set(QVZ_BROTLI "")
endif()
set(QVZ_SITE_FILES ${QVZ_SITE}/index.html ${QVZ_SITE}/manifest.webmanifest ${QVZ_SITE}/qvz.png
    ${QVZ_SITE}/config.json)
set(QVZ_SITE_PACKED)
foreach(name index.html manifest.webmanifest qvz.js qvz.wasm)
  list(APPEND QVZ_SITE_PACKED ${QVZ_SITE}/${name}.gz)
  if(QVZ_BROTLI)
    list(APPEND QVZ_SITE_PACKED ${QVZ_SITE}/${name}.br)
  endif()
endforeach()
add_custom_command(OUTPUT ${QVZ_SITE_FILES} ${QVZ_SITE_PACKED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QVZ_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/manifest.webmanifest ${QVZ_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy ${QVZ_HOST_BUILD}/qvz.png ${QVZ_SITE}/qvz.png
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/config.json ${QVZ_SITE}/config.json
  COMMAND ${CMAKE_COMMAND} -DSITE=${QVZ_SITE} -DPAGE=${PROJECT_SOURCE_DIR}/web/index.html
          -DGZIP=${QVZ_GZIP} -DBROTLI=${QVZ_BROTLI} -P ${PROJECT_SOURCE_DIR}/cmake/web_site.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_SOURCE_DIR}/web/manifest.webmanifest
          ${PROJECT_SOURCE_DIR}/web/config.json
          ${QVZ_HOST_BUILD}/qvz.png ${PROJECT_SOURCE_DIR}/cmake/web_site.cmake qvz_web
  VERBATIM)
add_custom_target(site ALL DEPENDS ${QVZ_SITE_FILES} ${QVZ_SITE_PACKED})

# The wall, proven by the compiler here too: `make web-check` runs tests/wall/check.sh on this
# folder (cmake/wall.cmake).
set(QVZ_WALL_HOST_HEADER hosts/web/web_storage.h)
include(cmake/wall.cmake)

# `make web-dist`: the site as a tarball any web server can serve, named by the project's version,
# with a README on serving it (cmake/web_dist.cmake).
add_custom_target(web-dist
  COMMAND ${CMAKE_COMMAND} -DSITE=${QVZ_SITE} -DREADME=${PROJECT_SOURCE_DIR}/web/dist/README
          -DNAME=qvz-web-${PROJECT_VERSION} -DOUT=${CMAKE_BINARY_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/web_dist.cmake
  VERBATIM)
add_dependencies(web-dist site)
