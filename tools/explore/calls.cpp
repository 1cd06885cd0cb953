// The captured calls read, followed into objects, and written as events.

#include "calls.h"

#include "capture.h"
#include "lifelines.h"
#include "trace_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <unistd.h>

namespace explore {

namespace {

// Stands for "no object" wherever an index into objects_ is expected; as a container it ends the
// climb from a member to its holders.
constexpr std::uint32_t noObject = 0xffffffffU;

// Throws CannotRun and does not return, so the code after a failed check may use the checked value
// without another branch.
[[noreturn]] void damaged(const std::string& why)
{
    throw CannotRun{"the captured calls' records are damaged: " + why};
}

// A character that stands for no byte makes the whole capture damaged; nothing is dropped or
// replaced.
std::string bytesOf(const std::string& text)
{
    std::optional<std::string> bytes = bytesOfRecord(text);
    if (!bytes) {
        damaged("a character that is no byte");
    }
    return std::move(*bytes);
}

// " [thread 2]" after an event of a thread other than the main one.
std::string threadMark(std::uint32_t thread)
{
    return thread == 1 ? std::string() : " [thread " + std::to_string(thread) + "]";
}

// The kinds a call can be, by their --events word: the one table's.
std::optional<trace::Kind> callKind(std::string_view word)
{
    return trace::eventsKind(word);
}

// All or nothing: a short read, as at the end of the file, counts as a failure just like an error.
// pread leaves the file position alone, so the reads may come in any order.
bool readAt(int fd, void* into, std::size_t size, std::uint64_t offset)
{
    return pread(fd, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// {"value": ADDRESS, "class": NAME, "seq": SEQ, "fields": [[MEMBER, TEXT]...]}
ObjectValue valueOf(const nlohmann::json& record, std::size_t beforeCall)
{
    ObjectValue value;
    // The number of calls read so far, so the value stands before the call with that index: after
    // three calls it is 3, and the value precedes calls[3].
    value.beforeCall = beforeCall;
    // Looks up a required number; a negative or fractional one is refused like one that is absent.
    const auto number = [&record](const char* key) {
        const auto found = record.find(key);
        if (found == record.end() || !found->is_number_unsigned()) {
            damaged(std::string("a value without its '") + key + "'");
        }
        return found->get<std::uint64_t>();
    };
    value.address = number("value");
    value.seq = number("seq");
    const auto className = record.find("class");
    const auto fields = record.find("fields");
    // The two numbers were found above, so with these two keys a size of exactly 4 proves that the
    // record holds nothing else.
    if (className == record.end() || !className->is_string() || fields == record.end() || !fields->is_array() ||
        record.size() != 4) {
        damaged("a value without its class and members, or with more");
    }
    value.className = bytesOf(className->get_ref<const std::string&>());
    for (const auto& field : *fields) {
        if (!field.is_array() || field.size() != 2 || !field[0].is_string() || !field[1].is_string()) {
            damaged("a member's value that is no pair of texts");
        }
        value.fields.emplace_back(bytesOf(field[0].get_ref<const std::string&>()),
                                  bytesOf(field[1].get_ref<const std::string&>()));
    }
    return value;
}

}  // namespace

// Reads one JSON object a line and sorts it by the keys it holds into values, member calls, calls
// or partly seen classes. Blank lines are skipped; a line that fits nowhere ends the reading with
// CannotRun, unless a refusal has been read.
CallRecords readCalls(std::string_view text)
{
    CallRecords records;
    std::uint64_t seq = 0;  // a record that does not say stands where the one before it did
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line may lack its newline: find then gives npos, and the rest of the text is
        // taken whole, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty()) {
            continue;
        }
        // With exceptions switched off, a syntax error gives a discarded value, so it is reported
        // as damage in the same way as a line that is no object.
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_discarded() || !record.is_object()) {
            damaged("a line that is no JSON object");
        }
        // Values leave the loop here, so a value's own seq is not carried over to the records
        // after it.
        if (record.contains("value")) {
            records.values.push_back(valueOf(record, records.calls.size()));
            continue;
        }
        Call call;
        call.seq = seq;
        std::string kindWord;
        PartlySeen partly;
        std::optional<std::uint64_t> calledOn;  // an ordinary member function's object
        std::string function;
        for (const auto& [key, value] : record.items()) {
            // Picks where a text goes by its key. "class" and "type" share one field, and
            // "function" goes to a local while "home" fills call.function. "refused" is written to
            // the result itself, so it outlives this record and also excuses a record without a
            // kind.
            std::string* field = key == "refused"    ? &records.refused
                                 : key == "kind"     ? &kindWord
                                 : key == "class"    ? &call.className
                                 : key == "type"     ? &call.className
                                 : key == "partial"  ? &partly.className
                                 : key == "why"      ? &partly.why
                                 : key == "file"     ? &call.file
                                 : key == "name"     ? &call.name
                                 : key == "member"   ? &call.member
                                 : key == "function" ? &function
                                 : key == "home"     ? &call.function
                                                     : nullptr;
            if (value.is_string() && field != nullptr) {
                *field = bytesOf(value.get_ref<const std::string&>());
                continue;
            }
            if (key == "call" && value.is_number_unsigned()) {
                calledOn = value.get<std::uint64_t>();
                continue;
            }
            if (key == "names" && value.is_number_unsigned()) {
                call.address = value.get<std::uint64_t>();
                call.namesOnly = true;
                call.kind = trace::Kind::mentioned;  // it shows the object, and changes nothing
                continue;
            }
            // Every key still unhandled must hold an unsigned number, so a known text key with a
            // number gets past this check and is refused by the chain below, while a number key
            // with a text stops here.
            if (!value.is_number_unsigned()) {
                damaged("an unknown member '" + key + "', or a value of another kind");
            }
            const auto number = value.get<std::uint64_t>();
            if (key == "size") {
                call.size = number;
            } else if (key == "this") {
                call.address = number;
            } else if (key == "from") {
                call.source = number;
            } else if (key == "in") {
                call.enclosing = number;
            } else if (key == "heap") {
                call.heap = number != 0;
            } else if (key == "seq") {
                // Sets the running position too: after a record with seq 5, a call without one
                // also gets 5.
                call.seq = seq = number;
            } else if (key == "unwinding") {
                call.unwinding = number != 0;
            } else if (key == "thread" && number <= std::numeric_limits<std::uint32_t>::max()) {
                // A number too large for the field fails this condition and falls through to the
                // last branch: thread 4294967296 is reported as damage, not cut down to 0.
                call.thread = static_cast<std::uint32_t>(number);
            } else if (key == "line" && number <= std::numeric_limits<std::uint32_t>::max()) {
                call.line = static_cast<std::uint32_t>(number);
            } else if (key == "seq") {
                call.seq = number;
            } else if (key == "depth" && number <= std::numeric_limits<std::uint32_t>::max()) {
                call.depth = static_cast<std::uint32_t>(number);
            } else {
                damaged("an unknown member '" + key + "', or a value of another kind");
            }
        }
        // Sorts the record by what was gathered. The conditions exclude each other on purpose: a
        // record that mixes a kind with "names", for example, matches none of them and is taken as
        // damage.
        if (calledOn && kindWord.empty() && !call.namesOnly && !function.empty()) {
            // As with values, the current number of calls fixes the member call's place among
            // them: it comes before the call that gets this index.
            records.memberCalls.push_back(MemberCall{records.calls.size(), *calledOn, std::move(call.className),
                                                     std::move(function), std::move(call.file), call.line, call.thread,
                                                     call.seq});
        } else if (call.namesOnly && kindWord.empty() && !call.name.empty()) {
            records.calls.push_back(std::move(call));
        } else if (!kindWord.empty() && !call.namesOnly) {
            const std::optional<trace::Kind> kind = callKind(kindWord);
            if (!kind) {
                damaged("an unknown kind '" + kindWord + "'");
            }
            call.kind = *kind;
            records.calls.push_back(std::move(call));
        } else if (!partly.className.empty() && !call.namesOnly) {
            records.partlySeen.push_back(std::move(partly));
        } else if (records.refused.empty()) {
            // Once a refusal has been read, from this record or an earlier one, a record without a
            // kind is let through and adds nothing.
            damaged("a record without its kind");
        }
    }
    return records;
}

