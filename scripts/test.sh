#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors) and runs all tests with CTest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

bash "$repo/scripts/setup.sh"
# Every C++ source must be formatted as .clang-format says.
(cd "$repo" && git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format --dry-run --Werror)
# Every include points down the layers.
bash "$repo/scripts/check_includes.sh"
configure_and_build "$repo/build/asan" -DCMAKE_BUILD_TYPE=Debug -DPELKORA_SANITIZE=ON -DPELKORA_WARNINGS_AS_ERRORS=ON \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$repo/build/asan" --output-on-failure -j "$jobs"
