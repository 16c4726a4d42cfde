#!/usr/bin/env bash
# Installs the packages, builds Quorvane, installs the VST3 in ~/.vst3 and the LV2 in ~/.lv2,
# then starts the Standalone plug-in when a display is available.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)" --target Quorvane_VST3 Quorvane_LV2 Quorvane_Standalone

artefacts=build/Quorvane_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Quorvane.vst3" "$HOME/.lv2/Quorvane.lv2"
cp -R "$artefacts/VST3/Quorvane.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Quorvane.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/Quorvane.vst3 and $HOME/.lv2/Quorvane.lv2"

if [ -n "${DISPLAY:-}" ]; then
    echo "Starting the Standalone plug-in: $artefacts/Standalone/Quorvane"
    exec "$artefacts/Standalone/Quorvane"
else
    echo "No display (DISPLAY is not set): the Standalone plug-in was built but not started."
    echo "Start it later from a desktop session with: $PWD/$artefacts/Standalone/Quorvane"
fi
