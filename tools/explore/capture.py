# Runs inside gdb, through its Python API: records where the bytes the
# program writes to its standard output and error come from, the memory map
# of those moments, and how the program ended. waypoint-explore starts gdb with
# it and reads the records; gdb reads the debug information.
#
# The program runs with the marks library preloaded (marks.cpp): in the
# program's own process it records, for each call that puts bytes into an
# output buffer, the buffer, where in its stream the bytes begin, and the
# return addresses, and it sees the flushes that pass through a call (fflush,
# a filebuf's, the program's own write). This script sees the rest, the
# flushes inside the C library, at _IO_file_write, and turns each distinct
# stack of return addresses into the chain of the program's own statements
# while the program's libraries are still mapped. Nothing of the program's
# buffering is changed: it writes what, and when, it would write without us.
#
# gdb starts waypoint-explore-exec, which executes the program with its own
# arguments and environment (the marks library's settings added to it by
# waypoint-explore) and its descriptors in place; the capture begins where
# that exec stops. The program's standard output is what waypoint-explore
# opened as descriptor OUTPUT_FD (a file, or its own terminal), its standard
# error ERROR_FD, so that gdb's own messages stay apart.
#
# waypoint-explore and this script talk through the socket CONTROL_FD, a line
# each: it hears of the program's start ("pid PID") and answers "go"; then it
# may ask for a stop ("lines N" or "bytes N": the output file passed N lines
# or bytes; "interrupt": Ctrl-C, which a program that blocks SIGINT never takes). The timeout is kept here, and so are the bounds when the output
# is a terminal. A stop is asked of the program with SIGSTOP (at a bound seen
# here, by stopping at the flush), and done by gdb's own thread when the
# program has stopped: the thread that keeps the time never touches the
# program otherwise.
#
# Records, one JSON object a line, written with Python's json module. Every
# string in them is bytes, each byte the code point of its value (U+0000 to
# U+00FF): a path, a name or an output that is not UTF-8 reaches
# waypoint-explore as it is. The first key names the record:
#   {"debug": true|false}
#   {"unit": PATH}                  a compilation unit of the program's own, as its debug information names it
#   {"pid": PID}
#   {"file": ID, "path": PATH}
#   {"frame": ID, "file": FILE-ID, "line": LINE, "function": NAME}
#   {"chain": ID, "frame": FRAME-ID, "parent": CHAIN-ID, ["leftOut": N]}
#                                   a frame on top of the chain of its callers (-1: none); N frames of
#                                   the program's own left out between it and them
#   {"stack": ID, "chain": CHAIN-ID}   a stack of the marks file, as a chain (-1: no frame of the program's own)
#   {"maps": ID, "seq": SEQ, "gone": [START...], "new": [[START, END, REGION]...]}
#                                   the memory map changed: the regions that begin at START are gone,
#                                   [START, END) are new; taken when SEQ records of the marks file had begun
#   {"drain": SEQ, "pid": PID, "tid": TID, "file": FILE, "fd": FD, "offset": OFFSET, "bytes": BYTES}
#                                   a flush of a C library FILE, before the marks file's record SEQ;
#                                   OFFSET in the file written, or -1
#   {"input": SEQ, "pid": PID, "tid": TID, "bytes": BYTES}   what a read of the C library's from standard
#                                   input brought, after the marks file's record SEQ - 1
#   {"pending": SEQ, "pid": PID, "tid": TID, "buffer": BUFFER, "fd": FD, "bytes": BYTES}
#                                   what waits in a buffer when a signal stops the program, lost if the signal ends it
#   {"signal": NAME, "chain": CHAIN-ID, "stackOverflow": true|false}   a signal stopped the program there
#   {"end": "exited", "status": STATUS} | {"end": "signal", "name": NAME}
#   {"end": "timeout"|"lines"|"bytes", ["limit": N,] "chain": CHAIN-ID}
#                                   stopped there, after the timeout, N lines or N bytes
#   {"end": "refused"|"failed", "message": MESSAGE}

import json
import os
import select
import signal
import struct
import sys
import threading
import time

import gdb

RECORDS = os.environ["WAYPOINT_CAPTURE_RECORDS"]
OUTPUT_FD = int(os.environ["WAYPOINT_CAPTURE_OUTPUT_FD"])
ERROR_FD = int(os.environ["WAYPOINT_CAPTURE_ERROR_FD"])
CONTROL_FD = int(os.environ["WAYPOINT_CAPTURE_CONTROL_FD"])
TIMEOUT = float(os.environ["WAYPOINT_CAPTURE_TIMEOUT"])
# In a terminal the program's output reaches no file that waypoint-explore
# could count, and its standard error never does: the bounds on their lines
# and bytes are kept here, for each stream.
LIVE = os.environ["WAYPOINT_CAPTURE_LIVE"] == "1"
MAX_LINES = int(os.environ["WAYPOINT_CAPTURE_MAX_LINES"])
MAX_BYTES = int(os.environ["WAYPOINT_CAPTURE_MAX_BYTES"])
MARKS = os.environ["WAYPOINT_CAPTURE_MARKS"]
MARKS_LIBRARY = os.environ["WAYPOINT_CAPTURE_MARKS_LIBRARY"]
COMMAND_OUTPUT = os.path.join(os.path.dirname(RECORDS), "command-output")