// Gives the reason why the program's calls cannot be captured, worded to follow a mention of the
// program, or nothing when they can. It reads the ELF header, then walks the section headers in
// search of .debug_info.
std::optional<std::string> callsRefusal(const std::string& program)
{
    constexpr std::uint16_t x86_64 = 62;
    constexpr std::uint16_t aarch64 = 183;
    constexpr std::size_t sectionHeaderSize = 64;
    const int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "it cannot be read: " + std::string(std::strerror(errno));
    }
    std::array<unsigned char, 64> header{};
    // Holds until the header proves otherwise, so a file too short for a header, or one with
    // another magic number, keeps this answer.
    std::optional<std::string> refusal = "it is no 64-bit ELF executable, whose debug information gdb reads";
    // Puts a little-endian number together from its last byte down: the bytes 3E 00 give 0, then
    // 0x3E, which is 62. The result does not depend on the byte order of the machine this runs on.
    const auto word = [](const unsigned char* at, std::size_t size) {
        std::uint64_t value = 0;
        for (std::size_t i = size; i-- > 0;) {
            value = (value << 8U) | at[i];
        }
        return value;
    };
    // Asks for the magic number, the 64-bit class and little-endian data, the only layout that
    // word and the offsets below fit. The magic is split into two literals because \x would take
    // the E as a further hex digit.
    if (readAt(fd, header.data(), header.size(), 0) &&
        std::memcmp(header.data(),
                    "\x7f"
                    "ELF",
                    4) == 0 &&
        header[4] == 2 && header[5] == 1) {
        const auto machine = static_cast<std::uint16_t>(word(&header[18], 2));
        const std::uint64_t sections = word(&header[0x28], 8);
        const std::uint64_t count = word(&header[0x3C], 2);
        const std::uint64_t namesIndex = word(&header[0x3E], 2);
        std::array<unsigned char, sectionHeaderSize> names{};
        bool debug = false;
        // An index outside the table, as in a file with no section headers, skips the search, and
        // debug stays false.
        if (namesIndex < count && readAt(fd, names.data(), names.size(), sections + namesIndex * sectionHeaderSize)) {
            const std::uint64_t namesAt = word(&names[0x18], 8);
            for (std::uint64_t i = 0; i < count && !debug; ++i) {
                std::array<unsigned char, sectionHeaderSize> section{};
                std::array<char, 16> name{};
                // Reads one byte less than the buffer holds, so the zero at its end stays and
                // strcmp stops there. The 15 bytes have room for ".debug_info" and its terminator,
                // so a longer name with the same beginning does not match.
                debug = readAt(fd, section.data(), section.size(), sections + i * sectionHeaderSize) &&
                        readAt(fd, name.data(), name.size() - 1, namesAt + word(&section[0], 4)) &&
                        std::strcmp(name.data(), ".debug_info") == 0;
            }
        }
        // Asked before the debug information, since rebuilding with -g would not help on another
        // machine.
        if (machine != x86_64 && machine != aarch64) {
            refusal = "its calls' arguments are read from registers known on x86-64 and aarch64 only";
        } else if (!debug) {
            refusal = "it has no debug information: build it with -g (best -O0 -g) to see its objects";
        } else {
            refusal.reset();
        }
    }
    close(fd);
    return refusal;
}

