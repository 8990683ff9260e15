#pragma once
// The Search view of the Inspector: the document view's find shown as a
// side panel. The panel edits the query and the options, restarts the find
// when they change and lists the hits by page; the searching itself is the
// view's find.

#include <cstddef>
#include <string>

#include "quarn_desktop/canvas/find.hpp"
#include "quarn_render/text.hpp"

namespace quarn_desktop::panels::search_ui {

// At most this many hit rows are listed in a frame; the status line still
// counts every hit.
inline constexpr std::size_t kMaxRows = 2000;
// The hit rows' context, as the view's find keeps it.
inline constexpr std::size_t kContext = canvas::find::kContext;
using canvas::find::collapse_space;
using canvas::find::Snippet;
using canvas::find::snippet;

}  // namespace quarn_desktop::panels::search_ui
