#!/usr/bin/env bash
# Installs the Debian packages (Debian 12, bookworm) that are missing: those given as arguments,
# or without arguments every package the build, the tests and the independent checks need.
set -euo pipefail
packages=("$@")
if [ ${#packages[@]} -eq 0 ]; then
  packages=(cmake ninja-build pkgconf g++ clang libclang-rt-14-dev python3 liblog4cplus-dev zlib1g-dev
            libgtest-dev libgmock-dev libbenchmark-dev python3-pydicom python3-numpy dicom3tools libgdcm-tools)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
