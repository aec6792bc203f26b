# Two commands: `make run` and `make test`. Both install what is missing, then build.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup build run test bench check-asan fuzz clean

setup:
	@bash tools/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/app && ./rental-management-desktop $(if $(DISPLAY),,--headless) $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	bash bench/run.sh $(BUILD)

check-asan: setup
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DRMD_SANITIZE=ON -DRMD_BENCH=OFF >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS) -E ui_browser

# Fuzzes the statement reader for a bounded time (not part of `make test`); a crash stops it and leaves the input
# in build-fuzz/ for a regression case in the unit tests.
FUZZ_SECONDS ?= 120
fuzz:
	@bash tools/setup.sh --fuzz
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DRMD_FUZZ=ON -DRMD_BENCH=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target paybill_csv_fuzz
	mkdir -p build-fuzz/corpus/paybill_csv
	cd build-fuzz && ./fuzz/paybill_csv_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -print_final_stats=1 \
		corpus/paybill_csv ../fuzz/corpus/paybill_csv

clean:
	rm -rf $(BUILD) build-asan build-fuzz