// Writes a text as one word of an event line. "main.cpp:9" stays bare, "new at main.cpp:9" is
// quoted for its spaces, and an empty text becomes a pair of quotes, so that the word does not
// vanish from the line.
std::string eventWord(std::string_view text)
{
    bool plain = !text.empty();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte >= 0x7F || c == '"' || c == '\\') {
            plain = false;
        }
    }
    if (plain) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (byte < ' ' || byte >= 0x7F) {
                // Octal, three digits: unlike \x, it never takes a digit that follows.
                quoted.push_back('\\');
                // The top two bits, then three, then three: byte 0xC3 is 195 and comes out as
                // \303.
                quoted.push_back(static_cast<char>('0' + (byte >> 6U)));
                quoted.push_back(static_cast<char>('0' + ((byte >> 3U) & 7U)));
                quoted.push_back(static_cast<char>('0' + (byte & 7U)));
            } else {
                quoted.push_back(c);
            }
        }
    }
    return quoted + "\"";
}

void warnPartlySeen(std::ostream& warnings, const std::vector<PartlySeen>& classes)
{
    for (const PartlySeen& partly : classes) {
        warnings << "waypoint-explore: warning: " << eventWord(partly.className)
                 << " was seen only in part: " << partly.why << "; build the program with -O0 -g to see every call\n";
    }
}

