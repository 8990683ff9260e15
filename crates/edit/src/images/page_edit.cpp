/*
 * Joins a page's content streams into one run of bytes, cuts it into operators, and puts changed
 * bytes back as the page's Contents. A caller gets Operators from operators(), fills a Plan sized
 * to its operators, and hands the strings from splice() to write_back() with the same streams.
 */
#include "page_edit.hpp"

#include "quarn_edit/images.hpp"

namespace quarn_edit::images::page_edit {

Operators operators(const text::lines::ContentStreams& streams) {
  std::vector<std::string> bytes;
  bytes.reserve(streams.size());
  for (const auto& [entry, data] : streams) bytes.emplace_back(data.begin(), data.end());
  Operators read;
  read.pieces = joined(bytes);
  // The operators carry byte offsets into these joined pieces, so the two must stay together.
  read.ops = read.pieces.parse().ops;
  return read;
}

std::vector<std::string> Plan::splice(const Operators& read) const {
  return text::lines::splice(read.pieces, read.ops, [&](std::size_t i) {
    text::lines::SpliceChoice choice;
    if (i < before.size()) {
      choice.replacement = before[i];
      // Plan(3) has slots 0 to 3. Slot 3 takes text for the end, but no operator there can go.
      choice.goes = goes[i] && i < read.ops.size();
    }
    return choice;
  });
}

std::expected<void, EditError> write_back(quarn_cos::document::Document& document,
                                          const quarn_cos::object::ObjRef& page,
                                          const text::lines::ContentStreams& streams,
                                          const std::vector<std::string>& contents,
                                          std::optional<quarn_cos::object::Dict> resources) {
  using quarn_cos::object::Object;
  Object value = text::lines::rewritten_contents(document, streams, contents);
  auto stored = document.update_dict(page.num, page.generation, [&](quarn_cos::object::Dict& dict) {
    dict.set("Contents", std::move(value));
    // Without new resources the page's own entry stays as it is.
    if (resources) dict.set("Resources", Object(std::move(*resources)));
  });
  if (!stored) return std::unexpected(EditError(stored.error().message()));
  return {};
}

}  // namespace quarn_edit::images::page_edit
