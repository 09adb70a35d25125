# qvz: the two everyday commands are `make run` and `make check`.
#   make run      the program alone (no tests, no benchmarks), then starts it; ARGS="--scale 2"
#   make check    the program and the tests with warnings as errors, then every test (the
#                 browser build's too)
#   make bench    the benchmarks and whole-program measurements (docs/performance.md), and
#                 the score server's (docs/scores.md)
#   make docs     the README's table of settings and the man page, from the settings table
#   make scores   the score server with the game's site on 127.0.0.1:8090 (SCORES_PORT)
#   make lint     clang-format over the tracked C++ files, clang-tidy (.clang-tidy) over src/
# Each build folder is configured from its preset in CMakePresets.json (program and default:
# build/; sanitize: build-sanitize/; fuzz: build-fuzz/; web: build-web/). BUILD=DIR puts them in
# DIR, DIR-sanitize and DIR-fuzz instead; CMAKE_FLAGS adds cache settings to the native builds'
# (e.g. -DCMAKE_CXX_COMPILER_LAUNCHER=ccache).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ARGS ?=

.PHONY: run check check-build tests build deps deps-run bench docs clean format sanitize \
        sanitize-build install uninstall fuzz fuzz-build fuzz-short soak web web-deps \
        web-build-deps serve-web web-check web-bench torture lint scores deps-scores \
        bench-scores ten-levels

# Every package of the project; deps-run only what building and running the program needs.
deps:
	@bash scripts/install-deps.sh

deps-run:
	@bash scripts/install-deps.sh run

$(BUILD)/CMakeCache.txt:
	cmake --preset program -B $(BUILD) $(CMAKE_FLAGS)

run: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target qvz
	./$(BUILD)/qvz $(ARGS)

# Whatever the build folder was configured with before, the checks build the tests and stop at
# any compiler warning.
check-build: deps
	cmake --preset default -B $(BUILD) $(CMAKE_FLAGS) > /dev/null
	cmake --build $(BUILD) -j $(JOBS)

build: check-build

# The tests of the build folder (unit, recorded games, end-to-end, the generated docs).
tests:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check: check-build sanitize fuzz-short web-check
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
sanitize: sanitize-build
	$(SANITIZER_ENV) ./$(BUILD)-sanitize/qvz_tests --gtest_brief=1

sanitize-build: deps
	cmake --preset sanitize -B $(BUILD)-sanitize $(CMAKE_FLAGS) > /dev/null
	cmake --build $(BUILD)-sanitize -j $(JOBS) --target qvz_tests

# The fuzz targets of fuzz/ (libFuzzer, built with clang): `make fuzz` runs each for
# FUZZ_SECONDS, `make check` for a few seconds. See docs/robustness.md.
FUZZ_SECONDS ?= 600
FUZZ_TARGETS = $(patsubst fuzz/%.cpp,%,$(wildcard fuzz/fuzz_*.cpp))
fuzz-build: deps
	cmake --preset fuzz -B $(BUILD)-fuzz $(CMAKE_FLAGS) > /dev/null
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)

fuzz: fuzz-build
	bash fuzz/run.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

fuzz-short: fuzz-build
	bash fuzz/run.sh $(BUILD)-fuzz 5 --scratch

# The soak (tests/soak): random keys on every screen, game after game, for SOAK_HOURS virtual
# hours in the sanitizer build; QVZ_SOAK_SEED picks the run (a new one each time by default).
SOAK_HOURS ?= 100
soak: sanitize-build
	QVZ_SOAK_HOURS=$(SOAK_HOURS) QVZ_SOAK_SEED=$${QVZ_SOAK_SEED:-$$(date +%s)} $(SANITIZER_ENV) \
	  ./$(BUILD)-sanitize/qvz_tests --gtest_filter='SoakTest.*'

# Crash consistency (tests/torture, docs/robustness.md): the game is killed with SIGKILL at random
# moments of its saves TORTURE_ROUNDS times, and the setup file checked after each kill.
TORTURE_ROUNDS ?= 600
torture: deps
	cmake --preset default -B $(BUILD) $(CMAKE_FLAGS) > /dev/null
	cmake --build $(BUILD) -j $(JOBS) --target qvz_torture
	python3 tests/torture/torture.py $(BUILD)/qvz_torture --rounds $(TORTURE_ROUNDS) \
	  --folder $(BUILD)/torture

bench: deps
	cmake --preset default -B $(BUILD) $(CMAKE_FLAGS) > /dev/null
	cmake --build $(BUILD) -j $(JOBS) --target qvz qvz_bench qvz-scores qvz_scores_load \
	  qvz_scores_checks
	bash bench/run.sh $(BUILD)
	bash bench/scores/run.sh $(BUILD)

# The score server alone under load, SQLite and PostgreSQL, and the cost of its checks
# (bench/scores/run.sh, docs/scores.md); SCORES_SECONDS=60 each.
bench-scores: deps
	cmake --preset default -B $(BUILD) $(CMAKE_FLAGS) > /dev/null
	cmake --build $(BUILD) -j $(JOBS) --target qvz-scores qvz_scores_load qvz_scores_checks
	bash bench/scores/run.sh $(BUILD)

