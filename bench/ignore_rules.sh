#!/usr/bin/env bash
# The cost of the ignore rules: tallyx -s -c with TALLYX_IGNORE=git against
# the same run without it, side by side in rotated rounds (medians of each),
# on all processors and on two (taskset -c 0,1), warm:
#   - on a repository-shaped tree of some 4,600 C files in 260 directories
#     with 37 ignore files of 389 patterns in all (the shapes a repository's
#     ignore files have: anchored names of built programs, suffixes of
#     objects, directories of builds, a few globs and re-inclusions), of
#     which, as in a fresh checkout, only a few match files that are there;
#   - on a copy of /usr/include, which has no ignore file.
# Usage: bench/ignore_rules.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLYX_TESTS=OFF -DTALLYX_BENCHMARKS=ON >/dev/null
cmake --build build-release >/dev/null
tallyx=$PWD/build-release/tallyx
work=$(mktemp -d /tmp/tallyx-ignore-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

cp -r /usr/include "$work/include"
python3 - "$work/repo" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(39)
os.makedirs(os.path.join(root, ".git", "info"))
directories = [""]
while len(directories) < 260:
    parent = random.choice(directories)
    if parent.count("/") < 5:
        directories.append(parent + random.choice(["lib", "src", "t", "compat", "builtin", "xdiff", "refs", "contrib",
                                                   "perl", "win32", "oss-fuzz", "build", "gen"]) + str(random.randrange(9)) + "/")
directories = sorted(set(directories))
text = "int f(int x)\n{\n    /* add one */\n    return x + 1; // more\n}\n" * 40
for d in directories:
    os.makedirs(os.path.join(root, d), exist_ok=True)
    for i in range(18):
        with open(os.path.join(root, d, "file%02d.%s" % (i, "c" if i % 3 else "h")), "w") as f:
            f.write(text)
# The ignore files: 389 patterns in 37 files, the first the largest.
patterns = [["/git-%s" % w for w in ("add", "am", "annotate", "apply", "archive", "bisect", "blame", "branch")] +
            ["/git-command-%03d" % i for i in range(230)] +
            ["*.o", "*.a", "*.so", "*.exe", "*.obj", "*.pdb", "*.dll", "*.res", "*.lib", "*.pyc", "*.pyo", "*~",
             ".*.swp", "*.gcda", "*.gcno", "*.gcov", "/GIT-VERSION-FILE", "/GIT-BUILD-OPTIONS", "/tags", "/TAGS",
             "/cscope*", "/build/", "/gen/", "/bin-wrappers/", "/config.status", "/config.log", "*.dSYM",
             "/.vscode/", "/Debug/", "/Release/", "/*.sln", "/*.vcxproj*", "!/compat/**/*.h", "**/fuzz-*.dict",
             "/contrib/**/tmp", "[._]*.s[a-w][a-z]", "*.[oa]", "/po/*.mo", "file99.c", "/lib0/file17.h"]]
others = ["/*.html", "*.tmp", "/trash*/", "!keep.c", "/test-results/", "*.out", "/chainlint", "/prove", "*.bak",
          "/build/", "/file0[0-3].h", "*_generated.c", "/t[0-9][0-9][0-9][0-9]-*.sh", "*.rej", "/GIT-TEST-*"]
while len(patterns) < 37:
    patterns.append(random.sample(others, 4))
extra = sum(map(len, patterns)) - 389
for lines in patterns[1:1 + extra]:
    lines.pop()
places = [""] + random.sample(directories[1:], len(patterns) - 1)
for place, lines in zip(places, patterns):
    with open(os.path.join(root, place, ".gitignore"), "w") as f:
        f.write("".join(line + "\n" for line in lines))
print("repository-shaped tree: %d directories, %d ignore files, %d patterns" %
      (len(directories), len(patterns), sum(map(len, patterns))))
PY

# One run: its wall time in nanoseconds.
cat >"$work/timed.py" <<'PY'
import subprocess, sys, time
start = time.perf_counter_ns()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(time.perf_counter_ns() - start)
PY
# Both commands once a round, the round's first in turn; the medians in seconds.
rotated() {
    local a=() b=() round
    for round in $(seq "$runs"); do
        if [ $((round % 2)) -eq 0 ]; then
            a+=("$(python3 "$work/timed.py" bash -c "$1")")
            b+=("$(python3 "$work/timed.py" bash -c "$2")")
        else
            b+=("$(python3 "$work/timed.py" bash -c "$2")")
            a+=("$(python3 "$work/timed.py" bash -c "$1")")
        fi
    done
    python3 -c 'import statistics, sys
a, b = (statistics.median(int(x) for x in part.split()) / 1e9 for part in sys.argv[1:3])
print("without: %.4f s   TALLYX_IGNORE=git: %.4f s   ratio %.2f" % (a, b, b / a))' "${a[*]}" "${b[*]}"
}

for tree in repo include; do
    cd "$work/$tree"
    counted=$(TALLYX_IGNORE=git "$tallyx" -s -c | grep '^Processed')
    echo "-- $tree ($counted with the rules; $("$tallyx" -s -c | grep '^Processed') without)"
    "$tallyx" -s -c >/dev/null  # warm
    echo "   all $(nproc) processors: $(rotated "'$tallyx' -s -c" "TALLYX_IGNORE=git '$tallyx' -s -c")"
    if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then
        echo "   2 processors:    $(rotated "taskset -c 0,1 '$tallyx' -s -c" "TALLYX_IGNORE=git taskset -c 0,1 '$tallyx' -s -c")"
    fi
done
