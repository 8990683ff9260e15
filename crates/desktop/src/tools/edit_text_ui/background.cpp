#include "quarn_desktop/tools/edit_text_ui/background.hpp"

namespace quarn_desktop::tools::edit_text_ui::background {

void TextBackground::page_received(std::size_t page) {
  if (!waiting_galley || waiting_page != page) return;
  *this = TextBackground{};
}

}  // namespace quarn_desktop::tools::edit_text_ui::background
