#!/bin/sh
# The program built with Debian's emscripten for node (build-web/magnolite.js, one file with the
# wasm inside), run on the golden fixtures: the results file must match the golden file byte for
# byte, the exit status must be the same, and the JSON document (--json) must match the native
# program's byte for byte. The console is not compared: the C library of emscripten calls every
# standard stream a terminal, so the window-title sequence comes first on standard output.
# The in-memory k searches of tests/golden/ksearch, built for node too (build-web/ksearch_goldens.js),
# must give those golden results files and consoles byte for byte.
# The same build makes the page in the browser, build-web/site/index.html (web/CMakeLists.txt).
# The native program is NATIVE_EXE (make test passes its own), else the program alone built in
# build-run as make run builds it.
set -eu
cd "$(dirname "$0")/.."
build=${WEB_BUILD:-build-web}
sh tools/web_deps.sh
# The optimizer of the link step is JavaScript and needs Debian's acorn module.
export NODE_PATH=/usr/share/nodejs
# The program's own link options for node are set in CMakeLists.txt, the page's in web/.
link="-fexceptions -sALLOW_MEMORY_GROWTH=1"
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAGNOLITE_TESTS=OFF \
  -DMAGNOLITE_BENCH=OFF -DMAGNOLITE_PYTHON=OFF -DMAGNOLITE_WERROR=ON \
  -DCMAKE_CXX_FLAGS=-fexceptions "-DCMAKE_EXE_LINKER_FLAGS=$link" ${CMAKE_FLAGS:-}
cmake --build "$build" -j "${JOBS:-2}" --target magnolite ksearch_goldens site

native=${NATIVE_EXE:-}
if [ -z "$native" ]; then
  run_build=${RUN_BUILD:-build-run}
  cmake -S . -B "$run_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAGNOLITE_TESTS=OFF \
    -DMAGNOLITE_BENCH=OFF -DMAGNOLITE_UNITY_BUILD=ON ${CMAKE_FLAGS:-}
  cmake --build "$run_build" -j "${JOBS:-2}" --target magnolite
  native=$(pwd)/$run_build/magnolite
fi

exe=$(pwd)/$build/magnolite.js
scratch=$(pwd)/scratch/web
rm -rf "$scratch"
passed=0
failed=0
fail() {
  failed=$((failed + 1))
  echo "FAILED $*"
}
# The program $1 on the fixture $2 in the folder $3 with the options $4; its exit status in $got.
run() {
  mkdir -p "$3"
  cp "$2" "$3/"
  got=0
  (cd "$3" && VERIDANE="$3/settings" $1 $4 --json "$(basename "$2" .sat)" </dev/null \
    >stdout.txt 2>stderr.txt) || got=$?
}
# fixture, golden stem, exit status, options
n=0
while read -r src golden status options; do
  stem=$(basename "$src" .sat)
  n=$((n + 1))
  dir=$scratch/$n-$stem
  run "$native" "$src" "$dir/native" "$options"
  run "node $exe" "$src" "$dir/wasm" "$options"
  if [ "$got" != "$status" ]; then
    fail "$stem $options: exit status $got (expected $status)"
  elif ! cmp "$dir/wasm/$stem.sup" "tests/golden/$golden.sup"; then
    fail "$stem $options: the results file"
  elif [ -e "$dir/native/$stem.json" ] || [ -e "$dir/wasm/$stem.json" ]; then
    if cmp "$dir/wasm/$stem.json" "$dir/native/$stem.json"; then
      passed=$((passed + 1))
    else
      fail "$stem $options: the JSON document against the native program's"
    fi
  else
    passed=$((passed + 1))
  fi
done <<LIST
examples/mno_antiferro.sat examples/mno_antiferro 0
examples/mno_antiferro.sat examples/mno_antiferro 0 --threads 4
examples/holmium_cone.sat examples/holmium_cone 0
examples/holmium_cone.sat examples/holmium_cone 0 --threads 4
examples/cuo_monoclinic.sat examples/cuo_monoclinic 0
tests/data/echo_2theta.sat reader/echo_2theta 0
tests/data/nobs0.sat reader/nobs0 0
tests/data/missing_observation.sat reader/missing_observation 1
tests/data/missing_divisions_record.sat reader/missing_divisions_record 1
tests/data/strict_k2.sat reader/strict_k2 2
tests/data/bad_dstar.sat reader/bad_dstar 1
tests/data/echo_dstar.sat reader/echo_dstar 0
tests/data/nobs40.sat reader/nobs40 0
tests/data/empty.sat reader/empty 1
tests/data/too_many_observations.sat reader/too_many_observations 1
tests/data/missing_cell_record.sat reader/missing_cell_record 1
tests/data/missing_multiplier_record.sat reader/missing_multiplier_record 1
tests/data/missing_lattice_record.sat reader/missing_lattice_record 1
tests/data/missing_k_conditions_record.sat reader/missing_k_conditions_record 1
tests/data/missing_k_ranges_record.sat reader/missing_k_ranges_record 1
tests/data/missing_r_max_record.sat reader/missing_r_max_record 1
tests/data/bad_obs.sat reader/bad_obs 1
examples/holmium_few_peaks.sat examples/holmium_few_peaks_fom 0 --fom
examples/mno_three_peaks.sat examples/mno_three_peaks_fom 0 --fom
examples/impurity_line.sat measured/impurity_line_unexplained 0 --max-unexplained=1 --fom
tests/data/impurity_cell.sat measured/impurity_cell_unexplained 0 --max-unexplained=1
tests/data/impurity_no_cell.sat measured/impurity_no_cell 1
tests/data/zero_offset_cell.sat measured/zero_offset_cell 0 --zero=0.04
LIST

# The in-memory k searches: every file written is a golden file, and every golden file written.
kdir=$scratch/ksearch
mkdir -p "$kdir"
node "$(pwd)/$build/ksearch_goldens.js" "$kdir" >/dev/null || fail "ksearch_goldens: exit status $?"
for golden in tests/golden/ksearch/*; do
  if cmp "$kdir/$(basename "$golden")" "$golden"; then
    passed=$((passed + 1))
  else
    fail "in-memory k search: $golden"
  fi
done
for written in "$kdir"/*; do
  [ -e "tests/golden/ksearch/$(basename "$written")" ] || fail "no golden file for $written"
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
