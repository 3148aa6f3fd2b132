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
#      peak memory; one directory of 200,000 tiny files against the io_uring
#      floor, and its peak memory; two large files first and last against the same in the
#      middle; one 64 MiB file; small runs; on two processors (taskset)
#      tallyx at 1, 2 and 3 threads and the default against both floors at
#      1 and 2 threads, and cold on the tiny tree the default against the
#      io_uring floor with 16 and 64 files in flight; a tree of 480 files of
#      1 MiB, the ring against the
#      blocking calls, warm and cold;
#   Every time is a wall time in seconds followed by the command's user and
#   system CPU time, as (cpu user/system s).
#   2. the scanner benchmark (Google Benchmark): ns per byte of each form of
#      the headers at each vector width, against memchr over the same bytes
#      and against the plain form, and the rescanning inputs against ordinary code;
#   3. inputs built to make a longest-match scanner rescan: time per byte
#      against ordinary code of the same size, and the run's peak memory at
#      16 threads;
#   4. verbose output of a tree of many small files, against a quiet run;
#      the JSON report against the text one; the report's thread's own CPU
#      time for each file on two processors (where perf is installed);
#   5. the ignore rules (bench/ignore_rules.sh): TALLYX_IGNORE=git against
#      the same run without it.
# Usage: [TALLYX_BENCH_PEER=other/tallyx] bench/run.sh [runs] [pathological-size-MiB] [small-files]
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD
runs=${1:-7}
size_mib=${2:-64}
small_files=${3:-100000}

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLYX_TESTS=OFF -DTALLYX_BENCHMARKS=ON >/dev/null
cmake --build build-release >/dev/null
tallyx=$PWD/build-release/tallyx

