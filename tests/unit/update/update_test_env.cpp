/*
 * Builds the inputs the self-update tests give the updater: a settings object in the shape
 * UpdaterSettings::parse reads, a trusted comment and a release document as text, and an
 * UpdateSource whose builder closure makes an UpdaterBuilder from a copy of the TestUpdateSource.
 */
#include "update_test_env.h"

#include "base/semver.h"

namespace orvane::test {

nlohmann::json updater_settings_with(const std::string& pubkey, bool insecure_transport) {
  return {
      {"_comment", "test settings"},
      {"dangerous-insecure-transport-protocol", insecure_transport},
      {"endpoints", nlohmann::json::array()},
      {"pubkey", pubkey},
      {"windows",
       {{"install-mode", "basicUi"},
        {"installer-args",
         {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS", "/RELAUNCH=1"}}}},
  };
}

std::string signed_file_comment(const std::string& version) {
  return "timestamp:1797400000\tfile:Orvane.Terminal.Setup-" + version + ".exe";
}

std::string release_json(const std::string& version, const std::string& url,
                         const std::string& signature) {
  // Only the linux-x86_64 entry carries the bare `url` and the given signature; the windows entry
  // gets `url` plus ".exe" and the placeholder signature "x".
  return nlohmann::json{{"version", version},
                        {"notes", "test release"},
                        {"pub_date", "2026-12-01T03:00:00Z"},
                        {"platforms",
                         {{"windows-x86_64", {{"url", url + ".exe"}, {"signature", "x"}}},
                          {"linux-x86_64", {{"url", url}, {"signature", signature}}}}}}
      .dump();
}

UpdateSource TestUpdateSource::source() const {
  UpdateSource out;
  out.facility_settings["updater"] = settings;
  // The closure holds its own copy, so the returned source works after this object is gone, and
  // later edits to it do not reach a source already returned.
  auto self = *this;
  out.updater_builder = [self]() -> Result<UpdaterBuilder> {
    // A running_version that SemVer::parse refuses makes the closure return that error instead of
    // a builder.
    auto running = SemVer::parse(self.running_version);
    if (!running) return std::unexpected(running.error());
    UpdaterBuilder builder(self.settings, *running, self.args);
    builder.set_headers(self.headers);
    builder.set_cleanup(self.cleanup);
    builder.set_exit(self.exit);
    return builder;
  };
  return out;
}

}  // namespace orvane::test
