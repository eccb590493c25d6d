#pragma once
// The pictures the window has read in this session. No save or export may replace one of
// them: a name that means the same file (the same path once links and "." and ".." are
// resolved, or the same file on disk under another name) is refused, as the command line
// refuses an output that is one of its pictures.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zavru {

class OutputGuard {
 public:
  // Called for every file the window is about to read as a picture.
  void pictureRead(const std::string& path);
  // The first of the outputs that is a picture read in this session, or an empty text.
  std::string pictureAmong(const std::vector<std::string>& outputs) const;

  // The message for a save or export refused because `output` is such a picture.
  static std::string refusal(const std::string& output);

 private:
  std::set<std::string> paths_;                               // resolved paths
  std::set<std::pair<std::uint64_t, std::uint64_t>> files_;  // device and inode
};

}  // namespace zavru
