#!/usr/bin/env bash
# Installs what is needed and runs all tests with CTest twice: built with
# AddressSanitizer and UndefinedBehaviorSanitizer (warnings are errors), then in
# the Release tree that scripts/run.sh builds the program in, so that a test
# that passes only while the sanitizer hides a fault still fails here.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

bash "$repo/scripts/setup.sh"
# Every C++ source must be formatted as .clang-format says.
(cd "$repo" && git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format --dry-run --Werror)
# Every include points down the layers.
bash "$repo/scripts/check_includes.sh"
export QT_QPA_PLATFORM=offscreen

configure_and_build "$repo/build/asan" -DCMAKE_BUILD_TYPE=Debug -DPELKORA_SANITIZE=ON -DPELKORA_WARNINGS_AS_ERRORS=ON \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1"
ctest --test-dir "$repo/build/asan" --output-on-failure -j "$jobs"

configure_and_build "$repo/build/release" -DCMAKE_BUILD_TYPE=Release -DPELKORA_BUILD_TESTS=ON
ctest --test-dir "$repo/build/release" --output-on-failure -j "$jobs"