# The system's pretty printers for the standard library, where Debian installs
# them; no other script is loaded (gdb runs with auto-load off).
SYSTEM_PRINTERS = "/usr/share/gcc/python"
# A chain at a signal or a stop keeps this many of its innermost frames of
# the program's own, from at most so many that gdb unwinds, and this many of
# its outermost: a stack that overflowed holds a hundred thousand, and the
# innermost tell where. The rest are counted.
SIGNAL_CHAIN_FRAMES = 64
SIGNAL_UNWIND_FRAMES = 1024
SIGNAL_OUTER_FRAMES = 8
# A fault this close to the stack pointer, at no accessible mapping, is the
# stack running into its guard.
STACK_GUARD_REACH = 1 << 20
# siginfo's si_code of a signal a process sent: kill, sigqueue, tkill.
SENT_BY_A_PROCESS = (0, -1, -6)
# Where calls.py records the special members' calls, when they are asked for.
CALLS = os.environ.get("WAYPOINT_CAPTURE_CALLS")
CALLS_SCRIPT = os.environ.get("WAYPOINT_CAPTURE_CALLS_SCRIPT")
# Whether calls.py also reads the objects' frames and members' values, which the page shows.
VALUES = os.environ.get("WAYPOINT_CAPTURE_VALUES") == "1"

# Frames in these folders are the system's headers and libraries, not the program's.
SYSTEM_FOLDERS = ("/usr/include/", "/usr/lib/", "/usr/local/include/", "/usr/share/", "/lib/", "/lib64/")

# The marks file's layout (marks.h).
HEADER_SIZE = 64
RECORD = struct.Struct("<IIQIIQqq")
STACK_RECORD = 1
MARK_FILE_RECORD = 2
MARK_BUFFER_RECORD = 3
THREAD_RECORD = 6
MAPS_RECORD = 8
# libstdc++'s filebuf: its put area, and its __basic_file's FILE (marks.cpp has the same).
PUT_BASE, PUT_NEXT, FILEBUF_FILE = 32, 40, 104
WRITE_BASE, WRITE_PTR = 32, 40  # glibc's FILE
READ_END = 16  # then _IO_read_base, three pointers of writing, and _IO_buf_base
FILE_FILENO = 112  # offsetof(FILE, _fileno), glibc on x86-64


# gdb hands over paths and names as its host charset decodes them; ISO-8859-1
# (set by waypoint-explore) decodes every byte, so a path that is not UTF-8 is
# taken back here to its own bytes, and written out as they are.
def as_written(text):
    try:
        return text.encode("latin-1").decode("utf-8", "surrogateescape")
    except UnicodeEncodeError:
        return text


# What a gdb command prints, decoded as gdb's other strings are: gdb.execute
# decodes it as UTF-8, and fails on a path that is not.
def command_output(command):
    gdb.execute("set logging file %s" % COMMAND_OUTPUT)
    gdb.execute("set logging overwrite on")
    gdb.execute("set logging redirect on")
    gdb.execute("set logging enabled on")  # not to a string, which would take the redirection with it
    try:
        gdb.execute(command)  # not to a string: to the logging file only
    finally:
        gdb.execute("set logging enabled off")  # to a string, gdb 13 crashes
    with open(COMMAND_OUTPUT, encoding="latin-1") as output:
        return output.read()


# A text or bytes as a record's string: each byte the code point of its value.
def byte_text(text):
    if isinstance(text, str):
        text = as_written(text).encode("utf-8", "surrogateescape")
    return text.decode("latin-1")


# The lines of a memory map (/proc/PID/maps) as (START, END, PERMISSIONS, OFFSET, PATH).
def parse_maps(lines):
    mappings = []
    for line in lines:
        fields = line.split(None, 5)
        if len(fields) < 5:
            continue
        start, end = (int(x, 16) for x in fields[0].split("-"))
        mappings.append((start, end, fields[1], int(fields[2], 16), fields[5] if len(fields) > 5 else ""))
    return mappings


def read_maps(pid):
    with open("/proc/%d/maps" % pid, encoding="latin-1") as maps:
        return maps.read().splitlines()


