# The one front door. `make run` builds and starts the desktop program; `make test`
# builds and runs every test suite, normally and under ASan/UBSan.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

# GUI tests need a display: use the user's, or a virtual one.
XVFB := $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1280x1024x24")

.PHONY: all deps build build-asan test test-normal test-asan run install bench fuzz fuzz-smoke clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVORLIX_SANITIZE=ON -DVORLIX_APP=OFF

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-normal: build
	$(XVFB) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	$(XVFB) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test: test-normal test-asan

run: build
	./$(BUILD)/app/Vorlix

install: build
	cmake --install $(BUILD)

# Benchmarks: prints one table and writes bench/results.md.
bench: deps
	bash bench/run.sh

# Fuzzing: each target for FUZZ_SECONDS (default 600); fuzz-smoke is CI's short run.
FUZZ_SECONDS ?= 600
fuzz: deps
	bash fuzz/run.sh $(FUZZ_SECONDS)

fuzz-smoke: deps
	bash fuzz/run.sh smoke

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench build-fuzz
