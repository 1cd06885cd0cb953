# Runs inside gdb, through its Python API: records, for every write the
# program makes, the chain of calls in the program's own source files and the
# memory map of that moment, and how the program ended. waypoint-explore starts
# gdb with it and reads the records; gdb does the unwinding and reads the
# debug information.
#
# The program's standard output is a file that waypoint-explore opened as
# descriptor OUTPUT_FD, its standard error descriptor ERROR_FD: both are moved
# into place when the program starts, so that gdb's own messages stay apart.
# A write's bytes are what the file grew by until the next write began.
#
# Records, one a line (paths and names run to the line's end):
#   debug yes|no
#   unit PATH                       a compilation unit of the program's own, as its debug information names it
#   pid PID
#   file ID PATH
#   frame ID FILE-ID LINE FUNCTION
#   chain ID FRAME-ID...            innermost first; none for no frame of the program's own
#   maps ID COUNT                   then COUNT lines: START END REGION (hex, end not included)
#   write CHAIN-ID MAPS-ID BYTES
#   signal NAME CHAIN-ID            a signal stopped the program there
#   end exited STATUS | end signal NAME | end timeout SECONDS
#   end refused MESSAGE | end failed MESSAGE

import os
import signal
import threading

import gdb

RECORDS = os.environ["WAYPOINT_CAPTURE_RECORDS"]
OUTPUT_FD = int(os.environ["WAYPOINT_CAPTURE_OUTPUT_FD"])
ERROR_FD = int(os.environ["WAYPOINT_CAPTURE_ERROR_FD"])
TIMEOUT = float(os.environ["WAYPOINT_CAPTURE_TIMEOUT"])

# Frames in these folders are the system's headers and libraries, not the program's.
SYSTEM_FOLDERS = ("/usr/include/", "/usr/lib/", "/usr/local/include/", "/usr/share/", "/lib/", "/lib64/")
# _IOLBF: line-buffered, so that each line is written by the statement that ends it.
LINE_BUFFERED = 1


