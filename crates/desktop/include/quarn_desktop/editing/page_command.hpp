#pragma once
// One copied or cut set of pages, as the application holds it.

#include <cstddef>
#include <string>
#include <vector>

#include "quarn_engine/doc_state.hpp"

namespace quarn_desktop::editing {

// One copied or cut set of pages, held by the application (never on the
// system clipboard): the source's name and its bytes as they were when the
// pages were taken, so a paste inserts them as they were then, into any
// open document, as often as wanted.
struct PageClip {
  std::string name;
  std::vector<std::size_t> pages;  // ascending
  quarn_engine::doc_state::SharedBytes bytes;
  quarn_engine::doc_state::DocId source;
};

}  // namespace quarn_desktop::editing
