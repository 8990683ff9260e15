/*
 * Opens the bytes of a source file as an object-layer document, without a password, and reports
 * failure in the form each caller needs: plain text, a SourceProblem, an EditError that carries
 * the file's name, or an empty optional. All the public functions end in one private opener, most
 * of them by way of source_document. No document is kept here between calls, so counting pages and
 * then opening parses the same bytes twice.
 */
#include "quarn_engine/sources.hpp"

#include <fmt/format.h>

#include <optional>

#include "quarn_engine/open.hpp"
#include "quarn_organize/organize.hpp"

namespace quarn_engine::sources {

namespace {

// The bytes opened without a password; the object layer's error, or none
// when opening broke off abnormally.
std::expected<quarn_cos::document::Document, std::optional<quarn_cos::CosError>> opened(
    const doc_state::SharedBytes& bytes) {
  auto parsed =
      doc_state::guard([&] { return quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit); });
  // Two results are nested: the outer one is guard's, the inner one open_as's own. The outer must
  // be tested first, as without it there is no inner one to read.
  if (!parsed) return std::unexpected(std::nullopt);
  if (!*parsed) return std::unexpected(parsed->error());
  return std::move(**parsed);
}

constexpr const char* kUnreadable = "the file could not be read";

}  // namespace

std::expected<quarn_cos::document::Document, std::string> source_document(
    const doc_state::SharedBytes& bytes) {
  auto doc = opened(bytes);
  // The error is itself optional, and an empty one has no message to take.
  if (!doc) return std::unexpected(doc.error() ? doc.error()->message() : std::string(kUnreadable));
  return std::move(*doc);
}

std::expected<quarn_cos::document::Document, error::SourceProblem> comment_source(
    doc_state::SharedBytes bytes) {
  auto doc = opened(bytes);
  if (!doc) {
    // The empty error is dealt with first because the lines below dereference it.
    if (!doc.error()) return std::unexpected(error::SourceProblem::other(kUnreadable));
    if (doc.error()->kind() == quarn_cos::CosError::Kind::Encrypted)
      return std::unexpected(error::SourceProblem::password_protected());
    return std::unexpected(error::SourceProblem::other(doc.error()->message()));
  }
  return std::move(*doc);
}

std::expected<quarn_cos::document::Document, error::EditError> open_source_with(std::string_view name,
                                                                                const doc_state::SharedBytes& bytes) {
  auto doc = source_document(bytes);
  if (!doc) {
    // By now an encrypted file is only message text, not a password_protected problem. For a name
    // "a.pdf" the result starts "a.pdf: ".
    return std::unexpected(error::EditError::couldnt_use(
        fmt::format("{}: {}", name, error::SourceProblem::other(doc.error()).message())));
  }
  return std::move(*doc);
}

std::expected<quarn_cos::document::Document, error::EditError> open_source(std::string_view name,
                                                                           const doc_state::SharedBytes& bytes) {
  return open_source_with(name, bytes);
}

// Empty both when the bytes don't open and when the pages can't be counted; the reason is dropped.
std::optional<std::size_t> source_page_count(const doc_state::SharedBytes& bytes) {
  auto doc = source_document(bytes);
  if (!doc) return std::nullopt;
  auto count = quarn_organize::page_count(*doc);
  if (!count) return std::nullopt;
  return *count;
}

// Success is the empty result, and a string is the reason for failure. Only opening is tried:
// pages are not counted.
std::optional<std::string> combine_source_check(const doc_state::SharedBytes& bytes) {
  auto doc = source_document(bytes);
  if (!doc) return doc.error();
  return std::nullopt;
}

}  // namespace quarn_engine::sources
