#pragma once
// Starting VICE with a program where no emulator listens on the monitor address: the program
// goes into a file of the user's own in the temporary folder, the emulator autostarts it and
// opens its binary monitor at that address (so the next program goes into the same emulator),
// and the file is removed once the emulator has loaded the program, or else by a later run.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "remote/send.h"

namespace zavru::remote::emulator {

// The folder of the programs handed to started emulators: <temp>/zavru-fli-<uid>, where <temp>
// is $TMPDIR or /tmp. Made (mode 0700) when missing; an entry of that name that is not a
// folder, or belongs to another user, is refused with the reason in error.
std::optional<std::filesystem::path> programFolder(std::string& error);
// Where that folder is, without making it.
std::optional<std::filesystem::path> programFolderPath(std::string& error);

// A program file is left behind when its emulator never loaded it in time or the run was
// stopped; such files are removed by the next run once they are this old (a younger one may
// still be on its way into a slow emulator).
inline constexpr std::chrono::minutes LEFTOVER_AGE{5};
// Removes this user's program files in the folder older than LEFTOVER_AGE; nothing else.
void removeLeftovers(const std::filesystem::path& folder);

// The emulator's command line for a program file and a monitor address: the monitor on, at
// that address, and the program autostarted by writing it into memory (VICE's fastest way,
// whatever its drive settings).
std::vector<std::string> commandLine(const Emulator& emulator, const std::string& file);

// Starts the emulator with the program and waits, up to limits.emulatorStart, until its
// monitor shows the program in memory; then removes the file and lets the emulator run on.
// The monitor must be an IPv4 loopback address.
Outcome start(std::span<const std::uint8_t> prg, const Emulator& emulator, const Limits& limits,
              const std::stop_token& stop);

}  // namespace zavru::remote::emulator
