#include "quarn_engine/doc_state.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "quarn_platform/thread.hpp"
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

// The processors this process may use, so that `taskset` or a container's
// limit narrows the pools as it narrows the process.
std::size_t worker_count() { return worker_count(quarn_platform::thread::usable_cpus()); }

std::expected<Writable, error::EditError> writable(const quarn_cos::document::Document& document) {
  // Typed passwords live in two places: the AcroForm's password fields and
  // the XFA data of password fields. Both are blanked in the copy; a copy
  // that still held one is never written. A field whose own value is empty
  // may still keep a typed value on a widget of its own, so the test is for
  // password fields holding a value anywhere, not for values to restore.
  const bool form_passwords = quarn_forms::values::has_password_values(document);
  const bool xfa_passwords = quarn_xfa::data::passwords::has_password_values(document);
  if (!form_passwords && !xfa_passwords) return Writable::itself(document);
  auto copy = document.clone();
  if (auto cleared = clear_passwords(copy); !cleared) return std::unexpected(cleared.error());
  return Writable::copied(std::move(copy));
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
  return quarn_forms::values::has_password_values(document) ||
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
//
// Every way an object signs needs a /ByteRange entry in a dictionary, and
// most files hold none: a file whose bytes, and whose object streams'
// decoded bytes, spell that name nowhere is not classified object by object
// (`classified` false). None of its objects as filed can sign then, and a
// signature field among them could only take a /ByteRange from a changed
// object: the objects are classified once a changed object holds one.
struct SignatureScan {
  quarn_cos::SharedBuffer source;
  std::shared_ptr<const quarn_cos::document::xref::XrefIndex> xref;
  bool classified = true;
  std::vector<std::uint32_t> signing;  // sorted
  std::vector<std::uint32_t> fields;   // sorted
  std::vector<std::uint32_t> unread;   // sorted
};

namespace {

// Whether the bytes hold the name /ByteRange, in any spelling the lexer
// reads as that name (a letter may be written as a #xx escape). Only names
// that can begin and end as it (of at most 27 bytes, three a letter) are
// handed to the lexer. A hit inside a string or stream data only costs the
// reading of every object. With `held`, the bytes are the file as mapped,
// and its pages are given back every MiB read: the search reads every
// byte of the file once, which would otherwise keep the whole file in
// memory for nothing.
bool spells_byte_range(std::span<const std::uint8_t> bytes, const quarn_cos::Contents* held = nullptr) {
  constexpr std::size_t kLongest = 27;
  constexpr std::size_t kLetGoEvery = std::size_t{1} << 20;
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  const std::uint8_t* let_go_at = held != nullptr && bytes.size() > kLetGoEvery ? at + kLetGoEvery : end;
  while (at < end) {
    if (at >= let_go_at) {
      held->let_go();
      let_go_at = static_cast<std::size_t>(end - at) > kLetGoEvery ? at + kLetGoEvery : end;
    }
    // Searched up to the next giving back, which a long run of bytes
    // without a '/' would otherwise pass.
    const auto* slash =
        static_cast<const std::uint8_t*>(std::memchr(at, '/', static_cast<std::size_t>(let_go_at - at)));
    if (!slash) {
      if (let_go_at == end) return false;
      at = let_go_at;
      continue;
    }
    at = slash + 1;
    if (at == end || (*at != 'B' && *at != '#')) continue;
    std::size_t run = 0;
    while (run <= kLongest && at + run < end && quarn_cos::parser::is_regular(at[run])) ++run;
    if (run > kLongest) continue;
    quarn_cos::parser::Lexer lexer(bytes, static_cast<std::size_t>(at - bytes.data()));
    if (lexer.name_body() == "ByteRange") return true;
  }
  return false;
}

// Whether the object holds a reference within a few levels, or is nested
// deeper than that.
bool holds_reference(const quarn_cos::object::Object& object, int depth = 0) {
  if (object.is_ref()) return true;
  if (depth > 4) return true;
  if (const auto* array = object.as_array()) {
    for (const auto& e : *array)
      if (holds_reference(e, depth + 1)) return true;
  } else if (const auto* dict = object.as_dict()) {
    for (const auto& [key, value] : *dict)
      if (holds_reference(value, depth + 1)) return true;
  }
  return false;
}

// Whether an unchanged document's objects as filed may hold a /ByteRange
// entry: the file's bytes and each object stream's decoded bytes are
// searched for the name. An object stream that can't be read, or whose
// decoding depends on where it is read (parameters by reference), answers
// yes, so that every object is read as before.
bool filed_objects_may_sign(const quarn_cos::document::Document& document) {
  using Kind = quarn_cos::document::xref::XrefEntry::Kind;
  if (spells_byte_range(document.source_bytes(), document.source.get())) return true;
  // Only cross-reference streams place objects in object streams: a file
  // read through tables alone has none to decode.
  bool tables_only = false;
  if (const auto* sections = document.xref ? document.xref->sections() : nullptr) {
    tables_only = std::none_of(sections->sections.begin(), sections->sections.end(),
                               [](const auto& s) { return s.section.is_stream() || s.stream; });
  }
  std::vector<std::uint32_t> streams;
  if (!tables_only) {
    for (auto num : document.object_numbers()) {
      auto entry = document.xref_entry(num);
      if (entry && entry->kind == Kind::Compressed) streams.push_back(entry->stream);
    }
  }
  std::sort(streams.begin(), streams.end());
  streams.erase(std::unique(streams.begin(), streams.end()), streams.end());
  for (auto num : streams) {
    auto stream = document.try_get(num);
    const auto* s = stream ? (*stream)->as_stream() : nullptr;
    if (!s) return true;
    if (const auto* parms = s->dict.get("DecodeParms"); parms && holds_reference(*parms)) return true;
    auto held = document.objstm(num);
    if (!held || !(*held)->data || spells_byte_range(*(*held)->data)) return true;
  }
  return false;
}

}  // namespace

bool cos_has_signatures(const quarn_cos::document::Document& document) {
  std::shared_ptr<SignatureScan> scan;
  return cos_has_signatures(document, scan);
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
  const bool same_file = scan && scan->source == document.source && scan->xref == document.xref;
  if (!same_file && document.overlay.empty() && !filed_objects_may_sign(document)) {
    auto fresh = std::make_shared<SignatureScan>();
    fresh->source = document.source;
    fresh->xref = document.xref;
    fresh->classified = false;
    scan = std::move(fresh);
    return false;
  }
  if (same_file && !scan->classified) {
    bool changed_range = false;
    for (auto num : document.object_numbers()) {
      if (as_filed(num)) continue;
      auto object = object_at(document, num);
      const auto* d = object ? object->dict_or_stream_dict() : nullptr;
      if (!d) continue;
      if (is_signature(document, *d)) return true;
      changed_range = changed_range || d->contains("ByteRange");
    }
    if (!changed_range) return false;
  }
  if (!same_file || !scan->classified) {
    SignatureScan fresh;
    fresh.source = document.source;
    fresh.xref = document.xref;
    bool found = false;
    for (auto num : document.object_numbers()) {
      if (!as_filed(num)) {
        fresh.unread.push_back(num);
        if (!found) found = signature_at(document, num);
        continue;
      }
      auto object = object_at(document, num);
      const auto* d = object ? object->dict_or_stream_dict() : nullptr;
      if (!d) continue;
      if (d->name("FT") == "Sig") {
        fresh.fields.push_back(num);
        if (!found) found = is_signature(document, *d);
      } else if (is_signature(document, *d)) {
        fresh.signing.push_back(num);
        found = true;
      }
    }
    for (auto* list : {&fresh.signing, &fresh.fields, &fresh.unread}) std::sort(list->begin(), list->end());
    // The same file's notes are completed where they are held.
    if (same_file)
      *scan = std::move(fresh);
    else
      scan = std::make_shared<SignatureScan>(std::move(fresh));
    return found;
  }
  for (auto num : document.object_numbers()) {
    const bool reread = !as_filed(num) || among(scan->fields, num) || among(scan->unread, num);
    if (reread ? signature_at(document, num) : among(scan->signing, num)) return true;
  }
  return false;
}

}  // namespace quarn_engine::doc_state
