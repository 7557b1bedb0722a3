# The two commands of a fresh Debian machine: `make demo` and `make test`.
# Each runs scripts/setup first for its own packages, which installs what is
# missing: `make demo` only the module's and the demo's, and builds only the
# module, the stand-in host and the demo; `make test` the rest, and builds
# and runs everything.  Both share one build folder, in either order.
BUILD ?= build
SAN_BUILD ?= build-san
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)
CONFIGURE = cmake -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: setup-demo setup build demo test test-sanitize test-tsan bench clean

setup-demo:
	bash scripts/setup demo

setup:
	bash scripts/setup test

# A build folder configured first by `make demo` leaves the tests and the
# benchmarks out (their packages need not be there); one that `make test`
# configured keeps them.
demo: setup-demo
	$(CONFIGURE) -B $(BUILD) $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DZTARBO_TESTS=OFF -DZTARBO_BENCH=OFF) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target ztarbo_demo
	./$(BUILD)/ztarbo_demo $(BUILD)/libztarbo.so

build: setup
	$(CONFIGURE) -B $(BUILD) -DZTARBO_TESTS=ON -DZTARBO_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: setup
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZTARBO_SANITIZE=ON -DZTARBO_BENCH=OFF >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -LE slow

# The tests on real threads (label threads, see tests/CMakeLists.txt) under ThreadSanitizer.
test-tsan: setup
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZTARBO_TSAN=ON -DZTARBO_BENCH=OFF >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target ztarbo_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L threads

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD)
