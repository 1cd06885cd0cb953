// Which Linux-only features the tests can use here.

#include "linux_only.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

#if defined(WAYPOINT_HAVE_PERSONALITY)
#include <sys/personality.h>
#endif

namespace {

// Tells a test whether a Linux feature can be used in this process, and if not, gives the reason
// as text for the skip. A feature counts as missing when WAYPOINT_TEST_WITHOUT lists its name, or
// else when the build or a probe at run time says so. The list is looked at first, so a feature
// named there is reported missing without being probed.
std::string_view nameOf(LinuxFeature feature)
{
    switch (feature) {
    case LinuxFeature::fullDevice:
        return "full-device";
    case LinuxFeature::pipeSize:
        return "pipe-size";
    case LinuxFeature::fixedAddresses:
        break;
    }
    return "fixed-addresses";
}

bool simulatedMissing(LinuxFeature feature)
{
    const char* without = std::getenv("WAYPOINT_TEST_WITHOUT");
    std::string_view list = without != nullptr ? without : "";
    // Takes one name a round. "pipe-size,full-device" is cut after the comma, and the last name
    // empties the list and ends the loop. Names must match exactly, so a space after a comma
    // prevents a match.
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        if (list.substr(0, comma) == nameOf(feature)) {
            return true;
        }
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    return false;
}

// Turned off in this process, children inherit it: it holds for every program the tests start.
bool addressRandomisationTurnedOff()
{
#if defined(WAYPOINT_HAVE_PERSONALITY)
    // Runs once per process, later calls reuse the answer. The argument 0xffffffff asks for the
    // current persona without changing it; the last call reads the flag back to see that it was
    // really set.
    static const bool off = [] {
        const int current = personality(0xffffffff);
        return current != -1 && personality(static_cast<unsigned long>(current) | ADDR_NO_RANDOMIZE) != -1 &&
               (personality(0xffffffff) & ADDR_NO_RANDOMIZE) != 0;
    }();
    return off;
#else
    return false;
#endif
}

}  // namespace

std::optional<std::string> whyMissing(LinuxFeature feature)
{
    const std::string simulated = simulatedMissing(feature) ? " (WAYPOINT_TEST_WITHOUT)" : "";
    switch (feature) {
    case LinuxFeature::fullDevice:
        if (!simulated.empty() || access("/dev/full", W_OK) != 0) {
            return "needs /dev/full, a device on which every write fails" + simulated;
        }
        break;
    case LinuxFeature::pipeSize:
#if defined(WAYPOINT_HAVE_PIPE_SIZE)
        if (simulated.empty()) {
            break;
        }
#endif
        return "needs F_SETPIPE_SZ, to give a pipe one page" + simulated;
    case LinuxFeature::fixedAddresses:
        if (!simulated.empty() || !addressRandomisationTurnedOff()) {
            return "needs personality(ADDR_NO_RANDOMIZE), to turn address randomisation off" + simulated;
        }
        break;
    }
    return std::nullopt;
}
