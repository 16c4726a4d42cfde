#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Quorvane needs.
set -euo pipefail

paquets=(
    build-essential cmake pkg-config
    juce-modules-source juce-tools libfftw3-dev libhwy-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    fonts-dejavu-core fontconfig-config
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    liblilv-dev lilv-utils lv2-dev
    xvfb xauth matchbox-window-manager x11-utils xsettingsd
    clang libfuzzer-14-dev libclang-rt-14-dev llvm
)

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    sudo=(sudo)
fi

manquants=()
for p in "${paquets[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done

if [ ${#manquants[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${manquants[@]}"
fi
