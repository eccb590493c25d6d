#include "remote/program.h"

namespace zavru::remote {
namespace {

constexpr std::uint8_t SYS_TOKEN = 0x9E;

}  // namespace

std::optional<Program> readProgram(std::span<const std::uint8_t> prg, std::string& error) {
  if (prg.size() < 3) {
    error = "the program file is shorter than a load address and one byte";
    return std::nullopt;
  }
  Program program;
  program.load = static_cast<std::uint16_t>(prg[0] | prg[1] << 8);
  program.bytes = prg.subspan(2);
  if (program.end() > 0x10000) {
    error = "the program would load past $FFFF";
    return std::nullopt;
  }
  if (program.load < 0x0200) {
    error = "the program would load over the zero page or the stack";
    return std::nullopt;
  }
  // The first line: link (2 bytes), line number (2), then its text up to a 0 byte.
  if (program.load > BASIC_START || program.end() < BASIC_START + 5u) {
    error = "the program holds no BASIC line at $0801";
    return std::nullopt;
  }
  std::size_t at = BASIC_START - program.load + 4;
  const auto next = [&]() -> int { return at < program.bytes.size() ? program.bytes[at] : -1; };
  while (next() == ' ') ++at;
  if (next() != SYS_TOKEN) {
    error = "the program's first BASIC line is not SYS <address>";
    return std::nullopt;
  }
  ++at;
  while (next() == ' ') ++at;
  unsigned address = 0;
  int digits = 0;
  for (; next() >= '0' && next() <= '9'; ++at, ++digits) {
    address = address * 10 + static_cast<unsigned>(next() - '0');
    if (address > 0xFFFF) break;
  }
  if (digits == 0 || address > 0xFFFF) {
    error = "the program's first BASIC line is not SYS <address>";
    return std::nullopt;
  }
  program.start = static_cast<std::uint16_t>(address);
  return program;
}

}  // namespace zavru::remote
