/*
 * Carries values between an XFA form's data and the document's AcroForm fields, and turns the
 * bytes of a data file into text that can be imported. Both directions start from the same list of
 * field values: one writes it into the datasets, the other reads the datasets against it and sets
 * just the fields that differ. After a data change the pages are laid out again first, then the
 * fields take the data's values, and an import without a template finally empties the fields the
 * data does not cover. The state kept on the open document (layout report, template, warnings) is
 * brought in line separately, from what the PDF holds at that moment.
 */
#include "quarn_engine/xfa_form.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_fonts/encodings.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/scripting/scripts.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_platform/quote.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xfa/data/write.hpp"
#include "quarn_xfa/packets.hpp"
#include "quarn_xfa/script/bridge.hpp"
#include "text_util.hpp"

namespace quarn_engine::xfa_form {

using quarn_forms::FieldKind;
using quarn_forms::FieldValue;
using quarn_xfa::data::values::FieldData;
using quarn_xfa::data::values::FieldDatum;
namespace field_data = quarn_xfa::data::values::field_data;

namespace {

// Tested against a field's flags in change_for: with the bit set, a choice text is read as one
// pick per line, without it as a single pick.
constexpr std::uint32_t kFlagMultiSelect = 0x200000;

// An empty list and a list of one empty string both give "", so the text alone cannot tell them
// apart.
std::string joined(const std::vector<std::string>& values) { return fmt::format("{}", fmt::join(values, "\n")); }

// The export value of the first option whose export value or display text
// is `text`; the text itself when none is.
std::string option_for(const quarn_forms::Field& field, std::string_view text) {
  for (const auto& [export_value, display] : field.options) {
    // Options are tried in order and either half may match, so an earlier option's display text
    // wins over a later option's export value.
    if (export_value == text || display == text) return export_value;
  }
  return std::string(text);
}

// The forms layer's value that brings `field` to the data's value, or none
// when the field already shows it.
std::optional<FieldValue> change_for(const quarn_forms::Field& field, const FieldData& data) {
  switch (field.kind) {
    case FieldKind::CheckBox: {
      const auto* checked = std::get_if<field_data::Checked>(&data);
      // A check box counts as on when it has any value at all. Data that says on, for a field
      // holding one value, compares true with true and asks for no change.
      if (!checked || checked->on == !field.values.empty()) return std::nullopt;
      return FieldValue::check(checked->on);
    }
    case FieldKind::Radio: {
      const auto* choice = std::get_if<field_data::Choice>(&data);
      if (!choice) return std::nullopt;
      // A choice without a value means that no button is selected, which is a change only if one
      // is selected now.
      if (!choice->choice) {
        if (field.values.empty()) return std::nullopt;
        return FieldValue::radio(std::nullopt);
      }
      if (!field.values.empty() && field.values.front() == *choice->choice) return std::nullopt;
      return FieldValue::radio(*choice->choice);
    }
    case FieldKind::Combo:
    case FieldKind::List: {
      const auto* text = std::get_if<field_data::Text>(&data);
      if (!text) return std::nullopt;
      if (field.flags & kFlagMultiSelect) {
        // Each line is trimmed, blank ones are dropped and the rest become export values. The
        // lines "red", "" and " blue " give two picks; the last line has no newline after it, so
        // the loop ends only after handling it.
        std::vector<std::string> picked;
        std::string_view rest = text->text;
        while (true) {
          const auto end = rest.find('\n');
          auto line = detail::trim(rest.substr(0, end));
          if (!line.empty()) picked.push_back(option_for(field, line));
          if (end == std::string_view::npos) break;
          rest.remove_prefix(end + 1);
        }
        if (picked.empty()) {
          if (field.values.empty()) return std::nullopt;
          return FieldValue::choice({});
        }
        // Compared as export values and in order: the same picks in another order count as a
        // change.
        if (picked == field.values) return std::nullopt;
        return FieldValue::choice(std::move(picked));
      }
      auto picked = option_for(field, detail::trim(text->text));
      // The size is checked too, so that a field holding several values is brought down to the one
      // pick even if its first value already matches.
      if (field.values.size() == 1 && field.values.front() == picked) return std::nullopt;
      return FieldValue::choice({std::move(picked)});
    }
    case FieldKind::Text: {
      const auto* text = std::get_if<field_data::Text>(&data);
      // Compared untrimmed, unlike the choices above: a difference in spaces alone is a change.
      if (!text || joined(field.values) == text->text) return std::nullopt;
      return FieldValue::text(text->text);
    }
    case FieldKind::PushButton:
    case FieldKind::Signature:
      return std::nullopt;
  }
  return std::nullopt;
}

// The value that empties a field, for the kinds an import empties.
std::optional<FieldValue> empty_value(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text:
      return FieldValue::text("");
    case FieldKind::CheckBox:
      return FieldValue::check(false);
    case FieldKind::Radio:
      return FieldValue::radio(std::nullopt);
    case FieldKind::Combo:
    case FieldKind::List:
      return FieldValue::choice({});
    case FieldKind::PushButton:
    case FieldKind::Signature:
      return std::nullopt;
  }
  return std::nullopt;
}

// Touches A to Z only, whatever the locale, and leaves the bytes of multi-byte characters as they
// are.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether byte `at` of a UTF-8 text starts a character (or is its end).
bool starts_char(std::string_view text, std::size_t at) {
  // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them alone. In
  // the two bytes C3 A9, the first masks to 0xC0 and starts a character; the second masks to 0x80
  // and does not.
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The encoding named by the text's XML declaration, trimmed and lower-cased.
std::optional<std::string> declared_encoding(std::string_view text) {
  if (text.size() > 256) {
    if (!starts_char(text, 256)) return std::nullopt;
    text = text.substr(0, 256);
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
  if (!text.starts_with("<?xml")) return std::nullopt;
  // The search starts behind the five characters of "<?xml". The name is then looked for only
  // inside the declaration, so the word "encoding=" in the document's body has no effect.
  const auto close = text.find("?>", 5);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = text.substr(0, close);
  const auto key = declaration.find("encoding=");
  if (key == std::string_view::npos) return std::nullopt;
  std::string_view rest = declaration.substr(key + 9);
  if (rest.empty()) return std::nullopt;
  // Whatever character follows the equals sign is taken as the quote, and the name runs up to its
  // next occurrence. For encoding="UTF-8" the rest after the quote is cut to UTF-8 and returned as
  // "utf-8".
  const char quote = rest.front();
  rest.remove_prefix(1);
  rest = rest.substr(0, rest.find(quote));
  return ascii_lower(detail::trim(rest));
}

// Both name tests expect the lower-cased form that declared_encoding returns.
bool names_latin1(std::string_view name) { return name == "latin1" || name == "latin-1" || name == "iso-8859-1"; }
bool names_windows(std::string_view name) { return name == "cp1252" || name == "windows-1252"; }

// The bytes read one character each: ISO-8859-1, or Windows-1252, whose
// 0x80-0x9F hold typographic characters such as the euro sign.
std::string single_byte_text(std::span<const std::uint8_t> bytes, bool windows) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) {
    char32_t ch = b;
    // A zero entry in the table leaves the byte standing for its own number, as do all bytes
    // outside this range.
    if (windows && b >= 0x80 && b <= 0x9F && quarn_fonts::encodings::WIN_ANSI[b] != 0)
      ch = quarn_fonts::encodings::WIN_ANSI[b];
    quarn_platform::utf8::append(out, ch);
  }
  return out;
}

}  // namespace

