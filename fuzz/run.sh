#!/bin/sh
# Builds the fuzz targets and runs each for a bounded time: make fuzz [FUZZ_SECONDS=60].
# The corpus in the repository only seeds a working copy under the build folder.
set -u
seconds=${1:-60}
build=${FUZZ_BUILD:-build-fuzz}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
sh fuzz/deps.sh || exit 1
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 1
cmake --build "$build" || exit 1

status=0
summary=""
for t in free_format layout reader_search settings column_text gsas_raw pdcif instprm gsas_prm peaks_json; do
  work="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$work" "$findings"
  cp -n fuzz/corpus/$t/* "$work"/ 2>/dev/null
  case $t in
    reader_search) extra="-max_len=4096 -dict=fuzz/observation.dict" ;;
    column_text | gsas_raw | pdcif | instprm | gsas_prm) extra="-max_len=2048 -dict=fuzz/pattern.dict" ;;
    peaks_json) extra="-max_len=32768" ;;
    *) extra="-max_len=512" ;;
  esac
  log="$build/$t.log"
  echo "== fuzz_$t: $seconds s"
  "$build/fuzz_$t" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 $extra >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  found=$(ls "$findings" | wc -l)
  [ "$rc" -ne 0 ] && [ "$found" -eq 0 ] && found="1 (exit $rc, see $log)"
  [ "$rc" -ne 0 ] && status=1
  [ "$found" != 0 ] && status=1
  summary="$summary$(printf '%-22s executions: %10s   findings: %s' "fuzz_$t" "${runs:-?}" "$found")
"
done
echo
printf '%s' "$summary"
[ "$status" -ne 0 ] && echo "Findings are in $build/findings/<target>/; logs in $build/<target>.log"
exit $status