class Capture:
    def __init__(self, records):
        self.records = records
        self.executable = None  # the program's, once it is executed
        self.files = {}
        self.frames = {}
        self.chains = {}
        self.map_lines = set()  # the program's memory map as last seen, its lines
        self.mapping_regions = {}  # a line of it -> its regions, [(start, end, kind)]
        self.bss = []  # the zero-filled ends of the loaded files' data
        self.maps_id = -1
        self.nodes = {0: -1}  # a stack node of the marks file -> its chain
        self.signal = None
        self.pid = 0
        # Set once: ("timeout",), ("lines", N), ("bytes", N) or ("interrupt",), by the watcher or at a bound.
        self.stop_request = None
        self.counted = {1: [0, 0], 2: [0, 0]}  # fd -> [lines, bytes]; standard output's only when LIVE
        self.last_signal = None  # of the stop the last continue ended with
        self.interrupted = False  # by Ctrl-C, or a signal from outside
        self.marks = None  # the marks file, once the program has made it
        self.marks_at = HEADER_SIZE  # the first record not yet read
        self.locations = {}  # pc -> its own frames, innermost first
        self.own_paths = {}  # (symtab file name, objfile) -> its full path, or None when not the program's own
        self.elf_segments = {}  # path -> [(vaddr, filesz, memsz)] of its loaded segments
        self.buffers = set()  # (kind, pid, address) of the buffers the program's calls filled
        self.pending_read = None  # (seq, pid, tid, FILE, buffer) of a read from stdin not yet seen returned

    def emit(self, record):
        self.records.write(json.dumps(record, ensure_ascii=False, separators=(",", ":")).encode() + b"\n")

    def file_id(self, path):
        found = self.files.get(path)
        if found is None:
            found = self.files[path] = len(self.files)
            self.emit({"file": found, "path": byte_text(path)})
        return found

    def frame_id(self, path, line, function):
        key = (path, line, function)
        found = self.frames.get(key)
        if found is None:
            found = self.frames[key] = len(self.frames)
            self.emit({"frame": found, "file": self.file_id(path), "line": line, "function": byte_text(function)})
        return found

    # The program's own source: not the system's, in the executable or in a
    # shared library of the program's own (not the system's, even when it
    # comes with debug information), and not ours.
    def own(self, symtab):
        if symtab is None:
            return None
        name = symtab.filename
        objfile = symtab.objfile.filename if symtab.objfile is not None else ""
        key = (name, objfile)
        if key in self.own_paths:
            return self.own_paths[key]
        path = symtab.fullname()
        own = not path.startswith(SYSTEM_FOLDERS) and (objfile == self.executable or own_library(objfile))
        self.own_paths[key] = path if own else None
        return self.own_paths[key]

    # A frame on top of the chain of its callers (-1: none), with the own
    # frames between them left out.
    def chain_entry(self, frame, parent, left_out=0):
        key = (frame, parent, left_out)
        found = self.chains.get(key)
        if found is None:
            found = self.chains[key] = len(self.chains)
            record = {"chain": found, "frame": frame, "parent": parent}
            if left_out:
                record["leftOut"] = left_out
            self.emit(record)
        return found

    # Frames innermost first, on top of `parent`.
    def chain_of(self, frames, parent=-1):
        chain = parent
        for frame in reversed(frames):
            chain = self.chain_entry(frame, chain)
        return chain

    # Where the program stands, as gdb unwinds it: the innermost own frames,
    # and when there are more than a chain at a stop keeps, the outermost and
    # how many were left out between them.
    def stop_chain(self):
        inner = []
        frame = gdb.newest_frame()
        seen = 0
        while frame is not None and len(inner) < SIGNAL_CHAIN_FRAMES and seen < SIGNAL_UNWIND_FRAMES:
            seen += 1
            own = self.own_frame(frame)
            if own is not None:
                inner.append(own)
                if frame.name() == "main":
                    return self.chain_of(inner)  # what calls main is the C library's
            frame = frame.older()
        if frame is None:
            return self.chain_of(inner)
        frames = inner + self.outer_frames(frame)
        if len(frames) <= SIGNAL_CHAIN_FRAMES + SIGNAL_OUTER_FRAMES:
            return self.chain_of(frames)
        top = frames[:SIGNAL_CHAIN_FRAMES]
        bottom = frames[-SIGNAL_OUTER_FRAMES:]
        middle = self.chain_entry(top[-1], self.chain_of(bottom), len(frames) - len(top) - len(bottom))
        return self.chain_of(top[:-1], middle)

    def own_frame(self, frame):
        sal = frame.find_sal()
        path = self.own(sal.symtab) if sal.line > 0 else None
        if path is None:
            return None
        function = frame.function()
        name = function.print_name if function is not None else (frame.name() or "??")
        return self.frame_id(path, sal.line, name)

    # The own frames from `frame` out to main, outermost last. Code with frame
    # pointers is read from the stack in one piece, as a chain of saved frame
    # pointers and return addresses, which is quick at any depth; else gdb
    # unwinds the rest.
    def outer_frames(self, frame):
        try:
            frames = self.frames_by_frame_pointer(frame)
            if frames is not None:
                return frames
        except (gdb.error, gdb.MemoryError, OSError, ValueError, struct.error):
            pass
        frames = []
        while frame is not None:
            own = self.own_frame(frame)
            if own is not None:
                frames.append(own)
                if frame.name() == "main":
                    break
            frame = frame.older()
        return frames

    def frames_by_frame_pointer(self, frame):
        inferior = gdb.selected_inferior()
        pointer = int(frame.read_register("rbp")) & 0xFFFFFFFFFFFFFFFF
        stack = [end for start, end, _, _, _ in parse_maps(read_maps(inferior.pid)) if start <= pointer < end]
        if not stack:
            return None
        memory = inferior.read_memory(pointer, stack[0] - pointer).tobytes()
        here = self.frames_at(int(frame.pc()) & 0xFFFFFFFFFFFFFFFF)
        frames = []
        at = pointer
        while True:
            frames.extend(frame_id for frame_id, _ in here)
            if any(is_main for _, is_main in here):
                return frames
            if at + 16 > stack[0]:
                return None
            saved, back = struct.unpack_from("<QQ", memory, at - pointer)
            if saved <= at:
                return None  # no chain of frame pointers: the code keeps none
            here = self.frames_at(back)
            at = saved

    # The program's own frames at a return address, innermost first: the
    # functions inlined there are each a frame, at the line of their call.
    def frames_at(self, pc):
        found = self.locations.get(pc)
        if found is not None:
            return found
        frames = []
        try:
            sal = gdb.find_pc_line(pc - 1)
            block = gdb.block_for_pc(pc - 1)
        except RuntimeError:
            block = None
        symtab, line = (sal.symtab, sal.line) if block is not None else (None, 0)
        while block is not None and not block.is_global and not block.is_static:
            function = block.function
            if function is not None:
                path = self.own(symtab) if line > 0 else None
                if path is not None:
                    # C++ names it with its parameters: "main()", "main(int, char**)".
                    is_main = function.name.partition("(")[0] == "main"
                    frames.append((self.frame_id(path, line, function.print_name), is_main))
                # An inlined function's symbol stands at the line of its call.
                symtab, line = function.symtab, function.line
            block = block.superblock
        self.locations[pc] = frames
        return frames

    # A stack record of the marks file: the return addresses `pcs`, innermost
    # first, on top of the stack node `parent`; the nodes they make are
    # numbered up to `key`, the innermost, each on top of the one before.
    def stack_nodes(self, key, parent, pcs):
        chain = self.nodes.get(parent, -1)
        for i in range(len(pcs) - 1, -1, -1):
            for frame, is_main in reversed(self.frames_at(pcs[i]) if pcs[i] != 0 else []):
                chain = self.chain_entry(frame, -1 if is_main else chain)  # what calls main is the C library's
            self.nodes[key - i] = chain
        self.emit({"stack": key, "chain": chain})

    # A number of the marks file's header; 0 while the program has not made it.
    def marks_header(self, offset):
        data = os.pread(self.marks, 8, offset) if self.marks is not None else b""
        return struct.unpack("<Q", data)[0] if len(data) == 8 else 0

    def marks_seq(self):
        return self.marks_header(24)

    # Where a call stands among the output, for calls.py: the marks file is
    # opened here when no output has been read yet.
    def calls_order(self):
        if self.marks is None:
            try:
                self.marks = os.open(MARKS, os.O_RDONLY)
            except OSError:
                return 0
        return self.marks_seq()

    # The stacks the program recorded since the last stop, each as its chain.
    def read_marks(self):
        if self.marks is None:
            try:
                self.marks = os.open(MARKS, os.O_RDONLY)
            except OSError:
                return
        used = self.marks_header(16)
        while self.marks_at + RECORD.size <= used:
            head = os.pread(self.marks, RECORD.size, self.marks_at)
            if len(head) < RECORD.size:
                return
            kind, size, seq, pid, _, key, depth, _ = RECORD.unpack(head)
            if kind == 0:
                return  # still being written: read at the next stop
            if kind in (MARK_FILE_RECORD, MARK_BUFFER_RECORD):
                self.buffers.add((kind, pid, key))
            if kind == STACK_RECORD:
                data = os.pread(self.marks, size, self.marks_at + RECORD.size)
                self.stack_nodes(key, depth, struct.unpack("<%dQ" % (len(data) // 8), data))
            if kind == MAPS_RECORD and pid == self.pid:
                data = os.pread(self.marks, size, self.marks_at + RECORD.size).decode("latin-1")
                lines = data.split("\n")
                self.maps_change([line[1:] for line in lines if line.startswith("-")],
                                 [line[1:] for line in lines if line.startswith("+")], seq)
            self.marks_at += RECORD.size + ((size + 7) & ~7)

    # The segments of an ELF file that the system loads, read from its program headers.
    def segments_of(self, path):
        found = self.elf_segments.get(path)
        if found is not None:
            return found
        segments = []
        try:
            with open(path, "rb") as elf:
                ident = elf.read(64)
                if ident[:4] == b"\x7fELF" and ident[4] == 2 and ident[5] == 1:
                    phoff, = struct.unpack_from("<Q", ident, 32)
                    phentsize, phnum = struct.unpack_from("<HH", ident, 54)
                    elf.seek(phoff)
                    table = elf.read(phentsize * phnum)
                    for i in range(phnum):
                        kind, _, _, vaddr, _, filesz, memsz, _ = struct.unpack_from("<IIQQQQQQ", table, i * phentsize)
                        if kind == 1:  # PT_LOAD
                            segments.append((vaddr, filesz, memsz))
        except (OSError, struct.error):
            pass
        self.elf_segments[path] = segments
        return segments

    # The zero-filled end of each loaded file's data (the tail of .bss that
    # lies beyond the file's last page), as [start, end) in the program's memory.
    def bss_ranges(self, mappings):
        ranges = []
        done = set()
        for start, _, _, offset, path in mappings:
            if offset != 0 or not path.startswith("/") or path in done:
                continue
            done.add(path)
            segments = self.segments_of(path)
            if not segments:
                continue
            bias = start - (min(vaddr for vaddr, _, _ in segments) & ~0xFFF)
            for vaddr, filesz, memsz in segments:
                if memsz > filesz:
                    ranges.append((bias + vaddr + filesz, bias + vaddr + memsz))
        return ranges

    # The map as it is now, at a stop of gdb's.
    def current_maps(self):
        try:
            lines = set(read_maps(self.pid))
        except OSError:
            return
        self.maps_change(self.map_lines - lines, lines - self.map_lines, self.marks_seq())

    # The map lost the lines `gone` and got `new`: the regions that changed.
    def maps_change(self, gone, new, seq):
        gone = [line for line in gone if line in self.map_lines]
        new = [line for line in new if line not in self.map_lines]
        if not gone and not new:
            return
        before = {}
        for line in gone:
            self.map_lines.discard(line)
            for region in self.mapping_regions.pop(line):
                before[region[0]] = region
        self.map_lines.update(new)
        changed = new
        # A file's first mapping comes or goes: the end of its data, which
        # anonymous memory holds, may have moved.
        if any(offset == 0 and path.startswith("/") for _, _, _, offset, path in parse_maps(gone + new)):
            self.bss = self.bss_ranges(parse_maps(self.map_lines))
            changed = list({line for line in self.map_lines if len(line.split(None, 5)) < 6} | set(new))
        after = {}
        for line, mapping in zip(changed, parse_maps(changed)):
            old = self.mapping_regions.get(line, [])
            for region in old:
                before[region[0]] = region
            regions = self.regions_of(mapping)
            self.mapping_regions[line] = regions
            for region in regions:
                after[region[0]] = region
        for start in [start for start in before if after.get(start) == before[start]]:
            del before[start], after[start]
        if not before and not after:
            return
        self.maps_id += 1
        self.emit({"maps": self.maps_id, "seq": seq, "gone": sorted(before),
                   "new": [list(after[start]) for start in sorted(after)]})

    # A mapping's regions: anonymous memory that holds the end of a file's data is static data.
    def regions_of(self, mapping):
        start, end, permissions, _, path = mapping
        kind = region_of(permissions, path)
        cuts = [(max(start, low), min(end, high)) for low, high in self.bss if low < end and high > start]
        if path != "" or not cuts:
            return [(start, end, kind)]
        regions = []
        at = start
        for low, high in sorted(cuts):
            if low > at:
                regions.append((at, low, kind))
            regions.append((low, high, "static-data"))
            at = high
        if at < end:
            regions.append((at, end, kind))
        return regions

    # A flush inside the C library: its bytes, where they go, and when.
    def drain(self):
        frame = gdb.selected_frame()
        file = int(frame.read_register("rdi")) & 0xFFFFFFFFFFFFFFFF
        data = int(frame.read_register("rsi")) & 0xFFFFFFFFFFFFFFFF
        size = int(frame.read_register("rdx"))
        inferior = gdb.selected_inferior()
        fd = struct.unpack("<i", inferior.read_memory(file + FILE_FILENO, 4).tobytes())[0]
        if fd not in (1, 2) or size <= 0:
            return
        self.settle_read()
        self.read_marks()
        self.current_maps()
        offset = -1
        ours = OUTPUT_FD if fd == 1 else ERROR_FD
        try:
            if os.path.samestat(os.fstat(ours), os.stat("/proc/%d/fd/%d" % (inferior.pid, fd))):
                offset = os.lseek(ours, 0, os.SEEK_CUR)
        except OSError:
            offset = -1
        thread = gdb.selected_thread().ptid[1]
        written = inferior.read_memory(data, size).tobytes()
        if LIVE or fd == 2:
            written = self.within_bounds(fd, written)
        self.emit({"drain": self.marks_seq(), "pid": inferior.pid, "tid": thread, "file": file, "fd": fd,
                   "offset": offset, "bytes": byte_text(written)})

    # What of a flush to `fd` lies within the bounds; past them, a stop is
    # asked for here, at the statement that flushed.
    def within_bounds(self, fd, written):
        if self.stop_request is not None:
            return written
        counted = self.counted[fd]
        lines = written.count(b"\n")
        if counted[0] + lines < MAX_LINES and counted[1] + len(written) <= MAX_BYTES:
            counted[0] += lines
            counted[1] += len(written)
            return written
        end = -1
        for _ in range(MAX_LINES - counted[0]):
            end = written.find(b"\n", end + 1)
            if end < 0:
                break
        if 0 <= end < MAX_BYTES - counted[1]:
            self.stop_request = ("lines", MAX_LINES)
            return written[:end + 1]
        self.stop_request = ("bytes", MAX_BYTES)
        return written[:MAX_BYTES - counted[1]]

    # What waits in the program's output buffers: written later, or lost if the program ends now.
    def pending_output(self):
        inferior = gdb.selected_inferior()
        thread = gdb.selected_thread().ptid[1]
        seq = self.marks_seq()

        def word(address, size=8):
            return int.from_bytes(inferior.read_memory(address, size).tobytes(), "little", signed=size == 4)

        files = set()
        for name in ("stdout", "stderr"):
            try:
                files.add(int(gdb.parse_and_eval("(long) *(void **) &%s" % name)) & 0xFFFFFFFFFFFFFFFF)
            except gdb.error:
                pass
        for kind, pid, key in self.buffers:
            if pid == inferior.pid and kind == MARK_FILE_RECORD:
                files.add(key)
        found = [(key, word(key + WRITE_BASE), word(key + WRITE_PTR), word(key + FILE_FILENO, 4)) for key in files]
        for kind, pid, key in self.buffers:
            if pid == inferior.pid and kind == MARK_BUFFER_RECORD:
                file = word(key + FILEBUF_FILE)
                found.append((key, word(key + PUT_BASE), word(key + PUT_NEXT), word(file + FILE_FILENO, 4) if file else -1))
        for key, base, next, fd in found:
            if fd in (1, 2) and base and next > base:
                self.emit({"pending": seq, "pid": inferior.pid, "tid": thread, "buffer": key, "fd": fd,
                           "bytes": byte_text(inferior.read_memory(base, next - base).tobytes())})

    # A FILE's buffer is to be filled again: what the last read from stdin
    # brought still lies in it, as its read pointers say, until this one.
    def read_begins(self):
        frame = gdb.selected_frame()
        file = int(frame.read_register("rdi")) & 0xFFFFFFFFFFFFFFFF
        inferior = gdb.selected_inferior()
        self.settle_read()
        fd = struct.unpack("<i", inferior.read_memory(file + FILE_FILENO, 4).tobytes())[0]
        if fd == 0:
            self.read_marks()
            self.pending_read = (self.marks_seq(), inferior.pid, gdb.selected_thread().ptid[1], file)

    def settle_read(self):
        inferior = gdb.selected_inferior()
        if self.pending_read is None or self.pending_read[1] != inferior.pid:
            return
        seq, pid, thread, file = self.pending_read
        self.pending_read = None
        end, base, _, _, _, buffer = struct.unpack("<6Q", inferior.read_memory(file + READ_END, 48).tobytes())
        if base == buffer and end > base:
            self.emit({"input": seq, "pid": pid, "tid": thread,
                       "bytes": byte_text(inferior.read_memory(base, end - base).tobytes())})

    def at_a_stop(self):
        self.settle_read()
        self.read_marks()
        self.current_maps()


def region_of(permissions, path):
    if path == "[stack]" or path.startswith("[stack:"):
        return "stack"
    if path == "[heap]" or path == "":
        return "heap"  # the break's heap, or memory malloc maps
    if path.startswith("["):
        return "system"
    return "code" if "x" in permissions else "static-data"


class Read(gdb.Breakpoint):
    def stop(self):
        capture.read_begins()
        return False


# The program calls exit: the C library is about to drop its FILEs' buffers,
# and in stdin's what the last read brought. Piped input comes in one read,
# and the program may end before gdb stops again.
class Exits(gdb.Breakpoint):
    def stop(self):
        capture.settle_read()
        return False


class Drain(gdb.Breakpoint):
    def stop(self):
        capture.drain()
        return capture.stop_request is not None and capture.stop_request[0] != "timeout"


# The program is about to end: its libraries are still mapped, so that the
# stacks it recorded last can still be read as statements.
class ProgramEnds(gdb.Breakpoint):
    def stop(self):
        capture.at_a_stop()
        return False


def sent_by_the_program():
    try:
        info = gdb.parse_and_eval("$_siginfo")
        return int(info["si_code"]) in SENT_BY_A_PROCESS and int(
            info["_sifields"]["_kill"]["si_pid"]) in [inferior.pid for inferior in gdb.inferiors()]
    except gdb.error:
        return True


def at_the_stack_guard():
    try:
        address = int(gdb.parse_and_eval("(unsigned long) $_siginfo._sifields._sigfault.si_addr"))
        pointer = int(gdb.parse_and_eval("(unsigned long) $sp"))
        for start, end, permissions, _, _ in parse_maps(read_maps(gdb.selected_inferior().pid)):
            if start <= address < end:
                return permissions.startswith("---")  # a guard mapping
    except (gdb.error, OSError, ValueError):
        return False
    return abs(address - pointer) <= STACK_GUARD_REACH


def on_stop(event):
    if not isinstance(event, gdb.SignalEvent) or event.stop_signal == "SIGKILL":
        return
    name = event.stop_signal
    capture.last_signal = name
    if name == "SIGSTOP" and capture.stop_request is not None:
        return  # the stop that was asked for: where it is, is told with the ending
    capture.at_a_stop()
    try:
        capture.pending_output()
    except (gdb.error, gdb.MemoryError, OverflowError):
        pass
    overflow = name == "SIGSEGV" and at_the_stack_guard()
    chain = capture.stop_chain()
    if name == "SIGINT" and not sent_by_the_program():
        capture.interrupted = True  # Ctrl-C ends the run, whatever the program does with SIGINT
    capture.signal = name
    capture.emit({"signal": name, "chain": chain, "stackOverflow": overflow})


# Keeps the time, and hears waypoint-explore's requests: either asks the
# program to stop, again every half second until gdb's thread has done so
# (in a program of many threads gdb may take one SIGSTOP for its own).
class Watcher(threading.Thread):
    def __init__(self):
        super().__init__(daemon=True)
        self.finished = threading.Event()

    def run(self):
        deadline = time.monotonic() + TIMEOUT
        listening = True
        pending = b""
        request = None
        while request is None and not self.finished.is_set():
            left = deadline - time.monotonic()
            if left <= 0:
                request = ("timeout",)
                break
            if not listening:
                self.finished.wait(left)
                continue
            ready, _, _ = select.select([CONTROL_FD], [], [], left)
            if not ready:
                continue
            data = os.read(CONTROL_FD, 256)
            if not data:
                listening = False
                continue
            pending += data
            for line in pending.split(b"\n")[:-1]:
                words = line.split()
                if len(words) == 2 and words[0] in (b"lines", b"bytes"):
                    request = (words[0].decode(), int(words[1]))
                elif words == [b"interrupt"]:
                    request = ("interrupt",)
            pending = pending[pending.rfind(b"\n") + 1:]
        if request is None or capture.stop_request is not None:
            return
        capture.stop_request = request
        while not self.finished.is_set():
            try:
                os.killpg(capture.pid, signal.SIGSTOP)  # the program and the children it forked
            except OSError:
                return
            self.finished.wait(0.5)


# The program's own compilation units: the main source file of each, made
# absolute against its compilation folder, in the objfiles `wanted` takes.
# gdb 13's Python API names no compilation unit, so its maintenance listing is
# read: in it the first symtab of each compunit_symtab is the unit's main file.
def own_units(wanted_objfile):
    gdb.execute("maint expand-symtabs", to_string=True)
    listing = command_output("maint info symtabs")
    units = []
    seen = set()
    in_program = False
    folder = None
    wanted = False
    for line in listing.splitlines():
        text = line.strip()
        if text.startswith("{ objfile "):
            in_program = wanted_objfile(text[len("{ objfile "):].rpartition(" ((struct objfile *)")[0])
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


# A library the program opens by a relative path ("./libshapes.so") is named
# so by gdb; the system's are found at absolute paths, and gdb's own DSO
# names no file.
def own_library(objfile):
    if not objfile.startswith("/") and not os.path.isfile(objfile.encode("latin-1")):
        return False
    return (objfile != capture.executable and not objfile.startswith(SYSTEM_FOLDERS)
            and os.path.basename(objfile) != os.path.basename(MARKS_LIBRARY))


# The special members' breakpoints (calls.py), set once the program is loaded.
def begin_calls():
    if not CALLS:
        return None
    namespace = {}
    with open(CALLS_SCRIPT, encoding="utf-8") as script:
        exec(compile(script.read(), CALLS_SCRIPT, "exec"), namespace)
    return namespace["begin"](CALLS, capture.own, capture.executable, own_library, capture.calls_order, VALUES)


def has_debug_information():
    symbol = gdb.lookup_global_symbol("main")
    return symbol is not None and symbol.symtab is not None


def load_system_printers():
    if not os.path.isfile(os.path.join(SYSTEM_PRINTERS, "libstdcxx", "v6", "printers.py")):
        return
    sys.path.insert(0, SYSTEM_PRINTERS)
    try:
        from libstdcxx.v6 import register_libstdcxx_printers
        register_libstdcxx_printers(None)
    except Exception:  # printers are a help for reading values, not needed to capture
        pass
    finally:
        sys.path.remove(SYSTEM_PRINTERS)


# The program, or a child of its that still runs.
def alive():
    return live_inferior() is not None


# The program and every process of its group: its children go with it.
def end_program():
    numbers = " ".join(str(inferior.num) for inferior in gdb.inferiors() if inferior.pid != 0)
    try:
        if numbers:
            gdb.execute("kill inferiors %s" % numbers, to_string=True)
    except gdb.error:
        pass
    try:
        os.killpg(capture.pid, signal.SIGKILL)
    except OSError:
        pass


def tell(line):
    os.write(CONTROL_FD, (line + "\n").encode())


def await_go():
    answer = b""
    while not answer.endswith(b"\n"):
        data = os.read(CONTROL_FD, 1)
        if not data:
            break
        answer += data


def run():
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    gdb.execute("set breakpoint pending on")
    gdb.execute("set print inferior-events off")
    gdb.execute("set print thread-events off")
    # A child the program forks stays traced, and runs on as the program does:
    # its flushes are seen as the program's are.
    gdb.execute("set detach-on-fork off")
    gdb.execute("set follow-fork-mode parent")
    gdb.execute("set schedule-multiple on")
    # SIGINT, which gdb keeps for itself, goes on to the program, as without gdb.
    gdb.execute("handle SIGINT stop print pass", to_string=True)
    load_system_printers()
    try:
        # Not to a string: gdb's warnings on why it cannot trace go to its log.
        # The helper stops at its exec of the program, before the program's first instruction.
        gdb.execute("catch exec", to_string=True)
        gdb.execute("run")
    except gdb.error as problem:
        capture.emit({"end": "refused", "message": byte_text(str(problem))})
        return
    if not alive():
        capture.emit({"end": "refused", "message": "the program could not be started (see what gdb said)"})
        return
    gdb.execute("delete", to_string=True)
    capture.executable = gdb.current_progspace().filename
    capture.emit({"debug": has_debug_information()})
    # At the exec only the executable and the dynamic loader are loaded: the
    # executable's symtabs are expanded once, as a first stop would.
    for unit in own_units(lambda objfile: objfile == capture.executable):
        capture.emit({"unit": byte_text(unit)})
    capture.pid = gdb.selected_inferior().pid
    capture.emit({"pid": capture.pid})
    capture.records.flush()  # read from outside if gdb itself has to be stopped
    tell("pid %d" % capture.pid)
    await_go()  # waypoint-explore knows the program's process group before it runs
    calls = begin_calls()
    Drain("_IO_file_write", internal=True)
    Read("_IO_file_underflow", internal=True)
    Exits("exit", internal=True)
    ProgramEnds("_exit", internal=True)
    gdb.events.stop.connect(on_stop)
    watcher = Watcher()
    watcher.start()
    stopped = None
    try:
        while alive():
            gdb.execute("inferior %d" % live_inferior().num, to_string=True)
            capture.last_signal = None
            gdb.execute("continue", to_string=True)
            if not alive():
                break
            if capture.interrupted:
                watcher.finished.set()
                end_program()
                break
            if capture.stop_request == ("interrupt",) and capture.last_signal in (None, "SIGSTOP"):
                watcher.finished.set()
                capture.at_a_stop()
                try:
                    capture.pending_output()
                except (gdb.error, gdb.MemoryError, OverflowError):
                    pass
                # It ends as by the Ctrl-C it did not take.
                capture.interrupted = True
                capture.signal = "SIGINT"
                capture.emit({"signal": "SIGINT", "chain": capture.stop_chain(), "stackOverflow": False})
                end_program()
                break
            if capture.stop_request is not None and capture.last_signal in (None, "SIGSTOP"):
                watcher.finished.set()
                stopped = capture.stop_request
                capture.at_a_stop()
                where = capture.stop_chain()
                end_program()
                break
    except gdb.error as problem:
        if alive():
            capture.emit({"end": "failed", "message": byte_text(str(problem))})
            end_program()
            return
    finally:
        watcher.finished.set()
        if calls is not None:
            calls.finish()
    capture.read_marks()
    # The shared libraries the program loaded stay known after it ended: those of its own add their units.
    for unit in own_units(own_library):
        capture.emit({"unit": byte_text(unit)})
    if stopped is not None:
        ending = {"end": stopped[0], "chain": where}
        if len(stopped) > 1:
            ending["limit"] = stopped[1]
        capture.emit(ending)
    elif exit_status is not None and not capture.interrupted:
        capture.emit({"end": "exited", "status": exit_status})
    else:
        capture.emit({"end": "signal", "name": capture.signal or "SIGKILL"})


exit_status = None


# The program first, then any child of its that still runs.
def live_inferior():
    alive = [inferior for inferior in gdb.inferiors() if inferior.pid != 0]
    return min(alive, key=lambda inferior: inferior.num) if alive else None


def on_exit(event):
    global exit_status
    if hasattr(event, "exit_code") and (not hasattr(event, "inferior") or event.inferior.num == 1):
        exit_status = event.exit_code


with open(RECORDS, "wb") as records:
    capture = Capture(records)
    gdb.events.exited.connect(on_exit)
    run()
