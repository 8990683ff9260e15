/*
 * Discards both prepared pictures and returns the move to idle once the page it waits for arrives;
 * a different page, or a call while nothing is waiting, changes nothing.
 */
#include "quarn_desktop/tools/content_ui/move_background.hpp"

namespace quarn_desktop::tools::content_ui {

namespace {

void empty(canvas::background::PreviewRender& render) {
  render.pool.reset();
  render.requested_key.reset();
  render.received_key.reset();
  render.texture.reset();
  render.failure.reset();
}

}  // namespace

void MoveBackground::page_received(std::size_t received) {
  if (!active || !waiting || page != received) return;
  empty(background);
  empty(item);
  prepared = false;
  target.reset();
  shown = false;
  active = false;
  waiting = false;
  page = 0;
}

}  // namespace quarn_desktop::tools::content_ui