void note_warnings(std::vector<std::string>& warnings, const std::vector<std::string>& texts) {
  for (const auto& t : texts) {
    // Repeats are passed over before the limit is looked at. Once kMaxWarnings are held, further
    // texts are dropped without a sign.
    if (std::find(warnings.begin(), warnings.end(), t) != warnings.end()) continue;
    if (warnings.size() < kMaxWarnings) warnings.push_back(t);
  }
}

// Safe to repeat after each edit is not assumed of the layout: it is read afresh from the editor's
// document every time. Without an editor nothing is touched.
void sync_xfa_state(document::Document& document) {
  if (!document.editor) return;
  auto layout = quarn_xfa::pdf::strip::existing_layout(document.editor->doc);
  auto removed = [](const std::string& w) { return w.starts_with("XFA removed: "); };
  if (!layout) {
    document.xfa_report.reset();
    document.xfa_template.reset();
    // With the layout gone, the warnings about the form no longer apply; those that tell what was
    // removed are the ones kept.
    std::erase_if(document.xfa_warnings, [&](const std::string& w) { return !removed(w); });
    return;
  }
  // No report so far means the layout is new to this state, so notes about a removed XFA form no
  // longer hold. This has to be tested before the report is replaced below. The template is read
  // only if there is none yet and scripts have not been stopped.
  if (!document.xfa_report) {
    std::erase_if(document.xfa_warnings, removed);
    if (!document.xfa_template && !document.scripts_stopped) document.xfa_template = xfa::template_(document.editor->doc);
  }
  document.xfa_report = std::move(*layout);
}

