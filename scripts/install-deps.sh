#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, tests and fuzzes with.
# The one list of build dependencies; does nothing when all are present.
set -euo pipefail
PACKAGES=(
    g++ clang libclang-rt-14-dev cmake ninja-build
    libgtest-dev libgmock-dev libbenchmark-dev
    libtinyxml-dev libpugixml-dev qt6-base-dev libarchive-dev zlib1g-dev
    xvfb xauth
)
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
