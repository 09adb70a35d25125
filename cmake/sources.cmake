# The sources of the game's layers and of the machine's shared logic, listed once for the desktop
# build (CMakeLists.txt) and the browser build (cmake/web.cmake). A new file of a layer goes here.

# The machine: what every back end shares, and files kept in memory.
set(QVZ_MACHINE_SOURCES
  src/platform/machine.cpp
  src/platform/machine_clock.cpp
  src/platform/machine_keys.cpp
  src/platform/machine_raster.cpp
  src/platform/machine_text.cpp
  src/platform/music.cpp
  src/platform/screen.cpp
  src/platform/speaker.cpp
  src/platform/storage.cpp
  src/platform/memory_storage.cpp)

# The state and shared services.
set(QVZ_STATE_SOURCES
  src/state/board/board.cpp
  src/state/board/move_queue.cpp
  src/state/files/delivered_setup.cpp
  src/state/files/setup_file.cpp
  src/state/scores/high_score_table.cpp
  src/state/sprites.cpp
  src/state/status.cpp
  src/state/traps.cpp)

# The rules.
set(QVZ_RULES_SOURCES
  src/rules/board/captures.cpp
  src/rules/board/mouse.cpp
  src/rules/cats/cat_turn.cpp
  src/rules/cats/move_choice.cpp
  src/rules/cats/timing.cpp
  src/rules/tunes.cpp)

# The screens.
set(QVZ_SCREENS_SOURCES
  src/screens/colour_menu.cpp
  src/screens/high_scores.cpp
  src/screens/options.cpp
  src/screens/pause.cpp
  src/screens/pixel_editor.cpp
  src/screens/rules_page.cpp)

# The program, less what only the desktop build has (session.cpp, which records and replays runs;
# the settings; main) and the browser's start (web_main.cpp).
set(QVZ_PROGRAM_SOURCES
  src/program/end_game.cpp
  src/program/folders.cpp
  src/program/level.cpp
  src/program/program.cpp)
