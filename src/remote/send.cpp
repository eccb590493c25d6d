#include "remote/send.h"

#include "remote/emulator_start.h"
#include "remote/ultimate.h"
#include "remote/vice_monitor.h"

namespace zavru::remote {
namespace {

Outcome showInEmulator(std::span<const std::uint8_t> prg, const Emulator& emulator,
                       const Limits& limits, const std::stop_token& stop) {
  vice::ShowResult shown = vice::showInRunningEmulator(prg, emulator.monitor, limits, stop);
  switch (shown.status) {
    case vice::ShowStatus::Shown: return {true, std::move(shown.message)};
    case vice::ShowStatus::Failed:
    case vice::ShowStatus::Cancelled: return {false, std::move(shown.message)};
    case vice::ShowStatus::NothingListens: break;
  }
  // Only an emulator on this machine can be started to listen there.
  if (!isIpv4Loopback(emulator.monitor)) {
    if (emulator.monitor.host == "::1") {
      return {false, shown.message + " (an emulator is started only for an IPv4 address of "
                                     "this machine, such as 127.0.0.1)"};
    }
    return {false, shown.message + " (start VICE there with -binarymonitor "
                                   "-binarymonitoraddress ip4://0.0.0.0:" +
                       std::to_string(emulator.monitor.port) + ")"};
  }
  return emulator::start(prg, emulator, limits, stop);
}

}  // namespace

Outcome send(std::span<const std::uint8_t> prg, const Target& target, const Limits& limits,
             std::stop_token stop) {
  if (const Emulator* emulator = std::get_if<Emulator>(&target)) {
    // Program files that an earlier start left behind go now, whichever way this one goes.
    std::string ignored;
    if (const auto folder = emulator::programFolderPath(ignored)) emulator::removeLeftovers(*folder);
    return showInEmulator(prg, *emulator, limits, stop);
  }
  return ultimate::run(prg, std::get<Ultimate>(target), limits, stop);
}

}  // namespace zavru::remote
