#pragma once
// Small shared pieces of the engine: document identifiers, the guard that
// turns an escaped exception into a text, the write options every writer
// call passes, password blanking and the signed-document test.

#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_optimize/options.hpp"
#include "quarn_platform/guard.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_engine::doc_state {

using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;

struct DocId {
  std::uint64_t value = 0;
  bool operator==(const DocId&) const = default;
  // "DocId(7)"
  std::string debug() const { return fmt::format("DocId({})", value); }
};

// The text of a caught exception: its message, "out of memory" for a failed
// allocation, or "unknown error" (the platform's one helper).
inline std::string panic_text(std::exception_ptr error) { return quarn_platform::exception_text(error); }

// Runs fn() under the platform guard: its result, or the text of an
// exception that escaped it. The guard logs what it caught, since the caller
// may only show the text or go on without the result.
template <typename Fn>
auto guard(Fn&& fn) -> std::expected<std::invoke_result_t<Fn>, std::string> {
  auto r = quarn_platform::guard("an engine operation", std::forward<Fn>(fn));
  if (!r) return std::unexpected(r.error().detail());
  if constexpr (std::is_void_v<std::invoke_result_t<Fn>>) {
    return {};
  } else {
    return std::move(*r);
  }
}

// The same fixed file-identifier seed in every writer call of the engine.
inline constexpr std::uint64_t kIdSeed = quarn_cos::writer::kDefaultIdSeed;

// The write options of the engine: object streams always on, no extra seed.
quarn_cos::writer::WriteOptions write_options(std::optional<std::string> mod_date, bool drop_unlinked);

// Seconds since 1970 and whether they are a valid time (after 1970).
struct Now {
  std::int64_t seconds = 0;
  bool valid = false;
};
Now system_now();

// Render pool workers for a processor count: 3 when unknown (0), 1 for one,
// else the smaller of the count and 8, less one.
std::size_t worker_count(unsigned processors);
std::size_t worker_count();

// What is written of a document: the document itself, not copied, when it
// holds no password value, else a copy with the values of password fields
// blanked. It lives no longer than the document it was made from.
class Writable {
 public:
  static Writable itself(const quarn_cos::document::Document& original) {
    Writable w;
    w.original_ = &original;
    return w;
  }
  static Writable copied(quarn_cos::document::Document copy) {
    Writable w;
    w.copy_.emplace(std::move(copy));
    return w;
  }
  const quarn_cos::document::Document& get() const { return copy_ ? *copy_ : *original_; }
  operator const quarn_cos::document::Document&() const { return get(); }

 private:
  std::optional<quarn_cos::document::Document> copy_;
  const quarn_cos::document::Document* original_ = nullptr;
};

// The document as it may be written: itself, or a copy with the values of
// password fields blanked, in the AcroForm and in the XFA data alike.
std::expected<Writable, error::EditError> writable(const quarn_cos::document::Document& document);
// Blanks both kinds of password value in place; a value that could not be
// cleared fails with the form or XFA error's text.
std::expected<void, error::EditError> clear_passwords(quarn_cos::document::Document& document);
// Whether the AcroForm or the XFA data holds a typed password.
bool has_passwords(const quarn_cos::document::Document& document);

// Whether any object of the document is a signature, or a signature field whose value is one. Every
// object is read, unless neither the file nor its object streams spell /ByteRange, which each needs.
bool cos_has_signatures(const quarn_cos::document::Document& document);
// The same answer, keeping in `scan` what the objects as the file holds them
// said: a later check of the same file's copy reads only the objects changed
// since, the signature fields and what it could not classify before.
struct SignatureScan;
bool cos_has_signatures(const quarn_cos::document::Document& document, std::shared_ptr<SignatureScan>& scan);

// What an optimisation saved; its contents are defined with the optimiser.
using OptimizeReport = quarn_optimize::OptimizeReport;

// The form values of several PDF files as one CSV text, one row per file;
// the first file whose values can't be read is answered as its name, ": "
// and the reason, and nothing is merged.
struct DataFile {
  std::string name;
  std::span<const std::uint8_t> bytes;
};
std::expected<std::string, std::string> merge_data_files(std::span<const DataFile> files);

// One document's crash-recovery snapshot.
struct RecoverySnapshot {
  std::string name;
  std::optional<std::string> path;
  SharedBytes bytes;
  DocId id;
  bool encrypted = false;
};

}  // namespace quarn_engine::doc_state

template <>
struct std::hash<quarn_engine::doc_state::DocId> {
  std::size_t operator()(const quarn_engine::doc_state::DocId& id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value);
  }
};
