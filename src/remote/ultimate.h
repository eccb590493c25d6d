#pragma once
// An Ultimate 64 or 1541 Ultimate cartridge, by its REST interface (firmware 3.11 and later):
// POST /v1/runners:run_prg with the program as the body loads it, resets the C64 and runs it.
// The answer is JSON with an "errors" list, empty when all went well. A device with a network
// password wants it in the X-Password header.
#include <cstdint>
#include <span>
#include <stop_token>

#include "remote/send.h"

namespace zavru::remote::ultimate {

inline constexpr const char* RUN_PRG_PATH = "/v1/runners:run_prg";

Outcome run(std::span<const std::uint8_t> prg, const Ultimate& device, const Limits& limits,
            const std::stop_token& stop);

}  // namespace zavru::remote::ultimate
