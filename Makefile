# Set-up, build, run and test on Debian 12. Every target installs what it needs first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Tests run at most eight at a time: many start whole programs and sanitized builds, and their
# time limits assume they do not share each core with another.
TEST_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
CMAKE_ARGS ?=

.PHONY: deps configure build run test format check clean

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

# Formats every tracked C++ file with the repository's .clang-format.
format: deps
	git ls-files -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' 'tools/*.h' 'tools/*.cpp' | xargs clang-format -i

# The checks CI runs before the tests: includes with their folder, formatting.
check: deps
	./scripts/check-sources.sh

clean:
	rm -rf $(BUILD_DIR)
