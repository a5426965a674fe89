# Common settings of the build scripts; sourced, not run.
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# ccache keys on paths relative to the clone, so fresh clones hit the cache.
export CCACHE_BASEDIR="$repo"
export CCACHE_NOHASHDIR=true
jobs="${PELKORA_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# configure_and_build DIR [cmake args...] -- [targets...]
configure_and_build() {
  local dir="$1"; shift
  local args=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  cmake -S "$repo" -B "$dir" -G Ninja "${args[@]}" >/dev/null
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$jobs"
  fi
}
