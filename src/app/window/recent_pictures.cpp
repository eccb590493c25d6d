#include "app/window/recent_pictures.h"

#include <QFileInfo>
#include "app/window/settings_file.h"

namespace zavru {
namespace {
const char* const KEY = "recentPictures";
}

QStringList RecentPictures::list() const {
  QStringList paths = settings_.value(KEY).toStringList();
  while (paths.size() > LIMIT) paths.removeLast();
  return paths;
}

void RecentPictures::add(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList paths = list();
  paths.removeAll(absolute);
  paths.prepend(absolute);
  while (paths.size() > LIMIT) paths.removeLast();
  settings_.setValue(KEY, paths);
}

}  // namespace zavru