CallEvents::CallEvents(std::ostream& out, std::ostream& warnings, std::string root)
    : out_(out),
      warnings_(warnings),
      root_(std::move(root))
{
    // The closing slash makes the prefix end at a directory: "/src/app" must not shorten
    // "/src/apple/x.cpp".
    if (!root_.empty() && root_.back() != '/') {
        root_.push_back('/');
    }
    if (root_ == "/") {
        root_.clear();  // a root of "/" would only take the first slash away
    }
}

// The innermost living object whose range holds the address: the one that
// begins last before it, or one of the objects that hold that one.
std::uint32_t CallEvents::containing(std::uint64_t address) const
{
    // Keys sort by address, then depth. The largest depth puts the bound behind every object at
    // this address, so the entry before it is the deepest one at the nearest start not after the
    // address.
    auto after = alive_.upper_bound(Key{address, std::numeric_limits<std::uint32_t>::max()});
    if (after == alive_.begin()) {
        return noObject;
    }
    // Climbs from there to the holders. With a holder at 0x100 of size 32 and its member at 0x108
    // of size 4, address 0x110 lies past the member but inside the holder.
    for (std::uint32_t at = std::prev(after)->second; at != noObject; at = objects_[at].container) {
        const Object& object = objects_[at];
        // A holder can have ended while a member still lives, hence the test of alive. A size of 0
        // counts as one byte, so such an object is still found at its own address.
        if (object.alive && address >= object.address &&
            address - object.address < std::max<std::uint64_t>(object.size, 1)) {
            return at;
        }
    }
    return noObject;
}

// The innermost living object of that class that begins at the address.
std::uint32_t CallEvents::startingAt(std::uint64_t address, const std::string& className) const
{
    std::uint32_t found = noObject;
    // Objects at one address come in order of depth, so the last match is the innermost. The class
    // tells a holder from a first member that shares its address.
    for (auto at = alive_.lower_bound(Key{address, 0}); at != alive_.end() && at->first.first == address; ++at) {
        if (objects_[at->second].className == className) {
            found = at->second;
        }
    }
    return found;
}

std::string CallEvents::statement(const Call& call) const
{
    return statement(call.file, call.line);
}

std::string CallEvents::statement(const std::string& file, std::uint32_t line) const
{
    if (file.empty()) {
        return "?";  // no statement of the program's own: a global destroyed after main
    }
    const bool under = !root_.empty() && file.compare(0, root_.size(), root_) == 0;
    return eventWord((under ? file.substr(root_.size()) : file) + ":" + std::to_string(line));
}

// Enters a new living object and returns its index; the number shown is the index plus one.
// Entries stay in objects_ after their end, so a number is not given twice.
std::uint32_t CallEvents::add(const Call& call, std::string name, std::uint32_t container)
{
    const auto number = static_cast<std::uint32_t>(objects_.size());
    Object object;
    object.className = call.className;
    object.address = call.address;
    object.size = call.size;
    object.name = std::move(name);
    object.madeAt = statement(call);
    object.thread = call.thread;
    object.container = container;
    object.depth = container == noObject ? 0 : objects_[container].depth + 1;
    // Two living objects cannot share both address and depth, so one found here must be over. It
    // has to be ended before the new key is stored: end erases by key and would otherwise remove
    // the new object's entry.
    const auto taken = alive_.find(Key{object.address, object.depth});
    if (taken != alive_.end() && objects_[taken->second].withoutCall) {
        end(taken->second);  // an object of a trivial class ends unseen, with its frame
    } else if (taken != alive_.end()) {
        const std::uint32_t old = taken->second;
        warnings_ << "waypoint-explore: warning: #" << old + 1 << ' ' << eventWord(objects_[old].className) << " at "
                  << trace::addressText(call.address) << " was not seen destroyed before #" << number + 1
                  << " was made there, at " << statement(call) << " (a destructor that does nothing is never called)\n";
        end(old);
    }
    // Remembered so that a later object in the same place, or the end of its holder, ends this one
    // without a warning.
    object.withoutCall = call.kind == trace::Kind::foundWithoutCall;
    objects_.push_back(std::move(object));
    alive_[Key{call.address, objects_.back().depth}] = number;
    return number;
}

