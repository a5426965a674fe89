#!/usr/bin/env bash
# Fails when a source folder includes a header of a folder above it, so that
# every include points down and no cycle between folders can come back.
# A test may use everything its test program links: a core test can't reach
# into the widgets.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The layers, lowest first. A folder (or a single file, named with its
# extension) may include its own layer and the ones before it; names on one
# line are one layer. The Qt back-ends of the core's seams sit above the core
# and below the widgets; the toolkit parts of tmvc sit above the core, which
# must not use widgets.
layers=(
  "utf"
  "tmvc"
  "quobit/runtime"
  "quobit/platform"
  "quobit/async"
  "quobit/ai"
  "quobit/ai/tools"
  "quobit/net/http"
  "quobit/net"
  "quobit/ai/openai"
  "quobit/text"
  "quobit/ai/cloud"
  "quobit/documents"
  "quobit/acc"
  "quobit/session"
  "quobit/ui/platform"
  "tmvc/qt"
  "tmvc/qt/native"
  "quobit/ui/widgets"
  "quobit/ui/text_actions"
  "quobit/ui/editor"
  "quobit/ui/cloud_documents"
  "quobit/ui/open_documents"
  "quobit/ui/chat quobit/ui/acc"
  "quobit/ui/app"
  "quobit/ui/desktop"
)
# The test folders and the highest layer their program links. The shared
# fakes of support/ serve the core tests, those of support/ui/ the UI tests;
# the wait for the work on workers reads the count of the Qt back-end, which
# the core tests link too.
test_tiers=(
  "utf=utf"
  "tmvc=tmvc/qt/native"
  "quobit=quobit/ui/platform"
  "support=quobit/session"
  "support/wait_for_background_work.h=quobit/ui/platform"
  "helpers=quobit/ui/platform"
  "quobit/ui=quobit/ui/desktop"
  "support/ui=quobit/ui/desktop"
)

cd "$repo"
files=$(find src tests bench \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)
# shellcheck disable=SC2086
awk -v layer_list="$(printf '%s\n' "${layers[@]}")" -v tier_list="$(printf '%s\n' "${test_tiers[@]}")" '
# The value of the longest key of `table` that is `path` or a folder above it; -1 if none.
function lookup(table, path,    best, best_len, key) {
  best = -1; best_len = -1
  for (key in table) {
    if ((path == key || index(path, key "/") == 1) && length(key) > best_len) {
      best = table[key]; best_len = length(key)
    }
  }
  return best
}
BEGIN {
  n = split(layer_list, lines, "\n")
  for (i = 1; i <= n; ++i) {
    m = split(lines[i], names, " ")
    for (j = 1; j <= m; ++j) rank[names[j]] = i
  }
  n = split(tier_list, lines, "\n")
  for (i = 1; i <= n; ++i) {
    split(lines[i], kv, "=")
    if (!(kv[2] in rank)) { printf "check_includes.sh: %s is no layer\n", kv[2]; exit 2 }
    tier[kv[1]] = rank[kv[2]]
  }
  failed = 0
}
FNR == 1 {
  if (FILENAME ~ /^src\//) own = lookup(rank, substr(FILENAME, 5))
  else if (FILENAME ~ /^tests\//) own = lookup(tier, substr(FILENAME, 7))
  else own = 1000 # the benchmarks sit on top of everything
  if (own < 0) {
    printf "%s: in no layer (add its folder to scripts/check_includes.sh)\n", FILENAME
    failed = 1
  }
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
  inc = $0
  sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
  if (own < 0 || inc !~ /\//) next # a header beside the including file
  target = (inc ~ /^support\//) ? lookup(tier, inc) : lookup(rank, inc)
  if (target < 0) next # a path relative to the including file
  if (target > own) {
    printf "%s:%d: includes \"%s\" of a higher layer\n", FILENAME, FNR, inc
    failed = 1
  }
}
END { exit failed }
' $files
