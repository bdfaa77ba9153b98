#!/usr/bin/env bash
# Installs the build dependencies from Debian's packages and unpacks JUCE 8
# (Debian's juce source package of the trixie release) into .deps/.
# Safe to run again: each step is skipped when its result is already there.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$top/.deps"
juce_version="8.0.6"
juce_dir="$deps/juce-$juce_version"

packages=(
  build-essential cmake ninja-build pkg-config git dpkg-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev libgl-dev libcurl4-openssl-dev
  zlib1g-dev libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev
  libfftw3-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-manrope lsp-plugins-lv2 ccache clang-format-14
  # gsettings: the framework's windowing code runs it when a process opens its first window, so the
  # editor tests see how that child process is started.
  libglib2.0-bin
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# The mirror the machine already uses, read from its apt sources, so no host name lives in the repo.
debian_mirror() {
  local uri
  uri=$(grep -hE '^(URIs:|deb )' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources 2>/dev/null \
        | grep -vE 'security|updates' | grep -oE 'https?://[^ ]+/debian/?' | head -n 1)
  [ -n "$uri" ] || { echo "setup: no Debian mirror found in /etc/apt" >&2; exit 1; }
  echo "${uri%/}"
}

# Fingerprint of our patches to the JUCE tree: a tree unpacked with other patches is unpacked again.
patches_stamp() {
  cat "$top"/scripts/juce-patches/*.patch 2>/dev/null | sha256sum | cut -d' ' -f1
}

fetch_juce() {
  if [ -f "$juce_dir/CMakeLists.txt" ] && [ "$(cat "$juce_dir/.sorvanta-patches" 2>/dev/null)" = "$(patches_stamp)" ]; then
    return
  fi
  rm -rf "$juce_dir"
  local apt_root="$deps/apt"
  mkdir -p "$apt_root/lists/partial" "$apt_root/cache/archives/partial" "$apt_root/src"
  echo "deb-src $(debian_mirror) trixie main" > "$apt_root/sources.list"
  : > "$apt_root/status"
  local opts=(
    -o Dir::Etc::SourceList="$apt_root/sources.list"
    -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State="$apt_root"
    -o Dir::State::Lists="$apt_root/lists"
    -o Dir::State::status="$apt_root/status"
    -o Dir::Cache="$apt_root/cache"
    -o APT::Sandbox::User=root
  )
  local dsc
  dsc=$(ls "$apt_root"/src/juce_"$juce_version"*.dsc 2>/dev/null | head -n 1 || true)
  if [ -z "$dsc" ]; then
    apt-get "${opts[@]}" update -q
    (cd "$apt_root/src" && apt-get "${opts[@]}" source --download-only juce 2>&1 | tail -n 2)
    dsc=$(ls "$apt_root"/src/juce_"$juce_version"*.dsc 2>/dev/null | head -n 1 || true)
  fi
  [ -n "$dsc" ] || { echo "setup: trixie no longer offers juce $juce_version" >&2; exit 1; }
  rm -rf "$juce_dir.tmp"
  dpkg-source --no-check -x "$dsc" "$juce_dir.tmp" >/dev/null
  apply_juce_patches "$juce_dir.tmp"
  patches_stamp > "$juce_dir.tmp/.sorvanta-patches"
  mv "$juce_dir.tmp" "$juce_dir"
}

apply_juce_patches() {
  local tree="$1"
  for patch in "$top"/scripts/juce-patches/*.patch; do
    [ -e "$patch" ] || continue
    echo "setup: applying $(basename "$patch")"
    patch -d "$tree" -p1 --forward --quiet < "$patch"
  done
}

install_packages
fetch_juce
echo "setup: JUCE at $juce_dir"
