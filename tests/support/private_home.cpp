/*
 * Points HOME, the three XDG folders and, when asked, ProgramData into a fresh temporary folder
 * for the object's lifetime, and reads the program's debug log back from there. The constructor
 * saves every earlier value, absence included, before changing any of them. The destructor
 * restores all of them and then deletes the folder.
 */
#include "support/private_home.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace orvane::test {

PrivateHome::PrivateHome(MachineFolder machine) {
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "ProgramData"}) {
    const char* value = ::getenv(name);
    // An unset variable is saved as nullopt, so the destructor unsets it again instead of leaving
    // a test value behind.
    saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
  }
  // mkdtemp makes the folder with mode 0700.
  char pattern[] = "/tmp/orvane-home-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    // root_ stays empty and no variable has been changed, so the destructor only rewrites the
    // saved values and removes nothing.
    return;
  }
  root_ = made;
  ::setenv("HOME", root_.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  if (machine == MachineFolder::inside) {
    ::setenv("ProgramData", program_data().c_str(), 1);
  } else {
    ::unsetenv("ProgramData");
  }
}

PrivateHome::~PrivateHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  if (root_.empty()) return;
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::vector<std::string> PrivateHome::log_messages() const {
  std::vector<std::string> messages;
  std::ifstream in(data_dir() / "debug.log", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // Drops everything up to and including the first "] ", so "[12:00:01] ready" becomes "ready";
    // a line without that mark is kept whole.
    const auto close = line.find("] ");
    messages.push_back(close == std::string::npos ? line : line.substr(close + 2));
  }
  return messages;
}

}  // namespace orvane::test
