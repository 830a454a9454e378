# The everyday commands. PRESET is one of CMakePresets.json: release, dev, asan or tsan.
PRESET ?= release
JOBS ?= $(shell nproc)
BUILD := build/$(PRESET)
SOURCES = $(shell git ls-files '*.h' '*.cpp')

.PHONY: build configure packages test bench format check-format clean

build: configure
	cmake --build $(BUILD) -j $(JOBS)

packages:
	@scripts/install-packages

configure: packages
	cmake --preset $(PRESET) --log-level=WARNING -DBREVASCO_WERROR=$(if $(CI),ON,OFF)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --no-tests=error $(CTEST_FLAGS)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target bench
	$(BUILD)/bin/bench $(ONLY)

format: packages
	@clang-format -i $(SOURCES)

check-format: packages
	@clang-format --dry-run --Werror $(SOURCES)

clean:
	rm -rf build
