#pragma once
// The scriptable till: the fixture page on a path of its own, with a script that carries out
// what the tests queue, one action at a time:
//   POST /control/call {"id": 1, "command": "terminal_exit", "args": {}}   call a page command
//   POST /control/call {"navigate": "http://..."}                          go to another page
//   POST /control/call {"submit": "http://..."}      post a form with a field "secret" there
//   POST /control/call {"iframe": "http://..."}                            add a frame
//   POST /control/call {"spin": true}        report {"spinning": true}, then loop for ever
//   POST /control/call {"flood": "/endless"} every 2 s fetch it and abort at the headers
// A command with "spin": true is sent and the page loops at once, before any answer.
//   GET  /control/next-call    the next queued action, taken off the queue (204: none)
// The outcome of a command goes to /observed as {"call": id, "ok": true} or
// {"call": id, "ok": false, "error": text}; a frame without the terminal's bridge reports
// {"call": id, "bridge": false} after trying the message handler without the bridge's key.
// Its query may add, on every load: "beat", a heartbeat {"beat": n, "load": token} posted to
// /observed four times a second; "frame=URL", a frame of that address a second after the load.

#include <httplib.h>

namespace fake_shop {

inline constexpr const char* kTillPath = "/till";

// Registers /till and the two /control/ routes; call it before the catch-all page route.
void till_routes(httplib::Server& server);

}  // namespace fake_shop
