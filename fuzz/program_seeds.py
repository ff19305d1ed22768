#!/usr/bin/env python3
"""Writes the whole-program fuzz target's longer seeds into fuzz/corpus/program/: class days
that go through Open, the name and every question to the rating and both logs' appends, with
the name edited, runs left with Esc, monochrome, a long listing, and faults at the appends.
The input format is described at the top of fuzz_program.cpp; the bytes here follow it.
Usage: fuzz/program_seeds.py [FOLDER]
"""
import os
import sys

# Folder byte: bit 0 monochrome, bits 1-2 the score log (1 present), bit 3 an answers log,
# bits 4-6 the number of tests, bit 7 sixty empty tests more.
def folder(tests, answers=True, mono=False, many=False, log=1):
    return bytes([mono | log << 1 | answers << 3 | tests << 4 | many << 7])

def score_log(records, tail_pairs):
    return bytes([records | tail_pairs << 3])

def answers_log(records, tail_nines):
    return bytes([records | tail_nines << 2])

def test(which, questions, damage=0):
    return bytes([which | questions << 3, damage])

OPEN = [0xE0 + k for k in range(8)]  # A, WORDS, TEST1, LONGNAME, WORDS2, MIXED, ...
TAKE = b"\xE8"  # T, Enter, "Ann Lee", Enter
ESCS = b"\xEA"
EXIT = b"\xEC"

def answers(bits):
    return bytes([0xE9, bits & 0xFF, bits >> 8])  # ten answer keys from the bits

def typed(text):
    return bytes(ord(c) + 0x40 for c in text)  # 60h-DFh type 20h-9Fh

# Keys of the table in fuzz_program.cpp.
ENTER, ESC, UP, DOWN, LEFT, RIGHT, KEY_O = 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06
KEY_T, BACKSPACE, DEL, HOME, END, INS, SPACE = 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15
ANSWER_1 = 0x0C

# A fault: host call (0 list, 1 open, 2 lock, 3 read, 4 write, 5 flush, 6 close, 7 a size
# limit on the next write), errno index, three calls in a row; skip calls of the kind first.
def fault(call, errno_index=0, three=False, skip=0):
    return bytes([0xF0 | skip, call | errno_index << 3 | three << 7])

def run(test_key, bits):
    return bytes([test_key]) + TAKE + answers(bits) + ESCS

SEEDS = {
    # Three tests taken in turn, some twice, over logs with partial tails.
    "run_class_day": folder(3) + score_log(3, 5) + answers_log(2, 3) + test(0, 4) + test(1, 6)
    + test(2, 5) + b"\x00" + run(OPEN[0], 0x0000) + run(OPEN[1], 0x5555) + run(OPEN[2], 0xAAAA)
    + run(OPEN[1], 0xFFFF) + run(OPEN[1], 0x6C1B) + run(OPEN[0], 0x1B6C) + EXIT,
    # A run left with Esc at its third question, then the same test to the end.
    "run_abandoned_then_done": folder(1) + score_log(1, 0) + answers_log(1, 0) + test(1, 6)
    + b"\x00" + bytes([OPEN[1]]) + TAKE + bytes([ANSWER_1, ANSWER_1, ESC]) + ESCS
    + run(OPEN[1], 0x9C63) + EXIT,
    # The name typed, edited with every editing key, then the test.
    "run_name_edited": folder(1) + score_log(0, 0) + answers_log(0, 0) + test(5, 4) + b"\x00"
    + bytes([OPEN[5], KEY_T, ENTER]) + typed("Zoe Kim") + bytes([HOME, DEL, RIGHT, INS])
    + typed("x") + bytes([END, BACKSPACE, LEFT, LEFT, BACKSPACE, INS]) + typed("Lee") + bytes([ENTER])
    + answers(0x2D87) + ESCS + EXIT,
    # Faults at the appends: a failed write, a failed flush, a size limit on the answers log.
    "run_append_faults": folder(2) + score_log(2, 3) + answers_log(1, 5) + test(0, 3)
    + test(2, 4) + b"\x00" + bytes([OPEN[0]]) + TAKE + fault(4, 0) + answers(0x0000) + ESCS
    + bytes([OPEN[2]]) + TAKE + fault(5, 1) + answers(0x1111) + ESCS
    + bytes([OPEN[0]]) + TAKE + fault(7, 2, skip=1) + answers(0x2222) + ESCS
    + bytes([OPEN[2]]) + TAKE + fault(1, 3, three=True) + answers(0x3333) + ESCS
    + run(OPEN[0], 0xE4E4) + EXIT,
    # Monochrome, a listing that pauses for a key (the space), a name typed in small letters.
    "run_mono_long_listing": folder(2, mono=True, many=True) + score_log(4, 1) + answers_log(3, 1)
    + test(4, 6) + test(3, 2) + b"\x00" + bytes([KEY_O, ENTER, SPACE]) + typed("words2")
    + bytes([ENTER]) + TAKE + answers(0x5A5A)
    + ESCS + run(OPEN[3], 0x0F0F) + run(OPEN[4], 0xFFFF) + EXIT,
    # Without an answers log; then with a score log past 4 GiB, whose append is refused.
    "run_no_answers_log": folder(2, answers=False) + score_log(5, 7) + answers_log(0, 0)
    + test(1, 5) + test(0, 6) + b"\x00" + run(OPEN[1], 0x7777) + run(OPEN[0], 0x0123) + EXIT,
    # A week of a class: six tests, each taken several times with other answers, a name
    # typed by hand now and then and a run left halfway.
    "run_class_week": folder(6) + score_log(7, 30) + answers_log(3, 40)
    + b"".join(test(k, 6 - k % 3, 0) for k in range(6)) + b"\x00"
    + b"".join(run(OPEN[k % 6], (0x9E37 * (k + 1)) & 0xFFFF) for k in range(12))
    + bytes([OPEN[2], KEY_T, ENTER]) + typed("Mia Jo") + bytes([ENTER]) + answers(0x0F0F) + ESCS
    + bytes([OPEN[3]]) + TAKE + bytes([ANSWER_1, ANSWER_1, ANSWER_1, ESC]) + ESCS
    + b"".join(run(OPEN[k], 0xFFFF - k) for k in range(6)) + EXIT,
    "run_huge_score_log": folder(1) + score_log(2, 9) + answers_log(1, 0) + test(0, 4) + b"\x80"
    + run(OPEN[0], 0x4321) + run(OPEN[0], 0x0000) + EXIT,
}

def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__),
                                                             "corpus", "program")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print("%s: %d bytes" % (name, len(data)))

if __name__ == "__main__":
    main()
