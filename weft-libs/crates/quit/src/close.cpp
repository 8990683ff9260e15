#include "weft_quit/close.hpp"

namespace weft_quit::close {

bool on_menu_event(weft_ui::tk::Context& ctx, std::string_view id) {
  if (id != kQuitId) return false;
  ctx.send_command(weft_ui::tk::command::Close{});
  return true;
}

}  // namespace weft_quit::close
