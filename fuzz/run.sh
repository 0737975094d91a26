#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz/ and runs each of them
# for the given time, several at once, starting from the seeds in fuzz/corpus/<target>/.
# Usage: fuzz/run.sh [seconds per target, default 60] [target...]   (default: all)
# The growing corpora stay in build-fuzz/corpus/, crash files go to build-fuzz/crashes/.
# ORVANE_FUZZ_JOBS sets how many run at once (default: the number of processors).
# Needs clang and libFuzzer: bash scripts/install-deps.sh fuzz
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
out="$root/build-fuzz"

command -v clang++ >/dev/null || {
  echo "fuzz/run.sh needs clang: bash scripts/install-deps.sh fuzz" >&2
  exit 1
}
mkdir -p "$out"
cmake -S "$root" -B "$out" -G Ninja -DORVANE_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$out/configure.log" 2>&1 || {
  cat "$out/configure.log" >&2
  exit 1
}
echo "== building the fuzz targets in build-fuzz/"
ninja -C "$out" fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

# The URL parser also starts from every input of the URL conformance data, when node (which
# the tests need anyway) can read it.
url_seeds="$out/seeds/url"
rm -rf "$url_seeds"
mkdir -p "$url_seeds"
if command -v node >/dev/null; then
  node - "$root/tests/data/urltestdata.json" "$url_seeds" <<'JS'
const fs = require("fs");
const [data, dir] = process.argv.slice(2);
JSON.parse(fs.readFileSync(data, "utf8")).forEach((c, i) => {
  if (typeof c !== "object") return;
  const seed = c.base ? c.base + "\n" + c.input : c.input;
  fs.writeFileSync(`${dir}/wpt${i}`, Buffer.from(seed, "utf8"));
});
JS
fi

jobs=${ORVANE_FUZZ_JOBS:-$(nproc)}
echo "== running ${#targets[@]} targets for ${seconds} s each, $jobs at once"
mkdir -p "$out/crashes" "$out/logs"
run_one() {
  local name=$1
  local corpus="$out/corpus/$name"
  mkdir -p "$corpus"
  local extra=()
  [ "$name" = url ] && extra+=("$url_seeds")
  "$out/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/crashes/$name-" \
    "$corpus" "$root/fuzz/corpus/$name" "${extra[@]}" >"$out/logs/$name.log" 2>&1
}
# Each run leaves its exit status in a file: the throttle's `jobs` reaps finished runs, and a
# reaped run can no longer be waited for by its pid.
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
  rm -f "$out/logs/$name.status"
  (
    status=0
    run_one "$name" || status=$?
    echo "$status" >"$out/logs/$name.status"
  ) &
done
wait

failed=0
printf '%-18s %12s %8s  %s\n' target execs corpus result
for name in "${targets[@]}"; do
  status=$(cat "$out/logs/$name.status" 2>/dev/null || echo "none")
  result=ok
  [ "$status" = 0 ] || { result="FAILED, status $status (see build-fuzz/logs/$name.log)"; failed=1; }
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$name.log" | tail -n 1)
  size=$(find "$out/corpus/$name" -type f | wc -l)
  printf '%-18s %12s %8s  %s\n' "$name" "${execs:-?}" "$size" "$result"
  [ "$result" = ok ] || tail -n 30 "$out/logs/$name.log" >&2
done
exit "$failed"
