# The two commands of the README: `make run` and `make test`.
BUILD ?= build
SANITIZE_BUILD ?= build/sanitize
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Ninja where it is installed, looked for when a build folder is first configured (so after
# setup/needs.sh has installed it); a folder configured before keeps its generator.
generator = $(if $(wildcard $(1)/CMakeCache.txt),,$(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja"))
SAMPLE := $(BUILD)/samples/MANUAL

.PHONY: all build run test unit sanitize clang fuzz bench compare clean format format-check lint package \
	needs-build needs-test

all: build

# The Debian packages of setup/debian-packages that a target needs, installed where missing.
needs-build:
	@sh setup/needs.sh build
needs-test: needs-build
	@sh setup/needs.sh test

# Tests are built where their libraries are present; `make test` asks for them.
TESTS ?=
build: needs-build
	cmake -S . -B $(BUILD) $(call generator,$(BUILD)) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARIDEX_WERROR=ON $(TESTS)
	cmake --build $(BUILD) -j $(JOBS)

# The build makes the manual's base; the program opens it.
run: build
	$(BUILD)/quaridex $(SAMPLE).TXT

test unit: TESTS = -DQUARIDEX_BUILD_TESTS=ON
# The lint comes right after the unit tests: it reads the compile commands of the same build
# folder, so the files it checks are the ones just built, tests included.
test: needs-test format-check unit lint sanitize clang

unit: needs-test build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize: needs-test
	cmake -S . -B $(SANITIZE_BUILD) $(call generator,$(SANITIZE_BUILD)) -DCMAKE_BUILD_TYPE=Debug -DQUARIDEX_SANITIZE=ON -DQUARIDEX_CHECK_BOUNDS=ON -DQUARIDEX_WERROR=ON \
	  -DQUARIDEX_BUILD_TESTS=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# The Debian package of what `cmake --install` puts in place: $(BUILD)/quaridex_VERSION_ARCH.deb.
package: needs-test build
	cd $(BUILD) && cpack -G DEB

# Each libFuzzer target for a bounded time (FUZZ_SECONDS, 60 by default).
FUZZ_SECONDS ?= 60
fuzz: needs-test
	CXX=clang++ cmake -S . -B build/fuzz $(call generator,build/fuzz) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARIDEX_BUILD_TESTS=OFF \
	  -DQUARIDEX_BUILD_FUZZERS=ON -DQUARIDEX_CHECK_BOUNDS=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined"
	cmake --build build/fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh build/fuzz

bench: needs-test
	cmake -S . -B build/bench $(call generator,build/bench) -DCMAKE_BUILD_TYPE=Release -DQUARIDEX_BUILD_TESTS=OFF -DQUARIDEX_BUILD_BENCHMARKS=ON
	cmake --build build/bench -j $(JOBS)
	for b in build/bench/*_bench; do $$b; done

compare: bench
	bench/compare.sh build/bench

# The same tests built by clang, warnings as errors.
CLANG_BUILD ?= build/clang
clang: needs-test
	CXX=clang++ cmake -S . -B $(CLANG_BUILD) $(call generator,$(CLANG_BUILD)) -DCMAKE_BUILD_TYPE=Debug -DQUARIDEX_WERROR=ON -DQUARIDEX_BUILD_TESTS=ON
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

# Layout and checks of the C++ files under version control (.clang-format, .clang-tidy).
# `make format` rewrites them in place; `make format-check` only reports, failing on any
# change; `make lint` runs clang-tidy, warnings as errors, on every file the build compiles.
CXX_FILES = $(shell git ls-files '*.cpp' '*.hpp')
CLANG_FORMAT ?= clang-format
CLANG_TIDY ?= clang-tidy
format: needs-test
	$(CLANG_FORMAT) -i $(CXX_FILES)

format-check: needs-test
	@echo "clang-format: checking the layout of $(words $(CXX_FILES)) files"
	@$(CLANG_FORMAT) --dry-run -Werror $(CXX_FILES)

lint: needs-test build
	python3 -c 'import json, sys; print("\n".join(sorted({e["file"] for e in json.load(open(sys.argv[1]))})))' \
	  $(BUILD)/compile_commands.json | xargs -P $(JOBS) -n 4 $(CLANG_TIDY) -p $(BUILD) --quiet
