#include "remote/vice_monitor.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "remote/program.h"

namespace zavru::remote::vice {
namespace {

using tcp::Clock;

// What LOAD"NAME",8,1 and RUN leave for a program, set up before it starts at its SYS address.
//
// BASIC's pointers $2B-$32: the start of the program text (TXTTAB) at $0801, and the end of
// the program with the start of the variables, of the arrays and the end of the arrays
// (VARTAB, ARYTAB, STREND) just past the last byte loaded: LOAD sets VARTAB there, and RUN's
// CLR copies it into the other two. A program that returns to BASIC then finds its BASIC
// listing intact and its variables above the loaded bytes.
constexpr std::uint16_t BASIC_POINTERS = 0x002B;
// The CPU port as BASIC runs with it: $00 = $2F (the port's directions) and $01 = $37 (BASIC,
// KERNAL and I/O mapped in), whatever the program that ran before left there.
constexpr std::uint16_t PORT_DIRECTIONS = 0x2F;
constexpr std::uint16_t PORT_VALUE = 0x37;
// SYS leaves a return address on the stack, and the program's RTS goes back into BASIC. Here it
// leads to BASIC's warm start $E37B (where the warm-start vector at $A002 points, as after
// RUN/STOP-RESTORE): it closes the I/O channels, resets BASIC's stack, enables interrupts and
// prints READY. The address minus one (RTS adds one) lies at the top of the stack, $01FC/$01FD,
// with the stack pointer below it.
constexpr std::uint16_t WARM_START = 0xE37B;
constexpr std::uint16_t RETURN_FRAME = 0x01FC;
constexpr std::uint16_t STACK_POINTER = 0xFB;
// The status register: binary arithmetic, and interrupts disabled. SYS would load it from $030F,
// which BASIC keeps at 0, with interrupts enabled; but the machine may be stopped in the middle
// of another program, above all of a previous picture's viewer, whose raster interrupt stays
// enabled and comes again within a frame. With the KERNAL mapped in (above), its interrupt
// handler would take it and, never acknowledging the VIC-II, be entered again and again: the
// machine would hang before the new viewer's own SEI. So interrupts stay off until the program
// has set up its own (the viewer acknowledges what is pending and only then enables them), and
// the way back into BASIC, the warm start, enables them again.
constexpr std::uint16_t STATUS = 0x24;  // I set; bit 5 always reads as 1

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
std::uint32_t get16(std::span<const std::uint8_t> in, std::size_t at) {
  return in[at] | in[at + 1] << 8;
}
std::uint32_t get32(std::span<const std::uint8_t> in, std::size_t at) {
  return get16(in, at) | get16(in, at + 2) << 16;
}

// The memory command's header: side effects, start, end (inclusive), memory space (0: the
// main CPU), bank.
std::vector<std::uint8_t> memoryHeader(std::uint16_t bank, std::uint16_t start, std::uint16_t end) {
  std::vector<std::uint8_t> body = {0};
  put16(body, start);
  put16(body, end);
  body.push_back(0);
  put16(body, bank);
  return body;
}

// Walks the items of a list answer (memory banks, registers): a count (2 bytes), then each item
// as its size (1 byte, not counting itself), three bytes of its own, the length of its name
// (the third of those) and the name. visit(at, name) gets the offset of the item's size byte;
// it returns false to stop. False when the list does not add up.
template <class Visit>
bool eachNamedItem(std::span<const std::uint8_t> body, Visit&& visit) {
  if (body.size() < 2) return false;
  const std::uint32_t count = get16(body, 0);
  std::size_t at = 2;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + 1 > body.size()) return false;
    const std::size_t size = body[at];
    if (size < 3 || at + 1 + size > body.size()) return false;
    const std::size_t nameLength = body[at + 3];
    if (3 + nameLength > size) return false;
    if (!visit(at, std::string_view(reinterpret_cast<const char*>(&body[at + 4]), nameLength))) {
      return true;
    }
    at += 1 + size;
  }
  return true;
}

}  // namespace

std::string errorName(std::uint8_t code) {
  switch (code) {
    case 0x01: return "no such object";
    case 0x02: return "no such memory space";
    case 0x80: return "wrong command length";
    case 0x81: return "invalid parameter";
    case 0x82: return "API version 2 not understood (VICE 3.6 or later is needed)";
    case 0x83: return "unknown command";
    case 0x8F: return "the command failed";
    default: return "unknown error";
  }
}

std::string seconds(std::chrono::milliseconds duration) {
  const long long ms = duration.count();
  char text[32];
  if (ms % 1000 == 0) std::snprintf(text, sizeof text, "%lld s", ms / 1000);
  else std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(ms) / 1000.0);
  return text;
}

