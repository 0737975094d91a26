// The window builder: its settings, the window's address and the credentials it carries.
// The back end gets them checked and makes the window.

#include "base/http_url_text.h"
#include "base/percent_encode.h"
#include "shell/app.h"
#include "shell/detail/app_core.h"
#include "shell/detail/main_thread.h"

namespace orvane::shell {

// Settings lives behind a pointer and carries the app core, the address to resolve, the flag set
// by credentials_from_url and the window settings handed to the back end.
struct WindowBuilder::Settings {
  std::shared_ptr<detail::AppCore> core;
  WindowUrl url;
  bool credentials_from_url = false;
  detail::WindowSettings window;
};

Result<Url> WindowUrl::resolve() const {
  std::string_view path = value;
  if (kind == Kind::App) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  }
  auto parsed = Url::parse(kind == Kind::App ? "orvane://localhost/" + std::string(path) : value);
  if (!parsed) return fail("invalid window URL " + value);
  return parsed;
}

// Only the label and the address are set here; every other window setting keeps its WindowSettings
// default until a setter changes it.
WindowBuilder::WindowBuilder(AppHandle app, std::string label, WindowUrl url)
    : settings_(std::make_unique<Settings>()) {
  settings_->core = app.core();
  settings_->window.label = std::move(label);
  settings_->url = std::move(url);
}
WindowBuilder::~WindowBuilder() = default;
WindowBuilder::WindowBuilder(WindowBuilder&&) noexcept = default;
WindowBuilder& WindowBuilder::operator=(WindowBuilder&&) noexcept = default;

WindowBuilder& WindowBuilder::title(std::string title) {
  settings_->window.title = std::move(title);
  return *this;
}
WindowBuilder& WindowBuilder::inner_size(double width, double height) {
  settings_->window.inner_size = LogicalSize{width, height};
  return *this;
}
WindowBuilder& WindowBuilder::resizable(bool resizable) {
  settings_->window.resizable = resizable;
  return *this;
}
WindowBuilder& WindowBuilder::position(double x, double y) {
  settings_->window.position = LogicalPosition{x, y};
  return *this;
}
WindowBuilder& WindowBuilder::focused(bool focused) {
  settings_->window.focused = focused;
  return *this;
}
WindowBuilder& WindowBuilder::user_agent(std::string user_agent) {
  settings_->window.user_agent = std::move(user_agent);
  return *this;
}
// Unlike the other setters, which overwrite, each call adds one more script, and they stay in call
// order.
WindowBuilder& WindowBuilder::init_script(std::string script) {
  settings_->window.init_scripts.push_back(std::move(script));
  return *this;
}
WindowBuilder& WindowBuilder::credentials_from_url() {
  settings_->credentials_from_url = true;
  return *this;
}
WindowBuilder& WindowBuilder::environment(WebViewEnvironment environment) {
  settings_->window.environment = std::move(environment);
  return *this;
}
WindowBuilder& WindowBuilder::on_navigation(NavigationHook hook) {
  settings_->window.hooks.navigation = std::move(hook);
  return *this;
}
// top_frame_origin and top_frame_page set the same address and differ only in top_frame_page_only,
// so whichever is called last wins.
WindowBuilder& WindowBuilder::top_frame_origin(const Url& url) {
  settings_->window.top_frame_origin = url;
  settings_->window.top_frame_page_only = false;
  return *this;
}
WindowBuilder& WindowBuilder::top_frame_page(const Url& url) {
  settings_->window.top_frame_origin = url;
  settings_->window.top_frame_page_only = true;
  return *this;
}
WindowBuilder& WindowBuilder::on_new_window(NewWindowHook hook) {
  settings_->window.hooks.new_window = std::move(hook);
  return *this;
}
WindowBuilder& WindowBuilder::on_download(DownloadHook hook) {
  settings_->window.hooks.download = std::move(hook);
  return *this;
}
WindowBuilder& WindowBuilder::on_document_title(DocumentTitleHook hook) {
  settings_->window.hooks.title = std::move(hook);
  return *this;
}

namespace {

// Takes the user information out of `url` into credentials for its origin.
Result<std::optional<detail::SiteCredentials>> take_credentials(Url& url) {
  // An address with no user information is a success with nothing taken, and `url` is left as it
  // was.
  if (url.username().empty() && url.password().empty()) return std::nullopt;
  // The address must still parse and have a host once its user information is gone, because the
  // credentials are tied to that origin.
  auto bare = Url::parse(url_text_without_credentials(url));
  // The address is not repeated here: it holds the password.
  if (!bare || !bare->has_host())
    return fail("the window URL cannot be read without its user information");
  // The origin is read before `url` is replaced below, and the name and password are stored
  // percent-decoded.
  detail::SiteCredentials credentials{url.origin(), percent_decode(url.username()),
                                      percent_decode(url.password())};
  // `url` is replaced only once the credentials exist, so an early failure leaves it unchanged.
  url = std::move(*bare);
  return credentials;
}

Result<std::string> resolve_url(const WindowUrl& url) {
  auto resolved = url.resolve();
  if (!resolved) return std::unexpected(resolved.error());
  return resolved->href();
}

// Nothing is resolved or built once the app is exiting; `s.window` is copied, so this build leaves
// the builder's own settings unchanged.
Result<Window> build_on_main(const WindowBuilder::Settings& s) {
  if (s.core->exiting()) return fail("the application is exiting");
  auto uri = resolve_url(s.url);
  if (!uri) return std::unexpected(uri.error());
  detail::WindowSettings window = s.window;
  // Credentials are taken only from External addresses and only after credentials_from_url; the
  // resolved text is parsed again and replaced by the address without its user information.
  if (s.credentials_from_url && s.url.kind == WindowUrl::Kind::External) {
    auto url = Url::parse(*uri);
    if (!url) return fail("the window URL cannot be read");
    auto taken = take_credentials(*url);
    if (!taken) return std::unexpected(taken.error());
    window.credentials = std::move(*taken);
    uri = url->href();
  }
  window.uri = std::move(*uri);
  return s.core->build_window(std::move(window));
}

}  // namespace

Result<Window> WindowBuilder::build() {
  Settings& s = *settings_;
  // build_on_main is passed to call_on_main with the app's core, and the lambda refers to this
  // builder's settings by reference.
  return detail::call_on_main<Window>(*s.core, [&s] { return build_on_main(s); });
}

}  // namespace orvane::shell
