# The one front door. `make run` builds and starts the desktop program; `make test`
# builds and runs every test suite, normally and under ASan/UBSan. `make windows`
# cross-builds zrv.exe, Vorlix.exe and the test programs; `make test-windows` runs
# them under Wine.
BUILD      ?= build
ASAN_BUILD ?= build-asan
WIN_BUILD  ?= build-windows
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

# GUI tests need a display: use the user's, or a virtual one.
XVFB := $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1280x1024x24")

.PHONY: all deps deps-windows deps-device deps-deb build build-asan test test-normal test-asan run install bench fuzz \
        fuzz-smoke windows windows-dist test-windows test-device deb test-deb clean try-loader

all: build

deps:
	@bash scripts/install-deps.sh

deps-windows:
	@bash scripts/install-deps.sh windows

deps-device:
	@bash scripts/install-deps.sh device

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

# The codec compiled without any SIMD, as on a processor other than x86-64, and its
# suites run (elsewhere they run a second time with the AVX2 paths switched off at
# run time: VORLIX_PORTABLE=1).
PORTABLE_BUILD ?= build-portable
PORTABLE_SUITES := codec_test codec_zrv_test codec_zrv_stream_test codec_zrv_decode_test codec_encode_test \
                   codec_bmp_read_test codec_expand_test codec_rows_test
.PHONY: test-portable
test-portable: deps
	cmake -S . -B $(PORTABLE_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVORLIX_PORTABLE_ONLY=ON -DVORLIX_APP=OFF
	cmake --build $(PORTABLE_BUILD) -j $(JOBS) --target $(PORTABLE_SUITES)
	cd $(PORTABLE_BUILD)/tests && for suite in $(PORTABLE_SUITES); do ./$$suite --gtest_brief=1 || exit 1; done

# Windows: MinGW-w64 cross build (static zrv.exe, codec, commands and CLI tests).
$(WIN_BUILD)/build.ninja: | deps-windows
	cmake -S . -B $(WIN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

windows: deps-windows $(WIN_BUILD)/build.ninja
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The installer (NSIS) and a zip of both programs, in $(WIN_BUILD)/dist.
windows-dist: windows
	bash win32/make_dist.sh $(WIN_BUILD)

# Under Wine: the test programs, zrv.exe against the native zrv byte for byte, then
# Vorlix.exe on a display (the user's, or a virtual one), then the installer.
test-windows: windows-dist build
	JOBS=$(JOBS) $(XVFB) bash tests/windows/run_under_wine.sh $(BUILD)/cli/zrv $(WIN_BUILD)

# The device decoder on a Cortex-M0 (code size), and its test under qemu-user on 32-bit
# ARM and a big-endian CPU as well as here.
test-device: deps-device build
	bash tests/device/check.sh $(BUILD)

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

# The GdkPixbuf loader from the build tree, without installing it: a viewer that uses
# GdkPixbuf (VIEWER, eog by default) opens TRY_ZRV (by default a screenshot converted
# to ZRV). GdkPixbuf needs both its loaders.cache and the MIME database that knows
# image/x-zrv, which the build tree holds.
VIEWER  ?= eog
TRY_ZRV ?= $(BUILD)/try-loader.zrv
try-loader: build
	@[ -f "$(TRY_ZRV)" ] || ./$(BUILD)/cli/zrv encode -q -o "$(TRY_ZRV)" docs/main-dialog.png
	XDG_DATA_DIRS="$(CURDIR)/$(BUILD)/pixbuf/share:$${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
	GDK_PIXBUF_MODULE_FILE="$(CURDIR)/$(BUILD)/pixbuf/loaders.cache" $(VIEWER) "$(TRY_ZRV)"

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
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD) build-bench build-portable build-fuzz build-device $(DEB_BUILD) $(DEB_DIR)
