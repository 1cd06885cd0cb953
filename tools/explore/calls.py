# Runs inside gdb, loaded by capture.py when waypoint-explore asks for the
# program's objects: a breakpoint at the entry of every out-of-line
# constructor, destructor, copy and move assignment of every class defined in
# the program's own sources, the ones the compiler wrote included. No line of
# the program needs to print for its objects to be seen.
#
# Beside them, a breakpoint past the prologue of each own function that takes
# an object of an own class by value names that parameter, which its caller
# built before the frame existed; and at every stop the own frames are
# searched for objects of trivial classes, which no call shows.
#
# At an entry the parameters' debug information is not to be trusted yet
# (a compiler-written member's parameter has no name at all), so `this` and
# the source of a copy, move or assignment are read from the registers the
# ABI passes them in. A base-object constructor of a class with a virtual base
# takes the VTT second: the debug information lists it as an artificial
# parameter, so the source is the first parameter that is not artificial.
#
# Records, one JSON object a line, to the file the caller names:
#   {"refused": REASON}                  no call can be read on this machine
#   {"kind": KIND, "class": NAME, "size": N, "this": ADDRESS, "from": ADDRESS,
#    "file": PATH, "line": N, "name": NAME, "heap": 1, "in": ADDRESS, "member": PATH}
#   {"names": ADDRESS, "class": NAME, "name": NAME}
#                                        a by-value parameter, named once its function has begun
#   {"call": ADDRESS, "class": NAME, "function": NAME, "file": PATH, "line": N, "seq": SEQ}
#                                        an ordinary member function called on an object at an
#                                        address where an object of the class NAME died since
#                                        the last one made there
# KIND is made, copy, move, assign, move-assign or destroy, or found: an
# object of a trivial class, found in an own frame with no call that made it.
# "from" only for the kinds that have a source; "name" when the object is a
# variable of an own frame, an element of a vector variable ("row[1]") or a
# global; "heap" for one made by new; "in" and "member" when the object is a
# member of an object whose special member is building, copying or
# destroying it, or, found, of a variable of an own class.
#   {"kind": "throw" | "catch", "type": NAME, "file": PATH, "line": N, "thread": N}
#   {"partial": CLASS, "why": TEXT}      a class of which some calls cannot be caught
#   {"value": ADDRESS, "class": NAME, "seq": SEQ, "fields": [[MEMBER, TEXT]...]}
#                                        an object's members as the standard library's printers show them
# A destroy's "unwinding" is 1 when an exception on its way to its handler
# runs it; "thread", of any record, is gdb's number of a thread other than
# the main one. "seq" of a call, a throw, a catch, a name, a member
# function's call or a value is the number of records the program had begun
# in the marks file when gdb stopped there: it places them among the lines. "depth" and "home" of an object on the stack are
# its frame's: the own frames outside it (main's is 0), and its function.
#
# When values are read: an object's constructor has not yet run at its entry,
# so an object made, or assigned, is read at the first stop of its thread
# after that call has returned; the source of a copy, a move or an
# assignment at that call; an object destroyed at its destructor's entry.
# Frames and values are read only when the page asks for them. Each read is
# bounded: a member's text, a container's elements and the
# members shown are cut, and the text says how many more there are.
# Each character of a string is one byte of the program's path or name, as
# gdb decodes them (ISO-8859-1, set by waypoint-explore).

import json
import re
import struct

import gdb

try:
    from elftools.common.exceptions import ELFError
    from elftools.elf.elffile import ELFFile
    from elftools.elf.sections import SymbolTableSection
except ImportError:
    ELFFile = None

# The registers of the first arguments, by gdb's name of the machine.
ARGUMENT_REGISTERS = {
    "i386:x86-64": ("rdi", "rsi", "rdx", "rcx", "r8", "r9"),
    "aarch64": ("x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7"),
}

# Where a function finds its return address at its entry: in a register
# (aarch64's link register), or, None, at the stack pointer (x86-64).
RETURN_REGISTERS = {"i386:x86-64": None, "aarch64": "x30"}
ADDRESS_MASK = 0xFFFFFFFFFFFFFFFF
# The names found for the calls of one statement on one stack, kept for its
# next calls (a loop's), up to this many before they are forgotten.
NAMES_KEPT = 1 << 16

# Itanium ABI names of the entries: complete and base-object constructors and
# destructors, and operator=. The deleting destructor (D0) calls the complete
# one, which is caught; the standard library's own names are left out at once.
SPECIAL_NAME = re.compile(r"^_ZN.*(C[12]|D[12]|aS)E")
# libstdc++'s and libc++'s vectors, by their types' names.
VECTORS = ("std::vector<", "std::__1::vector<")
# An object this far above the stack pointer is on the stack: far below the
# heap's and the libraries' addresses, and beyond any stack but the main one's.
STACK_REACH = 1 << 23
SYSTEM_NAMES = ("_ZNSt", "_ZNKSt", "_ZNSa", "_ZNSs", "_ZNSi", "_ZNSo", "_ZNSd", "_ZN9__gnu_cxx", "_ZN10__cxxabiv1")

# An exception's way: thrown (the C++ runtime's entries, the same in libstdc++
# and libc++abi), then caught at the entry of its handler.
THROWS = ("__cxa_throw", "__cxa_rethrow")
CATCH = "__cxa_begin_catch"
# The optimisation a compiler notes in its producer string (GCC does; Clang does not).
# The bounds of a value read: the elements of a container, the characters of a
# string, of a member's whole text, and the members of an object.
VALUE_ELEMENTS = 10
VALUE_STRING = 64
VALUE_TEXT = 200
VALUE_MEMBERS = 16
# What stands for the part left out: "…" as the UTF-8 bytes the records
# carry, one character a byte.
ELLIPSIS = " \xe2\x80\xa6"
# "std::vector of length 100000, capacity 100000", "std::map with 3 elements":
# how many elements the printer says a container holds.
CONTAINER_SIZE = re.compile(r"[\w:<>, ]*? (?:of length|with) (\d+)(?: elements?)?|[\w:<>, ]*? of length (\d+)")
# An -O flag of a unit's producer: the last one given is the one the compiler used.
OPTIMISATION = re.compile(r"(?:^| )(-O(?:[0-3sgz]|fast)?)(?= |$)")


