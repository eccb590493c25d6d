#include "remote/emulator_start.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "remote/program.h"
#include "remote/tcp.h"
#include "remote/vice_monitor.h"

extern char** environ;

namespace zavru::remote::emulator {
namespace {

namespace fs = std::filesystem;
using tcp::Clock;

// Program files are run-XXXXXX.prg: the suffix tells VICE's autostart what the file is.
constexpr const char* FILE_PREFIX = "run-";
constexpr const char* FILE_SUFFIX = ".prg";
constexpr std::size_t FILE_NAME_LENGTH = 14;  // "run-" + 6 + ".prg"

// Once a program runs it may change its own bytes (the viewer moves the top of its bitmap over
// its start); from $2000 on it only reads them. That part tells that the program is loaded.
constexpr std::uint32_t CHECKED_FROM = 0x2000;

std::string errorText(int error) {
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

bool isProgramFile(const char* name) {
  const std::size_t length = std::strlen(name);
  return length == FILE_NAME_LENGTH && std::strncmp(name, FILE_PREFIX, 4) == 0 &&
         std::strcmp(name + length - 4, FILE_SUFFIX) == 0;
}

// Writes the program into a new file of the folder, named so that no other run's file is
// touched; its path, or nothing and the reason.
std::optional<fs::path> writeProgramFile(const fs::path& folder, std::span<const std::uint8_t> prg,
                                         std::string& error) {
  std::string name = (folder / (std::string(FILE_PREFIX) + "XXXXXX" + FILE_SUFFIX)).string();
  const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a file in " + folder.string() + ": " + errorText(errno);
    return std::nullopt;
  }
  std::size_t done = 0;
  while (done < prg.size()) {
    const ssize_t written = ::write(fd, prg.data() + done, prg.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = "cannot write " + name + ": " + errorText(written < 0 ? errno : ENOSPC);
      ::close(fd);
      ::unlink(name.c_str());
      return std::nullopt;
    }
    done += static_cast<std::size_t>(written);
  }
  if (::close(fd) != 0) {
    error = "cannot write " + name + ": " + errorText(errno);
    ::unlink(name.c_str());
    return std::nullopt;
  }
  return fs::path(name);
}

// The emulator's address for its monitor: a name is given to it as the address it stands for.
std::string monitorAddress(const Endpoint& monitor) {
  const std::string host = monitor.host == "localhost" ? "127.0.0.1" : monitor.host;
  return "ip4://" + host + ":" + std::to_string(monitor.port);
}

std::string howItEnded(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// The emulator runs on after the program is shown: its exit is collected when it comes, so
// that a long-lived caller is not left with a finished child.
void reapLater(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Starts the emulator in a session of its own (a Ctrl+C meant for the converter does not end
// it), its input and output on /dev/null, signals at their defaults.
int spawn(const std::vector<std::string>& arguments, pid_t& pid) {
  std::vector<char*> argv;
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  sigset_t none;
  sigset_t defaults;
  ::sigemptyset(&none);
  ::sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
    ::sigaddset(&defaults, signal);
  }
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
  flags |= POSIX_SPAWN_SETSID;
#endif
  ::posix_spawnattr_setflags(&attributes, flags);
  const int error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  return error;
}

// Sleeps for the duration, or less when asked to stop.
void pause(std::chrono::milliseconds duration, const std::stop_token& stop) {
  const auto until = Clock::now() + duration;
  while (!stop.stop_requested() && Clock::now() < until) {
    std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(),
                                                          std::chrono::milliseconds(20)));
  }
}

}  // namespace

std::optional<fs::path> programFolderPath(std::string& error) {
  std::error_code failed;
  const fs::path temp = fs::temp_directory_path(failed);
  if (failed) {
    error = "the temporary folder is unknown: " + failed.message();
    return std::nullopt;
  }
  return temp / ("zavru-fli-" + std::to_string(::geteuid()));
}

std::optional<fs::path> programFolder(std::string& error) {
  const std::optional<fs::path> path = programFolderPath(error);
  if (!path) return std::nullopt;
  const fs::path& folder = *path;
  if (::mkdir(folder.c_str(), 0700) == 0) return folder;
  if (errno != EEXIST) {
    error = "cannot make the folder " + folder.string() + ": " + errorText(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    error = "cannot read " + folder.string() + ": " + errorText(errno);
    return std::nullopt;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = folder.string() + " is in the way: it is not a folder";
    return std::nullopt;
  }
  if (info.st_uid != ::geteuid()) {
    error = "the folder " + folder.string() + " belongs to another user";
    return std::nullopt;
  }
  // Ours, but open to others: close it again.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    error = "cannot make " + folder.string() + " private: " + errorText(errno);
    return std::nullopt;
  }
  return folder;
}

void removeLeftovers(const fs::path& folder) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return;
  }
  const std::time_t now = std::time(nullptr);
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(LEFTOVER_AGE).count();
  std::vector<std::string> old;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isProgramFile(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && now - info.st_mtime > age) {
      old.emplace_back(entry->d_name);
    }
  }
  for (const std::string& name : old) ::unlinkat(dirFd, name.c_str(), 0);
  ::closedir(dir);
}

