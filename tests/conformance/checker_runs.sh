# Sourced by run_wine.sh and wine_standins.sh: the files the checker is run
# on, a run of the host's checker and a Windows one under $wine side by side,
# and the judgement of the shipped 32-bit checker's runs.
# Needs: host_bin (golden_image, quorlatine-check), wine, work; counts into
# passed and failed.

# The golden executables, files cut short, a text file and a path with
# non-ASCII characters, in a fresh $work.
checker_files() {
  rm -rf "$work"
  mkdir -p "$work/Vice City ü 日本 Ж"
  local b
  for b in 1.0EN Steam 1.1EN; do "$host_bin/golden_image" --exe "$b" "$work/golden $b.exe"; done
  cp "$work/golden Steam.exe" "$work/Vice City ü 日本 Ж/gta-vc.exe"
  head -c 300000 "$work/golden 1.0EN.exe" >"$work/sections cut.exe"
  head -c 200 "$work/golden 1.0EN.exe" >"$work/headers cut.exe"
  printf 'not an executable\r\n' >"$work/notes.txt"
}

# The host's checker and the Windows one at $1 on the same arguments, in
# $work: host_rc and wine_rc, host.out and host.err, and wine.out.lf and
# wine.err.lf with the Windows C runtime's CR LF read as LF.
run_both() {
  local exe=$1
  shift
  set +e
  (cd "$work" && "$host_bin/quorlatine-check" "$@" >host.out 2>host.err)
  host_rc=$?
  (cd "$work" && "$wine" "$exe" "$@" >wine.out 2>wine.err)
  wine_rc=$?
  set -e
  tr -d '\r' <"$work/wine.out" >"$work/wine.out.lf"
  tr -d '\r' <"$work/wine.err" >"$work/wine.err.lf"
}

# The shipped 32-bit checker at $1 under $wine, as a Linux player may try it.
# Whether a Wine can run a 32-bit program at all, and what one that cannot
# prints and returns instead, differs from machine to machine even for one
# package and version (nothing and 0, the code of a match; or a ShellExecuteEx
# complaint and 1). So only what a script that trusts a printed MATCH line
# relies on is held: a run that printed the markers line printed the host
# build's texts and exit code, and one that did not printed no MATCH line.
# What the Wine did is shown, never asserted.
shipped_checker_runs() {
  local check32=$1 name why first lines runs=0
  local -a args
  local version
  version=$("$wine" --version 2>/dev/null || true)
  for name in "golden 1.0EN.exe" "golden 1.1EN.exe" "notes.txt" ""; do
    runs=$((runs + 1))
    args=()
    [ -z "$name" ] || args=("$name")
    run_both "$check32" "${args[@]}"
    why=""
    if grep -q '^Plugin-SDK version markers: ' "$work/wine.out.lf"; then
      { [ "$host_rc" -eq "$wine_rc" ] && cmp -s "$work/host.out" "$work/wine.out.lf"; } ||
        why="it ran, but not as the host build (exit codes: host $host_rc, Wine $wine_rc)"
    elif grep -q 'MATCH' "$work/wine.out.lf"; then
      why="a MATCH line without the markers line"
    else
      lines=$(grep -c '' "$work/wine.out.lf" || true)
      first=$(head -n 1 "$work/wine.out.lf")
      echo "shipped checker under ${version:-this Wine}: ${name:-no argument}: no markers line" \
        "(exit $wine_rc, $lines lines on standard output${first:+, the first \"$first\"})"
    fi
    if [ -z "$why" ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "[  FAILED  ] Checker.ShippedUnderThisWine: ${name:-no argument}: $why"
      cat "$work/wine.out.lf"
    fi
  done
  echo "shipped checker under Wine: $runs runs, each held to print the host build's texts and exit code" \
    "with the markers line and no MATCH line without it"
}
