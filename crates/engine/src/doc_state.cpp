#include "quarn_engine/doc_state.hpp"

#include <chrono>
#include <new>
#include <thread>

#include "quarn_xfdf/data.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_xfa/data/passwords.hpp"

namespace quarn_engine::doc_state {

quarn_cos::writer::WriteOptions write_options(std::optional<std::string> mod_date, bool drop_unlinked) {
  quarn_cos::writer::WriteOptions options;
  options.mod_date = std::move(mod_date);
  options.id_seed = kIdSeed;
  options.object_streams = true;
  options.skip_unlinked = drop_unlinked;
  return options;
}

Now system_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return Now{secs, since.count() > 0};
}

std::size_t worker_count(unsigned processors) {
  if (processors == 0) return 3;
  if (processors == 1) return 1;
  return std::min<unsigned>(processors, 8) - 1;
}

std::size_t worker_count() { return worker_count(std::thread::hardware_concurrency()); }

std::expected<quarn_cos::document::Document, error::EditError> writable(
    const quarn_cos::document::Document& document) {
  // Typed passwords live in two places: the AcroForm's password fields and
  // the XFA data of password fields. Both are blanked in the copy; a copy
  // that still held one is never written.
  const bool form_passwords = !quarn_forms::values::password_values(document).empty();
  const bool xfa_passwords = quarn_xfa::data::passwords::has_password_values(document);
  if (!form_passwords && !xfa_passwords) return document;
  auto copy = document.clone();
  if (auto cleared = clear_passwords(copy); !cleared) return std::unexpected(cleared.error());
  return copy;
}

std::expected<void, error::EditError> clear_passwords(quarn_cos::document::Document& document) {
  if (auto r = quarn_forms::values::clear_password_values(document); !r) {
    return std::unexpected(error::EditError::write_failed(r.error().message()));
  }
  if (auto r = quarn_xfa::data::passwords::clear_password_values(document); !r) {
    return std::unexpected(error::EditError::write_failed(r.error().message()));
  }
  return {};
}

bool has_passwords(const quarn_cos::document::Document& document) {
  return !quarn_forms::values::password_values(document).empty() ||
         quarn_xfa::data::passwords::has_password_values(document);
}

namespace {

// A signature dictionary (/Type /Sig or a /ByteRange with /Contents), or a
// signature field whose value is one.
bool is_signature(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& dict) {
  if (dict.name("Type") == "Sig" && dict.contains("ByteRange")) return true;
  if (dict.contains("ByteRange") && dict.contains("Contents") && dict.contains("Filter")) return true;
  if (dict.name("FT") == "Sig") {
    if (auto v = dict.get("V")) {
      auto resolved = document.resolve(*v);
      if (const auto* d = resolved->dict_or_stream_dict()) return d->contains("ByteRange");
    }
  }
  return false;
}

}  // namespace

std::expected<std::string, std::string> merge_data_files(std::span<const DataFile> files) {
  std::vector<std::vector<quarn_xfdf::ValuePair>> all;
  all.reserve(files.size());
  for (const auto& file : files) {
    auto values = quarn_xfdf::data_values(file.bytes);
    if (!values) return std::unexpected(file.name + ": " + values.error().message());
    all.push_back(std::move(*values));
  }
  return quarn_xfdf::merge_csv(all);
}

bool cos_has_signatures(const quarn_cos::document::Document& document) {
  for (auto num : document.object_numbers()) {
    quarn_cos::object::ObjectPtr object;
    if (document.is_edited(num)) {
      auto r = document.try_get(num);
      if (r) object = *r;
    } else if (auto entry = document.xref_entry(num)) {
      auto r = document.try_get_reference(num, document.generation(num));
      if (r) object = *r;
    }
    if (!object) continue;
    if (const auto* d = object->dict_or_stream_dict(); d && is_signature(document, *d)) return true;
  }
  return false;
}

}  // namespace quarn_engine::doc_state