std::vector<std::string> commandLine(const Emulator& emulator, const std::string& file) {
  return {emulator.program, "-binarymonitor", "-binarymonitoraddress",
          monitorAddress(emulator.monitor), "-autostartprgmode", "1", "-autostart", file};
}

Outcome start(std::span<const std::uint8_t> prg, const Emulator& emulator, const Limits& limits,
              const std::stop_token& stop) {
  std::string error;
  const std::optional<Program> program = readProgram(prg, error);
  if (!program) return {false, error};
  const std::optional<fs::path> folder = programFolder(error);
  if (!folder) return {false, error};
  removeLeftovers(*folder);
  const std::optional<fs::path> file = writeProgramFile(*folder, prg, error);
  if (!file) return {false, error};

  const std::string name = quoted(emulator.program);
  pid_t pid = 0;
  if (const int failed = spawn(commandLine(emulator, file->string()), pid); failed != 0) {
    ::unlink(file->c_str());
    return {false, "cannot start the emulator " + name + ": " + errorText(failed) +
                       (failed == ENOENT ? " (is VICE installed?)" : "")};
  }

  const std::uint32_t from = std::max<std::uint32_t>(program->load, CHECKED_FROM);
  const std::uint32_t checkedFrom = from < program->end() ? from : program->load;
  const std::span<const std::uint8_t> expected = program->bytes.subspan(checkedFrom - program->load);
  const std::string where = toString(emulator.monitor);
  const auto deadline = Clock::now() + limits.emulatorStart;
  std::unique_ptr<vice::Session> session;
  std::optional<std::uint16_t> ram;
  for (;;) {
    if (stop.stop_requested()) {
      reapLater(pid);
      return {false, "cancelled"};
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ::unlink(file->c_str());
      return {false, "the emulator " + name + " ended (" + howItEnded(status) +
                         ") before it had loaded the program"};
    }
    if (Clock::now() >= deadline) {
      reapLater(pid);
      return {false, "the emulator " + name + " started, but its monitor at " + where +
                         " did not show the program loaded within " +
                         vice::seconds(limits.emulatorStart) +
                         " (is the monitor address free, and does the emulator take -binarymonitor?)"};
    }
    if (!session) {
      tcp::Connection connection;
      const auto wait = std::min(limits.answer, std::chrono::milliseconds(1000));
      if (tcp::connect(emulator.monitor, Clock::now() + wait, stop, connection).ok()) {
        session = std::make_unique<vice::Session>(std::move(connection), emulator.monitor,
                                                  limits.answer, stop);
        ram = session->bank("ram");
        if (!ram) session.reset();
      }
    }
    if (session) {
      std::vector<std::uint8_t> memory;
      const bool read = session->readMemory(
          *ram, static_cast<std::uint16_t>(checkedFrom),
          static_cast<std::uint16_t>(program->end() - 1), memory);
      const bool loaded = read && std::equal(memory.begin(), memory.end(), expected.begin(),
                                             expected.end());
      if (read) session->exit();
      if (loaded) {
        ::unlink(file->c_str());
        reapLater(pid);
        return {true, "shown in a newly started emulator (" + emulator.program +
                          "), whose monitor at " + where + " takes the next program"};
      }
      if (!session->failure().empty()) session.reset();
    }
    pause(limits.poll, stop);
  }
}

}  // namespace zavru::remote::emulator
