#!/usr/bin/env bash
# Builds the deliverables into dist/ and the host libraries, tests and tools into build/host/.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/host -j "$jobs"

cmake -S . -B build/cross -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build build/cross -j "$jobs"

mkdir -p dist
cp build/cross/Quorlatine.asi dist/Quorlatine.asi
cp build/cross/QuorlatineCheck.exe dist/QuorlatineCheck.exe
cp package/Quorlatine.ini dist/Quorlatine.ini
i686-w64-mingw32-strip dist/Quorlatine.asi dist/QuorlatineCheck.exe
echo "built: dist/Quorlatine.asi dist/QuorlatineCheck.exe dist/Quorlatine.ini"
