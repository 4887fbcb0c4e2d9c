# The two entry points: `make run` and `make test`.
.PHONY: run test build deps

deps:
	@scripts/install-deps

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev

run: build
	@scripts/run

test: build
	@scripts/test
