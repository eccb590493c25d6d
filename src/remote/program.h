#pragma once
// A .prg as the C64 loads it: its bytes at their addresses, and the address that its BASIC line
// SYS <address> starts.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zavru::remote {

// Where BASIC programs begin on the C64 (TXTTAB after power-on).
inline constexpr std::uint16_t BASIC_START = 0x0801;

struct Program {
  std::uint16_t load = 0;               // the load address, from the file's first two bytes
  std::span<const std::uint8_t> bytes;  // what lands from load on
  std::uint16_t start = 0;              // the SYS address of the first BASIC line
  // One past the last byte loaded, as LOAD leaves it for BASIC's end of program.
  std::uint32_t end() const { return load + static_cast<std::uint32_t>(bytes.size()); }
};

// Reads the file; gives nothing and, in error, the reason when it is too short, would load
// past $FFFF, below $0200 (over the zero page or the stack), does not reach BASIC's start,
// or its first line is not SYS followed by a number.
std::optional<Program> readProgram(std::span<const std::uint8_t> prg, std::string& error);

}  // namespace zavru::remote
