#!/usr/bin/env bash
# Builds the fuzz configuration and runs every fuzz target side by side for
# MINUTES each (default 1), with AddressSanitizer and UBSan:
#   scripts/fuzz.sh [MINUTES]
# Each target grows a work corpus of its own in build-fuzz/fuzz-work/<target>,
# seeded from the seeds its build made (build-fuzz/fuzz/<folder>/seeds/*) and
# the samples kept in fuzz/<folder>/corpus/*; the work corpus is kept between
# runs, so a later run starts where the last one stopped. What a target finds
# (crash-, leak-, timeout-, oom- inputs, each with the sanitizer's report as
# <input>.txt) goes to build-fuzz/fuzz-findings/<target>/; a finding of an
# earlier run that no longer fails moves to fixed/ there. Prints per target
# the executions, the corpus size and whether it crashed; exits non-zero when
# any target found something. Reproduce a finding with
#   build-fuzz/fuzz/<folder>/<target> build-fuzz/fuzz-findings/<target>/<input>
# JOBS=N targets at a time (default: every core); TARGETS="fuzz_a fuzz_b"
# runs only those.
set -euo pipefail
cd "$(dirname "$0")/.."

MINUTES=${1:-1}
[[ $MINUTES =~ ^[0-9]+$ && $MINUTES -gt 0 ]] || { echo "usage: scripts/fuzz.sh [MINUTES]" >&2; exit 2; }
BUILD=build-fuzz
JOBS=${JOBS:-$(nproc)}
WORK=$BUILD/fuzz-work
FINDINGS=$BUILD/fuzz-findings

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS"

mapfile -t targets < <(find "$BUILD/fuzz" -type f -name 'fuzz_*' -perm -u+x | sort)
if [[ -n ${TARGETS:-} ]]; then
  mapfile -t targets < <(printf '%s\n' "${targets[@]}" | grep -E "/($(echo "$TARGETS" | tr ' ' '|'))\$" || true)
fi
((${#targets[@]})) || { echo "fuzz: no fuzz target was built" >&2; exit 1; }
mkdir -p "$WORK" "$FINDINGS"

# Qt and the libraries keep some allocations until exit; libFuzzer's own
# leak check still looks at what each input leaves behind.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_target() {
  local target=$1 name folder corpora=() dir
  name=$(basename "$target")
  folder=$(dirname "$target")
  for dir in "$folder"/seeds/* fuzz/"$(basename "$folder")"/corpus/*; do
    [[ -d $dir ]] && corpora+=("$dir")
  done
  mkdir -p "$WORK/$name" "$FINDINGS/$name"
  # What an earlier run found and now passes has been mended: kept aside in
  # fixed/, so that only what still fails is reported.
  local found
  for found in "$FINDINGS/$name"/{crash,leak,timeout,oom}-*; do
    [[ -f $found && $found != *.txt ]] || continue
    if timeout 120 "$target" -timeout=60 "$found" >/dev/null 2>&1; then
      mkdir -p "$FINDINGS/$name/fixed"
      mv "$found" "$found.txt" "$FINDINGS/$name/fixed/" 2>/dev/null || true
    fi
  done
  # The targets' own output (traces of refused input) is closed; libFuzzer
  # keeps writing its log. A finding is run again below for its report.
  # Running bytecode takes more than libFuzzer's default 2 GB bound under ASan.
  "$target" -max_total_time=$((MINUTES * 60)) -timeout=60 -rss_limit_mb=4096 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$FINDINGS/$name/" "$WORK/$name" "${corpora[@]}" >"$WORK/$name.log" 2>&1 || true
  for found in "$FINDINGS/$name"/{crash,leak,timeout,oom}-*; do
    [[ -f $found && $found != *.txt && ! -f $found.txt ]] || continue
    timeout 120 "$target" -timeout=60 "$found" >"$found.txt" 2>&1 || true
  done
}

echo "fuzz: ${#targets[@]} targets, $MINUTES min each, $JOBS at a time" >&2
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= JOBS)); do wait -n || true; done
  echo "fuzz: $(basename "$target") started" >&2
  run_target "$target" &
done
wait

failed=0
printf '%-30s %12s %8s  %s\n' target executions corpus result
for target in "${targets[@]}"; do
  name=$(basename "$target")
  execs=$(grep -ho 'stat::number_of_executed_units: [0-9]*' "$WORK/$name.log" | awk '{print $2}' | tail -n 1)
  corpus=$(find "$WORK/$name" -type f | wc -l)
  shopt -s nullglob
  findings=("$FINDINGS/$name"/{crash,leak,timeout,oom}-*)
  shopt -u nullglob
  result="no crash"
  reports=()
  for f in "${findings[@]}"; do [[ $f == *.txt ]] || reports+=("$f"); done
  if ((${#reports[@]})); then
    result="FOUND ${#reports[@]}: ${reports[*]}"
    failed=1
  elif [[ -z $execs ]]; then
    result="did not run to the end (log: $WORK/$name.log)"
    failed=1
  fi
  printf '%-30s %12s %8s  %s\n' "$name" "${execs:--}" "$corpus" "$result"
done
echo "fuzz: findings in $FINDINGS (each input's report beside it as .txt)" >&2
exit "$failed"
