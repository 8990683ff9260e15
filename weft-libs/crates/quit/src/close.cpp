#include "weft_quit/close.hpp"

namespace weft_quit::close {

bool on_menu_event(WindowControl& window, std::string_view id) {
  if (id != kQuitId) return false;
  window.close_root();
  return true;
}

}  // namespace weft_quit::close
