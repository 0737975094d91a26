#!/bin/sh
# Builds the URL parser fuzzer (clang, libFuzzer, ASan, UBSan) from its sources and runs it.
# Usage: fuzz/run-url-fuzz.sh [seconds]   (default 60)
# The binary, the growing corpus and any crash files go to build-fuzz/ in the source tree
# (FUZZ_OUT overrides it). Not part of the CMake build or CI.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_OUT:-$root/build-fuzz}
mkdir -p "$out/corpus" "$out/crashes"

base="$root/src/base"
clang++ -std=c++2b -g -O1 \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -include "$root/fuzz/std_expected_shim.h" -I"$root/src" \
  "$root/fuzz/url_fuzz.cpp" \
  "$base/url.cpp" "$base/url_origin.cpp" "$base/url_parser.cpp" "$base/url_host.cpp" \
  "$base/url_ip.cpp" "$base/idna.cpp" "$base/punycode.cpp" "$base/percent_encode.cpp" \
  "$base/utf8_repair.cpp" \
  $(pkg-config --cflags --libs libidn2) \
  -o "$out/url_fuzz"

# Seeds: a few shapes the parser must know, so the run does not start from nothing.
seeds="$out/seeds"
mkdir -p "$seeds"
i=0
for s in 'http://user:pass@host:8080/a/../b?q=1#f' 'http://[::ffff:1.2.3.4]/' \
         'http://0x7f.1/' 'file:///C:/x/../y' 'sc://h/p?q#f' 'data:text/plain,x y' \
         'http://b%C3%BCcher.de/' 'blob:https://a/b' "$(printf 'http://a/b/c\n../d')" \
         'http://xn--bcher-kva.de/' 'non-special:/.//p'; do
  printf '%s' "$s" > "$seeds/seed$i"
  i=$((i + 1))
done

# The shared conformance inputs, when they and python3 are at hand.
data="$root/../shared/testdata/urltestdata.json"
if [ -f "$data" ] && command -v python3 >/dev/null; then
  python3 - "$data" "$seeds" <<'PY'
import json, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
# Lone surrogates cannot be written as UTF-8; a browser would see U+FFFD there.
text = re.sub(r"\\u[dD][89a-fA-F][0-9a-fA-F]{2}", r"\\uFFFD", text)
for i, case in enumerate(json.loads(text)):
    if isinstance(case, dict):
        seed = case["input"] if not case.get("base") else case["base"] + "\n" + case["input"]
        open(f"{sys.argv[2]}/wpt{i}", "wb").write(seed.encode("utf-8", "replace"))
PY
fi

cd "$out/crashes"
exec "$out/url_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  "$out/corpus" "$seeds"
