// The services' own helpers, made of the members the application gives.

#include "quarn_desktop/services/services.hpp"

#include "quarn_desktop/canvas/cache.hpp"

namespace quarn_desktop::services {

void Services::document_changed(quarn_engine::doc_state::DocId doc) {
  if (const auto* document = documents().session.get(doc))
    if (canvas::DocView* view = view_showing(doc)) canvas::cache::document_changed(*view, document->info());
}

}  // namespace quarn_desktop::services
