#pragma once
// The desktop program after its command line and the single-instance
// election: the renderer, the window, the application object and the loop.

#include <expected>
#include <memory>
#include <string>

#include "quarn_desktop/app/window.hpp"
#include "quarn_desktop/entry/command_line.hpp"
#include "quarn_desktop/instance/inbox.hpp"
#include "quarn_desktop/shell/run.hpp"

namespace quarn_desktop::shell {

struct StartRequest {
  entry::Arguments arguments;
  // The inbox of this process's listener; none when it is not the listener.
  std::shared_ptr<instance::Inbox> inbox;
  RunOptions run;
};

// Opens the window (hidden until the application has given it its geometry),
// creates the application and runs the loop. Answers the exit status, or
// the sentence that follows "Error: " when the window, the renderer or the
// application could not start.
std::expected<int, std::string> open_and_run(StartRequest request);

// The window commands of an application frame as the loop carries them out.
FrameRequests frame_requests(app::WindowRequests requests);


}  // namespace quarn_desktop::shell
