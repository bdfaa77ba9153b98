#!/usr/bin/env bash
# Sets up, builds the plug-in, installs the VST3 and LV2 into the user's plug-in folders and starts the
# Standalone app when a display is present.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SORVANTA_BUILD_DIR:-$top/build}"

bash "$top/scripts/setup.sh"
export CCACHE_BASEDIR="$top"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target Sorvanta_VST3 Sorvanta_LV2 Sorvanta_Standalone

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
