// --run and --send: the command line's .prg into a stand-in for VICE's binary monitor and onto a
// stand-in for the Ultimate's web server, and their failures.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "cli/converter_cli.h"
#include "cli/options.h"
#include "support/remote/fake_http.h"
#include "support/remote/fake_monitor.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/test_files.h"

namespace zavru::cli {
namespace {

namespace fs = std::filesystem;
using remote::testing::FakeHttp;
using remote::testing::FakeMonitor;
using zavru::testing::Bytes;
using zavru::testing::readFile;
using Strings = std::vector<std::string>;

TEST(ParseRemote, ReadsTheTargets) {
  ParseResult result = parseArguments({"--run", "a.png"});
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_TRUE(result.options.run);
  EXPECT_EQ(result.options.monitor, (remote::Endpoint{"127.0.0.1", 6502}));
  EXPECT_EQ(result.options.emulator, "x64sc");
  EXPECT_FALSE(result.options.send);

  result = parseArguments({"--run", "--monitor", "[::1]:6510", "--emulator=/opt/vice/x64sc",
                           "--send", "u64", "a.png"});
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.options.monitor, (remote::Endpoint{"::1", 6510}));
  EXPECT_EQ(result.options.emulator, "/opt/vice/x64sc");
  EXPECT_EQ(result.options.send, (remote::Endpoint{"u64", 80}));
}

TEST(ParseRemote, RefusesBadTargetsAndMoreThanOnePicture) {
  const std::pair<Strings, const char*> cases[] = {
      {{"--run", "a.png", "b.png"}, "option --run needs exactly one PICTURE"},
      {{"--send", "u64", "a.png", "b.png"}, "option --send needs exactly one PICTURE"},
      {{"--run", "--monitor", "localhost:0", "a.png"},
       "bad value 'localhost:0' for --monitor: expected a port from 1 to 65535"},
      {{"--send", "[::1", "a.png"}, "bad value '[::1' for --send"},
      {{"--run", "--emulator=", "a.png"}, "option --emulator needs a non-empty name"},
      {{"a.png", "--send"}, "option --send needs a value"},
  };
  for (const auto& [arguments, error] : cases) {
    const ParseResult result = parseArguments(arguments);
    EXPECT_EQ(result.error.substr(0, std::string(error).size()), error) << result.error;
  }
}

class CliRemote : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.made() && temp_.made());
    fs::copy_file(fs::path(ZAVRU_TESTDATA_DIR) / "chelsea-272x160.png", dir_ / "cat.png");
    // A started emulator's program file lands in a folder of the test's own.
    ::setenv("TMPDIR", temp_.path().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    ::unsetenv("ZAVRU_ULTIMATE_PASSWORD");
  }

  zavru::testing::ProgramRun run(Strings arguments) {
    // A fixed set of sprite colours keeps these runs to one conversion pass each.
    arguments.insert(arguments.begin(), {"-c", "9A0087F"});
    arguments.push_back("cat.png");
    return zavru::testing::runProgram(ZAVRU_CLI_PATH, arguments, dir_);
  }

  zavru::testing::ScratchFolder scratch_{"zavru-cli-remote"};
  zavru::testing::ScratchFolder temp_{"zavru-cli-temp"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(CliRemote, RunWritesTheSavedPrgIntoTheEmulator) {
  FakeMonitor monitor;
  ASSERT_TRUE(monitor.listening());
  const std::string address = "127.0.0.1:" + std::to_string(monitor.port());
  const auto r = run({"--run", "--monitor", address});
  ASSERT_EQ(r.status, EXIT_OK) << r.err;
  EXPECT_NE(r.out.find("cat.png: shown in the emulator at " + address + "\n"), std::string::npos)
      << r.out;
  const Bytes prg = readFile(dir_ / "cat.prg");
  ASSERT_EQ(prg.size(), 32322u);
  const auto ram = monitor.ram();
  EXPECT_TRUE(std::equal(prg.begin() + 2, prg.end(), ram.begin() + 0x0800));
  EXPECT_EQ(monitor.registersSet().at("PC"), 0x080E);
  EXPECT_TRUE(monitor.running());
}

TEST_F(CliRemote, SendPostsTheSavedPrgWithThePasswordFromTheEnvironment) {
  FakeHttp server;
  ASSERT_TRUE(server.listening());
  ::setenv("ZAVRU_ULTIMATE_PASSWORD", "letmein", 1);
  const std::string address = "127.0.0.1:" + std::to_string(server.port());
  const auto r = run({"-q", "--send", address});
  ASSERT_EQ(r.status, EXIT_OK) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, readFile(dir_ / "cat.prg"));
  EXPECT_EQ(requests[0].headers.at("x-password"), "letmein");
}

TEST_F(CliRemote, AFailureIsExitStatusFourAndTheFilesAreStillWritten) {
  const std::string nowhere = "127.0.0.1:" + std::to_string(remote::testing::closedPort());
  const fs::path missing = dir_ / "no-such-x64sc";
  const auto r = run({"--run", "--monitor", nowhere, "--emulator", missing.string(), "--send", nowhere});
  EXPECT_EQ(r.status, EXIT_SEND_FAILED) << r.err;
  EXPECT_NE(r.err.find("zavru-fli-convert: cannot show 'cat.png' in the emulator: cannot start the "
                       "emulator '" + missing.string() + "'"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("zavru-fli-convert: cannot show 'cat.png' on the Ultimate: the Ultimate at " +
                       nowhere + " refused the connection"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(readFile(dir_ / "cat.prg").size(), 32322u);
  EXPECT_NE(r.out.find("cat.png: -c 9A0087F"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zavru::cli
