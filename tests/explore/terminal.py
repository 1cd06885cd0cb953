# Runs a command in a pseudo-terminal of its own, as a learner runs it in
# theirs: waits until PROMPT shows on the terminal, types ANSWER and a line
# end, and writes everything the terminal showed to standard output.
# Usage: terminal.py PROMPT ANSWER COMMAND [ARGS...]; an empty PROMPT types nothing.
# Exits with the command's status, or 124 when the prompt did not show
# within 60 seconds (the command is then killed).

import os
import pty
import select
import sys
import time


def main():
    prompt, answer, command = sys.argv[1].encode(), sys.argv[2].encode(), sys.argv[3:]
    pid, terminal = pty.fork()
    if pid == 0:
        os.execv(command[0], command)
    shown = b""
    typed = prompt == b""
    deadline = time.monotonic() + 60
    while True:
        ready, _, _ = select.select([terminal], [], [], 0.1)
        if ready:
            try:
                data = os.read(terminal, 4096)
            except OSError:  # the terminal's other side is closed: the command ended
                data = b""
            if not data:
                break
            shown += data
        if not typed and prompt in shown:
            os.write(terminal, answer + b"\n")
            typed = True
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            break
    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(shown)
    sys.exit(os.waitstatus_to_exitcode(status) if typed else 124)


main()
