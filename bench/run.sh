#!/usr/bin/env bash
# Builds the release binary, the job's floor and the scanner benchmark, then
# prints in one run:
#   1. tallyx -s -c, on its default read path and with TALLYX_IO=read,
#      against the two floors (bench/line_end_floor: a listing walk, workers
#      that open, read and count line ends with memchr, with the blocking
#      calls or through an io_uring each) and against find | xargs wc -l,
#      over the same selected files of a copy of /usr/include and of a tree
#      of many tiny files, at 1, 2, 4 and 8 threads and the default, warm and
#      cold (the files evicted before each run; medians of the five run in
#      turn); system time at the default; the default against 8 threads with
#      4 busy processes beside; the default on two cores against one thread;
#      peak memory; two large files first and last against the same in the
#      middle; one 64 MiB file; small runs;
#   2. the scanner benchmark (Google Benchmark): ns per byte of each form of
#      the headers at each vector width, against memchr over the same bytes
#      and against the plain form, and the rescanning inputs against ordinary code;
#   3. inputs built to make a longest-match scanner rescan: time per byte
#      against ordinary code of the same size, and the run's peak memory at
#      16 threads;
#   4. verbose output of a tree of many small files, against a quiet run.
# Usage: [TALLYX_BENCH_PEER=other/tallyx] bench/run.sh [runs] [pathological-size-MiB] [small-files]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
size_mib=${2:-64}
small_files=${3:-100000}

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLYX_TESTS=OFF -DTALLYX_BENCHMARKS=ON >/dev/null
cmake --build build-release >/dev/null
tallyx=$PWD/build-release/tallyx

work=$(mktemp -d /tmp/tallyx-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Wall time in nanoseconds of one run of a command.
time_once() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(( end - start ))
}

# The median of the numbers on standard input, in seconds.
median_seconds() { sort -n | awk '{a[NR]=$1} END {printf "%.4f", a[int((NR+1)/2)]/1e9}'; }

# Median wall time in seconds of a command run $runs times.
median() {
    for _ in $(seq "$runs"); do time_once "$@"; done | median_seconds
}

