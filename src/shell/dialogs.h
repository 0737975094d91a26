#pragma once
// The dialog facility: a blocking warning message with two buttons, and the native Save
// dialog. Shown on the main thread (a call from another thread waits for it there).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/facility.h"
#include "shell/window.h"

namespace orvane::shell {

enum class MessageAnswer { FirstButton, Other };

class DialogFacility : public Facility {
 public:
  std::string_view name() const override { return "dialog"; }

  // A warning dialog without a parent window; Other for the second button, a dismissed
  // dialog, a failure, or when the application is exiting.
  virtual MessageAnswer warning(std::string title, std::string text, std::string first_button,
                                std::string second_button) = 0;

  // The native Save dialog over `parent`, the window whose page asked: transient for it and
  // modal, so that its page takes no input until the dialog is answered. It opens in the
  // user's download folder (else the home folder) with the file-name field preset; the chosen
  // path, or none. A facility that shows no window of its own may answer as without a parent.
  virtual std::optional<std::string> save_file(std::string suggested_name, const Window& parent) {
    (void)parent;
    return save_file(std::move(suggested_name));
  }
  // The same Save dialog, modal too, over no window in particular.
  virtual std::optional<std::string> save_file(std::string suggested_name) = 0;
};

// Asks where a file goes, the file-name field preset to `suggested_name`: the chosen path, or
// none. Called on the main thread.
using SaveDialog = std::function<std::optional<std::string>(const std::string& suggested_name)>;

// `save_dialog` stands in for the native Save dialog (tests answer it instead of a person);
// empty, the native one is shown.
std::shared_ptr<DialogFacility> make_dialog_facility(SaveDialog save_dialog = {});

}  // namespace orvane::shell
