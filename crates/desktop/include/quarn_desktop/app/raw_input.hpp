#pragma once
// The application's raw-input hook: each pass's raw input goes through
// input::raw_input_hook before the toolkit context takes it, so that the
// wheel finds the pointer, the control channel knows the input epoch and
// the scroll-speed preference applies to the pass's own wheel events.

#include "weft_ui/tk/context.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::app {

// Installs the hook in `ctx` once; it does nothing once the application is gone.
void install_raw_input_hook(QuarnApp& app, weft_ui::tk::Context& ctx);

}  // namespace quarn_desktop::app