# Runs two commands alternately $runs times each, so that both meet the same
# conditions on a shared machine; prints both medians.
paired_medians() {
    local first=$1 second=$2 a=() b=()
    for _ in $(seq "$runs"); do
        a+=("$(time_once bash -c "$first")")
        b+=("$(time_once bash -c "$second")")
    done
    echo "$(printf '%s\n' "${a[@]}" | median_seconds) $(printf '%s\n' "${b[@]}" | median_seconds)"
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo

echo "== 1. whole run: tallyx -s -c against the floors (bench/line_end_floor, read() and io_uring) and wc -l, same files"
floor=$PWD/build-release/bench/line_end_floor
cores=$(nproc)
cp -r /usr/include "$work/include"
mkdir -p "$work/tiny"
python3 - "$work/tiny" "$small_files" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for d in range(count // 1000 + 1):
    sub = os.path.join(root, "d%03d" % d)
    os.makedirs(sub, exist_ok=True)
    for i in range(min(1000, count - d * 1000)):
        with open(os.path.join(sub, "f%04d.c" % i), "w") as f:
            f.write("int f(void)\n{\n    return 0; // zero\n}\n")
PY
# The files tallyx selects: regular files (or links to them) with a C/C++ extension, any case.
select_files() {
    find . \( -type f -o \( -type l -xtype f \) \) \
        \( -iname '*.cpp' -o -iname '*.cxx' -o -iname '*.hpp' -o -iname '*.h' -o -iname '*.c' \) -print0
}
wc_run() { select_files | xargs -0 wc -l; }
evict() {
    select_files | python3 -c '
import os, sys
for name in sys.stdin.buffer.read().split(b"\0"):
    if name:
        fd = os.open(name, os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)'
}
ratio() { awk "BEGIN {printf \"%.2f\", $1 / $2}"; }
# With TALLYX_BENCH_PEER naming another build of tallyx (the one before a
# change), both run in turn on the same trees, warm, at one thread and the
# default, and their reports are compared.
peer=${TALLYX_BENCH_PEER:-}
if [ -n "$peer" ]; then
    echo "-- against the peer build $peer (warm; paired medians)"
    for tree in include tiny; do
        cd "$work/$tree"
        for setting in TALLYX_THREADS=1 ""; do
            same="reports identical"
            cmp -s <(env $setting "$tallyx" -s -v -c 2>&1) <(env $setting "$peer" -s -v -c 2>&1) || same="REPORTS DIFFER"
            read -r t_this t_peer < <(paired_medians "$setting '$tallyx' -s -c" "$setting '$peer' -s -c")
            echo "$tree, ${setting:-default threads}: this ${t_this} s, peer ${t_peer} s ($(ratio "$t_this" "$t_peer")x), $same"
        done
        cd - >/dev/null
    done
    echo
fi
# Runs tallyx (its default read path, then TALLYX_IO=read), the read()
# floor, the io_uring floor and wc -l in turn $runs times, each after
# evicting the files when $cold is set; prints the five medians.
five_medians() {
    local threads=$1 cold=$2 a=() b=() c=() d=() e=() setting="" floor_threads=$1
    if [ "$threads" = default ]; then floor_threads=$cores; else setting="TALLYX_THREADS=$threads"; fi
    for _ in $(seq "$runs"); do
        [ -n "$cold" ] && evict; a+=("$(time_once bash -c "$setting '$tallyx' -s -c")")
        [ -n "$cold" ] && evict; b+=("$(time_once bash -c "$setting TALLYX_IO=read '$tallyx' -s -c")")
        [ -n "$cold" ] && evict; c+=("$(time_once "$floor" "$floor_threads" . read)")
        [ -n "$cold" ] && evict; d+=("$(time_once "$floor" "$floor_threads" . ring)")
        [ -n "$cold" ] && evict; e+=("$(time_once bash -c "$(declare -f select_files wc_run); wc_run")")
    done
    for times in "${a[*]}" "${b[*]}" "${c[*]}" "${d[*]}" "${e[*]}"; do
        printf '%s ' "$(printf '%s\n' $times | median_seconds)"
    done
    echo
}
# The median system time of a command, in seconds.
median_system() {
    for _ in $(seq "$runs"); do /usr/bin/time -f '%S' bash -c "$1" 2>&1 >/dev/null | tail -1; done |
        sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]}'
}
for tree in include tiny; do
    cd "$work/$tree"
    files=$(select_files | tr -cd '\0' | wc -c)
    bytes=$(select_files | xargs -0 cat | wc -c)
    echo "-- $tree: $files files, $bytes bytes, $cores cores"
    "$tallyx" -s -c >/dev/null; wc_run >/dev/null  # warm the page cache
    for cache in warm cold; do
        cold=""; [ "$cache" = cold ] && cold=1
        declare -A seconds=()
        for threads in 1 2 4 8 default; do
            read -r t_tallyx t_read t_floor t_ring t_wc < <(five_medians "$threads" "$cold")
            seconds[$threads]=$t_tallyx
            printf '%s threads %-8s tallyx: %s s  TALLYX_IO=read: %s s  read() floor: %s s  io_uring floor: %s s' \
                "$cache" "$threads" "$t_tallyx" "$t_read" "$t_floor" "$t_ring"
            printf '  wc -l: %s s   tallyx/read() floor: %s  tallyx/io_uring floor: %s  read/read() floor: %s  tallyx/wc: %s\n' \
                "$t_wc" "$(ratio "$t_tallyx" "$t_floor")" "$(ratio "$t_tallyx" "$t_ring")" \
                "$(ratio "$t_read" "$t_floor")" "$(ratio "$t_tallyx" "$t_wc")"
        done
        echo "$cache: 2 threads / 1 thread: $(ratio "${seconds[2]}" "${seconds[1]}")   default / 8 threads:" \
             "$(ratio "${seconds[default]}" "${seconds[8]}")"
    done
    s_tallyx=$(median_system "'$tallyx' -s -c")
    s_floor=$(median_system "'$floor' $cores . read")
    echo "$tree: system time at the default: tallyx ${s_tallyx} s   read() floor ${s_floor} s" \
         "  ratio: $(ratio "$s_tallyx" "$s_floor")"
    # A busy machine: 4 processes that spin, started and stopped here.
    busy=()
    for _ in 1 2 3 4; do (while :; do :; done) & busy+=($!); done
    read -r t_default t_eight < <(paired_medians "'$tallyx' -s -c" "TALLYX_THREADS=8 '$tallyx' -s -c")
    kill "${busy[@]}" 2>/dev/null; wait "${busy[@]}" 2>/dev/null || true
    echo "$tree, 4 busy processes beside: default: ${t_default} s   8 threads: ${t_eight} s" \
         "  ratio: $(ratio "$t_default" "$t_eight")"
    cd - >/dev/null
