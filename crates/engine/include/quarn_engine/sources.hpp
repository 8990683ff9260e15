#pragma once
// Another PDF read as a source (pages to insert, files to combine, comments
// to import): parsed only, never inspected or kept, with one wording of
// every failure.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine::sources {

std::expected<quarn_cos::document::Document, std::string> source_document(const doc_state::SharedBytes& bytes);
// A file to copy comments from; an encrypted one is password-protected, since
// sources are opened without a password.
std::expected<quarn_cos::document::Document, error::SourceProblem> comment_source(
    doc_state::SharedBytes bytes);
// Failures name the file: "couldn't use {name}: {reason}".
std::expected<quarn_cos::document::Document, error::EditError> open_source_with(std::string_view name,
                                                                                const doc_state::SharedBytes& bytes);
std::expected<quarn_cos::document::Document, error::EditError> open_source(std::string_view name,
                                                                           const doc_state::SharedBytes& bytes);
std::optional<std::size_t> source_page_count(const doc_state::SharedBytes& bytes);
// None when the file parses, else why not.
std::optional<std::string> combine_source_check(const doc_state::SharedBytes& bytes);

}  // namespace quarn_engine::sources
