#pragma once
// The edge "the window just lost the system's input focus". The toolkit only
// reports whether the window has focus now; the edge is found by remembering
// the flag from pass to pass, so a caller must ask every frame to see it.

#include <cstdint>

#include "weft_ui/tk/context.hpp"

namespace weft_ui::focus {

struct Seen {
  std::uint64_t pass = 0;
  bool previous = false;
  bool current = false;
};

// True exactly when the window had focus in the previous pass and has none
// in this one; every caller in one pass gets the same answer.
bool lost(tk::Context& ctx);

}  // namespace weft_ui::focus