# The kept game of ten levels played by arrow keys alone (tests/replays/ten-levels.qvzrec), made
# anew by the planning player of bench/scores (docs/replay-format.md); TEN_LEVELS_SEED picks the
# game.
TEN_LEVELS_SEED ?= 1
ten-levels: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target qvz_ten_levels
	./$(BUILD)/qvz_ten_levels tests/replays/ten-levels.qvzrec --seed $(TEN_LEVELS_SEED)

# The browser build (docs/web.md): emscripten compiles the game into a static site in
# $(WEB_BUILD)/site; the native build supplies the font, the icon and the key table its host
# tools make. `make web` installs only what building the site needs (what `make run` needs,
# emscripten, binaryen, brotli); the browser test's Chromium and node packages come with
# web-check and web-bench (web-deps installs both sets).
WEB_BUILD ?= build-web
WEB_PORT ?= 8080
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs
web-build-deps:
	@bash scripts/install-web-deps.sh

web-deps: web-build-deps
	@bash scripts/install-web-deps.sh test

web: deps-run web-build-deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target icon web_keys
	cmake --preset web -B $(WEB_BUILD) -DQVZ_HOST_BUILD=$(abspath $(BUILD)) > /dev/null
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The site with its compressed copies and cache headers (web/serve.py), on the loopback address.
serve-web: web
	python3 web/serve.py --port $(WEB_PORT) $(WEB_BUILD)/site

# The wall between the parts, compiled with emscripten (tests/wall/check.sh), then the real page
# in headless Chromium; `make bench` includes its budgets (web-bench).
web-check: web web-deps
	bash tests/wall/check.sh $(WEB_BUILD)
	cd web && QVZ_SITE=$(abspath $(WEB_BUILD))/site node --test tests/browser_test.mjs tests/recording_test.mjs tests/setup_test.mjs

web-bench: web web-deps
	QVZ_SITE=$(abspath $(WEB_BUILD))/site node bench/web_bench.mjs
	QVZ_SITE=$(abspath $(WEB_BUILD))/site node bench/web_record_bench.mjs

# The score server (docs/scores.md) with the game's site under /play/, on 127.0.0.1:SCORES_PORT,
# its games in SQLite in ./scores-data; SCORES_ARGS adds options (qvz-scores --help).
SCORES_PORT ?= 8090
SCORES_ARGS ?=
deps-scores:
	@bash scripts/install-deps.sh scores

scores: deps-scores web $(BUILD)/CMakeCache.txt
	cmake -B $(BUILD) -DQVZ_SCORES=ON > /dev/null
	cmake --build $(BUILD) -j $(JOBS) --target qvz-scores
	@echo "qvz-scores: the leaderboard at http://127.0.0.1:$(SCORES_PORT)/, the game at" \
	  "http://127.0.0.1:$(SCORES_PORT)/play/ (Ctrl+C ends it)"
	./$(BUILD)/qvz-scores --listen 127.0.0.1:$(SCORES_PORT) --data-dir scores-data \
	  --site $(WEB_BUILD)/site $(SCORES_ARGS)

docs: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target settingsdoc
	./$(BUILD)/settingsdoc --write README.md data/qvz.6

# The program, its menu entry, AppStream description, man page and icons under PREFIX, staged
# under DESTDIR when it is set (for packages); uninstall with the same PREFIX and DESTDIR removes
# those files.
PREFIX ?= /usr/local
install: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target qvz icon
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@test -f $(BUILD)/installed-files.txt || { echo "no $(BUILD)/installed-files.txt: build first" >&2; exit 1; }
	@root="$(DESTDIR)$$(realpath -m "$(PREFIX)")"; \
	while IFS= read -r f; do \
	  if [ -e "$$root/$$f" ] || [ -L "$$root/$$f" ]; then rm -f "$$root/$$f" && echo "-- Removed: $$root/$$f"; fi; \
	done < $(BUILD)/installed-files.txt

# The Debian packages (debian/, docs in HACKING.md): built out of the tree in $(DEB_BUILD)/, where
# the .deb files land; deb-check runs lintian on them, installs them on this machine, tries them
# and purges them again (tests/packaging/deb_check.sh: root only, as CI runs it).
DEB_BUILD ?= build-deb
.PHONY: deb deb-deps deb-check web-dist
deb-deps:
	@bash scripts/install-deb-deps.sh

deb: deb-deps
	QVZ_DEB_CMAKE_FLAGS="$(CMAKE_FLAGS)" bash scripts/build-deb.sh $(DEB_BUILD) $(JOBS)

deb-check: deb
	bash tests/packaging/deb_check.sh $(DEB_BUILD)

# The site as a tarball any web server can serve: $(WEB_BUILD)/qvz-web-VERSION.tar.gz.
web-dist: web
	cmake --build $(WEB_BUILD) --target web-dist

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# The format of every tracked C++ file, then clang-tidy over the sources of src/ that the build's
# compile_commands.json lists (the browser's host only builds with emscripten), JOBS at a time.
lint: deps $(BUILD)/CMakeCache.txt
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')
	run-clang-tidy -quiet -j $(JOBS) -p $(BUILD) '^$(CURDIR)/src/' > $(BUILD)/lint.log 2>&1 || \
	  { grep -v -E '^(clang-tidy|[0-9]+ warnings? generated|Suppressed|Use -header-filter)' \
	      $(BUILD)/lint.log; exit 1; }
	@echo "lint: nothing found in $$(grep -c '^clang-tidy' $(BUILD)/lint.log) sources of src/"

clean:
	rm -rf $(BUILD) $(WEB_BUILD) $(DEB_BUILD)