// Gives one entry per enumerated field, in the same order, buttons and signatures included with
// kind None. If the fields cannot be read the list is empty, which a caller cannot tell from a
// document without fields.
std::vector<FieldDatum> xfa_field_data(const quarn_cos::document::Document& document) {
  std::vector<FieldDatum> out;
  auto read = quarn_forms::read::enumerate(document);
  if (!read) return out;
  for (const auto& field : read->fields) {
    FieldDatum datum;
    datum.name = field.name;
    datum.widget = field.object;
    switch (field.kind) {
      case FieldKind::Text:
      case FieldKind::Combo:
      case FieldKind::List:
        datum.kind = FieldDatum::Kind::Text;
        datum.value = joined(field.values);
        break;
      case FieldKind::CheckBox:
        datum.kind = FieldDatum::Kind::CheckBox;
        datum.checked = !field.values.empty();
        break;
      case FieldKind::Radio:
        datum.kind = FieldDatum::Kind::Radio;
        // With no button selected, the value keeps its default.
        if (!field.values.empty()) datum.value = field.values.front();
        break;
      case FieldKind::PushButton:
      case FieldKind::Signature:
        datum.kind = FieldDatum::Kind::None;
        break;
    }
    out.push_back(std::move(datum));
  }
  return out;
}

// Returns the names of the fields that were really set. An empty list can mean that nothing
// differed, that the fields could not be read or that setting them failed as a whole.
std::vector<std::string> xfa_values_from_datasets(quarn_cos::document::Document& document) {
  auto read = quarn_forms::read::enumerate(document);
  if (!read) return {};
  // Holds pointers into read->fields, so `read` must stay alive and unchanged while the map is
  // used. Of several fields with one name, the first is kept.
  std::map<std::string, const quarn_forms::Field*, std::less<>> by_name;
  for (const auto& field : read->fields) by_name.emplace(field.name, &field);
  const auto data = quarn_xfa::data::values::read_values_with(document, nullptr, xfa_field_data(document));
  std::vector<std::pair<std::string, FieldValue>> changes;
  for (const auto& [name, value] : data) {
    auto found = by_name.find(name);
    if (found == by_name.end()) continue;
    if (auto change = change_for(*found->second, value)) changes.emplace_back(name, std::move(*change));
  }
  if (changes.empty()) return {};
  auto set = quarn_forms::values::set_values(document, changes);
  if (!set) return {};
  std::vector<std::string> names;
  // The answers are matched to the changes by position, so the order of `changes` must not be
  // altered after the call. A field whose answer tests false is left out of the names.
  for (std::size_t i = 0; i < changes.size() && i < set->size(); ++i) {
    if ((*set)[i]) names.push_back(changes[i].first);
  }
  return names;
}

std::expected<std::vector<std::string>, std::string> xfa_sync_datasets(quarn_cos::document::Document& document,
                                                                       const quarn_xfa::model::Template* form,
                                                                       xfa::DataState& state) {
  auto written =
      quarn_xfa::data::write::write_datasets_with(document, form, xfa_field_data(document), state.written_datasets);
  if (!written) return std::unexpected(written.error().message());
  // The reference is replaced only when datasets were written; otherwise the earlier one stays for
  // the next call. An error returns before this and leaves the state as it was.
  if (written->written) state.written_datasets = written->written;
  return std::move(written->warnings);
}

DataFile decode_data_file(std::span<const std::uint8_t> bytes) {
  // FDF is recognised by its first four bytes, before any decoding, and is handed back without
  // text.
  if (bytes.size() > 3 && bytes[0] == '%' && bytes[1] == 'F' && bytes[2] == 'D' && bytes[3] == 'F')
    return {DataFile::Fdf{}};
  auto decoded = quarn_xfa::packets::decode(bytes);
  if (!decoded) {
    // Reading each byte as one character cannot fail and keeps ASCII intact, which is enough to
    // find the XML declaration. The file is accepted only if that declaration names one of the
    // single-byte encodings.
    const std::string latin = single_byte_text(bytes, false);
    auto name = declared_encoding(latin);
    if (name && (names_latin1(*name) || names_windows(*name)))
      return {DataFile::Text{single_byte_text(bytes, names_windows(*name))}};
    return {DataFile::Refused{"the data file is not UTF-8, UTF-16 or ISO-8859-1 text"}};
  }
  auto name = declared_encoding(decoded->text);
  // The text is already decoded here, so a UTF-16 name in the declaration needs no more work, and
  // ASCII is a part of UTF-8.
  if (!name || *name == "utf8" || *name == "utf-8" || *name == "ascii" || *name == "us-ascii" ||
      *name == "utf-16" || *name == "utf-16le" || *name == "utf-16be")
    return {DataFile::Text{std::move(decoded->text)}};
  const bool bom = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
  // Bytes that decode as UTF-8 may still be meant as single characters: C3 A9 under an ISO-8859-1
  // declaration stands for two characters, not one. The original bytes are therefore read again
  // instead of the decoded text.
  if ((names_latin1(*name) || names_windows(*name)) && !bom)
    return {DataFile::Text{single_byte_text(bytes, names_windows(*name))}};
  return {DataFile::Refused{fmt::format("the data file's encoding {} is not supported (UTF-8, UTF-16 and ISO-8859-1 are)",
                                        quarn_platform::quote::quoted(*name))}};
}

