#pragma once
// A parse that no two threads share.

#include <memory>

#include "quarn_render/raster.hpp"

namespace quarn_render::raster {

// A parsed document each taker opens afresh (open_interpreter on it checks
// and parses the bytes as parse_reporting does, every time) in an
// interpreter of its own whose caches take no locks. For a render pool
// whose pages are only read for their text: a view of a shared parse reads
// text in an interpreter of its own anyway while other views are open, so
// the shared parse would be one interpreter more, and the fonts its first
// pages load would be loaded again. A taker whose opening fails gets no
// interpreter (the failure is logged). With `checked` (the object layer's
// opening of the same bytes under a 1 GiB stream limit, as
// RenderConfig::parsed), no taker parses the bytes again for the encryption
// check and the page tree: each reads them from a copy of it.
std::shared_ptr<ParsedDocument> parse_per_taker(const SharedBytes& bytes,
                                                std::shared_ptr<const quarn_cos::document::Document> checked = nullptr);

}  // namespace quarn_render::raster
