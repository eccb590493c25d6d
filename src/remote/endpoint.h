#pragma once
// A network address as the user writes it: HOST, HOST:PORT, [IPv6] or [IPv6]:PORT.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zavru::remote {

struct Endpoint {
  std::string host;  // a name or a numeric address, IPv6 without brackets
  std::uint16_t port = 0;

  bool operator==(const Endpoint&) const = default;
};

// Reads "HOST[:PORT]"; without a port, defaultPort. An IPv6 address with a port goes in
// brackets ("[::1]:6502"); one without a port may also be written bare ("::1"). On a bad text
// gives nothing and, in error, what is wrong with it.
std::optional<Endpoint> parseEndpoint(std::string_view text, std::uint16_t defaultPort,
                                      std::string& error);

// "host:port", "[::1]:port" for IPv6: the form parseEndpoint reads back.
std::string toString(const Endpoint& endpoint);

// The host part as a URL takes it: IPv6 addresses in brackets.
std::string urlHost(const Endpoint& endpoint);

// True for "localhost" and the IPv4 loopback addresses 127.0.0.0/8, where this machine can
// start an emulator that listens.
bool isIpv4Loopback(const Endpoint& endpoint);

}  // namespace zavru::remote
