#pragma once
// A client of VICE's binary monitor (the emulator's -binarymonitor): a TCP connection over
// which each command is sent as STX, the API version, the body's length, a request id and the
// command type, followed by the body. The monitor answers with STX, its API version, the body's
// length, the answer type, an error code and the request id; events it sends on its own (the
// machine stopped, resumed) carry the request id 0xffffffff and come between the answers. Any
// command stops the emulated machine until the exit command lets it run on.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "remote/endpoint.h"
#include "remote/send.h"
#include "remote/tcp.h"

namespace zavru::remote::vice {

inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t API_VERSION = 2;
inline constexpr std::uint32_t EVENT_ID = 0xFFFFFFFF;
// The longest answer body accepted: a memory read of the whole 64 KiB with room to spare.
inline constexpr std::uint32_t MAX_ANSWER_BODY = 1 << 20;

enum Command : std::uint8_t {
  MEMORY_GET = 0x01,
  MEMORY_SET = 0x02,
  REGISTERS_SET = 0x32,
  BANKS_AVAILABLE = 0x82,
  REGISTERS_AVAILABLE = 0x83,
  EXIT = 0xAA,
};

// The meaning of a monitor's error code, e.g. "invalid parameter".
std::string errorName(std::uint8_t code);

// "5 s", "0.2 s": a timeout as the messages name it.
std::string seconds(std::chrono::milliseconds duration);

struct RegisterValue {
  std::string_view name;  // as the monitor lists it: "PC", "SP", "FL", "00", "01", ...
  std::uint16_t value;
};

// One connection to a monitor. Each call sends one command and waits for its answer, skipping
// events; once a call has failed, failure() says why in a sentence naming the monitor, and the
// connection is no longer used except by exitQuietly().
class Session {
 public:
  Session(tcp::Connection connection, Endpoint monitor, std::chrono::milliseconds answerTimeout,
          std::stop_token stop);

  // The id of the main CPU's memory bank of that name ("ram": RAM whatever the CPU port maps in).
  std::optional<std::uint16_t> bank(std::string_view name);
  bool writeMemory(std::uint16_t bank, std::uint16_t start, std::span<const std::uint8_t> bytes,
                   const char* what);
  // Reads start..end inclusive.
  bool readMemory(std::uint16_t bank, std::uint16_t start, std::uint16_t end,
                  std::vector<std::uint8_t>& bytes);
  // Sets the main CPU's registers by name; a name the monitor does not list is an error
  // unless optional.
  bool setRegisters(std::span<const RegisterValue> values, std::span<const std::string_view> optional);
  // Leaves the monitor: the machine runs on.
  bool exit();
  // After a failure: leaves the monitor if the connection still works, so the emulator is not
  // left stopped, and ignores how that goes.
  void exitQuietly();

  const std::string& failure() const { return failure_; }
  bool cancelled() const { return cancelled_; }

 private:
  struct Answer {
    bool ok = false;
    std::vector<std::uint8_t> body;
  };
  Answer request(Command command, std::span<const std::uint8_t> body, const std::string& what,
                 std::chrono::milliseconds timeout);
  bool fail(std::string message, bool usable);
  std::string name() const;
  bool registerIds();

  tcp::Connection connection_;
  Endpoint monitor_;
  std::chrono::milliseconds timeout_;
  std::stop_token stop_;
  std::uint32_t nextId_ = 1;
  std::string failure_;
  bool usable_ = true;   // the stream is still in step with the monitor
  bool cancelled_ = false;
  struct Register {
    std::string name;
    std::uint8_t id;
  };
  std::optional<std::vector<Register>> registers_;
};

enum class ShowStatus { Shown, NothingListens, Failed, Cancelled };

struct ShowResult {
  ShowStatus status = ShowStatus::Failed;
  std::string message;
};

// Writes the program into the memory of the emulator whose monitor listens there, sets up
// what LOAD and RUN leave for it and starts it at its SYS address, then lets the machine run.
ShowResult showInRunningEmulator(std::span<const std::uint8_t> prg, const Endpoint& monitor,
                                 const Limits& limits, const std::stop_token& stop);

}  // namespace zavru::remote::vice
