#pragma once
// Accelerator texts such as "Ctrl+Shift+S".

#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::shell {

struct Accelerator {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  // The key's name: an upper-case letter, a digit, "F1".."F24", or a named key as written
  // ("Space", "Tab", "Enter", "Escape", "Delete", ...).
  std::string key;

  // The canonical text: modifiers in the order Ctrl, Alt, Shift, Super, then the key.
  std::string text() const;
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Modifiers and key joined by "+", case-insensitive ("ctrl+shift+s", "Control+Shift+KeyS").
// Fails with "invalid accelerator {}" when it names no key, two keys or an unknown name.
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace orvane::shell
