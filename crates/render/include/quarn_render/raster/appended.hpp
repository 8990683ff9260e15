#pragma once
// One page drawn from a file's bytes with an update appended to them (the
// appearances a command generated for the page), read as one file without
// copying the file's bytes into a buffer that holds both.

#include <memory>

#include "quarn_render/raster.hpp"

namespace quarn_render::raster {

// `head` followed by `tail` in one new buffer.
SharedBytes joined(const SharedBytes& head, const SharedBytes& tail);

struct AppendedFile {
  SharedBytes head;  // the file's bytes
  SharedBytes tail;  // the update written after them (writer::Update::bytes)
  // The object layer's opening of `head` alone under a 1 GiB stream limit,
  // whose page list the update leaves as it is
  // (quarn_cos::document::page_tree::update_keeps_pages).
  std::shared_ptr<const quarn_cos::document::Document> prior;
};

// As PageRenderer(joined(head, tail), config).render(request) with
// config.parsed the opening of the joined bytes: the same page, notes and
// failures. Only the opening that takes prior's page list as it stands
// reads the two apart; any other reads them joined. `config.parsed` is not
// read; `file.prior` is let go once the bytes are opened, before the page
// is drawn.
RenderedPage render_appended(AppendedFile file, RenderConfig config, const RenderRequest& request,
                             Flag cancel = nullptr);

}  // namespace quarn_render::raster
