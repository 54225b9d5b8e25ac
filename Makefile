# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= $(HOME)/.local
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: all deps configure build run test bench install uninstall clean

all: build

deps:
	@scripts/deps

configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo; fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run $(BUILD)

test: build
	@JOBS=$(JOBS) scripts/test $(BUILD)

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target bench
	@scripts/bench $(BUILD)

# The desktop application under PREFIX (no root needed for the default); uninstall takes exactly it away.
install: build
	@cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@scripts/uninstall "$(PREFIX)"

clean:
	rm -rf $(BUILD)
