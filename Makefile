# Set-up, build, run and test on Debian 12. Every target installs what it needs first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Tests run at most eight at a time: many start whole programs and sanitized builds, and their
# time limits assume they do not share each core with another.
TEST_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
CMAKE_ARGS ?=
# Where "make install" puts the program; DESTDIR (empty: the live system) is put in front.
PREFIX ?= /usr/local

.PHONY: deps configure build run test bench format check clean install uninstall package

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

# Builds only the program, its libraries and its resources, then starts it.
run: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target tavelo_runtime
	./$(BUILD_DIR)/bin/Tavelo

# The pen road without a pen (tools/demo/demo.py): the runtime, a sample book, the stand-ins of
# the maker's services and of the pen, and Tavelo against them. DEMO_AUTOPLAY=1 presses by itself.
.PHONY: demo
demo: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target tavelo_runtime
	/usr/bin/python3 tools/demo/demo.py --bin $(BUILD_DIR)/bin

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(TEST_JOBS)

# Builds Release in build-bench, runs every benchmark beside its anchor and prints one table;
# fails when a result is invalid or a goal is missed (BENCH_ONLY="name ..." runs some of them).
bench: deps
	BENCH_BUILD_DIR=build-bench JOBS=$(JOBS) CMAKE_ARGS="$(CMAKE_ARGS)" ./scripts/run-benches.sh

# Formats every tracked C++ file with the repository's .clang-format.
format: deps
	git ls-files -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' 'tools/*.h' 'tools/*.cpp' | xargs clang-format -i

# The checks CI runs before the tests: includes with their folder, formatting.
check: deps
	./scripts/check-sources.sh

# The program folder lib/tavelo, bin/tavelo, the udev rule, the desktop entry and the icons.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# Removes what the last "make install" from this build folder installed.
uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD_DIR) --target uninstall

# The Debian package build/tavelo_<version>_<arch>.deb.
package: build
	cmake --build $(BUILD_DIR) --target package

clean:
	rm -rf $(BUILD_DIR)