def one_line(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n")


class Capture:
    def __init__(self, records):
        self.records = records
        self.executable = gdb.current_progspace().filename
        self.files = {}
        self.frames = {}
        self.chains = {}
        self.maps_text = None
        self.maps_id = -1
        self.pending = None  # (chain, maps) of the write that began last
        self.written = 0  # bytes of output already given to a write
        self.signal = None
        self.timed_out = False
        self.pid = 0

    def emit(self, line):
        self.records.write(line + "\n")

    def file_id(self, path):
        found = self.files.get(path)
        if found is None:
            found = self.files[path] = len(self.files)
            self.emit("file %d %s" % (found, one_line(path)))
        return found

    def frame_id(self, path, line, function):
        key = (path, line, function)
        found = self.frames.get(key)
        if found is None:
            found = self.frames[key] = len(self.frames)
            self.emit("frame %d %d %d %s" % (found, self.file_id(path), line, one_line(function)))
        return found

    def own(self, symtab):
        if symtab is None or symtab.objfile.filename != self.executable:
            return None
        path = symtab.fullname()
        return None if path.startswith(SYSTEM_FOLDERS) else path

    def chain_id(self):
        chain = []
        frame = gdb.newest_frame()
        while frame is not None:
            sal = frame.find_sal()
            path = self.own(sal.symtab) if sal.line > 0 else None
            if path is not None:
                function = frame.function()
                name = function.print_name if function is not None else (frame.name() or "??")
                chain.append(self.frame_id(path, sal.line, name))
                if frame.name() == "main":
                    break  # what calls main is the C library's
            frame = frame.older()
        key = tuple(chain)
        found = self.chains.get(key)
        if found is None:
            found = self.chains[key] = len(self.chains)
            self.emit("chain %d %s" % (found, " ".join(str(frame) for frame in chain)))
        return found

    def current_maps(self):
        try:
            with open("/proc/%d/maps" % self.pid) as maps:
                text = maps.read()
        except OSError:
            return self.maps_id
        if text == self.maps_text:
            return self.maps_id
        self.maps_text = text
        self.maps_id += 1
        regions = []
        for line in text.splitlines():
            fields = line.split(None, 5)
            start, end = fields[0].split("-")
            permissions = fields[1]
            path = fields[5] if len(fields) > 5 else ""
            regions.append("%s %s %s" % (start, end, region_of(permissions, path)))
        self.emit("maps %d %d" % (self.maps_id, len(regions)))
        for region in regions:
            self.emit(region)
        return self.maps_id

    # The bytes since the last write began are that write's.
    def settle(self):
        size = os.fstat(OUTPUT_FD).st_size
        if self.pending is not None and size > self.written:
            self.emit("write %d %d %d" % (self.pending[0], self.pending[1], size - self.written))
        self.written = max(size, self.written)

    def write_begins(self):
        self.settle()
        self.pending = (self.chain_id(), self.current_maps())


def region_of(permissions, path):
    if path == "[stack]" or path.startswith("[stack:"):
        return "stack"
    if path == "[heap]" or path == "":
        return "heap"  # the break's heap, or memory malloc maps
    if path.startswith("["):
        return "system"
    return "code" if "x" in permissions else "static-data"


class WriteBegins(gdb.Breakpoint):
    def stop(self):
        capture.write_begins()
        return False


# Before any constructor of the program runs: put its output in place, make
# it line-buffered, however the program ends its lines, and let Ctrl-C end it.
class ProgramStarts(gdb.Breakpoint):
    def stop(self):
        for command in (
            "call (int) dup2(%d, 1)" % OUTPUT_FD,
            "call (int) dup2(%d, 2)" % ERROR_FD,
            "call (int) close(%d)" % OUTPUT_FD,
            "call (int) close(%d)" % ERROR_FD,
            "call (int) setvbuf(*(void **) &stdout, (char *) 0, %d, 0)" % LINE_BUFFERED,
            # gdb leaves SIGINT ignored in the program it starts: Ctrl-C must end it, as it ends any program.
            "call (void *) signal(%d, (void *) 0)" % signal.SIGINT,
        ):
            gdb.execute(command, to_string=True)
        self.enabled = False
        return False


def on_stop(event):
    if isinstance(event, gdb.SignalEvent) and event.stop_signal not in ("SIGKILL",):
        capture.signal = event.stop_signal
        capture.emit("signal %s %d" % (event.stop_signal, capture.chain_id()))


def stop_for_good():
    capture.timed_out = True
    try:
        os.kill(capture.pid, signal.SIGKILL)
    except OSError:
        pass


# The program's own compilation units: the main source file of each, made
# absolute against its compilation folder. gdb 13's Python API names no
# compilation unit, so its maintenance listing is read: in it the first symtab
# of each compunit_symtab is the unit's main file. Only the executable is
# loaded yet, and its symtabs are expanded once, as a first stop would.
def own_units():
    gdb.execute("maint expand-symtabs", to_string=True)
    listing = gdb.execute("maint info symtabs", to_string=True)
    units = []
    seen = set()
    in_program = False
    folder = None
    wanted = False
    for line in listing.splitlines():
        text = line.strip()
        if text.startswith("{ objfile "):
            in_program = text[len("{ objfile "):].rpartition(" ((struct objfile *)")[0] == capture.executable
        elif text.startswith("{ ((struct compunit_symtab *)"):
            folder, wanted = None, in_program
        elif text.startswith("dirname ") and wanted:
            folder = text[len("dirname "):]
        elif text.startswith("{ symtab ") and wanted:
            wanted = False
            name = text[len("{ symtab "):].rpartition(" ((struct symtab *)")[0]
            if not name.startswith("/") and folder and folder != "(null)":
                name = os.path.join(folder, name)
            path = os.path.normpath(name)
            if path.startswith("/") and not path.startswith(SYSTEM_FOLDERS) and path not in seen:
                seen.add(path)
                units.append(path)
    return units


def has_debug_information():
    symbol = gdb.lookup_global_symbol("main")
    return symbol is not None and symbol.symtab is not None


def run():
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    gdb.execute("set breakpoint pending on")
    gdb.execute("set print inferior-events off")
    gdb.execute("set print thread-events off")
    # SIGINT, which gdb keeps for itself, goes on to the program, as without gdb.
    gdb.execute("handle SIGINT stop print pass", to_string=True)
    # The program sees the environment it was given, not gdb's additions or ours.
    for variable in ("LINES", "COLUMNS", "WAYPOINT_CAPTURE_RECORDS", "WAYPOINT_CAPTURE_OUTPUT_FD",
                     "WAYPOINT_CAPTURE_ERROR_FD", "WAYPOINT_CAPTURE_TIMEOUT"):
        gdb.execute("unset environment %s" % variable)
    capture.emit("debug %s" % ("yes" if has_debug_information() else "no"))
    for unit in own_units():
        capture.emit("unit %s" % one_line(unit))
    try:
        # Not to a string: gdb's warnings on why it cannot trace go to its log.
        gdb.execute("starti")
    except gdb.error as problem:
        capture.emit("end refused %s" % one_line(str(problem)))
        return
    capture.pid = gdb.selected_inferior().pid
    capture.emit("pid %d" % capture.pid)
    capture.records.flush()  # read from outside if gdb itself has to be stopped
    ProgramStarts("__libc_start_main", internal=True)
    WriteBegins("write", internal=True)
    WriteBegins("writev", internal=True)
    gdb.events.stop.connect(on_stop)
    timer = threading.Timer(TIMEOUT, stop_for_good)
    timer.daemon = True
    timer.start()
    try:
        while gdb.selected_inferior().pid != 0:
            gdb.execute("continue", to_string=True)
    except gdb.error as problem:
        if gdb.selected_inferior().pid != 0:
            capture.emit("end failed %s" % one_line(str(problem)))
            gdb.execute("kill", to_string=True)
            return
    finally:
        timer.cancel()
    capture.settle()
    if capture.timed_out:
        capture.emit("end timeout %g" % TIMEOUT)
    elif exit_status is not None:
        capture.emit("end exited %d" % exit_status)
    else:
        capture.emit("end signal %s" % (capture.signal or "SIGKILL"))


exit_status = None


def on_exit(event):
    global exit_status
    if hasattr(event, "exit_code"):
        exit_status = event.exit_code


with open(RECORDS, "w", encoding="utf-8", errors="surrogateescape") as records:
    capture = Capture(records)
    gdb.events.exited.connect(on_exit)
    run()
