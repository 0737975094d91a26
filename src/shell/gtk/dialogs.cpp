// The dialog facility: blocking warning messages and the native Save dialog.

#include <mutex>
#include <vector>

#include "shell/app.h"
#include "shell/detail/main_thread.h"
#include "shell/dialogs.h"
#include "shell/gtk/backend_window.h"
#include "shell/gtk/download.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/signal.h"

namespace orvane::shell {

namespace {

// Response ids of the two buttons. GTK's predefined responses are negative, so these cannot
// collide with them; only kFirst maps to FirstButton, and any other response, such as the second
// button, closing the dialog or the application's exit, gives Other.
constexpr int kFirst = 1;
constexpr int kSecond = 2;

// One blocking dialog: its own loop, ended by an answer or by the application's exit.
struct Modal {
  // Made fresh in each run and reset after it, so a Modal's loop exists only while its dialog is
  // up.
  gtk::MainLoop loop;
  int response = GTK_RESPONSE_NONE;
  // Exactly one of `dialog` and `chooser` is set, and exit_requested hides whichever it is.
  GtkWidget* dialog = nullptr;              // message dialogs
  gtk::Object<GtkFileChooserNative> chooser;  // the Save dialog
};

class GtkDialogs final : public DialogFacility {
 public:
  explicit GtkDialogs(SaveDialog save_dialog) : save_dialog_(std::move(save_dialog)) {}

  Status setup(const AppHandle& app) override {
    core_ = app.core();
    return {};
  }

  // Quits every open dialog's loop, nested ones included, so each run returns as the loops unwind;
  // the set flag keeps any later warning or Save request from opening a dialog at all.
  void exit_requested() override {
    exiting_ = true;
    for (Modal* modal : stack_) {
      modal->response = GTK_RESPONSE_DELETE_EVENT;
      if (modal->chooser) gtk_native_dialog_hide(GTK_NATIVE_DIALOG(modal->chooser.get()));
      if (modal->dialog) gtk_widget_hide(modal->dialog);
      g_main_loop_quit(modal->loop.get());
    }
  }

  // The dialog is built and run on the main thread through call_on_main; a failed call, or no core
  // before setup, gives Other rather than an error.
  MessageAnswer warning(std::string title, std::string text, std::string first_button,
                        std::string second_button) override {
    if (!core_) return MessageAnswer::Other;
    auto answer = detail::call_on_main<MessageAnswer>(*core_, [&]() -> Result<MessageAnswer> {
      return show_warning(title, text, first_button, second_button);
    });
    return answer ? *answer : MessageAnswer::Other;
  }

  std::optional<std::string> save_file(std::string suggested_name, const Window& parent) override {
    return ask_save(suggested_name, gtk::backend_window_of(parent));
  }

  std::optional<std::string> save_file(std::string suggested_name) override {
    return ask_save(suggested_name, nullptr);
  }

 private:
  // Connected with the Modal as its data: records the response and ends the loop that run is
  // blocked in.
  static void on_response(Modal* modal, GtkDialog*, int response) {
    modal->response = response;
    g_main_loop_quit(modal->loop.get());
  }
  static void on_native_response(Modal* modal, GtkNativeDialog*, int response) {
    modal->response = response;
    g_main_loop_quit(modal->loop.get());
  }

  // The stack lets exit_requested reach every dialog open at once; a Modal is erased by address,
  // not popped, so it is removed wherever it sits in the stack.
  void run(Modal& modal) {
    modal.loop.reset(g_main_loop_new(nullptr, FALSE));
    stack_.push_back(&modal);
    g_main_loop_run(modal.loop.get());
    stack_.erase(std::find(stack_.begin(), stack_.end(), &modal));
    modal.loop.reset();
  }

  MessageAnswer show_warning(const std::string& title, const std::string& text,
                             const std::string& first_button, const std::string& second_button) {
    // Checked on the main thread, where exit_requested also sets it, so a dialog never opens after
    // the exit began.
    if (exiting_) return MessageAnswer::Other;
    Modal modal;
    // The text is data, never a format.
    modal.dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                          GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(modal.dialog), title.c_str());
    gtk_window_set_position(GTK_WINDOW(modal.dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_add_button(GTK_DIALOG(modal.dialog), first_button.c_str(), kFirst);
    gtk_dialog_add_button(GTK_DIALOG(modal.dialog), second_button.c_str(), kSecond);
    // Enter picks the first button.
    gtk_dialog_set_default_response(GTK_DIALOG(modal.dialog), kFirst);
    gtk::connect_unowned<on_response>(modal.dialog, "response", &modal);
    gtk_widget_show_all(modal.dialog);
    gtk_window_present(GTK_WINDOW(modal.dialog));
    run(modal);
    // Destroyed only after run returns; the response was already stored in the Modal by then.
    gtk_widget_destroy(modal.dialog);
    return modal.response == kFirst ? MessageAnswer::FirstButton : MessageAnswer::Other;
  }

  std::optional<std::string> ask_save(const std::string& suggested_name,
                                      const gtk::BackendWindowPtr& parent) {
    // Without a core no dialog can be shown; an empty result means no path was chosen.
    if (!core_) return std::nullopt;
    auto answer = detail::call_on_main<std::optional<std::string>>(
        *core_, [&]() -> Result<std::optional<std::string>> {
          if (exiting_) return std::optional<std::string>();
          // A SaveDialog given at construction replaces the native dialog entirely, with the same
          // answer type.
          if (save_dialog_) return save_dialog_(suggested_name);
          // A window destroyed meanwhile leaves the dialog over no window.
          return show_save(suggested_name, parent ? GTK_WINDOW(parent->window) : nullptr);
        });
    return answer ? *answer : std::nullopt;
  }

  std::optional<std::string> show_save(const std::string& suggested_name, GtkWindow* parent) {
    Modal modal;
    modal.chooser.reset(gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                    nullptr, nullptr));
    GtkNativeDialog* native = GTK_NATIVE_DIALOG(modal.chooser.get());
    // Over the page that asked, which takes no input meanwhile: no key or click of its reaches
    // a download button under the dialog.
    gtk_native_dialog_set_transient_for(native, parent);
    gtk_native_dialog_set_modal(native, TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(modal.chooser.get());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, gtk::download_folder().c_str());
    gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
    gtk::connect_unowned<on_native_response>(modal.chooser.get(), "response", &modal);
    gtk_native_dialog_show(native);
    run(modal);
    std::optional<std::string> path;
    // Only Accept yields a path; a cancelled, closed or exit-ended dialog, or a chooser with no
    // file name, gives nullopt.
    if (modal.response == GTK_RESPONSE_ACCEPT) {
      if (gtk::Text name{gtk_file_chooser_get_filename(chooser)}) path = name.get();
    }
    gtk_native_dialog_destroy(native);
    return path;
  }

  // Null until setup; every public call checks it first.
  std::shared_ptr<detail::AppCore> core_;
  // The Modals of running dialogs, the innermost last; each points at a local of show_warning or
  // show_save.
  std::vector<Modal*> stack_;
  bool exiting_ = false;
  SaveDialog save_dialog_;
};

}  // namespace

std::shared_ptr<DialogFacility> make_dialog_facility(SaveDialog save_dialog) {
  return std::make_shared<GtkDialogs>(std::move(save_dialog));
}

}  // namespace orvane::shell
