# The two commands of the README: `make run` and `make test`. Both install what a
# fresh Debian machine lacks, configure and build first.
BUILD      ?= build
BENCH_DIR  ?= build-bench
FUZZ_DIR   ?= build-fuzz
TSAN_DIR   ?= build-tsan
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
GENERATOR  := -G Ninja
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all bootstrap configure build test test-shuffle run bench fuzz tsan clean

all: build

bootstrap:
	@bash scripts/bootstrap.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: bootstrap $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

# Every folder's test program in one process with all its cases, shuffled and
# the run repeated three times, from a folder ctest runs it in: a case that
# leans on what another left behind fails here, where ctest's process per
# case hides it.
SHUFFLE_REPEAT ?= 3
test-shuffle: build
	SHUFFLE_REPEAT=$(SHUFFLE_REPEAT) SHUFFLE_JOBS=$(JOBS) bash scripts/test-shuffle.sh $(BUILD)

# The program alone (and what it needs), not the test programs: the window
# opens without waiting for the whole tree.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target quorix
	./$(BUILD)/app/quorix --sim $(ARGS)

bench: bootstrap
	cmake -S . -B $(BENCH_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DQUORIX_TESTS=OFF -DQUORIX_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@bash scripts/bench.sh $(BENCH_DIR) $(BENCH_ARGS)

# The readers of outside input under libFuzzer (clang, ASan + UBSan), each for
# FUZZ_SECONDS; inputs that fail are kept under $(FUZZ_DIR)/crashes/.
fuzz:
	@bash scripts/bootstrap.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUORIX_TESTS=OFF -DQUORIX_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) --target fuzz_all -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz.sh $(FUZZ_DIR)

# The threaded paths under ThreadSanitizer, in a build folder of their own:
# the gap-free runs, whose FIFO pump thread works beside the main loop.
TSAN_TESTS ?= quorix_acquisition_tests
tsan: bootstrap
	cmake -S . -B $(TSAN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_TSAN=ON
	cmake --build $(TSAN_DIR) --target $(TSAN_TESTS) -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --test-dir $(TSAN_DIR) -R 'GapFree' -j $(JOBS) --output-on-failure --timeout 600

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build folder of its own; undefined behaviour is fatal. A change to readers,
# buffers or threads runs it once before it lands. The font libraries' caches
# live as long as the program, and so does the windowing library's message-bus
# connection, which LeakSanitizer is told.
ASAN_DIR ?= build-asan
ASAN_ENV := ASAN_OPTIONS="detect_stack_use_after_return=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" LSAN_OPTIONS="suppressions=$(CURDIR)/fuzz/lsan.supp"
.PHONY: asan
asan: bootstrap
	cmake -S . -B $(ASAN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_ASAN=ON
	$(ASAN_ENV) cmake --build $(ASAN_DIR) -j $(JOBS)
	$(ASAN_ENV) ctest --test-dir $(ASAN_DIR) -j $(JOBS) --output-on-failure --timeout 900

clean:
	rm -rf $(BUILD) $(BENCH_DIR) $(FUZZ_DIR) $(TSAN_DIR) $(ASAN_DIR)
