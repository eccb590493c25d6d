// The REST client against a stand-in web server on the loopback: the request it sends and each
// way the answer can go wrong.
#include <gtest/gtest.h>

#include "support/remote/fake_http.h"
#include "remote/ultimate.h"

namespace zavru::remote {
namespace {

using testing::FakeHttp;
using Bytes = std::vector<std::uint8_t>;

// The bytes of a program: every value, in a length that is not a round number.
Bytes program() {
  Bytes prg = {0x00, 0x08};
  for (int i = 0; i < 32320; ++i) prg.push_back(static_cast<std::uint8_t>(i * 13 + (i >> 7)));
  return prg;
}

Limits quick() {
  Limits limits;
  limits.answer = std::chrono::milliseconds(300);
  return limits;
}

TEST(UltimateRun, PostsTheProgramWithThePasswordWhenOneIsSet) {
  const Bytes prg = program();
  for (const std::string password : {"", "s3cret pass"}) {
    FakeHttp server;
    ASSERT_TRUE(server.listening());
    const Ultimate device{{"127.0.0.1", server.port()}, password};
    const Outcome outcome = ultimate::run(prg, device, quick(), {});
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.message, "sent to the Ultimate at 127.0.0.1:" + std::to_string(server.port()));
    const std::vector<FakeHttp::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const FakeHttp::Request& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/runners:run_prg");
    EXPECT_EQ(request.body, prg) << "the .prg, byte for byte";
    EXPECT_EQ(request.headers.at("content-type"), "application/octet-stream");
    EXPECT_EQ(request.headers.count("expect"), 0u);
    if (password.empty()) {
      EXPECT_EQ(request.headers.count("x-password"), 0u);
    } else {
      EXPECT_EQ(request.headers.at("x-password"), password);
    }
  }
}

TEST(UltimateRun, NamesTheHostAndTheReasonWhenItFails) {
  struct Case {
    const char* name;
    FakeHttp::Reply reply;
    const char* password;
    const char* reason;
  };
  const Case cases[] = {
      {"errors listed", {200, R"({"errors":["Cannot open file"]})"}, "",
       "could not run the program: Cannot open file"},
      {"wrong password", {403, R"({"errors":["Invalid password"]})"}, "guess",
       "answered HTTP 403: Invalid password (is the password right?)"},
      {"password missing", {403, ""}, "", "answered HTTP 403 (it may want its network password)"},
      {"server error", {500, "oops"}, "", "answered HTTP 500"},
      {"not JSON", {200, "<html>Welcome</html>"}, "", "answered with something that is not JSON"},
      {"no answer", {200, "", true}, "", "no answer from the Ultimate at 127.0.0.1:PORT within 0.3 s"},
      {"password with a line break", {}, "pass\r\nX-Evil: 1", "holds a line break"},
  };
  const Bytes prg = program();
  for (const Case& c : cases) {
    FakeHttp server(c.reply);
    const Ultimate device{{"127.0.0.1", server.port()}, c.password};
    const Outcome outcome = ultimate::run(prg, device, quick(), {});
    EXPECT_FALSE(outcome.ok) << c.name;
    const std::string host = "the Ultimate at 127.0.0.1:" + std::to_string(server.port());
    EXPECT_NE(outcome.message.find(host), std::string::npos) << c.name << ": " << outcome.message;
    std::string reason = c.reason;
    if (const auto port = reason.find("PORT"); port != std::string::npos) {
      reason.replace(port, 4, std::to_string(server.port()));
    }
    EXPECT_NE(outcome.message.find(reason), std::string::npos) << c.name << ": " << outcome.message;
  }
}

TEST(UltimateRun, SaysWhenTheConnectionIsRefused) {
  const Ultimate device{{"127.0.0.1", testing::closedPort()}, ""};
  const Outcome outcome = ultimate::run(program(), device, quick(), {});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.message.find("the Ultimate at " + toString(device.device) + " refused the connection"), 0u)
      << outcome.message;
}

}  // namespace
}  // namespace zavru::remote