Session::Session(tcp::Connection connection, Endpoint monitor,
                 std::chrono::milliseconds answerTimeout, std::stop_token stop)
    : connection_(std::move(connection)),
      monitor_(std::move(monitor)),
      timeout_(answerTimeout),
      stop_(std::move(stop)) {}

std::string Session::name() const { return "the monitor at " + toString(monitor_); }

bool Session::fail(std::string message, bool usable) {
  if (failure_.empty()) failure_ = std::move(message);
  usable_ = usable_ && usable;
  return false;
}

Session::Answer Session::request(Command command, std::span<const std::uint8_t> body,
                                 const std::string& what, std::chrono::milliseconds timeout) {
  Answer answer;
  if (!failure_.empty() && command != EXIT) return answer;
  if (!usable_ || !connection_.open()) return answer;
  const std::uint32_t id = nextId_++;
  std::vector<std::uint8_t> message = {STX, API_VERSION};
  put32(message, static_cast<std::uint32_t>(body.size()));
  put32(message, id);
  message.push_back(command);
  message.insert(message.end(), body.begin(), body.end());

  const auto deadline = Clock::now() + timeout;
  const auto lost = [&](const tcp::Result& result) {
    switch (result.status) {
      case tcp::Status::TimedOut:
        fail("no answer from " + name() + " within " + seconds(timeout), false);
        break;
      case tcp::Status::Closed:
        fail(name() + " closed the connection", false);
        break;
      case tcp::Status::Cancelled:
        cancelled_ = true;
        fail("cancelled", false);
        break;
      default:
        fail("the connection to " + name() + " failed: " + result.reason, false);
    }
    return answer;
  };
  if (const tcp::Result sent = connection_.sendAll(message, deadline, stop_); !sent.ok()) {
    return lost(sent);
  }
  for (;;) {
    std::array<std::uint8_t, 12> header{};
    if (const tcp::Result got = connection_.receive(header, deadline, stop_); !got.ok()) {
      return lost(got);
    }
    const std::uint32_t length = get32(header, 2);
    if (header[0] != STX || header[1] == 0 || header[1] > API_VERSION || length > MAX_ANSWER_BODY) {
      fail(name() + " answered with something other than VICE's binary monitor protocol (is it "
                    "the text monitor? VICE's binary monitor is -binarymonitor)",
           false);
      return answer;
    }
    std::vector<std::uint8_t> received(length);
    if (const tcp::Result got = connection_.receive(received, deadline, stop_); !got.ok()) {
      return lost(got);
    }
    const std::uint32_t answerId = get32(header, 8);
    if (answerId != id) continue;  // an event, or the answer to an earlier request
    if (const std::uint8_t error = header[7]; error != 0) {
      char code[8];
      std::snprintf(code, sizeof code, "$%02X", error);
      fail(name() + " refused " + what + ": " + errorName(error) + " (error " + code + ")", true);
      return answer;
    }
    answer.ok = true;
    answer.body = std::move(received);
    return answer;
  }
}

std::optional<std::uint16_t> Session::bank(std::string_view wanted) {
  const Answer answer = request(BANKS_AVAILABLE, {}, "the list of memory banks", timeout_);
  if (!answer.ok) return std::nullopt;
  // Item: bank id (2), name length (1), name.
  std::optional<std::uint16_t> found;
  const bool whole = eachNamedItem(answer.body, [&](std::size_t at, std::string_view itemName) {
    if (itemName == wanted) found = static_cast<std::uint16_t>(get16(answer.body, at + 1));
    return !found;
  });
  if (!whole) {
    fail(name() + " sent a list of memory banks that does not add up", false);
    return std::nullopt;
  }
  if (!found) {
    fail(name() + " lists no memory bank \"" + std::string(wanted) +
             "\": is it a C64 emulator?",
         true);
  }
  return found;
}

bool Session::registerIds() {
  if (registers_) return true;
  const std::array<std::uint8_t, 1> mainCpu = {0};
  const Answer answer = request(REGISTERS_AVAILABLE, mainCpu, "the list of registers", timeout_);
  if (!answer.ok) return false;
  // Item: register id (1), size in bits (1), name length (1), name.
  std::vector<Register> registers;
  const bool whole = eachNamedItem(answer.body, [&](std::size_t at, std::string_view itemName) {
    registers.push_back({std::string(itemName), answer.body[at + 1]});
    return true;
  });
  if (!whole) return fail(name() + " sent a list of registers that does not add up", false);
  registers_ = std::move(registers);
  return true;
}

bool Session::writeMemory(std::uint16_t bank, std::uint16_t start,
                          std::span<const std::uint8_t> bytes, const char* what) {
  if (bytes.empty() || start + bytes.size() > 0x10000) return fail("nothing to write", true);
  std::vector<std::uint8_t> body =
      memoryHeader(bank, start, static_cast<std::uint16_t>(start + bytes.size() - 1));
  body.insert(body.end(), bytes.begin(), bytes.end());
  return request(MEMORY_SET, body, what, timeout_).ok;
}