// An object first seen at an address where none was seen made.
std::uint32_t CallEvents::unseen(const Call& call, std::uint64_t address, const char* what)
{
    // The call's class, size, statement and thread are lent to the unseen object; only the address
    // differs, as for the source of a copy.
    Call seen = call;
    seen.address = address;
    const std::uint32_t object = add(seen, "temporary at " + statement(call), noObject);
    // Marked as a temporary, so a name record that comes later can still give it its real name.
    objects_[object].temporary = true;
    warnings_ << "waypoint-explore: warning: " << what << ' ' << eventWord(call.className) << " at "
              << trace::addressText(address) << ", at " << statement(call) << ", where no object was seen made: #"
              << object + 1 << " is of unseen birth\n";
    return object;
}

// Takes the object out of the living ones but keeps its entry, whose class and name can still be
// read. Members that have calls of their own stay alive until their own destruction is followed.
void CallEvents::end(std::uint32_t object)
{
    Object& dying = objects_[object];
    dying.alive = false;
    alive_.erase(Key{dying.address, dying.depth});
    // The members of a trivial class found in it end with it: no call ends them.
    std::vector<std::uint32_t> parts;
    // Collects first and ends afterwards, because the nested end erases from alive_ while this
    // loop would still hold an iterator into it. Only direct members are taken; the recursion
    // reaches theirs.
    for (auto at = alive_.lower_bound(Key{dying.address, 0});
         at != alive_.end() && at->first.first - dying.address < std::max<std::uint64_t>(dying.size, 1); ++at) {
        if (objects_[at->second].container == object && objects_[at->second].withoutCall) {
            parts.push_back(at->second);
        }
    }
    for (const std::uint32_t part : parts) {
        end(part);
    }
}

// A by-value parameter's name, found once its function has begun, replaces
// the temporary's that its copy was given in the caller.
void CallEvents::rename(const Call& call)
{
    // The first name stays: clearing the temporary mark makes later name records for this object
    // pass without effect, as does a name for which no object is found.
    const std::uint32_t object = startingAt(call.address, call.className);
    if (object != noObject && objects_[object].temporary) {
        objects_[object].name = call.name;
        objects_[object].temporary = false;
    }
}

// A throw or a catch: the exception's type and where, no object.
void CallEvents::exceptionEvent(const Call& call)
{
    out_ << trace::formatOf(call.kind).events << ' ' << eventWord(call.className) << " at " << statement(call)
         << threadMark(call.thread) << '\n';
}

// Writes the crash with its frames, then the objects still alive in order of birth. It reads the
// state left by follow, so the calls made before the crash must have been followed first.
void CallEvents::crashed(const std::string& signal, bool stackOverflow, const std::vector<CrashFrame>& frames)
{
    out_ << "crash " << eventWord(signal) << (stackOverflow ? " (stack overflow)" : "");
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The first frame continues the crash line, and each caller gets a line of its own: "at
        // main.cpp:9 in f", then "  called from main.cpp:20 in main".
        out_ << (i == 0 ? " at " : "  called from ") << statement(frames[i].file, frames[i].line) << " in "
             << eventWord(frames[i].function) << '\n';
    }
    if (frames.empty()) {
        out_ << " at ?\n";  // no frame of the program's own: in a library, or before main
    }
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        const Object& object = objects_[i];
        if (object.alive) {
            // madeAt was already put through eventWord when the object was made; quoting it again
            // would escape its quotes. The name is kept raw and is quoted here.
            out_ << "alive at the crash #" << i + 1 << ' ' << eventWord(object.className) << ' '
                 << trace::addressText(object.address) << " made at " << object.madeAt << ' ' << eventWord(object.name)
                 << threadMark(object.thread) << '\n';
        }
    }
}

