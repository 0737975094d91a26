/*
 * Finds this process's visible GTK file-chooser dialogs in Save mode and reports, answers or
 * cancels them as a person would. Each public function scans the toplevels again through
 * shown_choosers, so it sees the dialogs present at that moment. A dialog's parent is named by
 * matching the window it is transient for against each application window's GTK widget.
 */
#include "shell/app.h"
#include "shell/gtk/backend_window.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/test_probe/testing.h"

namespace orvane::shell::testing {

namespace {

// Where no desktop portal stands in, the native Save dialog is a GTK file chooser dialog of
// this process.
std::vector<GtkWindow*> shown_choosers() {
  std::vector<GtkWindow*> shown;
  // The list is ours to free but holds no extra reference on the windows, so only g_list_free is
  // called after the scan.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    GtkWidget* widget = GTK_WIDGET(l->data);
    // Hidden dialogs and choosers for Open or folder actions are skipped; all three tests must
    // pass.
    if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_visible(widget) &&
        gtk_file_chooser_get_action(GTK_FILE_CHOOSER(widget)) == GTK_FILE_CHOOSER_ACTION_SAVE)
      shown.push_back(GTK_WINDOW(widget));
  }
  g_list_free(toplevels);
  return shown;
}

std::string label_of(const AppHandle& app, GtkWindow* window) {
  // A dialog transient for no window reports an empty parent.
  if (window == nullptr) return {};
  // A parent that is none of the application's windows also falls through to the empty label.
  for (const Window& w : app.windows())
    if (gtk::backend_window_of(w)->window == GTK_WIDGET(window)) return w.label();
  return {};
}

}  // namespace

std::vector<ShownSaveDialog> shown_save_dialogs(const AppHandle& app) {
  std::vector<ShownSaveDialog> dialogs;
  for (GtkWindow* window : shown_choosers()) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(window);
    // Both getters return newly allocated strings, which gtk::Text takes before text_of copies
    // them out.
    dialogs.push_back({label_of(app, gtk_window_get_transient_for(window)),
                       gtk_window_get_modal(window) != FALSE,
                       gtk::text_of(gtk::Text(gtk_file_chooser_get_current_folder(chooser))),
                       gtk::text_of(gtk::Text(gtk_file_chooser_get_current_name(chooser)))});
  }
  return dialogs;
}

Status answer_save_dialog(const std::optional<std::string>& name) {
  const auto shown = shown_choosers();
  // With none shown the failure reads "0 Save dialogs are shown"; with two, "2 Save dialogs are
  // shown".
  if (shown.size() != 1) return fail(std::to_string(shown.size()) + " Save dialogs are shown");
  GtkDialog* dialog = GTK_DIALOG(shown.front());
  if (!name) {
    // No name means the person pressed Cancel; the field is left untouched.
    gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    return {};
  }
  // Only the file-name field changes; the folder stays the one the dialog shows.
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name->c_str());
  // As the Save button does: the dialog checks the name and answers once it has.
  gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
  return {};
}

void cancel_save_dialogs() {
  // Each shown dialog gets its own cancel response; with none shown nothing happens.
  for (GtkWindow* window : shown_choosers()) gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
}

}  // namespace orvane::shell::testing
