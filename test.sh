#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (the preset "test": warnings as
# errors, AddressSanitizer and UndefinedBehaviorSanitizer, in build/test) and runs every test
# with CTest. Extra arguments go to ctest, e.g. ./test.sh -L storage  or
# ./test.sh -R '^storage\.fs\.'
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps

build_dir=${KX_TEST_BUILD_DIR:-build/test}
cmake --preset test -B "$build_dir"
cmake --build "$build_dir" --parallel "$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
