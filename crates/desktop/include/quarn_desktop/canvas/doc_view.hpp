#pragma once
// The view of one document tab. Only what the frame needs today: which
// document it shows, under what name, in which page layout, and whether the
// document changed under it. Pages, zoom, render demand and textures join it
// when the canvas is drawn.

#include <optional>
#include <string>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/motion.hpp"
#include "quarn_desktop/canvas/page_cursor.hpp"
#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/canvas/scroll.hpp"
#include "quarn_desktop/canvas/selection.hpp"
#include "quarn_desktop/open/open.hpp"

namespace quarn_desktop::canvas {

struct DocView {
  DocId doc;
  std::string name;  // the display name the tab shows
  Display display;
  // Set when the document changed under the view; the render hand-off
  // clears it.
  bool document_changed = false;

  cache::RenderCache cache;
  Motion motion;
  ScrollState scroll;
  page_cursor::PageCursor cursor;
  selection::SelectionState selection;
  ViewRequests requests;

  // Takes the requested layout, each flag only when it differs.
  void set_display(const Display& wanted);
};

// The tab's label: its display name, or none for a view without one.
std::optional<std::string> tab_label(const DocView& view);

}  // namespace quarn_desktop::canvas