bool Session::readMemory(std::uint16_t bank, std::uint16_t start, std::uint16_t end,
                         std::vector<std::uint8_t>& bytes) {
  const Answer answer = request(MEMORY_GET, memoryHeader(bank, start, end), "a memory read", timeout_);
  if (!answer.ok) return false;
  const std::size_t expected = end - start + 1u;
  if (answer.body.size() != 2 + expected || get16(answer.body, 0) != (expected & 0xFFFF)) {
    return fail(name() + " sent " + std::to_string(answer.body.size()) +
                    " bytes for a memory read of " + std::to_string(expected),
                false);
  }
  bytes.assign(answer.body.begin() + 2, answer.body.end());
  return true;
}

bool Session::setRegisters(std::span<const RegisterValue> values,
                           std::span<const std::string_view> optional) {
  if (!registerIds()) return false;
  std::vector<std::uint8_t> items;
  std::uint32_t count = 0;
  for (const RegisterValue& value : values) {
    const auto found = std::find_if(registers_->begin(), registers_->end(),
                                    [&](const Register& r) { return r.name == value.name; });
    if (found == registers_->end()) {
      if (std::find(optional.begin(), optional.end(), value.name) != optional.end()) continue;
      return fail(name() + " lists no register " + std::string(value.name) +
                      ": is it a C64 emulator?",
                  true);
    }
    // Item: its size (not counting this byte), register id, value.
    items.push_back(3);
    items.push_back(found->id);
    put16(items, value.value);
    ++count;
  }
  std::vector<std::uint8_t> body = {0};  // the main CPU
  put16(body, count);
  body.insert(body.end(), items.begin(), items.end());
  return request(REGISTERS_SET, body, "the registers", timeout_).ok;
}

bool Session::exit() { return request(EXIT, {}, "to let the machine run on", timeout_).ok; }

void Session::exitQuietly() {
  if (!usable_ || cancelled_) return;
  const std::string kept = failure_;
  request(EXIT, {}, "to let the machine run on", std::min(timeout_, std::chrono::milliseconds(1000)));
  failure_ = kept;
}

ShowResult showInRunningEmulator(std::span<const std::uint8_t> prg, const Endpoint& monitor,
                                 const Limits& limits, const std::stop_token& stop) {
  std::string error;
  const std::optional<Program> program = readProgram(prg, error);
  if (!program) return {ShowStatus::Failed, error};
  const std::string where = toString(monitor);

  tcp::Connection connection;
  const tcp::Result connected =
      tcp::connect(monitor, Clock::now() + limits.answer, stop, connection);
  switch (connected.status) {
    case tcp::Status::Done: break;
    case tcp::Status::Refused:
      return {ShowStatus::NothingListens, "nothing listens at " + where};
    case tcp::Status::TimedOut:
      return {ShowStatus::Failed,
              "no answer from " + where + " within " + seconds(limits.answer)};
    case tcp::Status::Cancelled: return {ShowStatus::Cancelled, "cancelled"};
    default:
      return {ShowStatus::Failed, "cannot connect to the monitor at " + where + ": " + connected.reason};
  }

  Session session(std::move(connection), monitor, limits.answer, stop);
  const auto failed = [&] {
    session.exitQuietly();
    return ShowResult{session.cancelled() ? ShowStatus::Cancelled : ShowStatus::Failed,
                      session.failure()};
  };
  const std::optional<std::uint16_t> ram = session.bank("ram");
  if (!ram) return failed();
  if (!session.writeMemory(*ram, program->load, program->bytes, "the program's bytes")) {
    return failed();
  }
  std::vector<std::uint8_t> pointers;
  put16(pointers, BASIC_START);
  for (int i = 0; i < 3; ++i) put16(pointers, program->end() & 0xFFFF);
  if (!session.writeMemory(*ram, BASIC_POINTERS, pointers, "BASIC's pointers")) return failed();
  std::vector<std::uint8_t> frame;
  put16(frame, WARM_START - 1);
  if (!session.writeMemory(*ram, RETURN_FRAME, frame, "the return address on the stack")) {
    return failed();
  }
  const RegisterValue start[] = {{"PC", program->start},
                                 {"SP", STACK_POINTER},
                                 {"FL", STATUS},
                                 {"00", PORT_DIRECTIONS},
                                 {"01", PORT_VALUE}};
  // The CPU port is not a register of every machine's monitor; where it is missing, the
  // program starts with the port as the machine had it.
  const std::string_view optional[] = {"00", "01"};
  if (!session.setRegisters(start, optional)) return failed();
  if (!session.exit()) return failed();
  return {ShowStatus::Shown, "shown in the emulator at " + where};
}

}  // namespace zavru::remote::vice
