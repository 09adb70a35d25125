# The wall between the parts, proven by the compiler: probes built only by tests/wall/check.sh
# (the ctest `wall` in the desktop build, `make web-check` in the browser build). Each probe is a
# source of one include, written into ${CMAKE_BINARY_DIR}/wall and compiled as an object library
# linked to one part, so with exactly that part's include roots. QVZ_WALL_HOST_HEADER names a
# header of one of this build's hosts.
#   qvz_wall_game   state/game.h from qvz_state: compiles (the probe itself is sound)
#   qvz_wall_host   the host's header from qvz_state: the header is not found
#   qvz_wall_climb  screens/options.h from qvz_state: the header is not found
set(QVZ_WALL_PROBES)
function(qvz_wall_probe target part outcome header)
  set(source ${CMAKE_BINARY_DIR}/wall/${target}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n\nint ${target}() { return 0; }\n")
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${target} PRIVATE ${part})
  set(QVZ_WALL_PROBES "${QVZ_WALL_PROBES}${target} ${outcome} ${header}\n" PARENT_SCOPE)
endfunction()

qvz_wall_probe(qvz_wall_game qvz_state compiles state/game.h)
qvz_wall_probe(qvz_wall_host qvz_state not-found ${QVZ_WALL_HOST_HEADER})
qvz_wall_probe(qvz_wall_climb qvz_state not-found screens/options.h)
# What each probe must do, for tests/wall/check.sh: target, outcome, header.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/wall/probes.txt CONTENT "${QVZ_WALL_PROBES}")
