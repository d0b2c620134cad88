# Smudra: `make demo` runs the editor on a bundled image with a scripted session, headless;
# `make test` builds and runs every test, plain and under ASan+UBSan, the threaded code under
# ThreadSanitizer, and replays the fuzz targets' corpora with a few seconds of fuzzing each;
# `make fuzz` fuzzes each target for FUZZ_SECONDS (default 600).
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all setup build test test-plain test-asan test-tsan test-fuzz fuzz demo bench clean install-gimp \
        install uninstall package test-install

all: build

setup:
	@bash scripts/setup-deps

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/build.ninja: | setup
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSMUDRA_SANITIZE=ON

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: setup $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

$(TSAN_BUILD)/build.ninja: | setup
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSMUDRA_TSAN=ON

# Only the programs whose tests start threads: the platform's kernel (threads, lockstep sleeps,
# critical sections), the dialog's brush outline thread, alone over the preview view and
# inside the running dialog, and the apply's worker threads.
TSAN_TARGETS := platform_tests ui_tests imaging_tests journal_tests
TSAN_FILTER  := '^(KernelTest|BrushOutlineTest|OutlineShapeTest|ViewToolTest|MainWindowTest|KeyboardDialogTest|ApplyThreadsTest|JournalFile)\.'

test-tsan: setup $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -R $(TSAN_FILTER)

# The fuzz targets build on their own with clang, from only the readers they call.
test-fuzz: setup
	JOBS=$(JOBS) bash tests/fuzz/run-fuzzers $(FUZZ_BUILD) 5

fuzz: setup
	JOBS=$(JOBS) bash tests/fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

test: test-plain test-asan test-tsan test-fuzz

# Only what the demo runs: the editor, the plug-in, the test card, the swirl-mesh helper and
# the fixture plug-in of the host check (their libraries come with them); no test programs.
DEMO_TARGETS := smudra smudra_filter smudra_demo_card smudra_swirlmesh smudra_fixture_all

demo: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	@bash scripts/demo $(BUILD)

# The GIMP plug-in: the program and the libraries it loads go to SMUDRA_LIB_DIR, and GIMP's
# plug-in folder gets a link to the program (GIMP would start an executable library found in
# its plug-in folders as a plug-in). GIMP shows the filter after its next start.
GIMP_PLUGIN_DIR ?= $(HOME)/.config/GIMP/2.10/plug-ins
SMUDRA_LIB_DIR  ?= $(HOME)/.local/lib/smudra
GIMP_TARGETS    := smudra-gimp smudra_filter

install-gimp: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(GIMP_TARGETS)
	install -d $(SMUDRA_LIB_DIR) $(GIMP_PLUGIN_DIR)/smudra-gimp
	install -m 755 $(BUILD)/bin/smudra-gimp $(SMUDRA_LIB_DIR)/smudra-gimp
	install -m 644 $(BUILD)/bin/smudra-filter.so $(BUILD)/bin/libplatform.so \
	  $(BUILD)/bin/libplatform_controls.so $(SMUDRA_LIB_DIR)/
	ln -sfn $(SMUDRA_LIB_DIR)/smudra-gimp $(GIMP_PLUGIN_DIR)/smudra-gimp/smudra-gimp
	@echo "installed: $(GIMP_PLUGIN_DIR)/smudra-gimp/smudra-gimp -> $(SMUDRA_LIB_DIR)/smudra-gimp"

# Installing: `make install` (PREFIX, default /usr/local; DESTDIR for a staged copy) puts the
# command in bin/, the filter and the platform libraries in lib/smudra/, the GIMP plug-in in
# lib/gimp/2.0/plug-ins/, the manual pages, the desktop entry, the icon and the completion;
# `make uninstall` removes what the build folder's install manifest lists. `make package`
# writes the Debian packages smudra and smudra-gimp into $(BUILD)/packages/ from the same rules.
PREFIX ?= /usr/local
# The installed parts, and for test-install the test card and the picture comparer.
INSTALL_TARGETS := smudra_install_parts
INSTALL_TEST_TARGETS := smudra_install_parts smudra_demo_card smudra_swirlmesh

install: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALL_TARGETS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@printf '%s\n' "$(DESTDIR)" >$(BUILD)/install_destdir.txt

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD)/install_manifest.txt \
	  -DDESTDIR_RECORD=$(BUILD)/install_destdir.txt -P packaging/Uninstall.cmake

package: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALL_TARGETS)
	rm -rf $(BUILD)/packages
	cd $(BUILD) && cpack -G DEB

# The packages installed on this machine with apt-get, checked from the installed files only,
# removed and checked gone (twice); lintian on them. Needs root: CI runs it.
test-install:
	@[ "$$(id -u)" -eq 0 ] || { echo "test-install: not run: it installs and removes the smudra packages with apt-get, which needs root (CI runs it as root)" >&2; exit 1; }
	@bash scripts/setup-deps --install-test
	$(MAKE) package
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALL_TEST_TARGETS)
	bash scripts/test-install $(BUILD)

bench:
	@bash scripts/setup-deps --bench
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSMUDRA_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@bash scripts/run-benchmarks $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
