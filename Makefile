# The two commands of the README: `make run` and `make test`. Each sets up what is missing first.
JOBS ?= $(shell nproc)
CMAKE_GEN = -G Ninja
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: setup build run test bench tsan fuzz clean

setup:
	@scripts/setup

build/release/build.ninja:
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DAMBIO_TESTS=OFF -DAMBIO_BENCH=ON

build: setup build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target tessaro-ambio

# The display is checked before the build, which takes a while the first time.
run:
	@scripts/check-display
	@$(MAKE) --no-print-directory build
	build/release/app/tessaro-ambio

# The sanitizer build of the tests. -g1 keeps the line tables and function names the sanitizers'
# reports need, and builds a quarter faster than -g (docs/build.md).
build/test/build.ninja:
	cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DAMBIO_SANITIZE=ON

# Also replays the fuzz targets' corpora (label fuzz), built on the same libraries.
test: setup build/test/build.ninja
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

bench: setup build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target benchmarks
	@set -e; for b in build/release/bench/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$b"; case "$$b" in *bench_pipewire) tests/pipewire-session "$$b";; *) "$$b";; esac; done

build/tsan/build.ninja:
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DAMBIO_TSAN=ON

tsan: setup build/tsan/build.ninja
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS) -L 'engine|capture'

# libFuzzer targets (clang, ASan+UBSan) in their own build; see docs/fuzzing.md.
FUZZ_SECONDS ?= 60
build/fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DAMBIO_FUZZ=ON -DAMBIO_TESTS=OFF

fuzz: setup build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS) --target fuzzers
	@set -e; for t in $$(ls fuzz/corpus); do echo "== $$t ($(FUZZ_SECONDS) s)"; mkdir -p build/fuzz/scratch/$$t build/fuzz/artifacts; \
	  LSAN_OPTIONS=suppressions=fuzz/lsan.supp build/fuzz/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/artifacts/$$t- build/fuzz/scratch/$$t fuzz/corpus/$$t; done

clean:
	rm -rf build
