# Everything goes through CMake + Ninja; these targets are the two commands of the README and friends.
BUILD        ?= build
ASAN_BUILD   ?= build-asan
BENCH_BUILD  ?= build-release
EXAMPLE      ?= examples/mno_antiferro.sat
JOBS         ?= $(shell nproc)

.PHONY: all deps build run test sanitize bench clean fuzz format-check python

all: build

# Installs the Debian packages the build needs when one is missing (root, apt-get).
deps:
	@sh tools/deps.sh

$(BUILD)/build.ninja:
	@sh tools/deps.sh
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Runs the program on a bundled example in a scratch copy, without waiting for Enter.
run: build
	@rm -rf scratch/run && mkdir -p scratch/run && cp $(EXAMPLE) scratch/run/
	@cd scratch/run && ../../$(BUILD)/magnolite --no-wait $(notdir $(basename $(EXAMPLE))) </dev/null
	@echo
	@echo "Results file: scratch/run/$(notdir $(basename $(EXAMPLE))).sup"

# The Python module: the package magnolite in $(BUILD)/python (PYTHONPATH=$(BUILD)/python).
python: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target magnolite_python

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize:
	@sh tools/deps.sh
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMAGNOLITE_SANITIZE=ON -DMAGNOLITE_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# Builds the libFuzzer targets (clang++, in build-fuzz) and runs each for FUZZ_SECONDS (60).
fuzz:
	@sh fuzz/run.sh $(or $(FUZZ_SECONDS),60)

# Release build; prints the plain loops against the fast paths (1 and 2 threads) side by side.
bench:
	@sh tools/deps.sh
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAGNOLITE_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target speed_bench fom_bench
	$(BENCH_BUILD)/speed_bench
	$(BENCH_BUILD)/fom_bench

# Fails on any C++ file that clang-format would change.
format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) scratch
