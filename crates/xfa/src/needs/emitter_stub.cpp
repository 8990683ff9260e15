// Stand-ins for pictures, links and widgets of written pages until they exist.
#include "quarn_xfa/pdf/emitter.hpp"

namespace quarn_xfa::pdf {

std::expected<void, quarn_cos::CosError> Emitter::text_link(PageState&, const text::Span&) { return {}; }

void Emitter::widget(PageState&, const layout::items::Widget&) {
  note_once("the form's fields are not written yet", "the form's fields are not written yet");
}

}  // namespace quarn_xfa::pdf
