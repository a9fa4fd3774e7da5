"""A slow reader of a non-blocking standard output, for the fault tests.

slow_reader.run(cmd, cwd=None, preexec_fn=None, started=None) runs cmd with its standard
output the non-blocking end of a pipe, calls started() once it runs, waits 0.3 s (the first
64 KB fill the pipe: the program must wait, not fail), then reads 4 KB at a time with a pause
after each, writes what came to this process's standard output and returns cmd's status.
"""
import os
import subprocess
import sys
import time


def run(cmd, cwd=None, preexec_fn=None, started=None, pause=0.001):
    r, w = os.pipe()
    os.set_blocking(w, False)
    program = subprocess.Popen(cmd, stdout=w, cwd=cwd, preexec_fn=preexec_fn)
    os.close(w)
    if started is not None:
        started()
    time.sleep(0.3)
    got = b""
    while True:
        piece = os.read(r, 4096)
        if not piece:
            break
        got += piece
        time.sleep(pause)
    sys.stdout.buffer.write(got)
    return program.wait()
