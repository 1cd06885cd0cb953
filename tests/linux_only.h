// The checks of the program's surroundings that need what only Linux offers.
// Elsewhere, or where a container refuses it, they are skipped with the reason.

#ifndef LINUX_ONLY_H
#define LINUX_ONLY_H

#include <optional>
#include <string>

enum class LinuxFeature {
    fullDevice,      // /dev/full, on which every write fails with ENOSPC
    pipeSize,        // F_SETPIPE_SZ: a pipe of one page, so that a reader cannot be outrun
    fixedAddresses,  // personality(ADDR_NO_RANDOMIZE): two runs show the same addresses
};

// Why `feature` is not available here, or nothing when it is. The variable
// WAYPOINT_TEST_WITHOUT, a comma-separated list of full-device, pipe-size and
// fixed-addresses, makes features missing on purpose, to try the skips.
std::optional<std::string> whyMissing(LinuxFeature feature);

#endif
