#pragma once
// Showing a .prg on a C64 in one step: in a VICE emulator (the one that listens on its binary
// monitor, or one started for it) or on an Ultimate 64 / 1541 Ultimate by its REST interface.
// One plain call that blocks until it is done, bounded in time and cancellable, so the window
// can make it from a worker thread.
#include <chrono>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <variant>

#include "remote/endpoint.h"

namespace zavru::remote {

inline constexpr std::uint16_t DEFAULT_MONITOR_PORT = 6502;
inline constexpr std::uint16_t DEFAULT_HTTP_PORT = 80;

// VICE: the binary monitor to write into, and the emulator to start where nothing listens.
struct Emulator {
  Endpoint monitor{"127.0.0.1", DEFAULT_MONITOR_PORT};
  std::string program = "x64sc";  // a path, or a name looked up on PATH
};

// An Ultimate 64 or 1541 Ultimate; password: its network password, empty for none.
struct Ultimate {
  Endpoint device;
  std::string password;
};

using Target = std::variant<Emulator, Ultimate>;

struct Limits {
  // The longest wait for a connection or for one answer of a monitor or an Ultimate.
  std::chrono::milliseconds answer{5000};
  // How long a started emulator may take to load the program.
  std::chrono::milliseconds emulatorStart{30000};
  // How often a started emulator is asked whether it has loaded the program.
  std::chrono::milliseconds poll{250};
};

struct Outcome {
  bool ok = false;
  // Where the program went ("shown in the emulator at 127.0.0.1:6502"), or why it did not,
  // naming the host or the emulator: a sentence for the user.
  std::string message;
  explicit operator bool() const { return ok; }
};

// Shows the program: written into the running emulator and started as RUN starts it, or
// handed to a newly started emulator, or run by the Ultimate. prg is a whole .prg file (load
// address first) whose first BASIC line is SYS <start>, as "Save Data" writes it.
Outcome send(std::span<const std::uint8_t> prg, const Target& target, const Limits& limits = {},
             std::stop_token stop = {});

}  // namespace zavru::remote
