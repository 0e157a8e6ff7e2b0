#!/usr/bin/env bash
# Builds the door and its prompt-texts module (nothing else: no tests, no benchmarks) and starts
# it in this terminal on the shipped example, as a local logon. What the door's own build needs
# (cmake, ninja, g++, libtelnet-dev, libc-ares-dev) is installed with apt-get when it is missing.
# It runs in a scratch copy of examples/local, so its log and registry stay out of the tree.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ libtelnet-dev libc-ares-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing what the door's build needs: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B build-try -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSKARNVIK_TESTS=OFF -DSKARNVIK_BENCH=OFF >/dev/null
ninja -C build-try skarnvik skarnvik_prompts
mkdir -p build-try/try
cp -n examples/local/* build-try/try/ 2>/dev/null || true
cd build-try/try
exec ../skarnvik SKARNV.CFG /L
