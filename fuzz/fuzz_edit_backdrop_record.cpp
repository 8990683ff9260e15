// Removing a background from two pages that share a content stream whose
// white backdrop fill was switched off, with the stream's TQBackdrop record
// parsed from arbitrary bytes (and, when bytes follow the record, those
// bytes as the stream's content). The record is also an object of its own
// (6 0), so it can name itself; 3 0 holds the stream the copy replaced.
//
// Removal always takes both background units off. A page whose stream was
// switched back on shows a white fill again; a page that kept the copy is
// listed as having its backdrop left off.
//
// With QUARN_EDIT_SEEDS=DIR set, the program writes seed records to DIR
// instead.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_cos/parser.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_edit/apply.hpp"
#include "quarn_edit/backdrop.hpp"
#include "quarn_edit/place.hpp"

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

constexpr std::string_view kWas = "0.5 w 1 g 0 0 612 792 re f 0 0 1 rg 10 10 20 20 re f";
constexpr std::string_view kCopy = "0.5 w 1 g 0 0 612 792 re n 0 0 1 rg 10 10 20 20 re f";
constexpr ObjRef kWasRef{3, 0}, kCopyRef{4, 0}, kRecordRef{6, 0};

Stream raw(std::string_view data, Dict dict) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  return Stream::from_raw(std::move(dict), quarn_cos::Buffer(p, p + data.size()));
}

bool lists(const Document& doc, ObjRef page, ObjRef item) {
  auto held = doc.get(page);
  const Dict* dict = held->as_dict();
  const Object* contents = dict ? dict->get("Contents") : nullptr;
  const Array* array = contents ? contents->as_array() : nullptr;
  return array &&
         std::any_of(array->begin(), array->end(), [&](const Object& o) { return o.as_ref() == item; });
}

// The digest of the operators before the first "n" in `content`, as a hex
// string, and that operator's index.
std::pair<std::string, std::size_t> before(std::string_view content) {
  auto parsed = quarn_content::parse({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
  std::size_t index = 0;
  while (index < parsed.ops.size() && parsed.ops[index].name != "n") ++index;
  const auto digest = quarn_edit::backdrop::ops_hash(std::span(parsed.ops.data(), index));
  std::string hex;
  char two[3];
  for (auto b : digest) {
    std::snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  return {hex, index};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (64u << 10)) return 0;
  quarn_cos::parser::Lexer lexer(std::span<const std::uint8_t>(data, size), 0);
  auto record = lexer.object();
  if (!record) return 0;
  std::string_view content = kCopy;
  if (lexer.position < size) {
    content = std::string_view(reinterpret_cast<const char*>(data) + lexer.position, size - lexer.position);
    if (content.front() == '\n') content.remove_prefix(1);
  }

  Document doc = Document::new_empty();
  if (doc.add(Object(raw(kWas, Dict{}))) != kWasRef) __builtin_trap();
  Dict copy;
  copy.set(std::string(quarn_cos::private_keys::kBackdrop), *record);
  if (doc.add(Object(raw(content, std::move(copy)))) != kCopyRef) __builtin_trap();
  const ObjRef background =
      doc.add(Object(raw("q 0.9 g 0 0 612 792 re f Q", quarn_edit::place::tagged("Background"))));
  if (doc.add(*record) != kRecordRef) __builtin_trap();
  Array kids;
  std::vector<ObjRef> page_refs;
  for (int i = 0; i < 2; ++i) {
    Dict page;
    page.set("Type", Object::name("Page"));
    page.set("Parent", Object(ObjRef{1, 0}));
    page.set("MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)}));
    page.set("Contents", Object(Array{Object(background), Object(kCopyRef)}));
    page_refs.push_back(doc.add(Object(std::move(page))));
    kids.push_back(Object(page_refs.back()));
  }
  Dict pages;
  pages.set("Type", Object::name("Pages"));
  pages.set("Kids", Object(std::move(kids)));
  pages.set("Count", Object(2));
  doc.set(1, 0, Object(std::move(pages)));

  const std::size_t both[] = {0, 1};
  auto removed = quarn_edit::apply::remove_marks(doc, both, quarn_edit::marks::MarkKind::Background);
  if (removed != std::size_t{2}) __builtin_trap();
  const auto codes = quarn_edit::backdrop::page_backdrops(doc, {0, 1});
  const auto left_off = quarn_edit::backdrop::backdrops_left_off(doc);
  for (std::size_t i = 0; i < 2; ++i) {
    if (lists(doc, page_refs[i], background)) __builtin_trap();
    const bool kept = lists(doc, page_refs[i], kCopyRef);
    if (!kept && codes[i] != quarn_edit::backdrop::kWhiteFill) __builtin_trap();
    if (kept != (std::find(left_off.begin(), left_off.end(), i) != left_off.end())) __builtin_trap();
  }
  // A stream shared by both pages gets one verdict.
  if (lists(doc, page_refs[0], kCopyRef) != lists(doc, page_refs[1], kCopyRef)) __builtin_trap();
  return 0;
}

// Called once after start-up, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("QUARN_EDIT_SEEDS");
  if (!dir) return 0;
  // A record that matches `content`, then the content (none for the default).
  auto matching = [](std::string_view content, std::string_view op, std::string_view was,
                     bool inline_content) {
    const auto [hex, index] = before(content);
    std::string s =
        "<< /Index " + std::to_string(index) + " /Op (" + std::string(op) + ") /Before <" + hex + ">";
    if (!was.empty()) s += " /Was " + std::string(was);
    s += " >>";
    if (inline_content) s += "\n" + std::string(content);
    return s;
  };
  const auto [hex, index] = before(kCopy);
  const std::string i = std::to_string(index);
  const std::string seeds[] = {
      matching(kCopy, "f", "[3 0]", false),
      matching(kCopy, "F", "[6 0]", false),
      matching(kCopy, "f*", "", false),
      matching(kCopy, "S", "[3 0]", false),
      matching("1 g 0 0 612 792 re n", "f", "[3 0]", true),
      matching("q Q 1 1 1 rg 0 0 612 792 re n", "f*", "[3 0]", true),
      "<< /Index " + i + ".0 /Op (f) /Before <" + hex + "> /Was [3.0 0] >>",
      "<< /Index -1 /Op (f) /Before <" + hex + "> /Was [3 0] >>",
      "<< /Index " + i + " /Op (f) /Before <00> /Was [4294967296 0] >>",
      "<< /Index 6 0 R /Op 6 0 R /Before 6 0 R /Was 6 0 R >>",
      "6 0 R",
  };
  std::size_t n = 0;
  for (const auto& s : seeds)
    std::ofstream(std::filesystem::path(dir) / ("record-" + std::to_string(n++)), std::ios::binary) << s;
  std::fprintf(stderr, "wrote %zu seeds to %s\n", n, dir);
  std::exit(0);
}