work=$(mktemp -d /tmp/tallyx-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# One run of a command: its wall time in nanoseconds, then its user and
# system CPU time in seconds (with its children's), from the kernel's
# accounting of the finished process.
cat >"$work/timed.py" <<'PY'
import resource, subprocess, sys, time
# What children did before (a launcher of the interpreter's own) is not the command's.
before = resource.getrusage(resource.RUSAGE_CHILDREN)
start = time.perf_counter_ns()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.perf_counter_ns() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(wall, "%.4f" % (usage.ru_utime - before.ru_utime), "%.4f" % (usage.ru_stime - before.ru_stime))
PY
time_once() { python3 "$work/timed.py" "$@"; }

# The medians of runs on standard input (one "wall user system" a line): the
# wall time in seconds, then the CPU time as one word, user/system seconds.
median_seconds() {
    python3 -c '
import statistics, sys
rows = [line.split() for line in sys.stdin if line.strip()]
wall, user, system = (statistics.median_low(float(r[i]) for r in rows) for i in range(3))
print("%.4f %.3f/%.3f" % (wall / 1e9, user, system))'
}

# Median wall time in seconds of a command run $runs times, and its CPU time.
median() {
    for _ in $(seq "$runs"); do time_once "$@"; done | median_seconds
}

# Runs each command once a round, $runs rounds, each round starting at the
# next command; prints each command's medians: "wall cpu" in turn.
rotated_medians() {
    local commands=("$@") count=$# round i
    local -a results=()
    for round in $(seq 0 $((runs - 1))); do
        for i in $(seq 0 $((count - 1))); do
            local k=$(( (round + i) % count ))
            results[k]+="$(time_once bash -c "${commands[k]}")"$'\n'
        done
    done
    for i in $(seq 0 $((count - 1))); do printf '%s ' "$(printf '%s' "${results[i]}" | median_seconds)"; done
    echo
}

# Runs two commands alternately $runs times each, so that both meet the same
# conditions on a shared machine; prints both medians, each its wall time
# and then its CPU time: "wall_a cpu_a wall_b cpu_b".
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
            read -r t_this c_this t_peer c_peer < <(paired_medians "$setting '$tallyx' -s -c" "$setting '$peer' -s -c")
            echo "$tree, ${setting:-default threads}: this ${t_this} s (cpu $c_this s), peer ${t_peer} s" \
                 "(cpu $c_peer s) ($(ratio "$t_this" "$t_peer")x), $same"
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
    local runs_of
    for runs_of in a b c d e; do
        local -n times=$runs_of
        printf '%s ' "$(printf '%s\n' "${times[@]}" | median_seconds)"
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
            read -r t_tallyx c_tallyx t_read c_read t_floor c_floor t_ring c_ring t_wc c_wc \
                < <(five_medians "$threads" "$cold")
            seconds[$threads]=$t_tallyx
            printf '%s threads %-8s tallyx: %s s (cpu %s s)  TALLYX_IO=read: %s s (cpu %s s)' \
                "$cache" "$threads" "$t_tallyx" "$c_tallyx" "$t_read" "$c_read"
            printf '  read() floor: %s s (cpu %s s)  io_uring floor: %s s (cpu %s s)' \
                "$t_floor" "$c_floor" "$t_ring" "$c_ring"
            printf '  wc -l: %s s (cpu %s s)   tallyx/read() floor: %s  tallyx/io_uring floor: %s  read/read() floor: %s  tallyx/wc: %s\n' \
                "$t_wc" "$c_wc" "$(ratio "$t_tallyx" "$t_floor")" "$(ratio "$t_tallyx" "$t_ring")" \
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
    read -r t_default c_default t_eight c_eight < <(paired_medians "'$tallyx' -s -c" "TALLYX_THREADS=8 '$tallyx' -s -c")
    kill "${busy[@]}" 2>/dev/null; wait "${busy[@]}" 2>/dev/null || true
    echo "$tree, 4 busy processes beside: default: ${t_default} s (cpu $c_default s)   8 threads: ${t_eight} s" \
         "(cpu $c_eight s)" \
         "  ratio: $(ratio "$t_default" "$t_eight")"
    cd - >/dev/null
done
cd "$work/include"
# Two processors (taskset -c 0,1), warm, in rotated rounds: tallyx at 1, 2
# and 3 threads and the default against both floors at 1 and 2 threads;
# and the CPU time of the default there against the default on all processors.
if command -v taskset >/dev/null && [ "$cores" -ge 2 ]; then
    for tree in include tiny; do
        (
        cd "$work/$tree"
        read -r t1 c1 t2 c2 t3 c3 td cd_ tr1 cr1 tr2 cr2 tu1 cu1 tu2 cu2 ta ca < <(rotated_medians \
            "TALLYX_THREADS=1 taskset -c 0,1 '$tallyx' -s -c" "TALLYX_THREADS=2 taskset -c 0,1 '$tallyx' -s -c" \
            "TALLYX_THREADS=3 taskset -c 0,1 '$tallyx' -s -c" "taskset -c 0,1 '$tallyx' -s -c" \
            "taskset -c 0,1 '$floor' 1 . read" "taskset -c 0,1 '$floor' 2 . read" \
            "taskset -c 0,1 '$floor' 1 . ring" "taskset -c 0,1 '$floor' 2 . ring" "'$tallyx' -s -c")
        echo "-- two processors, $tree: tallyx 1 thread: $t1 s (cpu $c1 s)  2: $t2 s (cpu $c2 s)" \
             " 3: $t3 s (cpu $c3 s)  default: $td s (cpu $cd_ s)"
        echo "   read() floor 1: $tr1 s (cpu $cr1 s)  2: $tr2 s (cpu $cr2 s)  io_uring floor 1: $tu1 s" \
             "(cpu $cu1 s)  2: $tu2 s (cpu $cu2 s)"
        echo "   default/read() floor at 2: $(ratio "$td" "$tr2")  default/io_uring floor at 2: $(ratio "$td" "$tu2")" \
             "  user time, default on two processors/on all $cores: $(ratio "${cd_%/*}" "${ca%/*}")" \
             "(all: $ta s, cpu $ca s)"
        )
    done
    # Cold, on the tiny tree: the default against the io_uring floor at 2
    # threads with 16 and with 64 files in flight, in rotated rounds, each
    # run after the files are evicted and, where this may (root), after the
    # kernel's caches of names and inodes are dropped too.
    (
    cd "$work/tiny"
    cold_commands=("taskset -c 0,1 '$tallyx' -s -c" "taskset -c 0,1 '$floor' 2 . ring 16" "taskset -c 0,1 '$floor' 2 . ring 64")
    for drop in evicted dropped; do
        [ "$drop" = dropped ] && ! [ -w /proc/sys/vm/drop_caches ] && continue
        results=("" "" "")
        for round in $(seq 0 $((runs - 1))); do
            for i in 0 1 2; do
                k=$(( (round + i) % 3 ))
                if [ "$drop" = dropped ]; then sync; echo 3 >/proc/sys/vm/drop_caches; else evict; fi
                results[k]+="$(time_once bash -c "${cold_commands[k]}")"$'\n'
            done
        done
        read -r td cd_ t16 c16 t64 c64 < <(for i in 0 1 2; do printf '%s ' "$(printf '%s' "${results[i]}" | median_seconds)"; done; echo)
        echo "-- two processors, tiny, cold ($drop): default: $td s (cpu $cd_ s)  io_uring floor at 2, 16 in flight:" \
             "$t16 s (cpu $c16 s)  64 in flight: $t64 s (cpu $c64 s)  default/floor at 64: $(ratio "$td" "$t64")" \
             " at 16: $(ratio "$td" "$t16")"
    done
    )
    read -r t_one c_one t_default c_default < <(rotated_medians "taskset -c 0 '$tallyx' -s -c" \
                                                               "TALLYX_THREADS=1 taskset -c 0 '$tallyx' -s -c")
    echo "-- one processor (taskset -c 0), include: default: $t_one s (cpu $c_one s)   one thread:" \
         "$t_default s (cpu $c_default s)   ratio: $(ratio "$t_one" "$t_default")"
fi
# The spread of 60 runs in a row at the default: how many take more than 1.5 times their median.
spread=$(for _ in $(seq 60); do time_once "$tallyx" -s -c; done | awk '{print $1}' | sort -n |
    awk '{a[NR]=$1} END {m=a[int((NR+1)/2)]; n=0; for (i=1;i<=NR;i++) if (a[i] > 1.5*m) n++;
         printf "median %.4f s, %d of %d runs above 1.5 times it, slowest %.4f s", m/1e9, n, NR, a[NR]/1e9}')
echo "include, 60 runs at the default: $spread"
peak=$(TALLYX_THREADS=16 /usr/bin/time -f '%M' "$tallyx" -s -c 2>&1 >/dev/null | tail -1)
echo "peak memory at 16 threads, include: $(awk "BEGIN {printf \"%.1f\", $peak / 1024}") MiB"
peak=$(cd "$work/tiny" && TALLYX_THREADS=16 /usr/bin/time -f '%M' "$tallyx" -s -c 2>&1 >/dev/null | tail -1)
echo "peak memory at 16 threads, tiny: $(awk "BEGIN {printf \"%.1f\", $peak / 1024}") MiB"
# One directory of 200,000 tiny files: its parts spread over every thread, and its
# names are the only memory that grows with it. Against the io_uring floor, and its peak.
mkdir -p "$work/wide/d"
python3 - "$work/wide/d" <<'PY'
import os, sys
for i in range(200000):
    with open(os.path.join(sys.argv[1], "w%06d.c" % i), "w") as f:
        f.write("int x;\n// c\n")
PY
read -r t_wide c_wide t_floor c_floor < <(cd "$work/wide" && paired_medians "'$tallyx' -s -c" \
                                                                         "'$floor' $cores . ring 16")
peak=$(cd "$work/wide" && /usr/bin/time -f '%M' "$tallyx" -s -c 2>&1 >/dev/null | tail -1)
echo "one directory of 200,000 tiny files: default $t_wide s (cpu $c_wide s)   io_uring floor $t_floor s" \
     "(cpu $c_floor s)   ratio $(ratio "$t_wide" "$t_floor")   peak $(awk "BEGIN {printf \"%.1f\", $peak / 1024}") MiB"
rm -rf "$work/wide"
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
read -r t_edges c_edges t_middle c_middle < <(paired_medians "'$tallyx' -d '$work/edges' c" "'$tallyx' -d '$work/middle' c")
echo "two 100 MiB files first and last: ${t_edges} s (cpu $c_edges s)   in the middle: ${t_middle} s" \
     "(cpu $c_middle s)   ratio: $(ratio "$t_edges" "$t_middle")"
# One big file: 64 MiB of headers, one thread, against the floor's memchr loop
# over the same 128 KiB reads at one thread, and against wc -l.
truncate -s $((64 << 20)) "$work/big/headers.h"
read -r t_big c_big t_big_floor c_big_floor < <(paired_medians "TALLYX_THREADS=1 '$tallyx' -d '$work/big' h" \
                                                               "'$floor' 1 '$work/big'")
read -r t_big_wc c_big_wc _ < <(paired_medians "wc -l '$work/big/headers.h'" true)
echo "one 64 MiB file of headers, one thread: tallyx: ${t_big} s (cpu $c_big s)   floor: ${t_big_floor} s" \
     "(cpu $c_big_floor s)   wc -l: ${t_big_wc} s (cpu $c_big_wc s)" \
     "  tallyx/floor: $(ratio "$t_big" "$t_big_floor")   tallyx/wc: $(ratio "$t_big" "$t_big_wc")"
# A tree of 480 files of 1 MiB: the ring against the blocking calls at the
# default, warm and cold (the files evicted before each run), with the ring
# opened from each thread's first file as well.
mkdir -p "$work/mb"
for d in $(seq 0 7); do
    mkdir -p "$work/mb/d$d"
    for f in $(seq 0 59); do head -c $((1 << 20)) "$work/big/headers.h" >"$work/mb/d$d/f$f.c"; done
done
(
cd "$work/mb"
for cache in warm cold; do
    ring_runs=() ring_first=() read_runs=()
    for _ in $(seq "$runs"); do
        [ "$cache" = cold ] && evict; ring_runs+=("$(time_once "$tallyx" -s c)")
        [ "$cache" = cold ] && evict; ring_first+=("$(time_once env TALLYX_RING_AFTER=0 "$tallyx" -s c)")
        [ "$cache" = cold ] && evict; read_runs+=("$(time_once env TALLYX_IO=read "$tallyx" -s c)")
    done
    read -r t_ring c_ring < <(printf '%s\n' "${ring_runs[@]}" | median_seconds)
    read -r t_first c_first < <(printf '%s\n' "${ring_first[@]}" | median_seconds)
    read -r t_read c_read < <(printf '%s\n' "${read_runs[@]}" | median_seconds)
    echo "480 files of 1 MiB, $cache: ring: $t_ring s (cpu $c_ring s)   ring from the first file: $t_first s" \
         "(cpu $c_first s)   TALLYX_IO=read: $t_read s (cpu $c_read s)   ring/read: $(ratio "$t_ring" "$t_read")" \
         "  first/read: $(ratio "$t_first" "$t_read")"
done
)
rm -rf "$work/big" "$work/edges" "$work/middle" "$work/mb"
# Small runs: an empty directory and one small file, one thread and the default.
mkdir -p "$work/empty" "$work/one"
printf 'int main(void)\n{\n    return 0;\n}\n' >"$work/one/main.c"
for place in empty one; do
    read -r t_default c_default t_one c_one < <(paired_medians "'$tallyx' -d '$work/$place' c" \
                                                              "TALLYX_THREADS=1 '$tallyx' -d '$work/$place' c")
    echo "small run ($place): default: ${t_default} s (cpu $c_default s)   one thread: ${t_one} s (cpu $c_one s)"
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
    read -r t c_t < <(median "$tallyx" -d "$work/one/$f" c)
    peak=$(TALLYX_THREADS=16 /usr/bin/time -f '%M' "$tallyx" -d "$work/one/$f" c 2>&1 >/dev/null | tail -1)
    [ -z "$base" ] && base=$t
    printf '%-32s %8.4f s (cpu %s s)  %6.2f ns/byte  %5.2fx ordinary  peak %6.1f MiB\n' "$f" "$t" "$c_t" \
        "$(awk "BEGIN {print $t * 1e9 / ($size_mib * 1048576)}")" "$(awk "BEGIN {print $t / $base}")" \
        "$(awk "BEGIN {print $peak / 1024}")"
    rm -rf "$work/one/$f"
done
echo

echo "== 4. verbose output into a file, ${small_files} small files"
ln -s "$work/tiny" "$work/small"
"$tallyx" -s -d "$work/small" c >/dev/null  # warm
# Both into a file, as a script that keeps the report has it.
read -r t_quiet c_quiet t_verbose c_verbose < <(paired_medians "'$tallyx' -s -d '$work/small' c >'$work/quiet.txt'" \
                                             "'$tallyx' -s -v -d '$work/small' c >'$work/verbose.txt'")
echo "quiet: ${t_quiet} s (cpu $c_quiet s)   verbose: ${t_verbose} s (cpu $c_verbose s)" \
     "  verbose/quiet: $(ratio "$t_verbose" "$t_quiet")" \
     "  printing share: $(awk "BEGIN {printf \"%.1f%%\", ($t_verbose - $t_quiet) * 100 / $t_verbose}")"
# The JSON report against the text report, both with -v into a file.
for tree in small include; do
    read -r t_json c_json t_text c_text < <(paired_medians "TALLYX_FORMAT=json '$tallyx' -s -v -d '$work/$tree' -c >'$work/json.txt'" \
                                            "'$tallyx' -s -v -d '$work/$tree' -c >'$work/verbose.txt'")
    echo "$tree, -v into a file: JSON: ${t_json} s (cpu $c_json s)   text: ${t_text} s (cpu $c_text s)" \
         "  JSON/text: $(ratio "$t_json" "$t_text")"
done

# The report's thread's own CPU time for each file, on two processors,
# where no wait spins: its line of perf's count of each thread's task clock
# (which a run now and then lacks, its threads ending with the process).
if command -v perf >/dev/null && command -v taskset >/dev/null; then
    files=$(find "$work/small/" -type f -name '*.c' | wc -l)
    counted=0
    for attempt in 1 2 3 4 5 6 7 8 9; do
        [ "$counted" -ge 3 ] && break
        perf record -q -s -e task-clock -o "$work/threads.data" -- \
            taskset -c 0,1 "$tallyx" -s -d "$work/small" c >/dev/null 2>&1 || continue
        line=$(perf report -i "$work/threads.data" -T --stdio 2>/dev/null |
            awk -v files="$files" '/PID +TID +task-clock/ {on = 1; next}
                 on && $1 == $2 {printf "%.1f ms, %.0f ns a file", $3 / 1e6, $3 / files}')
        [ -n "$line" ] || continue
        counted=$((counted + 1))
        echo "the report's thread on two processors: $line"
    done
    rm -f "$work/threads.data"
fi

echo
echo "== 5. the ignore rules: TALLYX_IGNORE=git against the same run without it"
"$project/bench/ignore_rules.sh" "$runs"
