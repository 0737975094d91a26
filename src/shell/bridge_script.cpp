#include "shell/bridge_script.h"

#include "json/json_text.h"

namespace orvane::shell::detail {

namespace {

// Every frame can post to the message handler, so a message counts only when it carries the
// key of the document's own bridge (in a closure no page script can read); the key is new for
// every document. The key goes first in the posted array, so that the shell reads it before
// anything else. Before any page script runs, the bridge reports its key (call id 0): which
// script a document got is known only to the document. Where the back end answers a message
// itself, posting gives the promise of that answer: null resolves the call, a string rejects
// it, and anything else (a message the shell dropped) settles nothing; elsewhere the answer
// comes as a script that calls settle with the key. The bridge keeps its own references to
// what it uses, so a page that replaces JSON, Promise, String or Reflect later changes
// nothing. The view only injects it into pages of the granted hosts, whatever their port, so
// it checks the port itself before the page's own scripts run.
constexpr const char* kBridge = R"JS((function () {
  "use strict";
  var origins = @ORIGINS@;
  if (origins && origins.indexOf(location.protocol + "//" + location.host) < 0) return;
  var key = "@KEY@";
  var post = @POSTER@;
  if (!post) return;
  var stringify = JSON.stringify;
  var toText = String;
  var PromiseType = Promise;
  var then = PromiseType.prototype.then;
  var apply = Reflect.apply;
  var pending = Object.create(null);
  var next = 0;
  // The answer of a back end that answers messages itself.
  function answered(value) {
    if (value === null) return null;
    if (typeof value === "string") throw value;
    return new PromiseType(function () {});
  }
  function invoke(command, args) {
    var id = ++next;
    var message;
    try {
      var argsText = stringify(args === undefined ? null : args);
      if (argsText === undefined) argsText = "null";
      message = [key, id, toText(command), argsText];
    } catch (e) {
      var error = toText(e);
      return new PromiseType(function (resolve, reject) { reject(error); });
    }
    var answer = post(message);
    if (answer !== undefined) return apply(then, answer, [answered]);
    // The answer comes by script, in a later task.
    return new PromiseType(function (resolve, reject) { pending[id] = [resolve, reject]; });
  }
  function settle(from, id, ok, value) {
    if (from !== key) return;
    var entry = pending[id];
    if (!entry) return;
    delete pending[id];
    if (ok) entry[0](null); else entry[1](value);
  }
  Object.defineProperty(window, "__ORVANE_IPC__", {
    value: Object.freeze({ invoke: invoke, settle: settle }),
    writable: false, configurable: false, enumerable: false
  });
  post([key, 0]);
})();)JS";

}  // namespace

BridgeScript bridge_script(const std::optional<std::vector<Origin>>& origins,
                           std::string_view key, std::string_view poster) {
  BridgeScript out;
  out.source = kBridge;
  nlohmann::json texts = nlohmann::json::array();
  if (origins) {
    // Host patterns name a scheme and a host, never a port.
    out.hosts.emplace();
    for (const auto& origin : *origins) {
      out.hosts->push_back(origin.scheme + "://" + origin.host + "/*");
      texts.push_back(origin.serialize());
    }
  }
  out.source.replace(out.source.find("@ORIGINS@"), 9, origins ? json_text(texts) : "null");
  out.source.replace(out.source.find("@KEY@"), 5, key);
  out.source.replace(out.source.find("@POSTER@"), 8, poster);
  return out;
}

}  // namespace orvane::shell::detail
