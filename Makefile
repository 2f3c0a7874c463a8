# The one front door. `make run` builds and starts the desktop program; `make test`
# builds and runs every test suite, normally and under ASan/UBSan. `make windows`
# cross-builds zrv.exe and the test programs; `make test-windows` runs them under Wine.
BUILD      ?= build
ASAN_BUILD ?= build-asan
WIN_BUILD  ?= build-windows
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

# GUI tests need a display: use the user's, or a virtual one.
XVFB := $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1280x1024x24")

.PHONY: all deps deps-windows build build-asan test test-normal test-asan run install bench fuzz fuzz-smoke \
        windows test-windows clean deb deps-deb test-deb

all: build

deps:
	@bash scripts/install-deps.sh

deps-windows:
	@bash scripts/install-deps.sh windows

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

# Windows: MinGW-w64 cross build (static zrv.exe, codec, commands and CLI tests).
$(WIN_BUILD)/build.ninja: | deps-windows
	cmake -S . -B $(WIN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

windows: deps-windows $(WIN_BUILD)/build.ninja
	cmake --build $(WIN_BUILD) -j $(JOBS)

# Under Wine: the test programs, then zrv.exe against the native zrv byte for byte.
test-windows: windows build
	JOBS=$(JOBS) bash tests/windows/run_under_wine.sh $(BUILD)/cli/zrv $(WIN_BUILD)

# Debian packages: build-deb/ holds the build, dist/ the .deb files.
DEB_BUILD ?= build-deb
DEB_DIR   ?= dist

deps-deb:
	@bash scripts/install-deps.sh deb

deb: deps-deb
	bash scripts/build-deb.sh $(DEB_BUILD) $(DEB_DIR)

# As root: checks the packages, builds them again to compare, installs, uses and
# purges them.
test-deb: deb
	bash tests/deb_test.sh $(DEB_DIR) $(DEB_BUILD)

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
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD) build-bench build-fuzz $(DEB_BUILD) $(DEB_DIR)
