#include "quarn_engine/doc_state.hpp"

#include <algorithm>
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

namespace {

// The object as this copy holds it, or null when it can't be read.
quarn_cos::object::ObjectPtr object_at(const quarn_cos::document::Document& document, std::uint32_t num) {
  if (document.is_edited(num)) {
    auto r = document.try_get(num);
    return r ? *r : nullptr;
  }
  if (!document.xref_entry(num)) return nullptr;
  auto r = document.try_get_reference(num, document.generation(num));
  return r ? *r : nullptr;
}

bool signature_at(const quarn_cos::document::Document& document, std::uint32_t num) {
  auto object = object_at(document, num);
  if (!object) return false;
  const auto* d = object->dict_or_stream_dict();
  return d && is_signature(document, *d);
}

bool among(const std::vector<std::uint32_t>& sorted, std::uint32_t num) {
  return std::binary_search(sorted.begin(), sorted.end(), num);
}

}  // namespace

// An object read as the file holds it says the same on every check but for a
// signature field, whose value is another object. So the first check of a
// file notes which of its objects sign by their own entries and which are
// signature fields; later checks read again only those fields, the objects
// changed since (and those changed when the notes were made), and objects
// of object streams that were changed.
struct SignatureScan {
  quarn_cos::SharedBuffer source;
  std::shared_ptr<const quarn_cos::document::xref::XrefIndex> xref;
  std::vector<std::uint32_t> signing;  // sorted
  std::vector<std::uint32_t> fields;   // sorted
  std::vector<std::uint32_t> unread;   // sorted
};

bool cos_has_signatures(const quarn_cos::document::Document& document) {
  for (auto num : document.object_numbers())
    if (signature_at(document, num)) return true;
  return false;
}

bool cos_has_signatures(const quarn_cos::document::Document& document, std::shared_ptr<SignatureScan>& scan) {
  using Kind = quarn_cos::document::xref::XrefEntry::Kind;
  // Whether the object is read from the file as it was when the notes were
  // made: not changed here, and not in an object stream that was.
  auto as_filed = [&](std::uint32_t num) {
    if (document.is_edited(num)) return false;
    auto entry = document.xref_entry(num);
    return !(entry && entry->kind == Kind::Compressed && document.is_edited(entry->stream));
  };
  if (!scan || scan->source != document.source || scan->xref != document.xref) {
    auto fresh = std::make_shared<SignatureScan>();
    fresh->source = document.source;
    fresh->xref = document.xref;
    bool found = false;
    for (auto num : document.object_numbers()) {
      if (!as_filed(num)) {
        fresh->unread.push_back(num);
        if (!found) found = signature_at(document, num);
        continue;
      }
      auto object = object_at(document, num);
      const auto* d = object ? object->dict_or_stream_dict() : nullptr;
      if (!d) continue;
      if (d->name("FT") == "Sig") {
        fresh->fields.push_back(num);
        if (!found) found = is_signature(document, *d);
      } else if (is_signature(document, *d)) {
        fresh->signing.push_back(num);
        found = true;
      }
    }
    for (auto* list : {&fresh->signing, &fresh->fields, &fresh->unread}) std::sort(list->begin(), list->end());
    scan = std::move(fresh);
    return found;
  }
  for (auto num : document.object_numbers()) {
    const bool reread = !as_filed(num) || among(scan->fields, num) || among(scan->unread, num);
    if (reread ? signature_at(document, num) : among(scan->signing, num)) return true;
  }
  return false;
}

}  // namespace quarn_engine::doc_state
