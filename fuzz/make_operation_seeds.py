#!/usr/bin/env python3
"""Writes the hand-made seeds of the operations fuzz target into
fuzz/corpus/operations/. Each seed is a short program in the byte code that
operations_fuzz.cpp reads; the helpers below encode its calls."""
import os

NAME_LETTERS = "abcd"
VALUE_LETTERS = "ab <&>\"'\t\n\r"


def text(s, letters):
    if s is None:
        return [0]
    if s == "":
        return [1]
    code = next(b for b in range(2, 256) if b % 16 >= 2 and b % 4 == len(s) - 1)
    return [code] + [letters.index(c) for c in s]


def name(s):
    return text(s, NAME_LETTERS)


def val(s):
    return text(s, VALUE_LETTERS)


def create(slot, n): return [0, slot] + name(n)
def add(t, pos, c): return [1, t, pos, c]
def get(t, i, detach, dst): return [3, t, i, detach, dst]
def delete_sub(t, c): return [4, t, c]
def clear(t): return [5, t]
def delete(s): return [6, s]
def set_attr(t, n, v): return [7, t] + name(n) + val(v)
def add_attr(t, n, v): return [8, t] + name(n) + val(v)
def del_attr(t, n): return [9, t] + name(n)
def remove_attr(t, i): return [10, t, i]
def rename(t, i, n, v, own=0): return [11, t, i] + name(n) + val(v) + [own]
def clear_attrs(t): return [12, t]
def look_up(t, n, i): return [13, t] + name(n) + [i]
def set_value(t, v, own=1): return [14, t] + val(v) + [own]
def clone(s, d): return [15, s, d]
def parse_raw(d, doc): return [16, d, len(doc)] + list(doc)
def parse_written(s, d, how): return [17, s, d, how]
def parent(s, d): return [18, s, d]
def child(t, i, d): return [19, t, i, d]
def parse_borrowed(s, d, final): return [20, s, d, final]
def live_step(step): return [21, step]  # 0 ask, 1 detach, 2 fail a buffer, 3 delete the parser


SEEDS = {
    "build_and_move": create(0, "a") + create(1, "b") + create(2, "c") + add(0, 0, 1) + add(0, 0, 2)
    + add(1, 15, 2) + get(0, 0, 1, 3) + delete_sub(1, 2) + delete(0),
    "attrs": create(0, "ab") + set_attr(0, "a", "a b") + add_attr(0, "a", "b") + set_attr(0, "b", "")
    + del_attr(0, "a") + remove_attr(0, 1) + rename(0, 0, "c", "<", 3) + look_up(0, "a", 0) + clear_attrs(0),
    "clone_and_write": create(0, "a") + create(1, "b") + add(0, 9, 1) + set_value(1, " a\n")
    + set_attr(1, "c", "<&>") + clone(0, 2) + parse_written(2, 3, 128) + parse_written(0, 4, 5),
    "cycle_refused": create(0, "a") + create(1, "b") + add(0, 0, 1) + add(1, 0, 0) + add(1, 0, 1)
    + parent(1, 2) + child(0, 0, 3) + clear(0),
"borrowed_root_moved": create(0, "a") + create(1, "b") + add(0, 0, 1) + parse_borrowed(0, 2, 0)
    + add(1, 0, 2) + live_step(0) + live_step(2) + delete(0) + live_step(0) + live_step(3),
    "borrowed_root_failed_and_deleted": create(0, "a") + set_attr(0, "b", "a") + parse_borrowed(0, 1, 1)
    + child(1, 0, 2) + live_step(0) + live_step(2) + parse_borrowed(0, 3, 0) + delete(3) + live_step(1)
    + parse_borrowed(0, 4, 0) + live_step(3) + delete(4),
    "raw_parse": parse_raw(0, b'<a x="1"><b>t</b></a>') + child(0, 0, 1) + clone(1, 2) + delete(1)
    + set_value(0, "ab", 0),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "operations")
    os.makedirs(folder, exist_ok=True)
    for seed, program in SEEDS.items():
        with open(os.path.join(folder, seed), "wb") as out:
            out.write(bytes(program))
