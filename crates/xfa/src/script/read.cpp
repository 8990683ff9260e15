// A form's template and data, read freshly from the document for each
// operation: nothing is cached between calls.

#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/packets.hpp"
#include "quarn_xfa/parse.hpp"
#include "quarn_xfa/xfa.hpp"
#include "text.hpp"

namespace quarn_xfa::script {

using quarn_cos::document::Document;

// Each way of failing keeps its own error: packets that cannot be read pass their reason on, a
// document without packets is not_xfa, and blank packet text is template_unreadable before the
// parser sees it.
std::expected<std::shared_ptr<const model::Template>, XfaError> template_of(const Document& document) {
  auto packets = packets::read_packets(document);
  if (!packets) return std::unexpected(packets.error());
  if (!*packets) return std::unexpected(XfaError::not_xfa());
  if (text::trim((*packets)->text).empty()) {
    return std::unexpected(XfaError::template_unreadable("the XFA packets hold no template"));
  }
  auto parsed = parse::parse((*packets)->text);
  if (!parsed) return std::unexpected(parsed.error());
  return std::make_shared<const model::Template>(std::move(parsed->form));
}

// Unreadable packets and absent packets both come back as nullopt, so a caller that needs the
// reason has to get it from template_of.
Data data_of(const Document& document) {
  auto packets = packets::read_packets(document);
  if (!packets || !*packets) return std::nullopt;
  return data::path::parse_datasets((*packets)->text);
}

}  // namespace quarn_xfa::script
