#include "app/shell/output_guard.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace zavru {
namespace {

namespace fs = std::filesystem;

// One form of a path for telling whether two names mean the same file, existing or not.
std::string resolved(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return fs::path(path).lexically_normal().string();
  const fs::path canonical = fs::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : canonical).string();
}

bool identify(const std::string& path, std::pair<std::uint64_t, std::uint64_t>& file) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  file = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

}  // namespace

void OutputGuard::pictureRead(const std::string& path) {
  if (path.empty()) return;
  paths_.insert(resolved(path));
  std::pair<std::uint64_t, std::uint64_t> file;
  if (identify(path, file)) files_.insert(file);
}

std::string OutputGuard::pictureAmong(const std::vector<std::string>& outputs) const {
  for (const std::string& output : outputs) {
    std::pair<std::uint64_t, std::uint64_t> file;
    if (paths_.count(resolved(output)) != 0 || (identify(output, file) && files_.count(file) != 0)) {
      return output;
    }
  }
  return {};
}

std::string OutputGuard::refusal(const std::string& output) {
  return output + " is a picture opened in this window, so nothing was written. Choose another "
                  "name.";
}

}  // namespace zavru
