# Thin entry points; the work lives in scripts/ and CMake.
BUILD ?= build
CMAKE_ARGS ?=

.PHONY: setup configure build test run bench format clean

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

format:
	@scripts/format

clean:
	rm -rf $(BUILD) dist
