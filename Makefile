# The two set-up commands are `make run` and `make test`; each installs what it needs.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WIN_BUILD ?= build-win
JOBS ?= $(shell nproc)
CONFIGURE = cmake -S . -G Ninja -Wno-dev

.PHONY: all build run test sanitize bench fuzz fuzz-regress windows windows-test clean

all: build

build:
	@tools/install-deps.sh build
	@$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Builds only what the program needs (itself and the sample pack), then starts it from its
# own folder, where it reads KESTOR.TXT.
run:
	@tools/install-deps.sh build
	@$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target pakro sample_pack
	cd $(BUILD) && ./pakro

test:
	@tools/install-deps.sh build test
	@$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE wine

sanitize:
	@tools/install-deps.sh build test
	@$(CONFIGURE) -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAKRO_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE wine

bench:
	@tools/install-deps.sh build test bench
	@$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target pakro_bench
	SDL_VIDEODRIVER=$${SDL_VIDEODRIVER:-dummy} $(BUILD)/bench/pakro_bench $(BENCH_ARGS)

FUZZ_SECONDS ?= 600
FUZZ_MIN_EXECS ?= 10000000
FUZZ_CONFIGURE = CC=clang CXX=clang++ $(CONFIGURE) -B $(FUZZ_BUILD) \
	-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAKRO_FUZZ=ON >/dev/null

# Every fuzz target for FUZZ_SECONDS and at least FUZZ_MIN_EXECS inputs; stops at a finding.
fuzz:
	@tools/install-deps.sh build test fuzz
	@$(FUZZ_CONFIGURE)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	tools/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_MIN_EXECS)

# The regression step of CI: each target for 30 seconds on its committed corpus.
fuzz-regress:
	@tools/install-deps.sh build test fuzz
	@$(FUZZ_CONFIGURE)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	tools/fuzz.sh $(FUZZ_BUILD) 30

# The Windows build: pakro.exe and tools/pakro-pack.exe cross-built with MinGW-w64. Its
# sample pack is written by the host's pakro-pack, built first.
windows:
	@tools/install-deps.sh build windows
	@$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target pakro-pack
	@$(CONFIGURE) -B $(WIN_BUILD) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DPAKRO_HOST_PACK_TOOL=$(abspath $(BUILD))/tools/pakro-pack >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS)

# The Windows build under Wine: end to end, the device and semaphore probes and the showcase
# frames, each against the Linux build.
windows-test: windows
	@tools/install-deps.sh build test windows
	@$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target pakro pakro-probe pakro-semaphore-probe test_wine
	PAKRO_WIN_BUILD=$(abspath $(WIN_BUILD)) ctest --test-dir $(BUILD) -L wine --output-on-failure -V

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WIN_BUILD)
