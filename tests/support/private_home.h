#pragma once
// A private home for one test: a fresh folder, readable by this user only, as this process's
// HOME and XDG folders, so that nothing a test writes lands in the real ones and nothing the
// machine holds leaks into a test. The earlier values come back and the folder goes at the end.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

namespace fs = std::filesystem;

class PrivateHome {
 public:
  // ProgramData (the machine-wide folder): none at all, or a folder inside the home.
  enum class MachineFolder { none, inside };

  explicit PrivateHome(MachineFolder machine = MachineFolder::none);
  ~PrivateHome();
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  // HOME; XDG_CONFIG_HOME is root()/"config", XDG_DATA_HOME root()/"data", XDG_CACHE_HOME
  // root()/"cache" and, when asked for, ProgramData root()/"programdata".
  const fs::path& root() const { return root_; }
  fs::path program_data() const { return root_ / "programdata"; }
  fs::path data_dir() const { return root_ / "config" / "Orvane" / "Terminal"; }
  fs::path secret_dir() const { return root_ / "data" / "Orvane"; }
  // The messages of debug.log, without their time stamps.
  std::vector<std::string> log_messages() const;

 private:
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  fs::path root_;
  std::vector<Saved> saved_;
};

}  // namespace orvane::test
