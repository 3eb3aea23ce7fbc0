#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need. Safe to run again.
set -euo pipefail
packages=(
  # build and test tools
  build-essential cmake ninja-build pkg-config git clang-format-14 ccache
  # libFuzzer harnesses (scripts/fuzz.sh)
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # tools the mod and pack tests use to build their fixtures: zips from Python and zip(1), zstd frames,
  # bsdtar to check what the readers list, and MIPS objects for the symbol-file tool
  python3 zip zstd libarchive-tools gcc-mips-linux-gnu binutils-mips-linux-gnu
  # the live recompiler's differential tests: MIPS C programs (o32 and, for 64-bit code, n32 with its
  # libraries) run under qemu as the reference
  qemu-user gcc-mips-linux-gnu libc6-dev-mips-cross gcc-12-multilib-mips-linux-gnu libc6-dev-mipsn32-mips-cross
  # reference arithmetic for the renderer's transform math tests
  libglm-dev
  # libraries the program links against
  libsdl2-dev libfreetype-dev nlohmann-json3-dev libfmt-dev libstb-dev
  libzip-dev libzstd-dev libxxhash-dev libconcurrentqueue-dev
  librsvg2-dev libcairo2-dev libasmjit-dev libmpg123-dev libvorbis-dev
  # the renderer's inspector windows (Dear ImGui with its SDL2 and Vulkan back ends)
  libimgui-dev
  # Vulkan: loader, volk, the CPU driver, validation (and its result names) and shader tools
  libvulkan-dev libvulkan-volk-dev mesa-vulkan-drivers vulkan-validationlayers vulkan-validationlayers-dev
  vulkan-tools glslang-tools spirv-tools
  # the DXBC translator's SPIR-V enumerants (its tests validate with spirv-tools' static library)
  spirv-headers
  # a Windows resource compiler and linker: the shader import's tests build one DLL with them
  llvm-14 lld-14
  # Direct3D 12 back end: its headers (also for the platform-free logic built here) and the MinGW-w64
  # compiler that cross-builds it for Windows
  directx-headers-dev g++-mingw-w64-x86-64-posix
  # audio tests: test tones, mixing and measurements of rendered WAV files
  sox
  # windows and screenshots without a display, window sizes (xwininfo), fonts for the UI tests
  xvfb xauth x11-apps x11-utils xdotool imagemagick fonts-dejavu-core
  # a window manager for the program-level tests: full screen and close requests go through one
  openbox
  # the UI's fonts: the emoji fallback face and the outlines its prompt-glyph font is made from
  fonts-symbola python3-fontforge
  # independent checks of the input library's files: JSON schema queries and XXH3 hashes
  jq xxhash
  # measures the audio output's tones in SDL's disk-driver files
  sox
  # the native file dialogs (the launcher's ROM choice, the mod installer), and xdg-open for the mods folder
  zenity xdg-utils
  # sound packs' sample files for the readers' tests: Ogg Vorbis and MP3 encoders and their decoders
  vorbis-tools lame mpg123
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
