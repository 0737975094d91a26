// Downloads: the hook chooses (or refuses) the destination and hears how it ended. A web
// view without a download hook refuses every download: WebKit's own handling would save any
// frame's download unasked into the download folder, over a file of the same name.
//
// The hooks are asked one download at a time, for the whole application, from an idle turn
// of the event loop. A hook that shows a Save dialog blocks in a loop of its own, inside which
// WebKit asks about the next download; answered there, the dialogs would stack, and a page
// could open them faster than anyone closes them. WebKit lets the answer come later, so a
// download waits in line and holds meanwhile.

#include "shell/gtk/download.h"

#include <cstddef>
#include <deque>

#include "shell/gtk/backend_window.h"
#include "shell/gtk/core.h"
#include "shell/gtk/handles.h"
#include "shell/gtk/signal.h"

namespace orvane::shell::gtk {

namespace {

struct DownloadState {
  BackendWindowPtr ref;
  Url url;
  std::string suggested;  // the file name WebKit proposed
  bool failed = false;
};

// The downloads that wait for their turn, oldest first; one line for the web context.
struct DownloadLine {
  explicit DownloadLine(Core* c) : core(c) {}
  ~DownloadLine() {
    if (turn) g_source_remove(turn);
  }
  DownloadLine(const DownloadLine&) = delete;
  DownloadLine& operator=(const DownloadLine&) = delete;

  Core* core;
  std::deque<Object<WebKitDownload>> waiting;
  bool asking = false;  // a hook is being asked about a download
  guint turn = 0;       // the idle that asks about the next one
};

constexpr char kLineKey[] = "orvane-download-line";

DownloadLine* line_of(WebKitWebContext* context) {
  return static_cast<DownloadLine*>(g_object_get_data(G_OBJECT(context), kLineKey));
}

DownloadState* state_of(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), "orvane-download"));
}

std::string proposed_path(const std::string& suggested) {
  return text_of(Text(g_build_filename(download_folder().c_str(), suggested.c_str(), nullptr)));
}

// Asks the download's hook where it goes. false when it was not asked: WebKit gave up on the
// download, its window is gone or the application is ending.
bool ask(DownloadLine* line, WebKitDownload* download) {
  DownloadState* state = state_of(download);
  if (state->failed) return false;
  const BackendWindowPtr ref = state->ref;
  // A destroyed window's record keeps no hooks.
  if (!ref->view || !ref->hooks.download || ref->core->exiting()) {
    webkit_download_cancel(download);
    return false;
  }
  DownloadEvent event;
  event.kind = DownloadEvent::Kind::Requested;
  event.url = state->url;
  event.destination = proposed_path(state->suggested);
  // A copy: the window, and its hooks with it, may go while the hook blocks.
  auto hook = ref->hooks.download;
  line->asking = true;
  const bool accepted = hook(WebView(ref), event);
  line->asking = false;
  // WebKit gave up on it while the hook was asked.
  if (state->failed) return true;
  if (!accepted) {
    webkit_download_cancel(download);
    return true;
  }
  // Overwriting must be allowed before the destination is set, or the chosen file (which
  // the user agreed to replace) is deleted.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, event.destination.c_str());
  return true;
}

void schedule_turn(DownloadLine* line);

gboolean take_turn(gpointer data) {
  auto* line = static_cast<DownloadLine*>(data);
  line->turn = 0;
  while (!line->waiting.empty()) {
    Object<WebKitDownload> download = std::move(line->waiting.front());
    line->waiting.pop_front();
    // The next one gets a turn of its own, after what the loop has to do meanwhile.
    if (ask(line, download.get())) break;
  }
  schedule_turn(line);
  return G_SOURCE_REMOVE;
}

void schedule_turn(DownloadLine* line) {
  if (line->asking || line->turn != 0 || line->waiting.empty()) return;
  line->turn = g_idle_add(take_turn, line);
}

gboolean on_decide_destination(DownloadLine* line, WebKitDownload* download, gchar* suggested) {
  DownloadState* state = state_of(download);
  if (!state || !state->ref->hooks.download || !state->ref->view) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The one being asked about, or about to be, and those that wait behind it.
  const std::size_t in_line = line->waiting.size() + (line->asking ? 1 : 0);
  if (in_line > kMaxWaitingDownloads) {
    webkit_download_cancel(download);
    return TRUE;
  }
  state->suggested = suggested ? suggested : "";
  line->waiting.emplace_back(WEBKIT_DOWNLOAD(g_object_ref(download)));
  schedule_turn(line);
  // Decided later, on its turn: the download holds until then.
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

void on_download_started(DownloadLine* line, WebKitWebContext*, WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto ref = view ? line->core->find_by_view(view) : nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  auto url = Url::parse(uri ? uri : "");
  if (!ref || !ref->hooks.download || !url) {
    // Should WebKit still ask for a destination, the answer is no as well.
    connect_unowned<on_decide_destination>(download, "decide-destination", line);
    webkit_download_cancel(download);
    return;
  }
  g_object_set_data_full(G_OBJECT(download), "orvane-download",
                         new DownloadState{ref, std::move(*url), {}, false},
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  connect_unowned<on_decide_destination>(download, "decide-destination", line);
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

std::size_t waiting_downloads(WebKitWebContext* context) {
  const DownloadLine* line = line_of(context);
  return line ? line->waiting.size() : 0;
}

void connect_downloads(WebKitWebContext* context, Core* core) {
  // The context is never released, so the line lives as long as the downloads it holds.
  auto* line = new DownloadLine(core);
  g_object_set_data_full(G_OBJECT(context), kLineKey, line,
                         [](gpointer p) { delete static_cast<DownloadLine*>(p); });
  connect_unowned<on_download_started>(context, "download-started", line);
}

}  // namespace orvane::shell::gtk
