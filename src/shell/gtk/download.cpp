// Downloads: the hook chooses (or refuses) the destination and hears how it ended. A web
// view without a download hook refuses every download: WebKit's own handling would save any
// frame's download unasked into the download folder, over a file of the same name.

#include "shell/gtk/download.h"

#include "shell/gtk/core.h"

namespace orvane::shell::gtk {

namespace {

struct DownloadState {
  Record ref;
  Url url;
  bool failed = false;
};

DownloadState* state_of(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), "orvane-download"));
}

std::string proposed_path(const char* suggested) {
  return text_of(Text(g_build_filename(download_folder().c_str(), suggested ? suggested : "", nullptr)));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  DownloadState* state = state_of(download);
  if (!state || !state->ref->hooks.download || !state->ref->view) {
    webkit_download_cancel(download);
    return TRUE;
  }
  DownloadEvent event;
  event.kind = DownloadEvent::Kind::Requested;
  event.url = state->url;
  event.destination = proposed_path(suggested);
  auto hook = state->ref->hooks.download;
  if (!hook(WebView(state->ref), event)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // Overwriting must be allowed before the destination is set, or the chosen file (which
  // the user agreed to replace) is deleted.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, event.destination.c_str());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
  if (DownloadState* state = state_of(download)) state->failed = true;
}

void on_finished(WebKitDownload* download, gpointer) {
  DownloadState* state = state_of(download);
  if (!state || !state->ref->hooks.download) return;
  DownloadEvent event;
  event.kind = DownloadEvent::Kind::Finished;
  event.url = state->url;
  if (const char* destination = webkit_download_get_destination(download)) {
    if (g_str_has_prefix(destination, "file:")) {
      if (Text path{g_filename_from_uri(destination, nullptr, nullptr)}) event.path = path.get();
    } else {
      event.path = destination;
    }
  }
  event.success = !state->failed;
  auto hook = state->ref->hooks.download;
  (void)hook(WebView(state->ref), event);
}

void on_download_started(Core* core, WebKitWebContext*, WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto ref = view ? core->find_by_view(view) : nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  auto url = Url::parse(uri ? uri : "");
  if (!ref || !ref->hooks.download || !url) {
    // Should WebKit still ask for a destination, the answer is no as well.
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    webkit_download_cancel(download);
    return;
  }
  g_object_set_data_full(G_OBJECT(download), "orvane-download",
                         new DownloadState{ref, std::move(*url)},
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

std::string download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // A folder the user's settings name but nobody made would open the dialog nowhere.
  if (folder && g_file_test(folder, G_FILE_TEST_IS_DIR)) return folder;
  return g_get_home_dir();
}

void connect_downloads(WebKitWebContext* context, Core* core) {
  connect_unowned<on_download_started>(context, "download-started", core);
}

}  // namespace orvane::shell::gtk
