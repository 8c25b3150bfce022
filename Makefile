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

run: build
	build/release/app/tessaro-ambio

build/test/build.ninja:
	cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DAMBIO_SANITIZE=ON

test: setup build/test/build.ninja
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

bench: setup build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target benchmarks
	@set -e; for b in build/release/bench/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

build/tsan/build.ninja:
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DAMBIO_TSAN=ON

tsan: setup build/tsan/build.ninja
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS) -L 'engine|capture'

clean:
	rm -rf build
