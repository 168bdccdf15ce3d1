#!/usr/bin/env bash
# Builds the Windows side of the platform conformance suite for x86-64 and runs
# it under Wine: the cases of tests/conformance/ over platform/win32, then the
# offline checker built from the deliverable's sources, whose texts and exit
# codes must equal the host build's on the same files.
# Usage: tests/conformance/run_wine.sh [--filter=Suite.Name | --build-only]
# Needs build/host (golden_image, quorlatine-check). The last line is
# "N passed, M failed, K skipped".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/checker_runs.sh"
out=${QL_WINE_BUILD:-$root/build/conformance-win64}
host_bin=${QL_HOST_BIN:-$root/build/host/bin}
filter=()
build_only=0
for a in "$@"; do
  case "$a" in
    --filter=*) filter=("$a") ;;
    --build-only) build_only=1 ;;
    *) echo "usage: $0 [--filter=Suite.Name | --build-only]"; exit 2 ;;
  esac
done

fail_setup() { echo "conformance under Wine: $1"; echo "0 passed, 1 failed, 0 skipped"; exit 1; }

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || fail_setup "wine64 is missing (Debian package wine64; scripts/install-deps.sh installs it)"
command -v x86_64-w64-mingw32-g++-win32 >/dev/null ||
  fail_setup "the x86-64 mingw compiler is missing (Debian package g++-mingw-w64-x86-64-win32)"

if [ ! -f "$out/build.ninja" ]; then
  # -O2: at -O3 this compiler warns of a false overlap in inlined string code.
  cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DQL_CONFORMANCE=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" >"$out.configure.log" 2>&1 ||
    { cat "$out.configure.log"; fail_setup "the x86-64 configure failed"; }
fi
cmake --build "$out" -j "${QL_WINE_JOBS:-$(nproc)}" --target QuorlatineConformance QuorlatineConformanceEcho \
  QuorlatineCheck64 >"$out.build.log" 2>&1 ||
  { tail -n 40 "$out.build.log"; fail_setup "the x86-64 build failed"; }
[ "$build_only" -eq 0 ] || exit 0
for tool in golden_image quorlatine-check; do
  [ -x "$host_bin/$tool" ] || fail_setup "no $host_bin/$tool (run ./build.sh first)"
done

# One prefix per build folder, made once: a fresh prefix takes seconds to a
# minute. Headless and quiet; Wine maps the UTF-8 names of the files through
# the locale, so the locale must be a UTF-8 one.
export WINEPREFIX=${QL_WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot -i >"$WINEPREFIX.boot.log" 2>&1 || { cat "$WINEPREFIX.boot.log"; fail_setup "wineboot failed"; }
fi
# Without a display Wine makes no window unless its null display driver is
# chosen; the window cases need windows (never shown).
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >"$WINEPREFIX.drivers.log" 2>&1 \
  || { cat "$WINEPREFIX.drivers.log"; fail_setup "the null display driver could not be chosen"; }
# The prefix's processes that are still up (a new prefix's, after wineboot)
# chose their display driver when they started and keep it: without waiting
# for them and their server to end, the cases would meet no driver at all.
# (A stand-in wine64 in front on PATH has no server beside it.)
server=$(dirname "$wine")/wineserver64
[ -x "$server" ] || server=/usr/lib/wine/wineserver64
[ -x "$server" ] || server=$(command -v wineserver || true)
[ -z "$server" ] || "$server" -w 2>/dev/null || true

passed=0 failed=0 skipped=0

# The cases over platform/win32.
log=$out/conformance.log
set +e
(cd "$out" && "$wine" ./QuorlatineConformance.exe "${filter[@]}") >"$log" 2>&1
rc=$?
set -e
tr -d '\r' <"$log" | grep -v -E -e '^\[ RUN ' -e '^[0-9]+ passed, [0-9]+ failed' || true
summary=$(tr -d '\r' <"$log" | grep -E '^[0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' | tail -n 1 || true)
if [ -z "$summary" ]; then
  echo "conformance under Wine: QuorlatineConformance.exe ended with $rc and no summary"
  failed=$((failed + 1))
else
  read -r p _ f _ s _ <<<"$summary"
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
  [ "$rc" -eq 0 ] || [ "$f" -gt 0 ] || failed=$((failed + 1))
fi

# The checker: the host build and the Windows build read the same files from
# the same folder by the same relative paths, so their texts must be equal
# byte for byte once the Windows C runtime's CR LF line ends are LF again.
if [ ${#filter[@]} -eq 0 ] || [[ "${filter[0]}" == *Checker* ]]; then
  work=$out/checker
  checker_files
  checked=0
  for name in "golden 1.0EN.exe" "golden Steam.exe" "golden 1.1EN.exe" "sections cut.exe" "headers cut.exe" \
    "no such file.exe" "notes.txt" "Vice City ü 日本 Ж/gta-vc.exe" "Vice City ü 日本 Ж"; do
    run_both "$out/QuorlatineCheck64.exe" "$name"
    checked=$((checked + 1))
    if [ "$host_rc" -eq "$wine_rc" ] && cmp -s "$work/host.out" "$work/wine.out.lf" &&
      cmp -s "$work/host.err" "$work/wine.err.lf"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "[  FAILED  ] Checker.SameAsHost: $name (exit codes: host $host_rc, Wine $wine_rc)"
      diff "$work/host.out" "$work/wine.out.lf" || true
      diff "$work/host.err" "$work/wine.err.lf" || true
    fi
  done
  echo "checker under Wine: $checked files, each compared with the host build's texts and exit code"

  check32=${QL_DIST:-$root/dist}/QuorlatineCheck.exe
  if [ ! -f "$check32" ]; then
    failed=$((failed + 1))
    echo "[  FAILED  ] Checker.ShippedUnderThisWine: no $check32 (run ./build.sh first)"
  else
    shipped_checker_runs "$check32"
  fi
fi

# Lets the prefix's server end before the test does.
[ -z "$server" ] || "$server" -w 2>/dev/null || true
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
