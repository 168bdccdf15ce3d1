#!/usr/bin/env bash
# Holds the Wine test's judgement of the shipped 32-bit checker against
# stand-ins for the Wines it may meet: the two ways an unable Wine has been
# seen to fail must pass, as must a Wine that runs the checker, and a Wine
# that prints a MATCH line without the markers line must fail every row.
# Needs build/host (golden_image, quorlatine-check); no Wine.
# The last line is "N passed, M failed, K skipped".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/checker_runs.sh"
host_bin=${QL_HOST_BIN:-$root/build/host/bin}
export QL_HOST_BIN=$host_bin
for tool in golden_image quorlatine-check; do
  [ -x "$host_bin/$tool" ] || { echo "no $host_bin/$tool (run ./build.sh first)"; echo "0 passed, 1 failed, 0 skipped"; exit 1; }
done
work=${QL_STANDIN_WORK:-$root/build/wine-standins}
checker_files
wine=$here/standin/wine64
cases_passed=0 cases_failed=0

# mode, then the verdict the judgement must give on every row
for c in "silent pass" "shellexecute pass" "runs pass" "match-only fail"; do
  read -r mode want <<<"$c"
  export QL_WINE_STANDIN=$mode
  passed=0 failed=0
  out=$(shipped_checker_runs "$work/QuorlatineCheck.exe"; echo "rows $passed $failed")
  read -r _ p f <<<"$(tail -n 1 <<<"$out")"
  rows=$((p + f))
  if { [ "$want" = pass ] && [ "$f" -eq 0 ] && [ "$p" -gt 0 ]; } ||
    { [ "$want" = fail ] && [ "$p" -eq 0 ] && [ "$f" -gt 0 ]; }; then
    cases_passed=$((cases_passed + 1))
    echo "[       OK ] ShippedCheckerJudgement.$mode: $want on all $rows rows"
  else
    cases_failed=$((cases_failed + 1))
    echo "[  FAILED  ] ShippedCheckerJudgement.$mode: wanted $want on all rows, got $p passed and $f failed"
    sed '$d' <<<"$out"
  fi
done
echo "$cases_passed passed, $cases_failed failed, 0 skipped"
[ "$cases_failed" -eq 0 ]