# The functions an ELF file defines, as (name, value, whether it is local),
# from its symbol tables read by pyelftools: gdb's Python API finds a symbol
# by its name or its address, but lists neither an objfile's symbols nor its
# compilation units. A library stripped of its full table keeps the dynamic
# one. gdb names the file decoded as ISO-8859-1: its bytes are opened.
def elf_functions(path):
    found = {}
    try:
        with open(path.encode("latin-1"), "rb") as stream:
            for section in ELFFile(stream).iter_sections():
                if not isinstance(section, SymbolTableSection):
                    continue
                for symbol in section.iter_symbols():
                    value = symbol["st_value"]
                    if symbol["st_info"]["type"] == "STT_FUNC" and symbol["st_shndx"] != "SHN_UNDEF" and value != 0:
                        found.setdefault((symbol.name, value), symbol["st_info"]["bind"] == "STB_LOCAL")
    except (OSError, ELFError, UnicodeEncodeError):
        return []
    return [(name, value, local) for (name, value), local in found.items()]


# Where an objfile is loaded: the symbol table's values are the file's own,
# before a position-independent executable or a library is moved. A global
# function that the debug information knows by the same linkage name tells
# (a constructor's two entries share one demangled name, so the name is
# checked); None when none is known there, as in a file without debug
# information.
def load_bias(objfile, functions):
    # main first: in a program that links a sanitizer, the runtime's thousands come before it.
    for name, value, local in sorted(functions, key=lambda function: function[0] != "main"):
        if local:
            continue
        symbol = objfile.lookup_global_symbol(name)
        if symbol is not None and symbol.is_function and (symbol.linkage_name == name or not name.startswith("_Z")):
            try:
                return int(symbol.value().address) - value
            except (gdb.error, TypeError):
                continue
    return None


# gdb's name of a namespace without a name, which a learner's single file
# often wraps its classes in: its brackets are part of the name, not a list
# of parameters.
ANONYMOUS = "(anonymous namespace)"


# "ns::Box<int>::Box(ns::Box<int> const&)" -> ("ns::Box<int>", "Box"): the
# class and the member's name, cut at the top level of its brackets.
def split_name(name):
    depth = 0
    cut = None
    end = len(name)
    for i, c in enumerate(name):
        if c in "<(":
            if c == "(" and depth == 0 and not name.startswith(ANONYMOUS, i):
                end = i
                break
            depth += 1
        elif c in ">)":
            depth -= 1
        elif c == ":" and depth == 0 and name.startswith("::", i) and not name.startswith("::", i - 1):
            cut = i
    if cut is None:
        return None, None
    return name[:cut], name[cut + 2:end]


# "ns::Box<ns::Item>" -> "Box": the name its constructors and destructor
# take, the last part of the class's name outside its template's arguments.
def simple_name(class_name):
    _, last = split_name(class_name)
    return (class_name if last is None else last).partition("<")[0]


def bare(type_):
    return type_.unqualified().strip_typedefs()


# A special member of an own class, as its breakpoint knows it.
class Member:
    def __init__(self, kind, class_name, class_type, source_register, by_value=False):
        self.kind = kind
        # An operator= that takes its parameter by value (copy-and-swap): the
        # parameter is an object of its own, copied or moved before the call.
        self.by_value = by_value
        self.parameter = None  # that parameter's name, which its object takes from the call on
        self.class_name = class_name
        self.class_type = class_type
        self.size = class_type.sizeof
        self.source_register = source_register
        self.by_value_register = source_register if by_value else None
        # What every record of its calls begins with, up to the value of "this".
        self.record = '{"kind":%s,"class":%s,"size":%d,"this":' % (json.dumps(kind), json.dumps(class_name), self.size)


