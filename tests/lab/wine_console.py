"""wine_console.py PROGRAM ARGS...: runs PROGRAM (a Wine program) on a
pseudo-terminal of its own and relays between it and ours, turning what
Wine's console draws into the plain text a Linux program would write: Wine
draws every character between cursor hide/show codes and draws a blank as
"erase to the end of the line, one column right"; the Enter typed reaches
it as the carriage return a console expects. Our terminal stops echoing
while the program runs, since Wine's console echoes the typed line itself.
The exit status is the program's."""
import os
import pty
import re
import select
import sys
import termios
import tty

# Hide and show the cursor; erase to the end of the line; cursor right n.
CODES = re.compile(rb"\x1b\[\?25[lh]|\x1b\[K|\x1b\[(\d*)C")
# A sequence cut off at the end of a read waits for the next read.
PARTIAL = re.compile(rb"\x1b(\[[?\d;]*)?$")


def plain(data):
    text = CODES.sub(lambda m: b" " * int(m.group(1) or 1) if m.group(0).endswith(b"C") else b"", data)
    # Our terminal turns each line end into CR LF itself.
    return text.replace(b"\r\r\n", b"\n").replace(b"\r\n", b"\n")


def main():
    pid, fd = pty.fork()
    if pid == 0:
        # Wine's console does its own echo and line editing on a raw line.
        tty.setraw(0)
        os.execvp(sys.argv[1], sys.argv[1:])
    saved = None
    if os.isatty(0):
        saved = termios.tcgetattr(0)
        quiet = termios.tcgetattr(0)
        quiet[3] &= ~termios.ECHO
        termios.tcsetattr(0, termios.TCSANOW, quiet)
    pending, inputs, status = b"", [0, fd], None
    try:
        while status is None or fd in inputs:
            ready = select.select(inputs, [], [], 0.05)[0]
            if 0 in ready:
                data = os.read(0, 4096)
                if data:
                    # Enter is a carriage return to a console.
                    os.write(fd, data.replace(b"\n", b"\r"))
                else:
                    inputs.remove(0)
            if fd in ready:
                try:
                    data = os.read(fd, 4096)
                except OSError:  # the program and its console have ended
                    data = b""
                if not data:
                    inputs.remove(fd)
                pending += data
                cut = PARTIAL.search(pending)
                keep = pending[cut.start():] if cut and data else b""
                out = pending[: len(pending) - len(keep)]
                pending = keep
                os.write(1, plain(out))
            if status is None:
                done, code = os.waitpid(pid, os.WNOHANG)
                if done:
                    status = os.waitstatus_to_exitcode(code)
                    # What is left to read comes at once; then stop waiting.
                    if fd in inputs and not select.select([fd], [], [], 0.5)[0]:
                        inputs.remove(fd)
    finally:
        if saved is not None:
            termios.tcsetattr(0, termios.TCSANOW, saved)
    return status


sys.exit(main())
