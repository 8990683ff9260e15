#pragma once
// What an edit that makes or changes links carries: the style of the links
// and the found addresses to link.

#include "quarn_annot/links.hpp"

namespace quarn_annot::links {

// A found web address as an edit carries it: its page, the rectangles of the
// text lines it covers and the address itself.
using PageUrl = UrlLinks;

}  // namespace quarn_annot::links
