#!/usr/bin/env bash
# Installs, on a Debian machine, whatever the build and the tests need and is missing.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev
      g++-mingw-w64-i686-win32 binutils-mingw-w64-i686
      libgtest-dev libgmock-dev libbenchmark-dev
      liblo-tools liblo-dev liboscpack-dev libssl-dev
      qemu-user gcc-multilib g++-multilib python3 locales)
# The network status tests read the status file with an outside JSON parser.
pkgs+=(nlohmann-json3-dev)
# The platform conformance suite runs platform/win32 and the checker, built
# for x86-64 Windows, under Wine. wine64 alone runs no 32-bit programs, and
# how it fails on one differs between machines; a 32-bit Wine would need a
# kernel that runs 32-bit programs, which not every machine has.
pkgs+=(wine64 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  # Another install on a fresh machine (its own first-boot one, or a second
  # build) may hold the package lock for a while: wait for it, not fail.
  lock=(-o DPkg::Lock::Timeout=900)
  $SUDO apt-get "${lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
