#include "support/remote/fake_monitor.h"

#include <algorithm>

namespace zavru::remote::testing {
namespace {

constexpr std::uint8_t STX = 0x02;
constexpr std::uint32_t EVENT = 0xFFFFFFFF;
constexpr std::uint8_t STOPPED = 0x62;
constexpr std::uint8_t RESUMED = 0x63;
constexpr std::uint8_t REGISTER_INFO = 0x31;

// The main CPU's registers as VICE lists them for the C64: name, id, size in bits.
struct RegisterName {
  const char* name;
  std::uint8_t id;
  std::uint8_t bits;
};
constexpr RegisterName REGISTERS[] = {{"PC", 0x03, 16}, {"A", 0x00, 8},    {"X", 0x01, 8},
                                      {"Y", 0x02, 8},   {"SP", 0x04, 8},   {"00", 0x37, 8},
                                      {"01", 0x38, 8},  {"FL", 0x05, 8},   {"LIN", 0x35, 16},
                                      {"CYC", 0x36, 16}};

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
std::uint32_t get16(const std::vector<std::uint8_t>& in, std::size_t at) {
  return in[at] | in[at + 1] << 8;
}
std::uint32_t get32(const std::uint8_t* in) {
  return in[0] | in[1] << 8 | in[2] << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

}  // namespace

std::vector<FakeMonitor::Bank> FakeMonitor::viceBanks() {
  return {{0, "default"}, {1, "cpu"}, {2, "ram"}, {3, "rom"}, {4, "io"}, {5, "cart"}};
}

FakeMonitor::FakeMonitor(std::vector<Fault> faults, std::vector<Bank> banks)
    : faults_(std::move(faults)), banks_(std::move(banks)) {
  registers_ = {{0x03, 0xE5CF}, {0x04, 0xF6}, {0x05, 0x22}, {0x37, 0x2F}, {0x38, 0x37}};
  start();
}

FakeMonitor::~FakeMonitor() { stop(); }

void FakeMonitor::preload(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
  const std::lock_guard lock(mutex_);
  std::copy(bytes.begin(), bytes.end(), ram_.begin() + address);
}

std::array<std::uint8_t, 0x10000> FakeMonitor::ram() const {
  const std::lock_guard lock(mutex_);
  return ram_;
}
std::map<std::string, std::uint16_t> FakeMonitor::registersSet() const {
  const std::lock_guard lock(mutex_);
  return registersSet_;
}
std::vector<std::uint8_t> FakeMonitor::commands() const {
  const std::lock_guard lock(mutex_);
  return commands_;
}
std::vector<std::uint8_t> FakeMonitor::apiVersions() const {
  const std::lock_guard lock(mutex_);
  return versions_;
}
int FakeMonitor::writesToOtherBanks() const {
  const std::lock_guard lock(mutex_);
  return otherBankWrites_;
}
bool FakeMonitor::running() const {
  const std::lock_guard lock(mutex_);
  return running_;
}

bool FakeMonitor::respond(int fd, std::uint8_t type, std::uint8_t error, std::uint32_t id,
                          const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> message = {STX, 0x02};
  put16(message, body.size() & 0xFFFF);
  put16(message, static_cast<std::uint32_t>(body.size() >> 16));
  message.push_back(type);
  message.push_back(error);
  put16(message, id & 0xFFFF);
  put16(message, id >> 16);
  message.insert(message.end(), body.begin(), body.end());
  return writeAll(fd, message);
}

std::vector<std::uint8_t> FakeMonitor::registerInfo() const {
  std::vector<std::uint8_t> body;
  put16(body, static_cast<std::uint32_t>(std::size(REGISTERS)));
  for (const RegisterName& r : REGISTERS) {
    body.push_back(3);
    body.push_back(r.id);
    const auto value = registers_.find(r.id);
    put16(body, value != registers_.end() ? value->second : 0);
  }
  return body;
}

void FakeMonitor::serve(int fd) {
  for (;;) {
    // Command: STX, API version, body length (4), request id (4), type, body.
    std::array<std::uint8_t, 11> header{};
    if (!readExactly(fd, header)) return;
    if (header[0] != STX) return;
    const std::uint32_t length = get32(&header[2]);
    const std::uint32_t id = get32(&header[6]);
    const std::uint8_t type = header[10];
    if (length > (1u << 20)) return;
    std::vector<std::uint8_t> body(length);
    if (!readExactly(fd, body)) return;
    bool wasRunning;
    {
      const std::lock_guard lock(mutex_);
      commands_.push_back(type);
      versions_.push_back(header[1]);
      wasRunning = running_;
      running_ = false;
    }
    if (header[1] != 0x02) {
      if (!respond(fd, 0x00, 0x82, id, {})) return;
      continue;
    }
    // A command that stops the machine: VICE first tells its registers and where it stopped.
    if (wasRunning) {
      std::vector<std::uint8_t> info;
      std::vector<std::uint8_t> pc;
      {
        const std::lock_guard lock(mutex_);
        info = registerInfo();
        put16(pc, registers_[0x03]);
      }
      if (!respond(fd, REGISTER_INFO, 0, EVENT, info) || !respond(fd, STOPPED, 0, EVENT, pc)) {
        return;
      }
    }
    std::optional<Fault> fault;
    {
      const std::lock_guard lock(mutex_);
      const auto found = std::find_if(faults_.begin(), faults_.end(),
                                      [&](const Fault& f) { return f.command == type; });
      if (found != faults_.end()) {
        fault = *found;
        faults_.erase(found);
      }
    }
    if (fault) {
      switch (fault->kind) {
        case FaultKind::ErrorCode:
          if (!respond(fd, 0x00, fault->errorCode, id, {})) return;
          continue;
        case FaultKind::Close: return;
        case FaultKind::Late:
          if (!pause(fault->delay)) return;
          break;
        case FaultKind::Garbled:
          // What VICE's text monitor would say.
          if (!writeAll(fd, std::string("\n  ADDR A  X  Y  SP 00 01 NV-BDIZC LIN CYC\n(C:$e5cf) "))) {
            return;
          }
          continue;
      }
    }
    if (!answer(fd, type, id, body)) return;
  }
}

bool FakeMonitor::answer(int fd, std::uint8_t type, std::uint32_t id,
                         const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> reply;
  std::uint8_t error = 0;
  std::uint8_t replyType = type;
  {
    const std::lock_guard lock(mutex_);
    switch (type) {
      case 0x82: {  // banks available
        put16(reply, static_cast<std::uint32_t>(banks_.size()));
        for (const Bank& bank : banks_) {
          reply.push_back(static_cast<std::uint8_t>(bank.name.size() + 3));
          put16(reply, bank.id);
          reply.push_back(static_cast<std::uint8_t>(bank.name.size()));
          reply.insert(reply.end(), bank.name.begin(), bank.name.end());
        }
        break;
      }
      case 0x83: {  // registers available
        if (body.size() < 1) {
          error = 0x80;
          break;
        }
        put16(reply, static_cast<std::uint32_t>(std::size(REGISTERS)));
        for (const RegisterName& r : REGISTERS) {
          const std::string name = r.name;
          reply.push_back(static_cast<std::uint8_t>(name.size() + 3));
          reply.push_back(r.id);
          reply.push_back(r.bits);
          reply.push_back(static_cast<std::uint8_t>(name.size()));
          reply.insert(reply.end(), name.begin(), name.end());
        }
        break;
      }
      case 0x01:    // memory get
      case 0x02: {  // memory set
        if (body.size() < 8) {
          error = 0x80;
          break;
        }
        const std::uint32_t start = get16(body, 1);
        const std::uint32_t end = get16(body, 3);
        const std::uint32_t bank = get16(body, 6);
        if (start > end) {
          error = 0x81;
          break;
        }
        if (body[5] != 0) {
          error = 0x02;
          break;
        }
        const bool known = std::any_of(banks_.begin(), banks_.end(),
                                       [&](const Bank& b) { return b.id == bank; });
        if (!known) {
          error = 0x81;
          break;
        }
        const std::uint32_t length = end - start + 1;
        const bool isRam = std::any_of(banks_.begin(), banks_.end(), [&](const Bank& b) {
          return b.id == bank && b.name == "ram";
        });
        if (type == 0x01) {
          put16(reply, length & 0xFFFF);
          reply.insert(reply.end(), ram_.begin() + start, ram_.begin() + start + length);
        } else {
          if (body.size() < 8 + length) {
            error = 0x80;
            break;
          }
          if (isRam) std::copy(body.begin() + 8, body.begin() + 8 + length, ram_.begin() + start);
          else ++otherBankWrites_;
        }
        break;
      }
      case 0x32: {  // registers set
        if (body.size() < 3) {
          error = 0x80;
          break;
        }
        const std::uint32_t count = get16(body, 1);
        std::size_t at = 3;
        for (std::uint32_t i = 0; i < count && error == 0; ++i) {
          if (at + 4 > body.size() || body[at] < 3) {
            error = 0x80;
            break;
          }
          const std::uint8_t regId = body[at + 1];
          const auto name = std::find_if(std::begin(REGISTERS), std::end(REGISTERS),
                                         [&](const RegisterName& r) { return r.id == regId; });
          if (name == std::end(REGISTERS)) {
            error = 0x01;
            break;
          }
          registers_[regId] = static_cast<std::uint16_t>(get16(body, at + 2));
          registersSet_[name->name] = registers_[regId];
          at += body[at] + 1u;
        }
        if (error == 0) {
          reply = registerInfo();
          replyType = REGISTER_INFO;
        }
        break;
      }
      case 0xAA:  // exit
        running_ = true;
        break;
      default: error = 0x83;
    }
  }
  if (error != 0) return respond(fd, 0x00, error, id, {});
  if (!respond(fd, replyType, 0, id, reply)) return false;
  if (type == 0xAA) {
    std::vector<std::uint8_t> pc;
    {
      const std::lock_guard lock(mutex_);
      put16(pc, registers_[0x03]);
    }
    return respond(fd, RESUMED, 0, EVENT, pc);
  }
  return true;
}

}  // namespace zavru::remote::testing