// Applies one call to the living objects and writes its event line; a name record writes none.
// Calls must come in the order they were made, since each lookup depends on the objects that
// earlier calls made and ended.
void CallEvents::follow(const Call& call)
{
    if (call.namesOnly) {
        rename(call);
        return;
    }
    // Handled before any lookup: the exception's type and place are written, and no object is
    // searched for or numbered.
    if (call.kind == trace::Kind::thrown || call.kind == trace::Kind::caught) {
        exceptionEvent(call);
        return;
    }
    const trace::KindMeaning& meaning = trace::meaningOf(call.kind);
    std::uint32_t source = noObject;
    // The source is settled before the new object is added, so a source of unseen birth gets the
    // lower number: it becomes #3 and its copy #4.
    if (meaning.takesSource && call.source) {
        // A source of the call's own class first: its first member starts at the same address.
        source = startingAt(*call.source, call.className);
        if (source == noObject) {
            // Falls back to whatever living object holds the address, even one of another class.
            source = containing(*call.source);
        }
        if (source == noObject) {
            source = unseen(call, *call.source, "a copy or move from");
        }
    }
    std::uint32_t object = noObject;
    if (meaning.makes) {
        std::uint32_t container = noObject;
        if (call.enclosing) {
            for (auto at = alive_.lower_bound(Key{*call.enclosing, 0});
                 at != alive_.end() && at->first.first == *call.enclosing; ++at) {
                const Object& holder = objects_[at->second];
                // The subtraction is unsigned, so an address below the holder wraps to a huge
                // number and fails too. For a holder at 0x100 of size 16, 0x108 gives 8 and lies
                // inside. The loop goes from outer to inner, so the deepest holder wins.
                if (call.address - holder.address < holder.size) {
                    container = at->second;
                }
            }
        }
        // Only an object with no name, no heap allocation and no holder may be renamed later by a
        // parameter's name.
        const bool temporary = call.name.empty() && !call.heap && container == noObject;
        std::string name = !call.name.empty() ? call.name
                           : call.heap        ? "new at " + statement(call)
                                              : "temporary at " + statement(call);
        if (container != noObject) {
            // This reference points into objects_, which add may reallocate, so the full name is
            // built before add is called.
            const std::string& holder = objects_[container].name;
            // "(temporary at main.cpp:9).inner": the member of a temporary, not a temporary at main.cpp:9.inner
            name = (holder.find(' ') == std::string::npos ? holder : "(" + holder + ")") + "." + call.member;
        }
        object = add(call, std::move(name), container);
        objects_[object].temporary = temporary;
    } else {
        // An assignment or a destruction needs an object of exactly this class at this address; a
        // holder of another class that starts there is not taken for it.
        object = startingAt(call.address, call.className);
        if (object == noObject) {
            // Gives the event a number to refer to. For a destruction the object is entered here
            // and ended again at the bottom of this same call.
            object = unseen(call, call.address,
                            call.kind == trace::Kind::destroyed ? "a destruction of" : "an assignment to");
        }
    }
    out_ << trace::formatOf(call.kind).events << " #" << object + 1 << ' ' << eventWord(call.className) << ' '
         << trace::addressText(call.address);
    if (source != noObject) {
        out_ << " from #" << source + 1;
    }
    // The name comes from the object, not from the call, so a destruction shows the name the
    // object was given at its birth or by a later name record.
    out_ << " at " << statement(call) << ' ' << eventWord(objects_[object].name)
         << (call.unwinding ? " (unwinding)" : "") << threadMark(call.thread) << '\n';
    if (call.kind == trace::Kind::destroyed) {
        end(object);
    }
}

}  // namespace explore
