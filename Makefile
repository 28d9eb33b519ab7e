# Parlint: `make run` sets up, builds and starts the local service plus the desktop app;
# `make test` sets up, builds and runs every test.
BUILD ?= build
CMAKE_FLAGS ?=
# Build settings (service origins, LiveKit address, update key, version): one file that CMake,
# the client build and the scripts all read.
export PARLINT_CONFIG ?= config/parlint.env
SETTINGS := -DPARLINT_CONFIG=$(abspath $(PARLINT_CONFIG))

.PHONY: client-missing all setup client build run lint format test test-asan fuzz test-native test-client test-e2e bench clean

all: build

setup:
	@bash scripts/setup.sh

# The client is rebuilt only when one of its inputs is newer than the last build (tests aside),
# so an unchanged tree leaves dist/ untouched and the host is not relinked.
CLIENT_INPUTS := $(shell find client -path client/node_modules -prune -o -type f ! -name '*.test.ts' ! -name '*.test.tsx' -print) $(PARLINT_CONFIG)
CLIENT_STAMP := $(BUILD)/client-build.stamp

client: setup $(CLIENT_STAMP)

$(CLIENT_STAMP): $(CLIENT_INPUTS) $(if $(wildcard dist/index.html),,client-missing)
	cd client && npm run build
	@mkdir -p $(dir $@) && touch $@

build: client
	@bash scripts/dev-update-key.sh >/dev/null
	cmake -S . -B $(BUILD) -G Ninja $(SETTINGS) $(CMAKE_FLAGS)
	cmake --build $(BUILD)

run: build
	@bash scripts/run.sh

lint: setup
	@bash scripts/lint.sh

format:
	git ls-files -co --exclude-standard 'host/*.cpp' 'host/*.h' 'service/*.cpp' 'service/*.h' | xargs -r clang-format -i

test: build
	@bash scripts/lint.sh
	@bash scripts/test.sh

test-native:
	ctest --test-dir $(BUILD) --output-on-failure

test-client:
	cd client && npx vitest run

test-e2e:
	cd e2e && npx playwright test

# Sanitised and fuzzing builds live in their own build folders. The end-to-end suite then runs against the
# sanitised service (the host stays the regular build): a report ends the service, and a service that ended on its
# own fails its test file. Leaks are the unit tests' part.
test-asan: build
	CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DPARLINT_SANITIZE=ON $(SETTINGS) $(CMAKE_FLAGS)
	cmake --build build-asan
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan.supp ctest --test-dir build-asan --output-on-failure
	cd e2e && PARLINT_SERVICE_BIN=$(CURDIR)/build-asan/service/parlint-service ASAN_OPTIONS=detect_leaks=0 npx playwright test

fuzz: client
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DPARLINT_FUZZ=ON -DPARLINT_SANITIZE=ON $(SETTINGS) $(CMAKE_FLAGS)
	cmake --build build-fuzz
	bash scripts/fuzz.sh build-fuzz

# Each benchmark prints its figures beside their goals and records them; the closing table lists
# every figure against its goal. A missed goal is printed, not failed.
bench: build
	@results=$$(mktemp); trap 'rm -f "$$results"' EXIT; \
	for b in bench/*.sh; do echo "== $$b"; PARLINT_BENCH_RESULTS=$$results bash "$$b" || exit 1; done; \
	node bench/summary.mjs "$$results"

clean:
	rm -rf $(BUILD) dist
