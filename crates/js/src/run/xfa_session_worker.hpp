#pragma once
// The worker side of the XFA script session, private to this library.

#include <memory>

#include "quarn_js/xfa_session.hpp"
#include "quarn_platform/channel.hpp"

namespace quarn_js::xfa_session::native {

// What one worker holds for its whole life.
struct WorkerEnds {
  quarn_platform::channel::Receiver<std::unique_ptr<Script>> jobs;
  quarn_platform::channel::Sender<Reply> replies;
  xfa::model::HostInfo info;
  std::shared_ptr<Control> control;
};

// The body of the "quarn-xfa-session" thread: warm up, send Ready, then run
// jobs one after the other until the job channel closes.
void worker_loop(WorkerEnds ends);

// Tells the worker to stop: sets the cancel flag and interrupts the script
// context of the job in flight, if any. Safe from any thread.
void abandon(Control& control);

}  // namespace quarn_js::xfa_session::native
