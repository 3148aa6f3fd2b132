#!/usr/bin/env python3
"""Mutation check of the scanner's tables: changes one transition (its next
state, its action or its token) or one end-of-input token at a time, rebuilds
the test binary and runs the scanner suites, and lists every mutant that they
do not catch. Every mutant changes the tables (one that would leave them as
they were is drawn again), so a surviving mutant is either equivalent (it
changes nothing the program prints) or a hole in the tests.

Usage: tests/tools/automaton_mutants.py [build-dir] [count] [seed]
The build directory must be configured with the tests (the default: build).
It restores the sources when it ends, whatever happens."""
import pathlib, random, re, resource, subprocess, sys

root = pathlib.Path(__file__).resolve().parents[2]
build = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "build"
count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
random.seed(int(sys.argv[3]) if len(sys.argv) > 3 else 1)

automaton = root / "src/scanner/automaton.h"
conditions = root / "src/scanner/start_conditions.h"
original_automaton = automaton.read_text()
original_conditions = conditions.read_text()

states = re.findall(r"^\s+(S_[A-Z_]+),", original_automaton.split("enum automaton_state")[1].split("};")[0], re.M)
condition_names = re.findall(r"^\s+([A-Z_]+),", original_conditions.split("enum start_condition")[1].split("};")[0], re.M)
classes = ["CLASS_LF", "CLASS_CR", "CLASS_WHITE_SPACE", "CLASS_DOUBLE_QUOTE", "CLASS_SINGLE_QUOTE",
           "CLASS_ASTERISK", "CLASS_SLASH", "CLASS_BACKSLASH", "CLASS_BRACE", "CLASS_OTHER"]
end_tokens = [3, 7] + list(range(1000, 1010))
end_tokens_body = original_conditions.split("inline constexpr int end_of_input_tokens[] = {")[1].split("};")[0]
current_end_tokens = [int(re.search(r"\d+", line).group()) for line in end_tokens_body.strip("\n").split("\n")]
hook = "    return table;\n}\n\ninline constexpr transition_table transitions"


def mutant():
    kind = random.choice(["next", "next", "action", "token", "end"])
    if kind == "end":
        index = random.randrange(len(condition_names))
        token = random.choice([t for t in end_tokens if t != current_end_tokens[index]])
        return kind, f"end token of {condition_names[index]} := {token}", index, token
    state, cls = random.choice(states), random.choice(classes)
    if kind == "token":
        cls = random.choice(["CLASS_LF", "CLASS_CR"])  # where line tokens are returned
    if kind == "next":
        edit = f"table[{state}][{cls}].next = {random.choice(states)};"
    elif kind == "action":
        edit = (f"table[{state}][{cls}] = table[{state}][{cls}].action == ACTION_RETURN ? "
                f"automaton_step{{table[{state}][{cls}].next, ACTION_NONE, 0}} : "
                f"automaton_step{{table[{state}][{cls}].next, ACTION_RETURN, {random.randint(1, 9)}}};")
    else:
        edit = (f"if (table[{state}][{cls}].action == ACTION_RETURN) "
                f"table[{state}][{cls}].token = {random.randint(1, 9)};")
    # A step that the edit leaves as it was fails the table's constant
    # evaluation: such a mutant does not build and is drawn again.
    cell = f"table[{state}][{cls}]"
    guarded = (f"{{ const automaton_step was = {cell}; {edit} "
               f"if (was.next == {cell}.next && was.action == {cell}.action && was.token == {cell}.token) "
               f"throw \"unchanged\"; }}")
    return kind, edit, guarded, None


def apply(m):
    kind, _, index, token = m  # index: the condition, or the guarded edit of a step
    automaton.write_text(original_automaton)
    conditions.write_text(original_conditions)
    if kind == "end":
        body = original_conditions.split("inline constexpr int end_of_input_tokens[] = {")[1].split("};")[0]
        lines = body.strip("\n").split("\n")
        lines[index] = re.sub(r"\d+", str(token), lines[index], count=1)
        conditions.write_text(original_conditions.replace(body, "\n" + "\n".join(lines) + "\n"))
    else:
        automaton.write_text(original_automaton.replace(hook, "    " + index + "\n" + hook, 1))


def caught():
    built = subprocess.run(["cmake", "--build", str(build), "--target", "tallyx_tests"], capture_output=True)
    if built.returncode != 0:
        return "does not build"
    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
    try:
        run = subprocess.run([str(build / "tests/tallyx_tests"),
                              "--gtest_filter=line_scanner.*:automaton.*:block_masks.*", "--gtest_brief=1"],
                             capture_output=True, timeout=120, preexec_fn=limit_memory)
    except subprocess.TimeoutExpired:
        return "caught (hang)"
    return "caught" if run.returncode != 0 else None


survivors = []
try:
    for i in range(count):
        for _ in range(100):
            m = mutant()
            apply(m)
            verdict = caught()
            if verdict != "does not build":
                break
        else:
            sys.exit("no mutant that builds: does the unchanged source build?")
        print(f"{i + 1:3d} {verdict or 'SURVIVED':15s} {m[1]}", flush=True)
        if verdict is None:
            survivors.append(m[1])
finally:
    automaton.write_text(original_automaton)
    conditions.write_text(original_conditions)
    subprocess.run(["cmake", "--build", str(build), "--target", "tallyx_tests"], capture_output=True)
print(f"\n{count - len(survivors)} of {count} mutants caught")
for s in survivors:
    print("survived:", s)
