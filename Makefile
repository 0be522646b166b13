# Set-up, build, run and test in one command each; CMake does the building.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# What building and testing need from Debian.
BUILD_PACKAGES := build-essential cmake pkg-config gettext zlib1g-dev libpugixml-dev libexpat1-dev libdeflate-dev libfltk1.3-dev libjpeg-dev libfontconfig-dev \
                  libpng-dev libgif-dev libsquish-dev
TEST_PACKAGES := googletest libgtest-dev libgmock-dev python3 python3-polib xvfb xauth xdotool x11-utils imagemagick \
                 dpkg-dev file desktop-file-utils libxml2-utils shared-mime-info libglib2.0-bin man-db groff-base \
                 xdg-utils xclip less
# What cpack needs for the Debian package (dpkg-shlibdeps finds its dependencies).
PACKAGE_PACKAGES := dpkg-dev file
BENCH_PACKAGES := time zip unzip pigz python3
# What making the window's font again needs (tools/make_window_font.sh).
FONT_PACKAGES := python3-fonttools dpkg-dev

.PHONY: all deps test-deps build run test bench window-font fuzz sanitize stress windows windows-test package package-windows clean

all: build

deps:
	@tools/install-deps.sh $(BUILD_PACKAGES)

test-deps:
	@tools/install-deps.sh $(BUILD_PACKAGES) $(TEST_PACKAGES)

# A first configure builds the programs only (no GoogleTest needed); make test
# switches the tests on, and the tree keeps them from then on.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKOM_BUILD_TESTS=OFF

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/src/ui/komdrop ]; then $(BUILD)/src/ui/komdrop; else $(BUILD)/src/cli/kom --help; fi

test: test-deps
	cmake -S . -B $(BUILD) -DKOM_BUILD_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# After a text of the window changes: the shipped font with its characters.
window-font:
	@tools/install-deps.sh $(FONT_PACKAGES)
	tools/make_window_font.sh

bench: build
	@tools/install-deps.sh $(BENCH_PACKAGES)
	python3 bench/run.py --kom $(BUILD)/src/cli/kom --limit $(BUILD)/bench/kom_zlib_limit --floor $(BUILD)/bench/kom_fs_floor
	python3 bench/run.py --big --kom $(BUILD)/src/cli/kom --limit $(BUILD)/bench/kom_zlib_limit --floor $(BUILD)/bench/kom_fs_floor
	python3 bench/run.py --kom $(BUILD)/src/cli/kom --table-memory
	python3 bench/run.py --kom $(BUILD)/src/cli/kom --threads-memory
	python3 bench/run.py --kom $(BUILD)/src/cli/kom --edits
	$(BUILD)/bench/kom_preview_bench
	python3 bench/browse_bench.py --kom $(BUILD)/src/cli/kom --bench $(BUILD)/bench/kom_browse_bench

# Each fuzz target for FUZZ_SECONDS under AddressSanitizer and UBSan (clang).
FUZZ_SECONDS ?= 60
fuzz:
	tools/fuzz.sh $(FUZZ_SECONDS)

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: test-deps
	tools/sanitize.sh

# A member just under 2 GiB, where the disk allows (slow; not part of make test).
stress: build
	tools/stress.sh $(BUILD)/src/cli/kom

# kom.exe and komdrop.exe, cross-built with mingw-w64 (build-windows/).
windows:
	tools/windows/build.sh

# The Windows build's tests, run under Wine.
windows-test:
	tools/windows/test.sh

# dist/kom_<version>_amd64.deb from the native build: no cross toolchain.
package: build
	@tools/install-deps.sh $(PACKAGE_PACKAGES)
	rm -rf dist/_CPack_Packages
	cpack --config $(BUILD)/CPackConfig.cmake -B $(CURDIR)/dist
	rm -rf dist/_CPack_Packages
	@ls -l dist/*.deb

# dist/kom-<version>-windows-x64.zip from the cross build (build-windows/);
# installs mingw-w64 and builds the static libraries first when missing.
package-windows:
	tools/windows/build.sh
	rm -rf dist/_CPack_Packages
	cpack --config build-windows/CPackConfig.cmake -B $(CURDIR)/dist
	rm -rf dist/_CPack_Packages
	@ls -l dist/*.zip

clean:
	rm -rf $(BUILD) build-windows dist
