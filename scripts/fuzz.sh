#!/usr/bin/env bash
# Builds the fuzz targets of every reader and decoder (tests/fuzz/) with clang,
# libFuzzer, AddressSanitizer and UBSan into build/fuzz, and runs each one.
#
# Without TARVEX_FUZZ_SECONDS this is the short run of scripts/test.sh: each
# target starts from a fresh copy of its seeds with a fixed random seed, so
# that every run tries the same inputs and a known open finding
# (tests/fuzz/open) does not fail it at random; it runs for
# TARVEX_FUZZ_SHORT_SECONDS (default 4) each. With TARVEX_FUZZ_SECONDS it is a
# long run: a random seed, and a corpus kept between runs that grows.
# A crash, leak, timeout (over 5 s for one input) or out-of-memory (over
# 2 GiB) fails the run and prints the reproducer's path.
#
#   TARVEX_FUZZ_TARGETS   the targets to run (default: all), e.g. "smiles sdf"
#   TARVEX_FUZZ_PARALLEL  targets run at once (default: the cores, at most 4)
#   TARVEX_JOBS           parallel compile jobs (default: every core)
#   TARVEX_FUZZ_PENDING=1 fuzz also the targets with an open crash (below)
#
# A long run grows its corpus in build/fuzz/corpus/<target>, seeded from
# tests/fuzz/seeds and tests/data (the short run uses build/fuzz/short/);
# a reproducer is run again by passing its path to the target:
# build/fuzz/tests/fuzz/fuzz_<target> <path>.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

fuzz_dir="$TARVEX_ROOT/tests/fuzz"
build_dir="${TARVEX_FUZZ_BUILD_DIR:-$TARVEX_ROOT/build/fuzz}"
if [ -n "${TARVEX_FUZZ_SECONDS:-}" ]; then
  seconds=$TARVEX_FUZZ_SECONDS
  run_dir=$build_dir
  seed_option=()
else
  seconds="${TARVEX_FUZZ_SHORT_SECONDS:-4}"
  run_dir=$build_dir/short
  rm -rf "$run_dir"
  seed_option=(-seed=20261219)
fi
all_targets=(smiles cx_smiles smarts cx_smarts molfile_v2000 molfile_v3000 sdf mol2 xyz inchi
             archive fingerprint_settings replacements pdb cif mmjson smirks embed_params
             tautomer_catalogue cid_selection avalon_molblock)
read -r -a targets <<<"${TARVEX_FUZZ_TARGETS:-${all_targets[*]}}"
# Targets with an open crash that is not ours to mend here (a library the
# project calls, with its reproducers kept as expected failures in
# tests/python/module/test_fuzz_findings.py) replay their corpus, which holds no
# crashing input, instead of fuzzing, so that a short run does not fail at
# random on a known fault. None at present.
pending=()
cores=$(nproc)
parallel="${TARVEX_FUZZ_PARALLEL:-$((cores < 4 ? cores : 4))}"

# One executable holds every target and compiles the libraries' sources in a
# few large units (tests/fuzz/CMakeLists.txt says why).
cmake -S "$TARVEX_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Fuzz \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DTARVEX_FUZZ=ON \
  -DTARVEX_BUILD_PYTHON=OFF -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF \
  >/dev/null
cmake --build "$build_dir" --target tarvex_fuzz_targets -j "${TARVEX_JOBS:-$cores}"

# seed <corpus> <file>: a copy named by its content, as libFuzzer names its own.
seed() {
  cp "$2" "$1/$(sha1sum "$2" | cut -d' ' -f1)"
}

# seed_lines <corpus> <file> [escapes]: one input per line; with escapes, "\n"
# in a line stands for a line break (the replacement tables span lines).
seed_lines() {
  local corpus=$1 file=$2 escapes=${3:-} line tmp
  tmp=$(mktemp)
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    if [ -n "$escapes" ]; then printf '%b' "$line" >"$tmp"; else printf '%s' "$line" >"$tmp"; fi
    seed "$corpus" "$tmp"
  done <"$file"
  rm -f "$tmp"
}

