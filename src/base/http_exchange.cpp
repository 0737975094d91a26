#include "base/http_exchange.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

#include "base/glib_handle.h"

namespace orvane::http_detail {
namespace {

// The session's context is the thread's default while we drive it, so that libsoup and GIO
// attach their sources to it and not to whatever the caller's thread iterates (the GTK main
// loop on the main thread).
class ContextScope {
 public:
  explicit ContextScope(GMainContext* context) : context_(context) {
    g_main_context_push_thread_default(context_);
  }
  ~ContextScope() { g_main_context_pop_thread_default(context_); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  GMainContext* context_;
};

// libsoup's own time-outs count per read or write; this one bounds the whole exchange.
class Deadline {
 public:
  Deadline(GMainContext* context, GCancellable* cancellable, std::chrono::milliseconds after)
      : source_(g_timeout_source_new(static_cast<guint>(
            std::clamp<long long>(after.count(), 1, std::numeric_limits<guint>::max())))) {
    g_source_set_callback(
        source_,
        [](gpointer cancellable) {
          g_cancellable_cancel(G_CANCELLABLE(cancellable));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(cancellable), g_object_unref);
    g_source_attach(source_, context);
  }
  ~Deadline() {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  GSource* source_;
};

// Runs the private context until one asynchronous call has completed.
class Completion {
 public:
  static void done(GObject*, GAsyncResult* result, gpointer self) {
    static_cast<Completion*>(self)->result_.reset(G_ASYNC_RESULT(g_object_ref(result)));
  }
  GAsyncResult* wait(GMainContext* context) {
    while (!result_) g_main_context_iteration(context, TRUE);
    return result_.get();
  }

 private:
  glib::Object<GAsyncResult> result_;
};

// Reads what has already arrived of a body without waiting; true when it ended, so that the
// connection is left clean for the next hop.
bool drained_without_waiting(GInputStream* stream) {
  if (!G_IS_POLLABLE_INPUT_STREAM(stream)) return false;
  auto* pollable = G_POLLABLE_INPUT_STREAM(stream);
  if (!g_pollable_input_stream_can_poll(pollable)) return false;
  std::array<char, 4096> chunk;
  for (std::size_t total = 0; total < 64 * 1024;) {
    const gssize n = g_pollable_input_stream_read_nonblocking(pollable, chunk.data(), chunk.size(),
                                                              nullptr, nullptr);
    if (n == 0) return true;
    if (n < 0) return false;
    total += static_cast<std::size_t>(n);
  }
  return false;
}

void add_header(const char* name, const char* value, gpointer headers) {
  auto& map = *static_cast<std::map<std::string, std::string>*>(headers);
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto [it, inserted] = map.try_emplace(std::move(key), value);
  if (!inserted) {
    it->second += ", ";
    it->second += value;
  }
}

// The body stream of one answer. A stream left open would be closed on release, and libsoup
// closes by reading the rest of the body with blocking reads; cancelling first makes that
// close fail at once instead, dropping the connection.
class Body {
 public:
  Body(GInputStream* stream, GCancellable* cancellable)
      : stream_(stream), cancellable_(cancellable) {}
  ~Body() {
    if (!stream_) return;
    if (!finished_) g_cancellable_cancel(cancellable_);
    g_input_stream_close(stream_.get(), cancellable_, nullptr);
  }
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;

  explicit operator bool() const { return stream_ != nullptr; }
  GInputStream* get() const { return stream_.get(); }
  void mark_finished() { finished_ = true; }

 private:
  glib::Object<GInputStream> stream_;
  GCancellable* cancellable_;
  bool finished_ = false;
};

// Appends the body to `out` until its end; false on an error, the deadline or `max_body`.
bool read_body(GMainContext* context, GInputStream* stream, GCancellable* cancellable,
               std::size_t max_body, std::string& out) {
  std::array<char, 16 * 1024> chunk;
  for (;;) {
    // One byte more than still fits is enough to tell that the body is too big.
    const std::size_t room = max_body - out.size();
    const std::size_t want = room < chunk.size() ? room + 1 : chunk.size();
    Completion read;
    g_input_stream_read_async(stream, chunk.data(), want, G_PRIORITY_DEFAULT, cancellable,
                              &Completion::done, &read);
    const gssize n = g_input_stream_read_finish(stream, read.wait(context), nullptr);
    if (n < 0) return false;
    if (n == 0) return true;
    if (out.size() + static_cast<std::size_t>(n) > max_body) return false;
    out.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct ExchangeSession::State {
  GMainContext* context = nullptr;
  SoupSession* session = nullptr;

  ~State() {
    {
      ContextScope scope(context);
      if (session != nullptr) g_object_unref(session);
      // Lets finished operations release what they hold; nothing waits here.
      for (int i = 0; i < 100 && g_main_context_iteration(context, FALSE); ++i) {
      }
    }
    g_main_context_unref(context);
  }
};

ExchangeSession::ExchangeSession(std::unique_ptr<State> state) : state_(std::move(state)) {}
ExchangeSession::~ExchangeSession() = default;

std::unique_ptr<ExchangeSession> ExchangeSession::create() {
  auto state = std::make_unique<State>();
  state->context = g_main_context_new();
  ContextScope scope(state->context);
  // The session takes the TLS database of GLib's TLS back end: the system's trust roots.
  state->session = soup_session_new();
  if (state->session == nullptr) return nullptr;
  // Authorisation is our own header for the URL's origin only; the body is handed over as
  // the server sent it, and nothing is remembered between requests.
  soup_session_remove_feature_by_type(state->session, SOUP_TYPE_AUTH_MANAGER);
  soup_session_remove_feature_by_type(state->session, SOUP_TYPE_CONTENT_DECODER);
  soup_session_remove_feature_by_type(state->session, SOUP_TYPE_CONTENT_SNIFFER);
  soup_session_remove_feature_by_type(state->session, SOUP_TYPE_COOKIE_JAR);
  soup_session_remove_feature_by_type(state->session, SOUP_TYPE_HSTS_ENFORCER);
  soup_session_remove_feature_by_type(state->session, SOUP_TYPE_CACHE);
  return std::unique_ptr<ExchangeSession>(new ExchangeSession(std::move(state)));
}

Exchange ExchangeSession::perform(const ExchangeRequest& request, bool stop_at_redirect) {
  Exchange ex;
  GMainContext* context = state_->context;
  ContextScope scope(context);

  GUri* uri =
      g_uri_parse(request.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (uri == nullptr) return ex;
  glib::Object<SoupMessage> message(soup_message_new_from_uri(SOUP_METHOD_GET, uri));
  g_uri_unref(uri);
  if (!message) return ex;
  soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* out = soup_message_get_request_headers(message.get());
  for (const auto& [name, value] : request.headers) {
    soup_message_headers_append(out, name.c_str(), value.c_str());
  }

  glib::Object<GCancellable> cancellable(g_cancellable_new());
  const Deadline deadline(context, cancellable.get(), request.timeout);
  Completion sent;
  soup_session_send_async(state_->session, message.get(), G_PRIORITY_DEFAULT, cancellable.get(),
                          &Completion::done, &sent);
  Body body(soup_session_send_finish(state_->session, sent.wait(context), nullptr),
            cancellable.get());
  if (!body) return ex;

  // The final head: libsoup has skipped any interim answer before it.
  ex.status = static_cast<long>(soup_message_get_status(message.get()));
  soup_message_headers_foreach(soup_message_get_response_headers(message.get()), &add_header,
                               &ex.headers);

  if (request.max_body == 0) {
    ex.outcome = ExchangeOutcome::head_only;
    return ex;
  }
  if (stop_at_redirect && is_redirect_status(ex.status) && ex.headers.contains("location")) {
    if (drained_without_waiting(body.get())) body.mark_finished();
    ex.outcome = ExchangeOutcome::head_only;
    return ex;
  }
  if (!read_body(context, body.get(), cancellable.get(), request.max_body, ex.body)) {
    ex.outcome = ExchangeOutcome::body_failed;
    ex.body.clear();
    return ex;
  }
  body.mark_finished();
  ex.outcome = ExchangeOutcome::complete;
  return ex;
}

}  // namespace orvane::http_detail
