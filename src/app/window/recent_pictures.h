#pragma once
// The pictures opened last, newest first, kept between runs in the program's settings
// (settings_file.h).
#include <QString>
#include <QStringList>

namespace zavru {

class SettingsFile;

class RecentPictures {
 public:
  explicit RecentPictures(SettingsFile& settings) : settings_(settings) {}

  static constexpr int LIMIT = 8;

  // The list as the settings hold it, newest first, at most LIMIT entries.
  QStringList list() const;
  // path becomes the newest; an earlier entry of the same file goes, the oldest beyond LIMIT
  // go.
  void add(const QString& path);

 private:
  SettingsFile& settings_;
};

}  // namespace zavru