done
cd "$work/include"
if command -v taskset >/dev/null; then
    read -r t_default t_one < <(paired_medians "taskset -c 0,1 '$tallyx' -s -c" \
                                               "TALLYX_THREADS=1 taskset -c 0,1 '$tallyx' -s -c")
    echo "two cores (taskset -c 0,1), include: default: ${t_default} s   one thread: ${t_one} s" \
         "  ratio: $(ratio "$t_default" "$t_one")"
fi
peak=$(TALLYX_THREADS=16 /usr/bin/time -f '%M' "$tallyx" -s -c 2>&1 >/dev/null | tail -1)
echo "peak memory at 16 threads, include: $(awk "BEGIN {printf \"%.1f\", $peak / 1024}") MiB"
peak=$(cd "$work/tiny" && TALLYX_THREADS=16 /usr/bin/time -f '%M' "$tallyx" -s -c 2>&1 >/dev/null | tail -1)
echo "peak memory at 16 threads, tiny: $(awk "BEGIN {printf \"%.1f\", $peak / 1024}") MiB"
# Two 100 MiB files among 59 of 2 MiB: first and last in the report, or both in the middle.
mkdir -p "$work/big"
while [ "$(stat -c %s "$work/big/headers.h" 2>/dev/null || echo 0)" -lt $((100 << 20)) ]; do
    select_files | xargs -0 cat >>"$work/big/headers.h"
done
for layout in edges middle; do
    mkdir -p "$work/$layout"
    for i in $(seq -w 0 60); do head -c $((2 << 20)) "$work/big/headers.h" >"$work/$layout/f$i.c"; done
done
head -c $((100 << 20)) "$work/big/headers.h" >"$work/edges/f00.c"; cp "$work/edges/f00.c" "$work/edges/f60.c"
cp "$work/edges/f00.c" "$work/middle/f29.c"; cp "$work/edges/f00.c" "$work/middle/f31.c"
read -r t_edges t_middle < <(paired_medians "'$tallyx' -d '$work/edges' c" "'$tallyx' -d '$work/middle' c")
echo "two 100 MiB files first and last: ${t_edges} s   in the middle: ${t_middle} s   ratio: $(ratio "$t_edges" "$t_middle")"
# One big file: 64 MiB of headers, one thread, against the floor's memchr loop
# over the same 128 KiB reads at one thread, and against wc -l.
truncate -s $((64 << 20)) "$work/big/headers.h"
read -r t_big t_big_floor < <(paired_medians "TALLYX_THREADS=1 '$tallyx' -d '$work/big' h" "'$floor' 1 '$work/big'")
read -r t_big_wc _ < <(paired_medians "wc -l '$work/big/headers.h'" true)
echo "one 64 MiB file of headers, one thread: tallyx: ${t_big} s   floor: ${t_big_floor} s   wc -l: ${t_big_wc} s" \
     "  tallyx/floor: $(ratio "$t_big" "$t_big_floor")   tallyx/wc: $(ratio "$t_big" "$t_big_wc")"
rm -rf "$work/big" "$work/edges" "$work/middle"
# Small runs: an empty directory and one small file, one thread and the default.
mkdir -p "$work/empty" "$work/one"
printf 'int main(void)\n{\n    return 0;\n}\n' >"$work/one/main.c"
for place in empty one; do
    read -r t_default t_one < <(paired_medians "'$tallyx' -d '$work/$place' c" "TALLYX_THREADS=1 '$tallyx' -d '$work/$place' c")
    echo "small run ($place): default: ${t_default} s   one thread: ${t_one} s"
done
cd - >/dev/null
echo

echo "== 2. scanner alone, in memory, one thread (Google Benchmark): ns per byte"
./build-release/bench/scanner_bench --benchmark_min_time=0.5 --benchmark_format=json 2>/dev/null >"$work/scanner.json"
python3 - "$work/scanner.json" <<'PY'
import json, sys
results = {b["name"].split("_mean")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
           if "error_occurred" not in b and "ns_per_byte" in b}
ns = {name: b["ns_per_byte"] for name, b in results.items()}
forms = ["headers", "comments", "crlf", "escaped_literals"]
widths = ["portable", "sse2", "avx2"]
print("%-17s %8s %9s %9s %9s %12s %14s" % ("form", "memchr", *widths, "best/memchr", "best/headers"))
best_headers = None
for i, form in enumerate(forms):
    per_width = [ns.get("fast/%d/%d" % (i, w)) for w in range(3)]
    best = min(v for v in per_width if v is not None)
    if form == "headers": best_headers = best
    memchr = ns["line_ends_by_memchr/%d" % i]
    print("%-17s %8.3f %9s %9s %9s %11.2fx %13.2fx" % (form, memchr,
          *["%.3f" % v if v is not None else "-" for v in per_width], best / memchr, best / best_headers))
