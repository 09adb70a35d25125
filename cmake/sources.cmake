# The rooms of src/ as libraries, shared by the desktop build (CMakeLists.txt) and the browser
# build (cmake/web.cmake). A new source file of the machine or the game goes into its list here.
#
# Each part is a static library whose include root holds a link to its own folder of src/ and
# nothing else; a part sees another part's headers only through a library link. So an include
# that climbs a layer, or a game layer's include of a host, does not build:
#   apps -> program -> screens -> rules -> state -> machine
#   apps -> hosts -> machine
# QVZ_FONT_SOURCE names the generated code page 437 font, which the machine compiles in.

# qvz_part(TARGET FOLDER [SOURCES ...] [LINKS ...] [PRIVATE_LINKS ...])
function(qvz_part target folder)
  cmake_parse_arguments(PART "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  string(REPLACE "/" "_" name ${folder})
  set(root ${CMAKE_BINARY_DIR}/roots/${name})
  if(NOT EXISTS ${root}/${folder})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  list(TRANSFORM PART_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/${folder}/ REGEX "^[^/$]")
  add_library(${target} STATIC ${PART_SOURCES})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${PART_LINKS} PRIVATE ${PART_PRIVATE_LINKS})
endfunction()

# The machine: the PC the game runs on (display, text, keys and traps, clocks, speaker and music,
# printer's page, the storage interface and files kept in memory).
qvz_part(qvz_machine machine SOURCES
  machine.cpp
  machine_clock.cpp
  machine_keys.cpp
  machine_raster.cpp
  machine_text.cpp
  memory_storage.cpp
  music.cpp
  page_text.cpp
  screen.cpp
  speaker.cpp
  storage.cpp
  ${QVZ_FONT_SOURCE})

# The game's state and shared services: the context, the board, the move queue, the sprites, the
# status line, the trap switches, the setup file's bytes and the high-score table.
qvz_part(qvz_state state LINKS qvz_machine SOURCES
  board/board.cpp
  board/move_queue.cpp
  files/delivered_setup.cpp
  files/setup_file.cpp
  scores/high_score_table.cpp
  sprites.cpp
  status.cpp
  traps.cpp)

# The rules: the mouse's moves and captures, the cats, the tunes.
qvz_part(qvz_rules rules LINKS qvz_state SOURCES
  board/captures.cpp
  board/mouse.cpp
  cats/cat_turn.cpp
  cats/move_choice.cpp
  cats/timing.cpp
  tunes.cpp)

# The screens: the options menu, the rules page, the two editors, pause and boss screen, the
# high-score entry.
qvz_part(qvz_screens screens LINKS qvz_rules SOURCES
  colour_menu.cpp
  high_scores.cpp
  options.cpp
  pause.cpp
  pixel_editor.cpp
  rules_page.cpp)

# The program: start-up, the main loop and its key handlers, level set-up, the end of a game.
qvz_part(qvz_program program LINKS qvz_screens SOURCES
  end_game.cpp
  level.cpp
  program.cpp)

# The headless host: a virtual clock, scripted keys, everything kept (tests, fast replays).
qvz_part(qvz_headless hosts/headless LINKS qvz_machine SOURCES headless_backend.cpp)

# Recorded and replayed runs: the recording format and the back ends that record and replay. The
# host supplies the files and the deflate (hosts/replay/recording_files.h, deflate.h).
qvz_part(qvz_replay hosts/replay LINKS qvz_machine SOURCES
  recording_backend.cpp
  recording_files.cpp
  replay_backend.cpp
  replay_format.cpp)
# A recording names the version of the program that made it.
target_compile_definitions(qvz_replay PRIVATE QVZ_VERSION="${PROJECT_VERSION}")

# A run carried out as it is, recorded or replayed: what every start hands the program to.
qvz_part(qvz_session apps/session LINKS qvz_program qvz_headless qvz_replay SOURCES session.cpp)
