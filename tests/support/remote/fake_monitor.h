#pragma once
// A stand-in for VICE's binary monitor, for the tests: it speaks the protocol as VICE's manual
// describes it, holds a C64's 64 KiB of RAM behind the bank "ram" and the main CPU's registers,
// sends the events VICE sends (registers and "stopped" when a command stops the machine,
// "resumed" after exit), and fails on order: an error code, a closed connection, a late answer
// or bytes that are not the protocol.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/remote/server.h"

namespace zavru::remote::testing {

class FakeMonitor : public LoopbackServer {
 public:
  enum class FaultKind { ErrorCode, Close, Late, Garbled };
  struct Fault {
    std::uint8_t command;  // the command type it strikes, the first time it comes
    FaultKind kind;
    std::uint8_t errorCode = 0x8F;
    std::chrono::milliseconds delay{0};  // for Late
  };
  struct Bank {
    std::uint16_t id;
    std::string name;
  };

  // VICE's list for the C64: "ram" is neither the first nor bank 0.
  static std::vector<Bank> viceBanks();

  explicit FakeMonitor(std::vector<Fault> faults = {}, std::vector<Bank> banks = viceBanks());
  ~FakeMonitor() override;

  // Memory as the C64 would hold it before the client comes (the rest is 0).
  void preload(std::uint16_t address, const std::vector<std::uint8_t>& bytes);

  // What the clients did, read once they are done.
  std::array<std::uint8_t, 0x10000> ram() const;
  std::map<std::string, std::uint16_t> registersSet() const;  // by name, the last value set
  std::vector<std::uint8_t> commands() const;                 // the command types, in order
  std::vector<std::uint8_t> apiVersions() const;              // of each command
  int writesToOtherBanks() const;
  bool running() const;  // the last command let the machine run on (or none came)

 private:
  void serve(int fd) override;
  // Answers one command; false to drop the connection.
  bool answer(int fd, std::uint8_t type, std::uint32_t id, const std::vector<std::uint8_t>& body);
  bool respond(int fd, std::uint8_t type, std::uint8_t error, std::uint32_t id,
               const std::vector<std::uint8_t>& body);
  std::vector<std::uint8_t> registerInfo() const;

  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
  std::vector<Bank> banks_;
  std::array<std::uint8_t, 0x10000> ram_{};
  std::map<std::uint8_t, std::uint16_t> registers_;
  std::map<std::string, std::uint16_t> registersSet_;
  std::vector<std::uint8_t> commands_;
  std::vector<std::uint8_t> versions_;
  int otherBankWrites_ = 0;
  bool running_ = true;
};

}  // namespace zavru::remote::testing
