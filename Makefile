# The everyday commands. PRESET is one of CMakePresets.json: release, dev, asan or tsan.
PRESET ?= release
JOBS ?= $(shell nproc)
BUILD := build/$(PRESET)
SOURCES = $(shell git ls-files '*.h' '*.cpp')

.PHONY: build configure packages test bench demo demo-mix fuzz soak format check-format clean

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

# A few seconds of generated material, mixed by the example host.
DEMO := $(BUILD)/demo
MIXDOWN = $(BUILD)/bin/mixdown
NOTE = synth 0.5 pluck $(1) pluck $(2) gain -8
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target mixdown
	@$(MAKE) --no-print-directory demo-mix
	@echo "The mix of $(DEMO)/drone.flac and $(DEMO)/melody.wav (from 1.5 s) is $(abspath $(DEMO))/mix.wav"

# Makes the material in DEMO and mixes it there with the MIXDOWN that is already built.
demo-mix:
	@mkdir -p $(DEMO)
	@sox -r 44100 -c 2 -n -b 16 $(DEMO)/drone.flac synth 4 sine 110 sine 165 tremolo 3 40 fade 0.5 4 1 gain -14
	@sox -r 44100 -c 2 -n -b 16 $(DEMO)/melody.wav $(call NOTE,C4,G4) : $(call NOTE,E4,C5) : $(call NOTE,G4,E5) \
		: $(call NOTE,C5,G5)
	$(MIXDOWN) -o $(DEMO)/mix.wav $(DEMO)/drone.flac $(DEMO)/melody.wav@1.5

# The project fuzz target, built with clang: each seed and kept find once, then FUZZ_TIME seconds of fuzzing.
FUZZ_TIME ?= 60
fuzz: packages
	cmake --preset fuzz --log-level=WARNING -DBREVASCO_WERROR=$(if $(CI),ON,OFF)
	cmake --build build/fuzz -j $(JOBS) --target project_fuzz
	scripts/fuzz-project build/fuzz $(FUZZ_TIME)

# The long forms of the random tests: fifteen minutes of fuzzing, a mix written as a WAV file of 4.3 GB (RF64), then
# 200,000 random edits with their undo and redo under the address and undefined-behaviour sanitizers: 500 seeds of
# 40 mix edits, and 340,000 steps of the wave editor, of which about half are edits (the count is in
# build/asan/soak-wave.xml); before them, a loop of edits and saves killed at 200 random moments. Last, ten
# minutes of random edits, seeks, mode changes and questions during playback under the thread sanitizer.
SOAK_MIX_SEEDS ?= 500
SOAK_WAVE_STEPS ?= 340000
SOAK_PLAYBACK_SECONDS ?= 600
SOAK_PLAYBACK_SEED ?= 1
soak:
	$(MAKE) fuzz FUZZ_TIME=900
	$(MAKE) build
	BREVASCO_BIG_WAV=1 build/release/bin/examples_tests --gtest_filter='Mixdown.AWavFileOfMoreThan4GiB*'
	$(MAKE) build PRESET=asan
	BREVASCO_KILLS=200 build/asan/bin/host_tests --gtest_filter='KilledSaveLoop.*'
	BREVASCO_MIX_SEEDS=$(SOAK_MIX_SEEDS) build/asan/bin/host_tests --gtest_filter='MixHistory.RandomEdits*'
	BREVASCO_WAVE_STEPS=$(SOAK_WAVE_STEPS) build/asan/bin/editing_tests --gtest_filter='RandomWaveEdits.*' \
		--gtest_output=xml:build/asan/soak-wave.xml
	$(MAKE) configure PRESET=tsan
	cmake --build build/tsan -j $(JOBS) --target host_tests
	BREVASCO_PLAYBACK_SECONDS=$(SOAK_PLAYBACK_SECONDS) BREVASCO_PLAYBACK_SEED=$(SOAK_PLAYBACK_SEED) \
		build/tsan/bin/host_tests --gtest_filter='PlaybackUnderEdits.*'

format: packages
	@clang-format -i $(SOURCES)

check-format: packages
	@clang-format --dry-run --Werror $(SOURCES)

clean:
	rm -rf build
