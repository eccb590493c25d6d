#include "remote/endpoint.h"

#include <arpa/inet.h>

#include <charconv>

namespace zavru::remote {
namespace {

bool parsePort(std::string_view text, std::uint16_t& port) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || text.empty() || value < 1 || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

// A host name's characters (letters, digits, '-', '.', '_') or a numeric address.
bool plausibleHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool isIpv6(std::string_view host) {
  in6_addr address{};
  return ::inet_pton(AF_INET6, std::string(host).c_str(), &address) == 1;
}

}  // namespace

std::optional<Endpoint> parseEndpoint(std::string_view text, std::uint16_t defaultPort,
                                      std::string& error) {
  Endpoint endpoint{{}, defaultPort};
  std::string_view host = text;
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close == std::string_view::npos) {
      error = "an IPv6 address in brackets lacks its ']'";
      return std::nullopt;
    }
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && (!rest.starts_with(':') || !parsePort(rest.substr(1), endpoint.port))) {
      error = "expected a port from 1 to 65535 after the ':'";
      return std::nullopt;
    }
    if (!isIpv6(host)) {
      error = "'" + std::string(host) + "' in brackets is not an IPv6 address";
      return std::nullopt;
    }
  } else if (text.find(':') != text.rfind(':')) {
    // Two colons or more: a bare IPv6 address, without a port.
    if (!isIpv6(host)) {
      error = "an IPv6 address with a port goes in brackets, e.g. [::1]:6502";
      return std::nullopt;
    }
  } else if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    if (!parsePort(text.substr(colon + 1), endpoint.port)) {
      error = "expected a port from 1 to 65535 after the ':'";
      return std::nullopt;
    }
  }
  if (host.empty()) {
    error = "the host is missing";
    return std::nullopt;
  }
  if (!isIpv6(host) && !plausibleHost(host)) {
    error = "'" + std::string(host) + "' is not a host name or address";
    return std::nullopt;
  }
  endpoint.host = std::string(host);
  return endpoint;
}

std::string urlHost(const Endpoint& endpoint) {
  return isIpv6(endpoint.host) ? "[" + endpoint.host + "]" : endpoint.host;
}

std::string toString(const Endpoint& endpoint) {
  return urlHost(endpoint) + ":" + std::to_string(endpoint.port);
}

bool isIpv4Loopback(const Endpoint& endpoint) {
  if (endpoint.host == "localhost") return true;
  in_addr address{};
  if (::inet_pton(AF_INET, endpoint.host.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace zavru::remote
