# Thin entry points; the work lives in scripts/ and CMake.
BUILD ?= build
CMAKE_ARGS ?=

.PHONY: setup configure build test run bench install package format clean

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

test: build
	@scripts/test $(BUILD)

run: build
	@scripts/run $(BUILD)

bench: build
	@scripts/bench $(BUILD)

# The desktop client, its launcher, icons and metainfo: `make install PREFIX=/usr DESTDIR=/tmp/root`.
PREFIX ?=
DESTDIR ?=
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(PREFIX),--prefix "$(PREFIX)")

# A .deb of the same in build/package/.
package: build
	@cmake --build $(BUILD) --target package

format:
	@scripts/format

clean:
	rm -rf $(BUILD) dist
