#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the independent checks need.
set -euo pipefail
packages=(cmake ninja-build pkgconf g++ clang libclang-rt-14-dev python3 liblog4cplus-dev zlib1g-dev
          libgtest-dev libgmock-dev libbenchmark-dev python3-pydicom python3-numpy dicom3tools libgdcm-tools)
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