# fill_corpus <target> <corpus>: the hand-made seeds, then the project's test data.
fill_corpus() {
  local target=$1 corpus=$2 file
  if [ -d "$fuzz_dir/seeds/$target" ]; then
    for file in "$fuzz_dir/seeds/$target"/*; do seed "$corpus" "$file"; done
  fi
  if [ -f "$fuzz_dir/seeds/$target.txt" ]; then
    seed_lines "$corpus" "$fuzz_dir/seeds/$target.txt" \
      "$([ "$target" = replacements ] && echo escapes)"
  fi
  case $target in
    molfile_v2000 | molfile_v3000 | sdf)
      for file in "$TARVEX_ROOT"/tests/data/molfile/*.mol "$TARVEX_ROOT"/tests/data/molfile/*.sdf; do
        case $target:$(grep -c V3000 "$file" || true) in
          molfile_v2000:0 | molfile_v3000:[1-9]* | sdf:*) seed "$corpus" "$file" ;;
        esac
      done
      ;;
    avalon_molblock)
      # The MOL files of the tests, each read as a molecule's ("0") and as a
      # query's ("1").
      local tmp prefix
      tmp=$(mktemp)
      for file in "$TARVEX_ROOT"/tests/data/molfile/*.mol; do
        for prefix in 0 1; do
          { printf '%s' "$prefix"; cat "$file"; } >"$tmp"
          seed "$corpus" "$tmp"
        done
      done
      rm -f "$tmp"
      ;;
    smarts | cx_smarts)
      local patterns
      patterns=$(mktemp)
      grep -v '^#' "$TARVEX_ROOT/tests/data/smarts/roundtrip_patterns.smarts" | cut -f1 >"$patterns"
      seed_lines "$corpus" "$patterns"
      rm -f "$patterns"
      ;;
  esac
}

dict_of() {
  case $1 in
    molfile_v2000 | molfile_v3000) echo molfile ;;
    *) echo "$1" ;;
  esac
}

# run_target <target>: fuzzes one target; its log is <run dir>/logs/<target>.log.
run_target() {
  local target=$1
  local corpus="$run_dir/corpus/$target" artifacts="$run_dir/artifacts/$target/"
  local log="$run_dir/logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  fill_corpus "$target" "$corpus"
  local status=0 mode=(-max_total_time="$seconds")
  if [ "${TARVEX_FUZZ_PENDING:-0}" != 1 ] && [[ " ${pending[*]} " == *" $target "* ]]; then
    mode=(-runs=0)
  fi
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
    LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$fuzz_dir/lsan.supp}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$build_dir/tests/fuzz/fuzz_$target" "${mode[@]}" "${seed_option[@]}" -timeout=5 \
    -rss_limit_mb=2048 -malloc_limit_mb=2048 -print_final_stats=1 \
    -dict="$fuzz_dir/dict/$(dict_of "$target").dict" -artifact_prefix="$artifacts" \
    "$corpus" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $target FAILED (exit $status); the last lines of $log:"
    tail -n 40 "$log"
    grep -a -h 'Test unit written to' "$log" | sed "s|^.*Test unit written to |fuzz: $target reproducer: |"
    return 1
  fi
  echo "fuzz: $target ok, $(grep -a -m1 -o 'stat::number_of_executed_units: [0-9]*' "$log" |
    grep -o '[0-9]*$') inputs ($([ "${mode[0]}" = -runs=0 ] && echo "corpus replayed: open crash" ||
    echo "${seconds} s")), corpus $(find "$corpus" -type f | wc -l) files"
}

failed=()
pids=()
names=()
# Reaps the oldest running target and records a failure.
reap() {
  if ! wait "${pids[0]}"; then failed+=("${names[0]}"); fi
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
}
for target in "${targets[@]}"; do
  ((${#pids[@]} < parallel)) || reap
  run_target "$target" &
  pids+=($!)
  names+=("$target")
done
while ((${#pids[@]})); do reap; done

if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${seconds} s each without a finding"
