#!/usr/bin/env python3
"""A class finishing a test at the same moment, in one folder: N programs, each in a
pseudo-terminal of its own, take a one-question test and press their answer together, so
that their results are stored together. Prints how many results the score log got.

    slowfs-class.py PROGRAM FOLDER [--students N] [--hold-answers SECONDS]

FOLDER must hold the test file ONE.TST and the score log PLOXE.SCR (and PLOXE.ANS when the
answers log is to be there). --hold-answers holds a lock on PLOXE.ANS from before the runs
start for that many seconds, as another program might. Used by slowfs.sh; needs nothing but
Python 3.
"""
import argparse
import fcntl
import os
import pty
import select
import struct
import sys
import threading
import time


def counted(text, capacity):
    data = text.encode("cp437")[:capacity]
    return bytes([len(data)]) + data + b"\0" * (capacity - len(data))


def write_test(path):
    with open(path, "wb") as f:
        f.write(counted("Which is right?", 74))
        for choice in ("right", "wrong", "wrong", "wrong"):
            f.write(counted(choice, 25))
        f.write(counted("1", 1))


class Student:
    def __init__(self, program, folder):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            os.environ["TERM"] = "xterm-256color"
            os.execv(program, [program])

    def send(self, text):
        os.write(self.fd, text.encode())


def drain(students, stop):
    # The programs' output must be read, or a full terminal would hold them up.
    fds = [s.fd for s in students]
    while not stop.is_set() and fds:
        ready, _, _ = select.select(fds, [], [], 0.05)
        for fd in ready:
            try:
                os.read(fd, 65536)
            except OSError:
                fds.remove(fd)


def hold_lock(path, seconds):
    fd = os.open(path, os.O_RDWR)
    # An open-file-description lock on the whole file, as the program takes it.
    F_OFD_SETLK = 37
    lock = struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0)
    fcntl.fcntl(fd, F_OFD_SETLK, lock)
    threading.Timer(seconds, os.close, [fd]).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("folder")
    parser.add_argument("--students", type=int, default=32)
    parser.add_argument("--hold-answers", type=float, default=0)
    args = parser.parse_args()
    score_log = os.path.join(args.folder, "PLOXE.SCR")
    before = os.path.getsize(score_log) // 62
    if args.hold_answers:
        hold_lock(os.path.join(args.folder, "PLOXE.ANS"), args.hold_answers)
    students = [Student(os.path.abspath(args.program), args.folder) for _ in range(args.students)]
    stop = threading.Event()
    reader = threading.Thread(target=drain, args=(students, stop), daemon=True)
    reader.start()
    time.sleep(2.5)  # the title box
    for keys in ("\r\r", "one\r", "t\r"):
        for s in students:
            s.send(keys)
        time.sleep(0.8)
    for i, s in enumerate(students):
        s.send("Student %02d\r" % (i + 1))
    time.sleep(2.0)  # every first question on the screen
    for s in students:  # the answer, together: the results are stored together
        s.send("1")
    time.sleep(0.5 + 2.0 + 6.0)  # the verdict, the rating, the append and its lock wait
    for s in students:
        s.send("\x03")
    for s in students:
        os.waitpid(s.pid, 0)
    stop.set()
    stored = os.path.getsize(score_log) // 62 - before
    print("%d of %d results stored" % (stored, args.students))
    return 0 if stored == args.students else 1


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--write-test":
        write_test(sys.argv[2])
        sys.exit(0)
    sys.exit(main())
