#!/usr/bin/env bash
# Installs the packages, builds Quorvane with its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"

# Editor and hosting tests need a display: a virtual one with a window manager when none is set.
xvfb=""
gestionnaire=""
trap 'kill $gestionnaire $xvfb 2>/dev/null || true' EXIT
if [ -z "${DISPLAY:-}" ]; then
    ecran=:$((90 + RANDOM % 100))
    Xvfb "$ecran" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=$ecran
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
    gestionnaire=$!
fi

ctest --test-dir build --output-on-failure --timeout 600

# The threaded parts again, under ThreadSanitizer, in a build of their own.
cmake -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TSAN=ON -DQUORVANE_BENCHMARKS=OFF
cmake --build build-tsan --parallel "$(nproc)" --target tsan
