// Monitor and device addresses as the user types them.
#include <gtest/gtest.h>

#include "remote/endpoint.h"

namespace zavru::remote {
namespace {

TEST(ParseEndpoint, ReadsHostAndPortInEachForm) {
  struct Case {
    const char* text;
    const char* host;
    std::uint16_t port;
    const char* written;  // toString
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", 80, "127.0.0.1:80"},
      {"127.0.0.1:6510", "127.0.0.1", 6510, "127.0.0.1:6510"},
      {"c64.local:8080", "c64.local", 8080, "c64.local:8080"},
      {"[::1]:6502", "::1", 6502, "[::1]:6502"},
      {"[fe80::1]", "fe80::1", 80, "[fe80::1]:80"},
      {"::1", "::1", 80, "[::1]:80"},
      {"u64:65535", "u64", 65535, "u64:65535"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Endpoint> endpoint = parseEndpoint(c.text, 80, error);
    ASSERT_TRUE(endpoint) << c.text << ": " << error;
    EXPECT_EQ(endpoint->host, c.host) << c.text;
    EXPECT_EQ(endpoint->port, c.port) << c.text;
    EXPECT_EQ(toString(*endpoint), c.written) << c.text;
  }
}

TEST(ParseEndpoint, RefusesWhatIsNoAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "the host is missing"},
      {":6502", "the host is missing"},
      {"host:0", "expected a port from 1 to 65535"},
      {"host:65536", "expected a port from 1 to 65535"},
      {"host:", "expected a port from 1 to 65535"},
      {"host:65x", "expected a port from 1 to 65535"},
      {"[::1", "lacks its ']'"},
      {"[::1]6502", "expected a port from 1 to 65535"},
      {"[c64]:80", "is not an IPv6 address"},
      {"fe80::1:6502:zz", "an IPv6 address with a port goes in brackets"},
      {"http://c64", "expected a port"},
      {"c 64", "is not a host name or address"},
      {"c64/v1", "is not a host name or address"},
  };
  for (const auto& [text, reason] : cases) {
    std::string error;
    EXPECT_FALSE(parseEndpoint(text, 80, error)) << text;
    EXPECT_NE(error.find(reason), std::string::npos) << text << ": " << error;
  }
}

TEST(IsIpv4Loopback, TellsWhereAnEmulatorCanBeStarted) {
  EXPECT_TRUE(isIpv4Loopback({"127.0.0.1", 6502}));
  EXPECT_TRUE(isIpv4Loopback({"127.3.2.1", 6502}));
  EXPECT_TRUE(isIpv4Loopback({"localhost", 6502}));
  EXPECT_FALSE(isIpv4Loopback({"::1", 6502}));
  EXPECT_FALSE(isIpv4Loopback({"192.168.1.64", 6502}));
  EXPECT_FALSE(isIpv4Loopback({"128.0.0.1", 6502}));
}

}  // namespace
}  // namespace zavru::remote
