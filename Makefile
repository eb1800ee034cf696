# The two everyday commands: `make demo` runs the main job, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
BUILD ?= build/default

.PHONY: deps build demo test test-sanitize fuzz clean

deps:
	@bash .ci/deps

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

demo: build
	$(BUILD)/host/lx4 demo

test: build
	ctest --preset default -j $(JOBS)

test-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

fuzz: deps
	fuzz/run.sh 15 4

clean:
	rm -rf build
