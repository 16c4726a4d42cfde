#!/usr/bin/env bash
# Installs the packages, builds Quorvane with its tests and runs every test: as built, then the
# threaded ones under ThreadSanitizer, then all of them under AddressSanitizer and
# UndefinedBehaviorSanitizer followed by the fuzz targets.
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

# Every test once more under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz
# target for QUORVANE_FUZZ_SECONDES (60 s unless set), all from one clang build.
cmake -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORVANE_ASAN=ON -DQUORVANE_BENCHMARKS=OFF -DQUORVANE_FUZZ_SECONDES="${QUORVANE_FUZZ_SECONDES:-60}"
cmake --build build-asan --parallel "$(nproc)" --target asan
cmake --build build-asan --parallel 1 --target fuzz