print("plain table walk, headers: %.3f ns/byte" % ns["plain/0"])
for name, b in results.items():
    if name.startswith("real_tree/"):
        print("real tree %-40s %6.3f ns/byte  %5.2fx the headers" % (b.get("label", name), b["ns_per_byte"], b["ns_per_byte"] / best_headers))
ordinary = ns["pathological_fast/0"]
for name, b in results.items():
    if name.startswith("pathological_fast/"):
        print("%-32s %6.3f ns/byte  %5.2fx ordinary code" % (b.get("label", name), b["ns_per_byte"], b["ns_per_byte"] / ordinary))
PY
echo

echo "== 3. inputs built to defeat a longest-match scanner, ${size_mib} MiB each"
mkdir -p "$work/patho"
python3 - "$work/patho" "$size_mib" <<'PY'
import os, sys
root, size = sys.argv[1], int(sys.argv[2]) << 20
def make(name, head, unit, tail=b""):
    with open(os.path.join(root, name), "wb") as f:
        f.write(head)
        written = len(head)
        block = unit * (1 << 20 // max(1, len(unit)))
        while written < size:
            chunk = block[: size - written]
            f.write(chunk)
            written += len(chunk)
        f.write(tail)
make("ordinary_code.c", b"", b"    total += compute(a, b); /* sum */ // note\n")
make("cpp_comment_without_line_end.c", b"//", b"abcdefgh")
make("cpp_comment_over_lone_crs.c", b"// a\r", b"code();\r")
make("long_segment_after_last_cr.c", b"// a\r", b"x")
make("white_space_run.c", b"", b" ", b"x")
make("unterminated_literal.c", b"\"", b"abc")
make("unterminated_c_comment.c", b"/*", b"abc ")
make("asterisks_in_c_comment.c", b"/*", b"*")
make("backslashes_in_literal.c", b"\"", b"\\\\")
PY
base=""
for f in ordinary_code cpp_comment_without_line_end cpp_comment_over_lone_crs long_segment_after_last_cr \
         white_space_run unterminated_literal unterminated_c_comment asterisks_in_c_comment backslashes_in_literal; do
    mkdir -p "$work/one/$f"; mv "$work/patho/$f.c" "$work/one/$f/"
    t=$(median "$tallyx" -d "$work/one/$f" c)
    peak=$(TALLYX_THREADS=16 /usr/bin/time -f '%M' "$tallyx" -d "$work/one/$f" c 2>&1 >/dev/null | tail -1)
    [ -z "$base" ] && base=$t
    printf '%-32s %8.4f s  %6.2f ns/byte  %5.2fx ordinary  peak %6.1f MiB\n' "$f" "$t" \
        "$(awk "BEGIN {print $t * 1e9 / ($size_mib * 1048576)}")" "$(awk "BEGIN {print $t / $base}")" \
        "$(awk "BEGIN {print $peak / 1024}")"
    rm -rf "$work/one/$f"
done
echo

echo "== 4. verbose output into a file, ${small_files} small files"
ln -s "$work/tiny" "$work/small"
"$tallyx" -s -d "$work/small" c >/dev/null  # warm
# Both into a file, as a script that keeps the report has it.
read -r t_quiet t_verbose < <(paired_medians "'$tallyx' -s -d '$work/small' c >'$work/quiet.txt'" \
                                             "'$tallyx' -s -v -d '$work/small' c >'$work/verbose.txt'")
echo "quiet: ${t_quiet} s   verbose: ${t_verbose} s   verbose/quiet: $(ratio "$t_verbose" "$t_quiet")" \
     "  printing share: $(awk "BEGIN {printf \"%.1f%%\", ($t_verbose - $t_quiet) * 100 / $t_verbose}")"
# The JSON report against the text report, both with -v into a file.
for tree in small include; do
    read -r t_json t_text < <(paired_medians "TALLYX_FORMAT=json '$tallyx' -s -v -d '$work/$tree' -c >'$work/json.txt'" \
                                            "'$tallyx' -s -v -d '$work/$tree' -c >'$work/verbose.txt'")
    echo "$tree, -v into a file: JSON: ${t_json} s   text: ${t_text} s   JSON/text: $(ratio "$t_json" "$t_text")"
done
