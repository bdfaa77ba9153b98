#!/usr/bin/env bash
# Sets up, builds the plug-in, installs the VST3 and LV2 into the user's plug-in folders and starts the
# Standalone app when a display is present.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SORVANTA_BUILD_DIR:-$top/build}"

bash "$top/scripts/build.sh" Sorvanta_VST3 Sorvanta_LV2 Sorvanta_Standalone

artefacts="$build/Sorvanta_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Sorvanta.vst3" "$HOME/.lv2/Sorvanta.lv2"
cp -R "$artefacts/VST3/Sorvanta.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Sorvanta.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/Sorvanta.vst3 and $HOME/.lv2/Sorvanta.lv2"

if [ -n "${DISPLAY:-}" ]; then
  exec "$artefacts/Standalone/Sorvanta"
else
  echo "No display: the Standalone app is at $artefacts/Standalone/Sorvanta"
fi
