#include "host/supervisor.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "host/exit_policy.h"
#include "host/host_log.h"
#include "host/host_log_line.h"
#include "host/print_host_state.h"
#include "platform/thread.h"

namespace orvane {
namespace {

constexpr std::size_t kSupervisorStack = 2 * 1024 * 1024;
constexpr std::chrono::milliseconds kDrainWait{2000};

enum class Cycle { Again, End };

void end_child(ChildProcess& child) {
  child.kill();
  (void)child.wait();
}

// Sleeps up to `duration` without the lock, waking early when this supervisor is no longer
// wanted. The lock is held again on return.
void sleep_unless_superseded(std::unique_lock<std::mutex>& lock, PrintHostState& state,
                             std::chrono::nanoseconds duration, uint64_t generation) {
  state.changed.wait_for(lock, duration,
                         [&] { return state.generation != generation || state.stop_requested; });
}

Cycle run_cycle(PrintHostState& state, const std::filesystem::path& host_path,
                const std::string& launch_text, uint64_t generation, RestartPolicy& policy,
                const SupervisorTimings& timings) {
  OutputDrain drain;
  auto spawned = [&]() -> Result<ChildProcess> {
    auto output = open_host_log();
    if (!output) return std::unexpected(output.error());
    drain = output->drain();
    return ChildProcess::spawn(host_path, host_path.parent_path(), *output);
  }();  // the shell's own end of the host's output closes here
  if (!spawned) {
    log_host_line("could not start the print host: " + spawned.error().message);
    return Cycle::End;
  }
  ChildProcess child = std::move(*spawned);

  Status handed = child.write_input(launch_text);
  if (handed) handed = child.write_input("\n");
  child.close_input();
  if (!handed) {
    end_child(child);
    log_host_line("could not start the print host: " + handed.error().message);
    return Cycle::End;
  }

  const pid_t pid = child.pid();
  {
    std::unique_lock lock(state.mutex);
    if (state.generation != generation || state.stop_requested) {
      end_child(child);  // under the lock: no newer start may see this child run
      return Cycle::End;
    }
    // Only the newest start records a child, and its start stopped the one before; should
    // one still be recorded, it is stopped here rather than lost from every later stop.
    if (state.child) end_child(*state.child);
    state.child = std::move(child);
    state.child_output = drain;
  }
  log_host_line("print host started (pid " + std::to_string(pid) + ")");

  uint32_t exit_code = 0;
  {
    std::unique_lock lock(state.mutex);
    for (;;) {
      sleep_unless_superseded(lock, state, timings.poll, generation);
      if (state.generation != generation) return Cycle::End;  // the child is the newer start's
      if (!state.child) return Cycle::End;                    // a stop took it
      auto ended = state.child->ended();
      if (ended && *ended) {
        exit_code = **ended;
        // Helpers that the print host left behind go with it, before a restart starts more.
        state.child->kill();
        break;
      }
      if (state.stop_requested) return Cycle::End;
    }
    state.child.reset();
    state.child_output = {};
  }
  // What the host wrote last belongs in host.log before the next start looks at its size.
  // A writer that escaped the host's group could keep the output open for ever; the copy
  // then goes on alone.
  (void)drain.wait(kDrainWait);
  log_host_line("print host exited: " + exit_status_text(exit_code));

  const RestartDecision decision = policy.on_exit(exit_code, RestartPolicy::Clock::now());
  if (!decision.wait) {
    log_host_line("print host not restarted: " + std::string(decision.give_up_reason) +
                  "; it runs again on the next launch or pairing");
    return Cycle::End;
  }

  std::unique_lock lock(state.mutex);
  sleep_unless_superseded(lock, state, *decision.wait, generation);
  return state.generation == generation && !state.stop_requested ? Cycle::Again : Cycle::End;
}

}  // namespace

void supervise_print_host(PrintHostState& state, const std::filesystem::path& host_path,
                          const std::string& launch_text, uint64_t generation,
                          const SupervisorTimings& timings) {
  RestartPolicy policy(timings);
  while (run_cycle(state, host_path, launch_text, generation, policy, timings) == Cycle::Again) {
  }
}

Status launch_supervisor(std::shared_ptr<PrintHostState> state, std::filesystem::path host_path,
                         std::string launch_text, uint64_t generation, SupervisorTimings timings) {
  state->supervisors_alive.fetch_add(1);
  auto thread = NativeThread::start(kSupervisorStack, [=] {
    supervise_print_host(*state, host_path, launch_text, generation, timings);
    state->supervisors_alive.fetch_sub(1);
  });
  if (!thread) {
    state->supervisors_alive.fetch_sub(1);
    return std::unexpected(thread.error());
  }
  thread->detach();
  return {};
}

}  // namespace orvane
