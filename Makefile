# Everything goes through CMake + Ninja; these targets are the two commands of the README and friends.
BUILD        ?= build
BUILD_TYPE   ?= RelWithDebInfo
ASAN_BUILD   ?= build-asan
TSAN_BUILD   ?= build-tsan
BENCH_BUILD  ?= build-release
RUN_BUILD    ?= build-run
INSTALL_BUILD ?= build-install
PORTABLE_BUILD ?= build-portable
PREFIX       ?= /usr/local
EXAMPLE      ?= examples/mno_antiferro.sat
JOBS         ?= $(shell nproc)
# Extra cache settings for every configure step, e.g. CMAKE_FLAGS=-DMAGNOLITE_WERROR=ON
CMAKE_FLAGS  ?=

.PHONY: all deps test-deps configure build run test sanitize tsan bench clean fuzz format-check install python portable web

all: build

# Installs the Debian packages the build needs when one is missing (root, apt-get).
deps:
	@sh tools/deps.sh

# Configured every time, so that CMAKE_FLAGS given on the command line take effect.
configure:
	@sh tools/deps.sh
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds the program alone (Release, in its own folder: no tests, no benchmarks) and runs it on a
# bundled example in a scratch copy, without waiting for Enter.
run:
	@sh tools/deps.sh
	cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAGNOLITE_TESTS=OFF -DMAGNOLITE_BENCH=OFF -DMAGNOLITE_UNITY_BUILD=ON $(CMAKE_FLAGS)
	cmake --build $(RUN_BUILD) -j $(JOBS) --target magnolite
	@rm -rf scratch/run && mkdir -p scratch/run && cp $(EXAMPLE) scratch/run/
	@cd scratch/run && ../../$(RUN_BUILD)/magnolite --no-wait $(notdir $(basename $(EXAMPLE))) </dev/null
	@echo
	@echo "Results file: scratch/run/$(notdir $(basename $(EXAMPLE))).sup"

# The Python module: the package magnolite in $(BUILD)/python (PYTHONPATH=$(BUILD)/python).
python: configure
	cmake --build $(BUILD) -j $(JOBS) --target magnolite_python

test-deps:
	@sh tools/test_deps.sh

# Installs what every test needs (tools/test_deps.sh), then make web against the program of this
# build, which also builds the page in the browser (build-web/site) for its test in ctest.
test: test-deps build
	NATIVE_EXE=$(abspath $(BUILD))/magnolite sh tools/web_check.sh
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

sanitize:
	@sh tools/deps.sh
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMAGNOLITE_SANITIZE=ON -DMAGNOLITE_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The tests in a ThreadSanitizer build; any report fails the test that made it.
tsan:
	@sh tools/deps.sh
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAGNOLITE_TSAN=ON -DMAGNOLITE_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 $(TSAN_OPTIONS)" \
	  ctest --output-on-failure --no-tests=error -j $(JOBS)

# Release, each layer compiled as one unit, as make run builds it. The number conversions forced
# onto their snprintf/strtod stand-ins, as on the older standard libraries of the browser build:
# the golden tests (in process: the executable's own are in the other builds) and the unit tests
# of the writers and readers that use them must pass byte for byte.
portable:
	@sh tools/deps.sh
	cmake -S . -B $(PORTABLE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAGNOLITE_PORTABLE_NUMBERS=ON -DMAGNOLITE_UNITY_BUILD=ON -DMAGNOLITE_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(PORTABLE_BUILD) -j $(JOBS) --target magnolite e2e_tests ksearch_tests io_tests report_tests driver_tests
	cd $(PORTABLE_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -R 'Golden|ExampleRun'
	cd $(PORTABLE_BUILD) && ./io_tests --gtest_brief=1 && ./report_tests --gtest_brief=1 && ./driver_tests --gtest_brief=1

# The program built with emscripten for node (build-web), on the golden fixtures against the golden
# files and the native program's JSON, the in-memory k searches of tests/golden/ksearch, and the
# page in the browser (build-web/site/index.html); tools/web_check.sh.
web:
	@sh tools/web_check.sh

# Release build of the program alone, installed under PREFIX: bin/magnolite, the man page and the
# examples (DESTDIR=... stages it elsewhere, as cmake --install does).
install:
	@sh tools/deps.sh
	cmake -S . -B $(INSTALL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DMAGNOLITE_TESTS=OFF -DMAGNOLITE_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target magnolite
	cmake --install $(INSTALL_BUILD)

# Builds the libFuzzer targets (clang++, in build-fuzz) and runs each for FUZZ_SECONDS (60).
fuzz:
	@sh fuzz/run.sh $(or $(FUZZ_SECONDS),60)

# Release build; prints the plain loops against the fast paths (1 and 2 threads) side by side,
# and a Python search against the program run as a process.
bench:
	@sh tools/deps.sh
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAGNOLITE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target speed_bench fom_bench measured_bench pattern_read_bench \
	  pattern_peaks_bench peaks_extract_bench magnolite magnolite_python
	$(BENCH_BUILD)/speed_bench
	$(BENCH_BUILD)/fom_bench
	$(BENCH_BUILD)/measured_bench
	$(BENCH_BUILD)/pattern_read_bench
	$(BENCH_BUILD)/pattern_peaks_bench
	$(BENCH_BUILD)/peaks_extract_bench
	PYTHONPATH=$(BENCH_BUILD)/python /usr/bin/python3 bench/python_bench.py $(BENCH_BUILD)/magnolite

# Fails on any C++ file that clang-format would change.
format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD) $(RUN_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(INSTALL_BUILD) $(PORTABLE_BUILD) build-web scratch
