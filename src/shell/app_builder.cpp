// The application builder and the run of the loop, the same on every back end. Each back end
// defines `AppBuilder::build`, which makes its core of the builder's settings.

#include <cstdio>
#include <utility>

#include "shell/app.h"
#include "shell/detail/app_core.h"

namespace orvane::shell {

// The settings sit behind a pointer, so the header need not show detail::AppSettings. Each setter
// writes into them, and take_settings moves them out.
struct AppBuilder::Parts {
  detail::AppSettings settings;
};

AppBuilder::AppBuilder() : parts_(std::make_unique<Parts>()) {}
AppBuilder::~AppBuilder() = default;
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;

// Facilities accumulate in call order, and set_up_app later runs their setups in that order. The
// other setters replace any earlier value.
AppBuilder& AppBuilder::facility(std::shared_ptr<Facility> facility) {
  parts_->settings.facilities.push_back(std::move(facility));
  return *this;
}
AppBuilder& AppBuilder::command_handler(CommandHandler handler) {
  parts_->settings.handler = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::setup(SetupHook hook) {
  parts_->settings.setup = std::move(hook);
  return *this;
}
AppBuilder& AppBuilder::ephemeral_web_data(bool ephemeral) {
  parts_->settings.ephemeral = ephemeral;
  return *this;
}

AppBuilder& AppBuilder::compositing(bool on) {
  parts_->settings.compositing = on;
  return *this;
}

AppBuilder& AppBuilder::monitor_source(MonitorSource source) {
  parts_->settings.monitors = std::move(source);
  return *this;
}

AppBuilder& AppBuilder::log(LogSink sink) {
  parts_->settings.log = std::move(sink);
  return *this;
}

// Moves the settings out, so a second call yields moved-from settings.
detail::AppSettings AppBuilder::take_settings() { return std::move(parts_->settings); }

// The first facility whose setup fails stops the loop, so the facilities after it are never set
// up. Its error comes back prefixed with its name, e.g. "facility tray: <message>".
Result<App> detail::set_up_app(std::shared_ptr<AppCore> core) {
  AppHandle handle(core);
  for (const auto& f : core->facilities())
    if (auto s = f->setup(handle); !s)
      return fail("facility " + std::string(f->name()) + ": " + s.error().message);
  return App(std::move(core));
}

// A failed start is printed to stderr and ends the process with code 1. Otherwise the loop runs
// until exit. The code then treats finish as never returning, which std::unreachable assumes.
void App::run(RunEventCallback callback) {
  core_->watch_exit_signals();
  if (auto s = core_->start(std::move(callback)); !s) {
    std::fprintf(stderr, "%s\n", ("application setup failed: " + s.error().message).c_str());
    core_->exit_now(1);
  }
  core_->run_until_exit();
  core_->finish();
  std::unreachable();
}

// The split form of run: start and run_until_exit let the caller act between starting and looping.
// It does not watch exit signals or call finish.
Status App::start(RunEventCallback callback) { return core_->start(std::move(callback)); }

int App::run_until_exit() { return core_->run_until_exit(); }

}  // namespace orvane::shell
