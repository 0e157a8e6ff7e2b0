#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short run of each fuzz target built with clang, and the Debian
# package checked by lintian and tried in a throwaway root (the machine's packages stay as
# they are).
# Installs with apt-get what a fresh Debian machine lacks.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang libgtest-dev libgmock-dev
          libbenchmark-dev libtelnet-dev libvterm-dev libc-ares-dev pkg-config python3 python3-jsonschema procps dpkg-dev
          lintian chromium systemd binkd crashmail faketime clang-format strace)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
updated=""
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  [ -n "$updated" ] || { $sudo apt-get update -qq; updated=yes; }
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}
install_missing "${packages[@]}"
# The sanitizer and libFuzzer runtime belongs to the clang that is installed, whatever its version.
clang_major=$(clang -dumpversion | cut -d. -f1)
install_missing "libclang-rt-${clang_major}-dev"

jobs=$(nproc)

echo "== source layout (.clang-format)"
bash scripts/check-format.sh

echo "== build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKARNVIK_SANITIZE=ON -DSKARNVIK_BENCH=OFF
ninja -C build-sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== fuzz targets (clang, libFuzzer, both sanitizers)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DSKARNVIK_FUZZ=ON -DSKARNVIK_TESTS=OFF -DSKARNVIK_BENCH=OFF
ninja -C build-fuzz
shopt -s nullglob
for fuzzer in build-fuzz/fuzz/*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "-- $name"
  "$fuzzer" -max_total_time="${SKARNVIK_FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus" "${seeds[@]}" 2>&1 | tail -n 3
done
echo "== Debian package: lintian, then installed into a throwaway root and tried there"
deb=$(bash scripts/build-deb.sh | tail -n 1)
bash tests/package/installed_deb.sh "$deb"
echo "== all tests passed"
