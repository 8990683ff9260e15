#pragma once
// The application's rail and side panes for a frame, and the handing over
// of what they asked to the application's queue once they have drawn.

#include "quarn_desktop/panels/side_panels.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::app {

panels::side_panels::Frame side_panes_frame(QuarnApp& app);
void side_panes_ask(QuarnApp& app, panels::side_panels::Frame& frame);

}  // namespace quarn_desktop::app
