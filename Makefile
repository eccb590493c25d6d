# The two commands of the README:
#   make run   builds the window and the command line (nothing else) and opens the window
#   make test  builds everything and runs every test; then it runs the command line's tests in
#              a build of the command line alone (folder build-cli: no Qt, no emscripten, no
#              Chromium), the threaded tests under ThreadSanitizer (build-tsan), decodes the
#              fuzzer's seed corpus under libFuzzer, and runs the fast tests once more in a build
#              with the address and undefined-behaviour sanitizers (build-asan)
#   make web   builds the web page (the converter in WebAssembly) into $(BUILD)/web/site
#   make web-run  builds it and serves it on 127.0.0.1 for a browser
BUILD ?= build
CLI_BUILD ?= build-cli
THREAD_BUILD ?= build-tsan
SANITIZED_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
# Ninja compiles the objects of every library at once, where make's makefiles build one library
# after the other.
GENERATOR ?= Ninja
# Optimised, with line tables only (-g1): backtraces, a debugger's stack and the sanitizers'
# reports name every file and line, and the compiler does a third less work than for the full
# debugging information of -g (for that, configure a folder of your own, e.g. with
# -DCMAKE_BUILD_TYPE=Debug).
COMPILE_FLAGS ?= -O2 -g1 -DNDEBUG
CONFIGURE = cmake -S . -G '$(GENERATOR)' -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='$(COMPILE_FLAGS)' -DCMAKE_C_FLAGS_RELWITHDEBINFO='$(COMPILE_FLAGS)'
# Too slow to repeat under the sanitizers: the automatic searches checked against the reference.
SLOW_TESTS ?= DifferentialTest.EngineMatchesReference/(Yuv|Rgb|AnyColourYuvAutomatic|ChelseaDispersionYuvFromDirtyState|AstronautOrderedRgb)( |$$)
# The tests whose code runs on several threads, and the programs they are in: the converter's
# threads, the pre-dither on them, the command line's pictures at once (-j), the window's picture
# worker on its own and behind the window, and the engine library cancelled while its threads
# search.
THREAD_TARGETS ?= convert_engine_tests predither_identity_tests cli_tests app_live_tests \
                  app_window_extras_tests engine_api_tests
THREAD_TESTS ?= ^(ConverterTest\.|PreDitherIdentity\.|CliRun\..*(AtOnce|Jobs|Threads)|PictureWorkerTest\.|ExtrasTest\..*(AutomaticConversion|Abandoned|RightAfter)|Steps/Cancelling\.)

.PHONY: run test build deps configure clean web web-run test-cli test-threads test-sanitized \
        test-fuzz-corpus

deps:
	@scripts/install-deps.sh

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || $(CONFIGURE) -B $(BUILD)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: configure
	cmake --build $(BUILD) --target zavru-fli zavru-fli-convert -j $(JOBS)
	$(BUILD)/bin/zavru-fli

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-cli test-threads test-fuzz-corpus test-sanitized

# The command line alone: configured without the window, the page and the benchmarks (Qt is
# not even looked for), only the command line's programs built, and their tests run.
test-cli: deps
	@test -f $(CLI_BUILD)/CMakeCache.txt || $(CONFIGURE) -B $(CLI_BUILD) \
	  -DZAVRU_BUILD_WINDOW=OFF -DZAVRU_BUILD_WEB=OFF \
	  -DZAVRU_BUILD_BENCHMARKS=OFF -DZAVRU_BUILD_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
	cmake --build $(CLI_BUILD) --target cli-tests -j $(JOBS)
	cd $(CLI_BUILD) && ctest --output-on-failure -j $(JOBS) --no-tests=error -L '^cli$$'

# The threaded tests with ThreadSanitizer; only the programs they need are built.
test-threads: deps
	@test -f $(THREAD_BUILD)/CMakeCache.txt || $(CONFIGURE) -B $(THREAD_BUILD) \
	  -DZAVRU_SANITIZE=thread \
	  -DZAVRU_BUILD_BENCHMARKS=OFF -DZAVRU_BUILD_WEB=OFF
	cmake --build $(THREAD_BUILD) --target $(THREAD_TARGETS) -j $(JOBS)
	cd $(THREAD_BUILD) && ctest --output-on-failure -j $(JOBS) --no-tests=error -R '$(THREAD_TESTS)'

# Every seed of the fuzzer once through the fuzz target (clang with libFuzzer): seconds.
test-fuzz-corpus: deps
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || $(CONFIGURE) -B $(FUZZ_BUILD) \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DZAVRU_FUZZ=ON -DZAVRU_BUILD_TESTS=OFF -DZAVRU_BUILD_BENCHMARKS=OFF
	cmake --build $(FUZZ_BUILD) --target decode_fuzzer -j $(JOBS)
	$(FUZZ_BUILD)/bin/decode_fuzzer -runs=0 src/platform/fuzz/corpus

# The whole tree with AddressSanitizer and UndefinedBehaviorSanitizer, and its fast tests (the
# web page is WebAssembly and its tests ran in $(BUILD) already).
test-sanitized: deps
	@test -f $(SANITIZED_BUILD)/CMakeCache.txt || $(CONFIGURE) -B $(SANITIZED_BUILD) \
	  -DZAVRU_SANITIZE=address,undefined \
	  -DZAVRU_BUILD_BENCHMARKS=OFF -DZAVRU_BUILD_WEB=OFF
	cmake --build $(SANITIZED_BUILD) -j $(JOBS)
	cd $(SANITIZED_BUILD) && ctest --output-on-failure -j $(JOBS) -E '$(SLOW_TESTS)'

WEB_PORT ?= 8064

web: configure
	cmake --build $(BUILD) --target zavru_web -j $(JOBS)

web-run: web
	@echo "The converter's page: http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C ends it)"
	python3 -m http.server --bind 127.0.0.1 --directory $(BUILD)/web/site $(WEB_PORT)

clean:
	rm -rf $(BUILD) $(CLI_BUILD) $(THREAD_BUILD) $(SANITIZED_BUILD) $(FUZZ_BUILD)