// Judges by the name of the first element, after skipping what may stand before it. Only the start
// of a long text is looked at, cut where a character begins.
bool is_xfa_data_file(std::string_view text) {
  if (text.size() > 65536 && starts_char(text, 65536)) text = text.substr(0, 65536);
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto skip_white = [&] {
    while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
  };
  skip_white();
  const auto skip_past = [&](std::string_view end) {
    const auto at = text.find(end);
    // Without the closing mark nothing is left of the text, and the answer becomes false.
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + end.size());
  };
  for (int i = 0; i < 100; ++i) {
    if (text.starts_with("<?")) {
      skip_past("?>");
    } else if (text.starts_with("<!--")) {
      // Must be tested before "<!", which a comment also starts with; otherwise a ">" inside the
      // comment would be taken for its end.
      skip_past("-->");
    } else if (text.starts_with("<!")) {
      skip_past(">");
    } else {
      break;
    }
    skip_white();
  }
  if (text.empty() || text.front() != '<') return false;
  text.remove_prefix(1);
  // The name ends at white space, "/" or ">". A closing tag such as "</a>" gives an empty name and
  // is refused below.
  const auto end = text.find_first_of(" \t\r\n/>");
  std::string_view name = text.substr(0, end);
  // Drops a namespace prefix: "xfa:datasets" is judged as "datasets".
  if (auto colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  // Works by exclusion: any root name other than these four is accepted, and the comparison heeds
  // upper and lower case.
  return !(name.empty() || name == "xfdf" || name == "html" || name == "body" || name == "fields");
}

std::expected<void, std::string> xfa_after_data_change(quarn_cos::document::Document& document,
                                                       edit::run::EditCtx& ctx, DataChange change) {
  if (ctx.xfa_template) {
    // The laid-out pages follow the data only through a new layout; when
    // that can't be done the user is told the pages still show the old data.
    auto laid = doc_state::guard([&] { return quarn_xfa::script::rerender(document, *ctx.xfa_template); });
    // Two kinds of failure end up here: one caught by the guard, and one that the layout reports
    // itself. Either becomes a message to the user, and the steps below still run.
    std::optional<std::string> message;
    if (!laid) {
      message = fmt::format("laying the form out again failed unexpectedly ({})", laid.error());
    } else if (!*laid) {
      message = laid->error().message();
    }
    if (message) ctx.output.messages.push_back(quarn_js::model::Message{.text = std::move(*message)});
  }
  const auto changed = xfa_values_from_datasets(document);
  if (!changed.empty())
    ctx.output.console.push_back(fmt::format("{} field value(s) taken from the imported data", changed.size()));
  // Emptying fields is for imports without a template only; after other changes the fields the
  // data leaves out keep their values.
  if (change != DataChange::Import || ctx.xfa_template) return {};

  auto read = quarn_forms::read::enumerate(document);
  if (!read) return std::unexpected(read.error().message());
  std::vector<std::string> covered;
  for (auto& [name, value] : quarn_xfa::data::values::read_values_with(document, nullptr, xfa_field_data(document)))
    covered.push_back(name);
  // binary_search below gives right answers only on a sorted list.
  std::sort(covered.begin(), covered.end());
  quarn_forms::scripting::NoScripts none;
  for (const auto& field : read->fields) {
    if (field.values.empty() || std::binary_search(covered.begin(), covered.end(), field.name)) continue;
    auto empty = empty_value(field.kind);
    if (!empty) continue;
    // A refused field is reported by name and the loop goes on, so one refusal does not stop the
    // others from being emptied.
    if (auto r = quarn_forms::values::set_value_with(document, field.name, *empty, none); !r) {
      ctx.output.messages.push_back(quarn_js::model::Message{
          .text = fmt::format("{}: not emptied by the import: {}", field.name, r.error().message())});
    }
  }
  return {};
}

std::expected<void, std::string> xfa_redraw(quarn_cos::document::Document&) {
  return std::unexpected(std::string("redrawing the fields of a laid-out XFA form is not available in this build"));
}

}  // namespace quarn_engine::xfa_form
