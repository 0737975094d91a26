#pragma once
// What happens to the files of one folder, in the order it happened. One inotify queue keeps
// the order of events across the folder's files, which no comparison of clocks or time
// stamps could promise.

#include <sys/inotify.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class FolderEvents {
 public:
  struct Event {
    std::string name;  // the file's name in the folder; empty for the folder itself
    uint32_t mask;
  };

  // Watches `folder` (which must exist) for files opened, created, written and moved in.
  explicit FolderEvents(const std::filesystem::path& folder);
  ~FolderEvents();
  FolderEvents(const FolderEvents&) = delete;
  FolderEvents& operator=(const FolderEvents&) = delete;

  // Every event so far, the first first.
  const std::vector<Event>& events();
  // The position in `events()` of the first event on `name` with any of the bits of `mask`.
  std::optional<std::size_t> first(const std::string& name, uint32_t mask);

 private:
  int fd_ = -1;
  bool overflowed_ = false;
  std::vector<Event> events_;
};

}  // namespace e2e