class Calls:
    def __init__(self, path, own, order, values=False):
        self.out = open(path, "w", encoding="ascii")
        self.order = order  # () -> the records of the marks file begun so far
        self.reads_values = values  # the frames and values of objects, which only the page shows
        self.unread = {}  # thread -> objects made or assigned, to read once their call has returned
        self.own = own  # symtab -> its full path when it is of the program's own sources, else None
        self.members = {}  # function name -> Member, for the callers
        self.owners = {}  # class name -> whether it is defined in the program's own sources
        # The same of a variable's type, by its own symbol alone: a unit that only declares a
        # library's class (Clang emits no definition where no constructor is) knows none, and
        # must not decide for the library's members.
        self.own_types = {}
        self.registers = None
        self.return_register = None
        self.this_register = None
        self.sites = {}  # return address -> the record's text of the caller's statement, or None
        self.dead = {}  # address -> the class of the object that died there, while none is made there
        self.names = {}  # (return address, stack pointer, this) -> the name its caller's variable gives
        self.any_trivial = False  # whether an own frame may hold an object of a trivial class
        self.quotes = {}
        self.values = {}  # block -> the non-reference variables and parameters it holds, as (symbol, type)
        self.trivial = {}  # block -> its variables of trivial own classes: (symbol, [(path, type)])
        self.found = set()  # the trivial objects seen at the last stop, as (address, class)
        self.globals = {}  # global or static block -> address -> name of its variables of classes
        self.with_members = set()  # the own classes whose special members are caught: the others are trivial
        self.breakpoints = {}  # objfile's name -> the breakpoints set at its special members' entries
        self.watches = []  # (breakpoint, [(symbol, class name)]) of each function that takes own objects by value
        self.watched_names = set()  # the names of those functions
        self.partial = set()  # the classes already said to be seen only in part
        self.executable = None
        self.own_library = None
        self.progspace = None
        self.in_flight = {}  # thread -> exceptions thrown and not yet caught
        self.last_thrown = {}  # thread -> the exception object last thrown
        self.caught = {}  # thread -> the type last caught, which a rethrow throws again

    def emit(self, record):
        self.out.write(json.dumps(record, separators=(",", ":")) + "\n")

    def finish(self):
        self.out.close()

    # Where a class is defined decides whether it is the program's: its
    # symbol's file, or the function's when gdb finds no symbol of the class.
    def class_is_own(self, class_name, function):
        known = self.owners.get(class_name)
        if known is None:
            symbol = (gdb.lookup_global_symbol(class_name, gdb.SYMBOL_STRUCT_DOMAIN)
                      or gdb.lookup_static_symbol(class_name, gdb.SYMBOL_STRUCT_DOMAIN))
            symtab = symbol.symtab if symbol is not None and symbol.symtab is not None else function.symtab
            known = self.owners[class_name] = self.own(symtab) is not None
        return known

    # The kind of a special member and the register of its source, or None
    # when it is none (an operator= from another type).
    def member_of(self, function):
        class_name, member = split_name(function.name)
        if class_name is None or not self.class_is_own(class_name, function):
            return None
        try:
            class_type = bare(gdb.lookup_type(class_name))
        except gdb.error:
            return None
        simple = simple_name(class_name)
        fields = function.type.fields()
        first = next((i for i, field in enumerate(fields) if i > 0 and not field.artificial), None)
        by = None
        if first is not None and first < len(self.registers):
            parameter = fields[first].type
            if parameter.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF) and bare(parameter.target()) == class_type:
                by = "move" if parameter.code == gdb.TYPE_CODE_RVALUE_REF else "copy"
            elif bare(parameter) == class_type and member == "operator=":
                by = "value"
        if member == "~" + simple:
            return Member("destroy", class_name, class_type, None)
        if member == "operator=":
            if by is None:
                return None
            return Member("move-assign" if by == "move" else "assign", class_name, class_type, self.registers[first],
                          by == "value")
        if member.partition("<")[0] == simple:
            return Member(by or "made", class_name, class_type, self.registers[first] if by else None)
        return None

    # Breakpoints on every special member's out-of-line entries, read from
    # the symbol tables of the executable and of each library of the
    # program's own sources as it is loaded, at the start or by dlopen: an
    # inlined copy has no symbol, and its registers would mean nothing.
    def begin(self, executable, own_library):
        machine = gdb.selected_inferior().architecture().name()
        self.registers = ARGUMENT_REGISTERS.get(machine)
        self.return_register = RETURN_REGISTERS.get(machine)
        if self.registers is None:
            self.emit({"refused": "the calls' arguments are read from registers known on x86-64 and aarch64 only, "
                                  "not on %s" % machine})
            return
        if ELFFile is None:
            self.emit({"refused": "its symbols are read with pyelftools, which is not installed "
                                  "(Debian's package python3-pyelftools)"})
            return
        self.this_register = "$" + self.registers[0]
        self.executable = executable
        self.own_library = own_library
        self.progspace = gdb.current_progspace()
        for objfile in self.progspace.objfiles():
            self.discover(objfile)
        for name in THROWS:
            Throw(name, internal=True)
        Catch(CATCH, internal=True)
        gdb.events.new_objfile.connect(self.loaded)
        gdb.events.free_objfile.connect(self.unloaded)

    def loaded(self, event):
        self.discover(event.new_objfile)

    # A library closed by dlclose takes its entries' breakpoints with it:
    # another library may be loaded at their addresses. A breakpoint by a
    # function's name is gdb's to move, and stands again if it comes back.
    def unloaded(self, event):
        if event.objfile.filename not in self.breakpoints:
            return
        for breakpoint in self.breakpoints.pop(event.objfile.filename):
            if breakpoint.is_valid():
                breakpoint.delete()
        # The blocks read so far are keyed by their addresses, which another library may take.
        self.values, self.trivial, self.globals = {}, {}, {}
        self.sites, self.names = {}, {}

    # The special members and the functions of an objfile of the program's
    # own (its separate debug information is read with it, and a forked
    # child's objfiles are its parent's).
    def discover(self, objfile):
        path = objfile.filename
        if (objfile.owner is not None or objfile.progspace != self.progspace or path in self.breakpoints
                or not (path == self.executable or self.own_library(path))):
            return
        functions = elf_functions(path)
        bias = load_bias(objfile, functions)
        if bias is None:
            return
        made = self.breakpoints[path] = []
        entries = {}  # address -> (name, block) of each function's out-of-line entry, one name of several
        for name, value, _ in functions:
            address = value + bias
            if name.startswith(SYSTEM_NAMES) or address in entries:
                continue
            block = gdb.block_for_pc(address)
            if block is not None and block.function is not None and block.start == address:
                entries[address] = (name, block)
        entries = [entries[address] for address in sorted(entries)]
        for name, block in entries:
            if not SPECIAL_NAME.match(name):
                continue
            member = self.member_of(block.function)
            if member is not None:
                self.members[block.function.name] = member
                entry = Entry("*0x%x" % block.start, internal=True)
                entry.member = member
                made.append(entry)
                if member.by_value:
                    member.parameter = next((symbol.name for symbol in block
                                             if symbol.is_argument and symbol.name != "this"), None)
        self.sites, self.names = {}, {}
        self.watch_parameters(entries)
        self.classes_known()
        self.watch_members(entries, made)
        self.partial_classes(entries)

    # A by-value parameter of an own class is built by the caller, before its
    # function's frame exists: a breakpoint past the prologue of each own
    # function that takes one names it there (and finds one of a trivial
    # class). A breakpoint by the function's name stands in every objfile
    # that has the function.
    def watch_parameters(self, entries):
        for name, block in entries:
            function = block.function
            if (SPECIAL_NAME.match(name) or name.startswith("_ZSt") or function.name in self.watched_names
                    or self.own(function.symtab) is None):
                continue
            parameters = []
            for symbol in block:
                type_ = bare(symbol.type) if symbol.is_argument and symbol.type is not None else None
                if type_ is not None and self.own_class(type_):
                    parameters.append((symbol, type_.name))
            if not parameters:
                continue
            self.watched_names.add(function.name)
            try:
                watch = Parameters("'%s'" % function.name, internal=True)
            except (gdb.error, RuntimeError):
                continue
            self.watches.append((watch, parameters))

    # Which own classes are trivial is known once every special member is,
    # and a library loaded later may bring a class's members: each watch is
    # told again which of its parameters to name (those with special
    # members) and whether one is of a trivial class.
    def classes_known(self):
        with_members = set(member.class_name for member in self.members.values())
        if with_members != self.with_members:
            self.with_members = with_members
            self.trivial = {}
        for watch, parameters in self.watches:
            if not watch.is_valid():
                continue
            watch.named = [(symbol, ',"class":%s,"name":%s}\n' % (self.quoted(class_name), self.quoted(symbol.name)))
                           for symbol, class_name in parameters if class_name in self.with_members]
            watch.trivial = any(class_name not in self.with_members for _, class_name in parameters)
        self.by_value_sources()

    # A breakpoint at the entry of every other member function of the classes
    # whose special members are caught, to see one called on a dead object
    # (through a dangling reference or pointer). It costs a stop at every
    # call, and as little as can be after it: the object is looked for among
    # the addresses where an object died and none was made since.
    def watch_members(self, entries, made):
        for name, block in entries:
            function = block.function
            if not name.startswith("_ZN") or SPECIAL_NAME.match(name) or function.name in self.members:
                continue
            class_name, member = split_name(function.name)
            fields = function.type.fields() if function.type is not None else []
            # A static member function takes no object: no `this` first.
            if class_name not in self.with_members or not fields or not fields[0].artificial:
                continue
            watch = MemberCall("*0x%x" % block.start, internal=True)
            watch.function = "%s::%s" % (class_name, member)
            made.append(watch)

    # An ordinary member function's entry: a record only when its object is
    # at an address where an object died and none was made since.
    def member_called(self, function):
        this = int(gdb.parse_and_eval(self.this_register)) & ADDRESS_MASK
        if this not in self.dead:
            return
        caller = gdb.newest_frame().older()
        # A destructor that calls a member function of its object: the object
        # dies at the destructor's end, not at its entry, where the call was seen.
        for at in self.outwards(caller):
            running = at.function()
            if running is not None and running.name in self.members:
                try:
                    if int(at.read_var("this")) & ADDRESS_MASK == this:
                        return
                except (gdb.error, ValueError):
                    pass
        _, path, line = self.statement_from(caller)
        record = '{"call":%d,"class":%s,"function":%s' % (this, self.quoted(self.dead[this]), self.quoted(function))
        if path is not None:
            record += ',"file":%s,"line":%d' % (self.quoted(path), line)
        thread = self.thread()
        if thread != 1:
            record += ',"thread":%d' % thread
        self.out.write(record + ',"seq":%d}\n' % self.order())

    # An own class or struct, by value.
    def own_class(self, type_):
        if type_.code != gdb.TYPE_CODE_STRUCT or type_.name is None:
            return False
        known = self.own_types.get(type_.name)
        if known is None:
            symbol = (gdb.lookup_global_symbol(type_.name, gdb.SYMBOL_STRUCT_DOMAIN)
                      or gdb.lookup_static_symbol(type_.name, gdb.SYMBOL_STRUCT_DOMAIN))
            known = self.own_types[type_.name] = (symbol is not None and symbol.symtab is not None
                                               and self.own(symbol.symtab) is not None)
        return known

    def is_trivial(self, type_):
        return type_.name not in self.with_members and self.own_class(type_)

    # Past the prologue of a function with by-value parameters: each one's
    # object named, and the frames searched when one is of a trivial class.
    def parameters(self, named, trivial):
        frame = gdb.newest_frame()
        if trivial:
            self.scan_trivial(frame)
        moment = None
        for symbol, rest in named:
            try:
                address = int(symbol.value(frame).address)
            except (gdb.error, RuntimeError, TypeError):
                continue
            if moment is None:
                caller = frame.older()
                depth = int(caller.read_register("sp")) & ADDRESS_MASK if caller is not None else 0
                moment = ',"seq":%d%s' % (self.read_values(depth, None, None, self.thread()), self.home(frame))
            self.out.write('{"names":%d%s%s' % (address, moment, rest))

    # A class passed by value arrives in registers of its own when it is
    # trivial for calls (no copy or move constructor, no destructor of its
    # own has an entry): then no register holds the parameter's address.
    def by_value_sources(self):
        passed_by_address = {member.class_name for member in self.members.values()
                             if member.kind in ("copy", "move", "destroy")}
        for member in self.members.values():
            if member.by_value:
                member.source_register = member.by_value_register if member.class_name in passed_by_address else None

    # The classes of which some calls cannot be caught: a special member
    # inlined into its caller has no entry to stop at. Each inlined copy is a
    # block of its own in the debug information, found at the lines of the
    # program's own functions; a unit's producer names the optimisation (GCC
    # notes it there, Clang does not).
    def partial_classes(self, entries):
        inlined = {}  # class -> {"constructor", ...}
        optimised = {}  # class -> the -O flag of a unit that holds its calls
        seen = set()
        units = set()
        for _, block in entries:
            symtab = block.function.symtab
            if self.own(symtab) is None:
                continue
            if not self.any_trivial and symtab.filename not in units:
                units.add(symtab.filename)
                self.any_trivial = self.holds_trivial_class(symtab)
            flags = OPTIMISATION.findall(getattr(symtab, "producer", None) or "")
            flag = flags[-1] if flags and flags[-1] != "-O0" else None
            member = self.members.get(block.function.name)
            if member is not None and flag is not None:
                optimised.setdefault(member.class_name, flag)
            pc = block.start
            while pc < block.end:
                inner = gdb.block_for_pc(pc)
                while inner is not None and not inner.is_static and not inner.is_global:
                    if not self.any_trivial and self.trivial_in(inner):
                        self.any_trivial = True
                    outer = inner.superblock
                    if inner.function is not None and not outer.is_static and (inner.start, inner.end) not in seen:
                        seen.add((inner.start, inner.end))
                        class_name = self.note_inlined(inner.function, inlined)
                        if class_name is not None and flag is not None:
                            optimised.setdefault(class_name, flag)
                    inner = outer
                sal = gdb.find_pc_line(pc)
                pc = max(pc + 1, sal.last + 1 if sal.last is not None else block.end)
        for class_name in sorted((set(inlined) | set(optimised)) - self.partial):
            self.partial.add(class_name)
            kinds = sorted(inlined.get(class_name, ()))
            if kinds:
                why = "its %s %s inlined, and an inlined call cannot be caught" % (
                    " and ".join(kinds), "were" if len(kinds) > 1 else "was")
                if class_name in optimised:
                    why += " (compiled with %s)" % optimised[class_name]
            else:
                why = "it was compiled with %s, which may inline its calls where none can be caught" % (
                    optimised[class_name])
            self.emit({"partial": class_name, "why": why})

    # Whether a unit defines a trivial own class: then the frames are searched
    # at every stop. The variables of the own functions' blocks are looked at
    # as well, for a class defined inside a function.
    def holds_trivial_class(self, symtab):
        for unit in (symtab.static_block(), symtab.global_block()):
            for symbol in unit:
                # A type of no line is the compiler's own (__va_list_tag), never a variable's.
                if symbol.addr_class != gdb.SYMBOL_LOC_TYPEDEF or symbol.line == 0 or self.own(symbol.symtab) is None:
                    continue
                type_ = bare(symbol.type) if symbol.type is not None else None
                if type_ is not None and type_.code == gdb.TYPE_CODE_STRUCT and self.is_trivial(type_):
                    return True
        return False

    # Notes an inlined copy of a special member of an own class; its class, or None.
    def note_inlined(self, function, inlined):
        class_name, member = split_name(function.name)
        if class_name is None or not self.class_is_own(class_name, function):
            return None
        simple = simple_name(class_name)
        if member == "~" + simple:
            word = "destructor"
        elif member == "operator=":
            word = "assignment"
        elif member.partition("<")[0] == simple:
            word = "constructor"
        else:
            return None
        inlined.setdefault(class_name, set()).add(word)
        return class_name

    def thread(self):
        thread = gdb.selected_thread()
        return thread.num if thread is not None else 1

    # The innermost statement of the program's own from `frame` outwards, as
    # (frame, path, line), or (None, None, 0).
    def statement_from(self, frame):
        while frame is not None:
            sal = frame.find_sal()
            path = self.own(sal.symtab) if sal.line > 0 else None
            if path is not None:
                return frame, path, sal.line
            frame = frame.older()
        return None, None, 0

    def exception_event(self, kind, type_name):
        _, path, line = self.statement_from(gdb.newest_frame().older())
        record = {"kind": kind, "type": type_name}
        if path is not None:
            record.update({"file": path, "line": line})
        thread = self.thread()
        if thread != 1:
            record["thread"] = thread
        record["seq"] = self.order()
        self.emit(record)

    def thrown(self, rethrow):
        thread = self.thread()
        if rethrow:
            type_name = self.caught.get(thread, "?")
        else:
            frame = gdb.newest_frame()
            exception = int(frame.read_register(self.registers[0]))
            if self.in_flight.get(thread) and self.last_thrown.get(thread) == exception:
                return  # the C++ runtime's entry, called by a sanitizer's of the same name
            self.last_thrown[thread] = exception
            type_name = type_info_name(int(frame.read_register(self.registers[1])))
        self.in_flight.setdefault(thread, []).append(type_name)
        self.exception_event("throw", type_name)

    def caught_here(self):
        thread = self.thread()
        flying = self.in_flight.get(thread)
        type_name = flying.pop() if flying else "?"
        self.caught[thread] = type_name
        self.exception_event("catch", type_name)

    # The relation of an object at `address` to the object a caller's special
    # member works on: None for none, "same" for that object itself or a base
    # of it, else the member's path, as "inner" or "row[1].inner".
    def part_of(self, address, class_type, caller_this, caller_type):
        if address == caller_this and class_type == caller_type:
            return "same"
        if address < caller_this or address >= caller_this + caller_type.sizeof:
            return None
        return path_in(address - caller_this, class_type, caller_type)

    # A string as JSON, once for each distinct one: the files and classes recur at every call.
    def quoted(self, text):
        found = self.quotes.get(text)
        if found is None:
            found = self.quotes[text] = json.dumps(text)
        return found

    # One call's record, written by hand rather than by json.dumps: it is the
    # most frequent work of the capture. gdb takes longer to build a frame
    # than to do all the rest, so most calls are told without one, from the
    # registers and the return address alone: a call whose caller is a
    # function of the program's own, neither inlined nor a special member, in
    # a program with no trivial class to look for in the frames, of an object
    # that needs no name or whose name the same statement on the same stack
    # found before (a loop's).
    def stopped(self, member):
        this = int(gdb.parse_and_eval(self.this_register)) & ADDRESS_MASK
        record = [member.record, str(this)]
        if member.source_register is not None:
            source = int(gdb.parse_and_eval("$" + member.source_register)) & ADDRESS_MASK
            record.append(',"from":%d' % source)
            if member.parameter is not None:
                # Copy-and-swap: the source is the parameter, an object of its own, named from here on.
                self.out.write('{"names":%d,"class":%s,"name":%s}\n'
                               % (source, self.quoted(member.class_name), self.quoted(member.parameter)))
        named = member.kind in ("made", "copy", "move")
        statement = key = None
        if not self.any_trivial:
            sp = int(gdb.parse_and_eval("$sp")) & ADDRESS_MASK
            returns = self.return_address(sp)
            statement = self.site_of(returns)
            key = (returns, sp, this)
        if statement is not None and (not named or key in self.names):
            record.append(statement)
            if named:
                record.append(self.names[key])
        elif not self.from_frames(member, this, record, key if statement is not None else None):
            return
        if member.kind == "destroy":
            self.dead[this] = member.class_name
        elif named:
            self.dead.pop(this, None)
        thread = self.thread()
        if member.kind == "destroy" and self.in_flight.get(thread):
            record.append(',"unwinding":1')
        if thread != 1:
            record.append(',"thread":%d' % thread)
        record.append(',"seq":%d}\n' % self.read_values(self.caller_sp(), member, this, thread))
        self.out.write("".join(record))

    # The rest of a call's record from the frames; False when the call is no
    # object's own (a base's part). A name that the caller's own variable
    # gives is kept under `key` for the statement's next calls.
    def from_frames(self, member, this, record, key):
        frame = gdb.newest_frame()
        caller = frame.older()
        part = None
        if caller is not None:
            function = caller.function()
            enclosing = self.members.get(function.name) if function is not None else None
            if enclosing is not None:
                try:
                    caller_this = int(caller.read_var("this")) & ADDRESS_MASK
                except (gdb.error, ValueError):
                    caller_this = None
                if caller_this is not None:
                    part = self.part_of(this, member.class_type, caller_this, enclosing.class_type)
                    if part == "same":
                        return False  # a base's part, or one entry calling another, of an object already seen
                    if part is not None:
                        record.append(',"in":%d,"member":%s' % (caller_this, self.quoted(part)))
        statement, path, line = self.statement_from(caller)
        if path is not None:
            record.append(',"file":%s,"line":%d' % (self.quoted(path), line))
        if statement is not None and part is None and member.kind in ("made", "copy", "move"):
            name, callers = self.name_of(frame, statement, this, member)
            record.append(name)
            if callers and key is not None:
                if len(self.names) >= NAMES_KEPT:
                    self.names.clear()
                self.names[key] = name
        if self.any_trivial:
            self.scan_trivial(frame, this)
        return True

    # At a function's entry, where it returns to.
    def return_address(self, sp):
        if self.return_register is not None:
            return int(gdb.parse_and_eval("$" + self.return_register)) & ADDRESS_MASK
        return struct.unpack("<Q", gdb.selected_inferior().read_memory(sp, 8))[0]

    # The statement of a call that returns to `returns`, as its record's
    # text, when the caller's function tells it alone: one of the program's
    # own, not inlined into another (its frame would be the inlined
    # function's), and no special member (whose object the call's may be a
    # part of). None when the frames must tell it.
    def site_of(self, returns):
        found = self.sites.get(returns, False)
        if found is False:
            found = self.sites[returns] = None
            block = gdb.block_for_pc(returns - 1)
            while block is not None and block.function is None:
                block = block.superblock
            outer = block.superblock if block is not None else None
            if outer is not None and (outer.is_static or outer.is_global) and block.function.name not in self.members:
                sal = gdb.find_pc_line(returns - 1)
                path = self.own(sal.symtab) if sal.line > 0 else None
                if path is not None:
                    found = self.sites[returns] = ',"file":%s,"line":%d' % (self.quoted(path), sal.line)
        return found

    # The frame an object on the stack lives in: how many own frames are
    # outside it, and its function.
    def home(self, frame):
        if not self.reads_values:
            return ""
        outside = 0
        at = frame.older()
        while at is not None:
            sal = at.find_sal()
            if sal.line > 0 and self.own(sal.symtab) is not None:
                outside += 1
            at = at.older()
        function = frame.function()
        name = function.print_name if function is not None else (frame.name() or "??")
        return ',"depth":%d,"home":%s' % (outside, self.quoted(name))

    # The values this stop can read, written before its call's record; the
    # marks file's records begun by now, which place them and the call. An
    # object is read once its constructor or assignment has returned: when
    # the caller of this stop's function stands no deeper in the stack than
    # the caller of that call did.
    def read_values(self, depth, member, this, thread):
        seq = self.order()
        if not self.reads_values:
            return seq
        unread = self.unread.get(thread)
        if unread:
            waiting = []
            for address, class_type, class_name, since in unread:
                if address == this and member.kind == "destroy":
                    continue  # read below, as it dies
                if depth >= since:
                    self.write_value(address, class_type, class_name, seq)
                else:
                    waiting.append((address, class_type, class_name, since))
            self.unread[thread] = waiting
        if member is None:
            return seq
        if member.source_register is not None and member.kind != "destroy":
            source = int(gdb.parse_and_eval("$" + member.source_register)) & ADDRESS_MASK
            self.write_value(source, member.class_type, member.class_name, seq)
        if member.kind == "destroy":
            self.write_value(this, member.class_type, member.class_name, seq)
        else:
            self.unread.setdefault(thread, []).append((this, member.class_type, member.class_name, depth))
        return seq

    # At a function's entry, the stack pointer its caller has again once it
    # returns: past the return address where the call pushes one (x86-64).
    def caller_sp(self):
        if not self.reads_values:
            return 0
        sp = int(gdb.parse_and_eval("$sp")) & ADDRESS_MASK
        return sp if self.return_register is not None else sp + 8

    def write_value(self, address, class_type, class_name, seq):
        fields = object_fields(address, class_type)
        if fields is not None:
            self.out.write('{"value":%d,"class":%s,"seq":%d,"fields":%s}\n'
                           % (address, self.quoted(class_name), seq, json.dumps(fields, separators=(",", ":"))))

    # What the debug information says is at the address of an object being
    # made: a variable of an own frame, innermost first (a result built in
    # the caller's variable is the callee's variable first; a static one is
    # no frame's but its function's), an element of a vector variable, a
    # global; else a temporary on the stack, or made by new.
    def name_of(self, frame, statement, this, member):
        own_frames = []
        for at in self.outwards(statement):
            sal = at.find_sal()
            if sal.line > 0 and self.own(sal.symtab) is not None:
                own_frames.append(at)
                name = self.variable_at(at, this)
                if name is not None:
                    return ',"name":%s%s' % (self.quoted(name), self.home(at)), at == frame.older()
        sp = int(frame.read_register("sp")) & ADDRESS_MASK
        if sp <= this < sp + STACK_REACH:
            return self.home(statement), False  # a temporary of the statement's frame
        for own_frame in own_frames:
            name = self.element_at(frame, statement, own_frame, this, member)
            if name is not None:
                return ',"name":%s' % self.quoted(name), False
        name = self.global_at(statement, this)
        if name is not None:
            return ',"name":%s' % self.quoted(name), False
        return ',"heap":1', False

    # A frame and those that called it, up to main: what called main is the
    # C library's, never the program's own.
    def outwards(self, frame):
        while frame is not None:
            yield frame
            function = frame.function()
            if function is not None and function.name == "main":
                return
            frame = frame.older()

    def block_values(self, block):
        key = (block.start, block.end)
        found = self.values.get(key)
        if found is None:
            found = self.values[key] = [
                (symbol, bare(symbol.type)) for symbol in block
                if (symbol.is_variable or symbol.is_argument) and symbol.type is not None
                and symbol.type.strip_typedefs().code not in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF)]
        return found

    # The local variable or parameter of a frame that is the object at
    # `address`: a reference names another object, and is passed over.
    def variable_at(self, frame, address):
        try:
            block = frame.block()
        except RuntimeError:
            return None
        while block is not None:
            for symbol, _ in self.block_values(block):
                try:
                    found = symbol.value(frame).address
                except (gdb.error, RuntimeError):
                    continue
                if found is not None and int(found) == address:
                    return symbol.name
            if block.function is not None:
                break
            block = block.superblock
        return None

    # "row[1]": the element of a vector variable of the frame that the object
    # is, by the vector's first three pointers (its buffer's start, its end
    # and the end of its room, in libstdc++ as in libc++). One built while
    # the vector grows is in its new buffer: a copy or move keeps its source's
    # place, a new element goes at the end.
    def element_at(self, frame, statement, own_frame, this, member):
        try:
            block = own_frame.block()
        except RuntimeError:
            return None
        while block is not None:
            for symbol, type_ in self.block_values(block):
                if type_.code != gdb.TYPE_CODE_STRUCT or not (type_.name or "").startswith(VECTORS):
                    continue
                try:
                    if bare(type_.template_argument(0)) != member.class_type:
                        continue
                    vector = symbol.value(own_frame)
                    where = int(vector.address)
                    start, end, room = struct.unpack("<QQQ", gdb.selected_inferior().read_memory(where, 24))
                except (gdb.error, RuntimeError, TypeError, struct.error):
                    continue
                if start <= this < room:
                    return "%s[%d]" % (symbol.name, (this - start) // member.size)
                if not self.growing(frame, statement, where):
                    continue
                source = None
                if member.source_register is not None:
                    source = int(frame.read_register(member.source_register)) & 0xFFFFFFFFFFFFFFFF
                if source is not None and start <= source < end:
                    return "%s[%d]" % (symbol.name, (source - start) // member.size)
                return "%s[%d]" % (symbol.name, (end - start) // member.size)
            if block.function is not None:
                break
            block = block.superblock
        return None

    # Whether a member function of the vector at `where` is between the
    # constructor's frame and the statement's.
    def growing(self, frame, statement, where):
        at = frame.older()
        while at is not None and at != statement:
            try:
                if int(at.read_var("this")) & 0xFFFFFFFFFFFFFFFF == where:
                    return True
            except (gdb.error, ValueError, RuntimeError):
                pass
            at = at.older()
        return False

    # The global or static variable at the address, of the statement's
    # compilation unit: a global is built from its own unit's initialiser.
    def global_at(self, statement, address):
        try:
            block = statement.block()
        except RuntimeError:
            return None
        for unit in (block.static_block, block.global_block):
            if unit is None:
                continue
            key = (unit.start, unit.end, unit.is_global)
            names = self.globals.get(key)
            if names is None:
                names = self.globals[key] = {}
                for symbol in unit:
                    if not symbol.is_variable or symbol.type is None or bare(symbol.type).code != gdb.TYPE_CODE_STRUCT:
                        continue
                    try:
                        names[int(symbol.value().address)] = symbol.name
                    except (gdb.error, RuntimeError, TypeError):
                        continue
            if address in names:
                return names[address]
        return None

    # The objects of trivial own classes in the own frames, outermost first,
    # each written once while the stops see it: a variable declared before
    # its frame's statement, a parameter, and such a member of a variable of
    # an own class (not of the object whose call this is, being built).
    def scan_trivial(self, frame, this=None):
        frames = list(self.outwards(frame.older() if this is not None else frame))
        seen = set()
        for own_frame in reversed(frames):
            sal = own_frame.find_sal()
            path = self.own(sal.symtab) if sal.line > 0 else None
            if path is None:
                continue
            try:
                block = own_frame.block()
            except RuntimeError:
                continue
            while block is not None:
                for symbol, parts in self.trivial_in(block):
                    if not symbol.is_argument and (symbol.line > sal.line or symbol.symtab is None
                                                   or symbol.symtab.filename != sal.symtab.filename):
                        continue
                    try:
                        start = int(symbol.value(own_frame).address)
                    except (gdb.error, RuntimeError, TypeError):
                        continue
                    for offset, name, type_ in parts:
                        key = (start + offset, type_.name)
                        if start == this:
                            # Its holder is being built, assigned or destroyed: not found now, not lost.
                            if key in self.found:
                                seen.add(key)
                            continue
                        seen.add(key)
                        if key in self.found:
                            continue
                        inside = ',"in":%d,"member":%s' % (start, self.quoted(name[1:])) if name else ""
                        thread = self.thread()
                        if thread != 1:
                            inside += ',"thread":%d' % thread
                        self.out.write('{"kind":"found","class":%s,"size":%d,"this":%d,"file":%s,"line":%d,"name":%s%s}\n'
                                       % (self.quoted(type_.name), type_.sizeof, start + offset,
                                          self.quoted(self.own(symbol.symtab) or path), symbol.line,
                                          self.quoted(symbol.name + name), inside))
                if block.function is not None:
                    break
                block = block.superblock
        self.found = seen

    # The variables of a block that are, or hold, objects of trivial own
    # classes: each with (offset, path, type) of those objects.
    def trivial_in(self, block):
        key = (block.start, block.end)
        found = self.trivial.get(key)
        if found is None:
            found = self.trivial[key] = []
            for symbol, type_ in self.block_values(block):
                parts = self.trivial_parts(type_, 0, "", 0)
                if parts:
                    found.append((symbol, parts))
        return found

    def trivial_parts(self, type_, offset, path, depth):
        if type_.code != gdb.TYPE_CODE_STRUCT or depth > 4 or not self.own_class(type_):
            return []
        parts = [(offset, path, type_)] if self.is_trivial(type_) else []
        for field in type_.fields():
            if field.is_base_class or not hasattr(field, "bitpos") or field.name is None:
                continue
            parts += self.trivial_parts(bare(field.type), offset + field.bitpos // 8, path + "." + field.name,
                                        depth + 1)
        return parts


# The path of the member at `offset` in an object of `outer` type whose type
# is `inner`: "same" for a base, None when none is.
def path_in(offset, inner, outer):
    for field in outer.fields():
        try:
            start = field.bitpos // 8
        except (AttributeError, TypeError, gdb.error):
            start = None  # a virtual base: where it lies is known only at run time
        type_ = bare(field.type)
        if field.is_base_class:
            if start is None:
                if type_ == inner or path_in(0, inner, type_) == "same":
                    return "same"
            elif start <= offset < start + max(type_.sizeof, 1):
                if type_ == inner and offset == start:
                    return "same"
                inside = path_in(offset - start, inner, type_)
                if inside is not None:
                    return inside
            continue
        if start is None or not start <= offset < start + type_.sizeof:
            continue
        if type_ == inner and offset == start:
            return field.name
        if type_.code == gdb.TYPE_CODE_ARRAY:
            element = bare(type_.target())
            if element.sizeof > 0:
                index, within = divmod(offset - start, element.sizeof)
                if element == inner and within == 0:
                    return "%s[%d]" % (field.name, index)
                if element.code == gdb.TYPE_CODE_STRUCT:
                    inside = path_in(within, inner, element)
                    if inside not in (None, "same"):
                        return "%s[%d].%s" % (field.name, index, inside)
        elif type_.code == gdb.TYPE_CODE_STRUCT:
            inside = path_in(offset - start, inner, type_)
            if inside not in (None, "same"):
                return field.name + "." + inside
    return None


# An object's members, each as [name, text], bounded; None when its memory
# cannot be read.
def object_fields(address, class_type):
    try:
        value = gdb.Value(address).cast(class_type.pointer()).dereference()
        fields = [field for field in class_type.fields() if hasattr(field, "bitpos") and not field.artificial]
    except (gdb.error, RuntimeError):
        return None
    shown = []
    for field in fields[:VALUE_MEMBERS]:
        name = field.name if not field.is_base_class else "base " + str(field.type)
        try:
            shown.append([name or "?", value_text(value[field])])
        except Exception:  # noqa: BLE001 a printer misled by memory it misreads costs one value, never a call
            shown.append([name or "?", "(cannot be read)"])
    if len(fields) > VALUE_MEMBERS:
        shown.append(["", "%d more members" % (len(fields) - VALUE_MEMBERS)])
    return shown


# A value as the standard library's printers write it, cut to its bounds
# with what was left out counted.
def value_text(value):
    missing, inside = undefined_in(value.type)
    if missing is not None and not inside:
        return undefined_why(missing)
    string = is_string(value.type)
    text = value.format_string(max_elements=VALUE_STRING if string else VALUE_ELEMENTS,
                               repeat_threshold=VALUE_ELEMENTS, max_depth=3, styling=False)
    if missing is not None:
        return text + " " + undefined_why(missing)
    more = ""
    if string and text.endswith("..."):
        # Cut: the printer's lazy string knows the whole length.
        printer = gdb.default_visualizer(value)
        said = printer.to_string() if printer is not None else None
        if hasattr(said, "length"):
            more = ELLIPSIS + " %d more characters" % (said.length - VALUE_STRING)
    elif not string:
        found = CONTAINER_SIZE.match(text)
        # A map's printer counts a key and its value as two of the elements it shows.
        shown = VALUE_ELEMENTS // 2 if found is not None and "map" in found.group(0) else VALUE_ELEMENTS
        if found is not None and int(found.group(1) or found.group(2)) > shown:
            more = ELLIPSIS + " %d more elements" % (int(found.group(1) or found.group(2)) - shown)
    if len(text) > VALUE_TEXT:
        more = ELLIPSIS + " %d more characters" % (len(text) - VALUE_TEXT) + more
        text = text[:VALUE_TEXT]
    return text + more


# Clang leaves out of a program's debug information the definition of a
# class that the standard library instantiates in itself, std::string's
# among them, expecting the library's own debug information, which Debian
# does not install. Such a value cannot be read: what says why.
def undefined_why(name):
    return "(%s has no definition in the debug information: with Clang, build with -fstandalone-debug)" % name


# The first class without a definition that a value of the type is or holds,
# and whether it is inside it (a member of a member) rather than the value
# itself or a container's element, which no printer reads; (None, False) for none.
undefined = {}


def undefined_in(type_):
    key = type_.name
    if key is None:  # a pointer, a reference, an array: read as they are
        return None, False
    found = undefined.get(key)
    if found is None:
        found = undefined[key] = undefined_search(bare(type_), 0)
    return found


def undefined_struct(type_):
    return type_.code == gdb.TYPE_CODE_STRUCT and type_.sizeof == 0 and not type_.fields()


def type_name_of(type_):
    return "std::string" if is_string(type_) else str(type_)


def undefined_search(type_, depth):
    if type_.code != gdb.TYPE_CODE_STRUCT:
        return None, False
    if undefined_struct(type_):
        return type_name_of(type_), False
    if depth == 0:
        # A container's elements: the printers count them by their size, which is unknown.
        for i in range(2):
            try:
                argument = type_.template_argument(i)
            except (RuntimeError, gdb.error):
                break
            if isinstance(argument, gdb.Type) and undefined_struct(bare(argument)):
                return type_name_of(bare(argument)), False
    if depth < 3:
        for field in type_.fields():
            if field.is_base_class or not hasattr(field, "bitpos") or field.type is None:
                continue
            name, _ = undefined_search(bare(field.type), depth + 1)
            if name is not None:
                return name, True
    return None, False


# A std::string of libstdc++ or libc++, by its type's name: its text is cut
# at more characters than a container's elements.
STRING_TYPES = ("std::__cxx11::basic_string<", "std::basic_string<", "std::__1::basic_string<")
string_types = {}


def is_string(type_):
    name = type_.strip_typedefs().unqualified().name or ""
    known = string_types.get(name)
    if known is None:
        known = string_types[name] = name.startswith(STRING_TYPES)
    return known


# The name of the type a std::type_info describes: its symbol's, "typeinfo for
# NAME"; else the mangled name it holds.
def type_info_name(address):
    try:
        text = gdb.execute("info symbol 0x%x" % address, to_string=True)
    except gdb.error:
        text = ""
    if text.startswith("typeinfo for "):
        # "typeinfo for std::runtime_error@GLIBCXX_3.4 in section ...": the version is the library's, not the type's.
        return text[len("typeinfo for "):].partition(" in section ")[0].partition("@")[0].strip()
    try:
        name = gdb.parse_and_eval("*(const char**)(0x%x + sizeof(void*))" % address).string()
    except (gdb.error, gdb.MemoryError, UnicodeDecodeError):
        return "?"
    return name.lstrip("*")


class Throw(gdb.Breakpoint):
    def stop(self):
        if calls is not None:
            calls.thrown(self.location == "__cxa_rethrow")
        return False


class Catch(gdb.Breakpoint):
    def stop(self):
        if calls is not None:
            calls.caught_here()
        return False


class Entry(gdb.Breakpoint):
    member = None

    def stop(self):
        if calls is not None:
            calls.stopped(self.member)
        return False


class MemberCall(gdb.Breakpoint):
    function = None

    def stop(self):
        if calls is not None:
            calls.member_called(self.function)
        return False


class Parameters(gdb.Breakpoint):
    named = ()
    trivial = False

    def stop(self):
        if calls is not None:
            calls.parameters(self.named, self.trivial)
        return False


calls = None


# Called by capture.py once the program is loaded and before it runs.
def begin(path, own, executable, own_library, order, values=False):
    global calls
    calls = Calls(path, own, order, values)
    calls.begin(executable, own_library)
    return calls
