#!/usr/bin/env bash
# Builds the door and starts it in this terminal on the shipped example, as a local logon.
# It runs in a scratch copy of examples/local, so its log and registry stay out of the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build skarnvik skarnvik_prompts
mkdir -p build/try
cp -n examples/local/* build/try/ 2>/dev/null || true
cd build/try
exec ../skarnvik SKARNV.CFG /L
