// Reading the print-ready PDF's sheets: the cross-reference sections, the
// catalog and the page tree with its inherited attributes.
#include <algorithm>
#include <set>
#include <string>

#include "quarn_platform/numbers.hpp"
#include "weft_print/sheets.hpp"

namespace weft_print::sheets {
namespace {

// Goes before each reason passed to fail(). The message for a PDF with no pages, at the end of
// read(), is returned without it.
constexpr std::string_view kPrefix = "the print-ready PDF could not be read for printing: ";
// Bounds the finished sheets and also the nodes waiting on the stack in read(), so one huge Kids
// array is refused before it is pushed.
constexpr std::size_t kMaxSheets = 100000;
// The number of sections read along the Prev chain. Past it the walk stops without an error and
// keeps what was merged so far.
constexpr std::size_t kMaxSections = 256;

std::string fail(std::string_view reason) { return std::string(kPrefix) + std::string(reason); }

// Reads `width` bytes at `at`, highest byte first, and moves `at` past them: bytes 01 2C with
// width 2 give 300. A width of 0 gives 0 and consumes nothing. There is no bounds check, so the
// row must hold the bytes, and a width above 8 would push bits out of the result. It always
// returns a value, which is why callers dereference it directly.
std::optional<std::uint64_t> read_be(std::span<const std::uint8_t> row, std::size_t& at, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | row[at++];
  return v;
}

// The page attributes passed down from parent nodes. Shared pointers make the copy given to each
// kid cheap; null means that neither the node nor an ancestor set the attribute.
struct Inherited {
  std::shared_ptr<const Obj> media_box, crop_box, rotate, resources;
};

}  // namespace

// Decodes the rows of a cross-reference stream into `entries`. Numbers already in the map are
// kept, so callers must read newer sections before older ones.
bool xref_stream(const Pairs& dict, std::string_view raw, std::map<std::uint32_t, Entry>& entries,
                 ParseBudget& budget) {
  const Obj* type = get(dict, "Type");
  if (!type || !type->is_name("XRef")) return false;
  const Obj* w = get(dict, "W");
  if (!w || !w->array() || w->array()->size() != 3) return false;
  int widths[3];
  int row = 0;
  for (int i = 0; i < 3; ++i) {
    auto v = (*w->array())[i].int_value();
    // Eight bytes is the most read_be() can hold in its 64-bit result.
    if (!v || *v < 0 || *v > 8) return false;
    widths[i] = static_cast<int>(*v);
    row += widths[i];
  }
  // With all widths zero a row would take no bytes, and the row count below would divide by zero.
  if (row <= 0) return false;
  std::int64_t size = 0;
  if (const Obj* s = get(dict, "Size"); s && s->int_value()) size = *s->int_value();
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  // Index lists pairs of first number and count. Without it there is one range from 0 to Size - 1,
  // which is empty when Size is missing too.
  const Obj* index = get(dict, "Index");
  if (index && index->array()) {
    const auto& a = *index->array();
    if (a.size() % 2) return false;
    for (std::size_t i = 0; i < a.size(); i += 2) {
      auto f = a[i].int_value(), c = a[i + 1].int_value();
      if (!f || !c) return false;
      ranges.emplace_back(*f, *c);
    }
  } else {
    ranges.emplace_back(0, size);
  }
  std::uint64_t total = 0;
  for (auto [f, c] : ranges) {
    // The first check keeps `f + c` far from signed overflow; the second keeps the last object
    // number within 32 bits. With f = 4294967295, a count of 1 passes and a count of 2 is refused.
    if (f < 0 || c < 0 || f > 0xffffffffll || c > 0xffffffffll) return false;
    if (c > 0 && f + c - 1 > 0xffffffffll) return false;
    total += static_cast<std::uint64_t>(c);
  }
  // The declared rows are charged before decoding, so an enormous Index is refused without
  // unpacking any data. Setting `over` also tells read() to fail outright instead of treating this
  // as an older damaged section.
  budget.entries += total;
  if (budget.over || budget.exceeded()) {
    budget.over = true;
    return false;
  }
  auto data = decode(dict, raw, budget);
  if (!data) return false;
  // Integer division drops an incomplete row at the end of the data.
  const std::size_t rows = data->size() / static_cast<std::size_t>(row);
  std::size_t next = 0;
  for (auto [f, c] : ranges) {
    for (std::int64_t k = 0; k < c; ++k) {
      // Data shorter than the ranges promise is accepted; the numbers left over simply get no
      // entry.
      if (next >= rows) return true;
      std::span<const std::uint8_t> r(data->data() + next * row, static_cast<std::size_t>(row));
      ++next;
      std::size_t at = 0;
      // A type field of width 0 means type 1. The three reads share `at`, so their order is the
      // column order: with widths 0, 2, 1 the bytes 01 2C 00 give t = 1, a = 300, b = 0.
      std::uint64_t t = widths[0] == 0 ? 1 : *read_be(r, at, widths[0]);
      std::uint64_t a = *read_be(r, at, widths[1]);
      std::uint64_t b = *read_be(r, at, widths[2]);
      const auto num = static_cast<std::uint32_t>(f + k);
      Entry e;
      if (t == 0) {
        e.kind = Entry::Kind::Free;
      } else if (t == 1) {
        e = Entry{Entry::Kind::Offset, a, 0, 0};
      } else if (t == 2) {
        // Both values are narrowed to 32 bits below, so larger ones are refused instead of being
        // cut to a different number.
        if (a > 0xffffffffu || b > 0xffffffffu) return false;
        e = Entry{Entry::Kind::Compressed, 0, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
      } else {
        // A row of another type is skipped, but it has been consumed and its number used up, so
        // the rows after it keep their numbers.
        continue;
      }
      entries.try_emplace(num, e);
    }
  }
  return true;
}

namespace {

// One cross-reference section at `offset`: its trailer, or none when damaged.
std::optional<Pairs> read_section(Reader& reader, std::size_t offset, bool& is_stream) {
  std::string_view data = reader.data();
  ParseBudget& budget = reader.budget;
  if (offset > data.size()) return std::nullopt;
  // The lexer gets what is left of the shared budget, up to its own caps. Comparing before
  // subtracting keeps the unsigned difference from wrapping to a huge allowance once the budget is
  // spent.
  Lexer lexer(data, offset,
              std::min<std::uint64_t>(32000, ParseBudget::kObjects > budget.objects ? ParseBudget::kObjects - budget.objects : 0),
              std::min<std::uint64_t>(1048576, ParseBudget::kTokenBytes > budget.token_bytes ? ParseBudget::kTokenBytes - budget.token_bytes : 0));
  if (lexer.keyword("xref")) {
    is_stream = false;
    if (budget.over || budget.exceeded()) return std::nullopt;
    // The rows wait here until the trailer is read, because entries from an XRefStm stream must
    // enter the reader's map first. If the table calls object 7 free and the stream locates it,
    // the stream's entry stays.
    std::map<std::uint32_t, Entry> table;
    while (!lexer.keyword("trailer")) {
      auto first = lexer.unsigned_number();
      auto count = lexer.unsigned_number();
      if (!first || !count || *first > 0xffffffffu || *count > 0xffffffffu) return std::nullopt;
      // The count is charged before the rows are read, so a false count ends here and not in a
      // long loop.
      budget.entries += *count;
      if (budget.entries > ParseBudget::kEntries) {
        budget.over = true;
        return std::nullopt;
      }
      // A count of 0 is let through first, since `0 + 0 - 1` would wrap to the largest value and
      // refuse an empty subsection.
      if (*count > 0 && *first + *count - 1 > 0xffffffffu) return std::nullopt;
      for (std::uint64_t i = 0; i < *count; ++i) {
        auto off = lexer.unsigned_number();
        auto gen = lexer.unsigned_number();
        lexer.skip_space();
        auto word = lexer.word();
        if (!off || !gen || word.empty()) return std::nullopt;
        const auto num = static_cast<std::uint32_t>(*first + i);
        if (word == "n") {
          table.try_emplace(num, Entry{Entry::Kind::Offset, *off, 0, 0});
        } else {
          table.try_emplace(num, Entry{});
        }
      }
    }
    auto trailer = lexer.object(0);
    if (lexer.over()) budget.over = true;
    if (budget.over || budget.objects + lexer.objects() > ParseBudget::kObjects ||
        budget.token_bytes + lexer.bytes() > ParseBudget::kTokenBytes) {
      budget.over = true;
      return std::nullopt;
    }
    // The lexer counts for itself, so its use is added to the shared budget for later sections to
    // see.
    budget.objects += lexer.objects();
    budget.token_bytes += lexer.bytes();
    if (!trailer || !trailer->dict()) return std::nullopt;
    // An offset out of range, or one where no stream object is found, is ignored. A stream that is
    // found but cannot be read fails the whole section.
    if (const Obj* stm = get(*trailer->dict(), "XRefStm"); stm && stm->int_value() && *stm->int_value() >= 0 &&
                                                          static_cast<std::uint64_t>(*stm->int_value()) <= data.size()) {
      auto obj = indirect(data, static_cast<std::size_t>(*stm->int_value()), budget);
      if (obj && obj->object.dict() && obj->stream) {
        if (!xref_stream(*obj->object.dict(), *obj->stream, reader.entries, budget)) return std::nullopt;
      }
    }
    for (const auto& [num, e] : table) reader.entries.try_emplace(num, e);
    return trailer->dict() ? std::optional<Pairs>(*trailer->dict()) : std::nullopt;
  }
  is_stream = true;
  // Without the `xref` keyword the section must be a stream object, and its dictionary also serves
  // as the trailer.
  auto obj = indirect(data, offset, budget);
  if (!obj || !obj->object.dict() || !obj->stream) return std::nullopt;
  if (!xref_stream(*obj->object.dict(), *obj->stream, reader.entries, budget)) return std::nullopt;
  return *obj->object.dict();
}

// Follows a reference to its integer. A missing value, a failed lookup and a non-integer all give
// none, so callers can fall back to a default.
std::optional<std::int64_t> int_of(Reader& reader, const Obj* value) {
  if (!value) return std::nullopt;
  auto v = reader.resolve(*value);
  if (!v) return std::nullopt;
  return v->int_value();
}

}  // namespace

// Works in three stages: find the newest section, follow Prev from newest to oldest while merging
// entries, then walk the page tree in page order.
std::expected<Sheets, std::string> read(std::span<const std::uint8_t> bytes) {
  std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  Sheets out;
  out.data = data;
  // Updates to a PDF are appended, so the last `startxref` is the current one. The 9 added below
  // is the length of that word.
  auto at = data.rfind("startxref");
  if (at == std::string_view::npos) return std::unexpected(fail("no cross-reference table"));
  Lexer head(data, at + 9, 32000, 1048576);
  auto start = head.unsigned_number();
  if (!start) return std::unexpected(fail("no cross-reference table"));
  out.xref_offset = static_cast<std::size_t>(std::min<std::uint64_t>(*start, SIZE_MAX));

  Reader reader(data);
  std::set<std::uint64_t> seen;
  std::optional<Pairs> newest;
  std::uint64_t offset = *start;
  bool first = true;
  while (true) {
    // An offset seen before means the Prev chain loops; the walk ends there with the entries it
    // has.
    if (!seen.insert(offset).second) break;
    if (seen.size() > kMaxSections) break;
    bool is_stream = false;
    auto trailer = offset <= data.size() ? read_section(reader, static_cast<std::size_t>(offset), is_stream)
                                         : std::nullopt;
    if (!trailer) {
      // Only the newest section must be readable. A damaged older one ends the chain quietly,
      // unless the budget ran out.
      if (first || reader.budget.over) return std::unexpected(fail("the cross-reference table is damaged"));
      break;
    }
    if (first) {
      newest = *trailer;
      out.newest_xref_is_stream = is_stream;
      first = false;
    }
    const Obj* prev = get(*trailer, "Prev");
    if (!prev || !prev->int_value() || *prev->int_value() < 0) break;
    offset = static_cast<std::uint64_t>(*prev->int_value());
  }
  if (!newest) return std::unexpected(fail("no trailer"));
  out.trailer = *newest;

  // The first object number free for new objects: one past the highest entry, or Size if that is
  // larger. Highest entry 41 with Size 40 gives 42.
  std::uint64_t next = reader.entries.empty() ? 0 : std::uint64_t{reader.entries.rbegin()->first} + 1;
  if (next > 0xffffffffu) next = 0xffffffffu;
  if (const Obj* size = get(out.trailer, "Size"); size && size->int_value() && *size->int_value() >= 0 &&
                                                  *size->int_value() <= 0xffffffffll)
    next = std::max<std::uint64_t>(next, static_cast<std::uint64_t>(*size->int_value()));
  out.next_number = static_cast<std::uint32_t>(std::min<std::uint64_t>(next, 0xffffffffu));

  const Obj* root = get(out.trailer, "Root");
  std::optional<Obj> catalog = root ? reader.resolve(*root) : std::nullopt;
  if (!catalog || !catalog->dict()) return std::unexpected(fail("no document catalog"));
  out.catalog = *catalog->dict();
  const Obj* pages = get(out.catalog, "Pages");
  if (!pages) return std::unexpected(fail("no page tree"));

  struct Item {
    Obj node;
    Inherited inherited;
    int depth;
  };
  std::vector<Item> stack;
  stack.push_back({*pages, {}, 0});
  // Object numbers of the nodes visited. A node reached twice is refused, whether it is its own
  // ancestor or is listed under two parents.
  std::set<std::uint32_t> met;
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    if (item.depth > 64 || out.sheets.size() >= kMaxSheets)
      return std::unexpected(fail("the page tree is too deep or too large"));
    if (const Ref* r = item.node.ref(); r && !met.insert(r->num).second)
      return std::unexpected(fail("the page tree loops"));
    bool stream = false;
    auto node = reader.resolve(item.node, &stream);
    if (!node || !node->dict()) return std::unexpected(fail("a page is missing"));
    // A page written back as a dictionary would lose the stream's data, and
    // with an object stream every object packed in it.
    if (stream) return std::unexpected(fail("a page object is a stream"));
    const Pairs& dict = *node->dict();
    Inherited inh = item.inherited;
    // Replaces the inherited value only if this node has one of its own; an explicit null counts
    // as absent.
    auto take = [&](std::string_view key, std::shared_ptr<const Obj>& slot) {
      if (const Obj* v = get(dict, key); v && !v->is_null()) slot = std::make_shared<const Obj>(*v);
    };
    take("MediaBox", inh.media_box);
    take("CropBox", inh.crop_box);
    take("Rotate", inh.rotate);
    take("Resources", inh.resources);
    std::optional<Obj> kids;
    if (const Obj* k = get(dict, "Kids")) kids = reader.resolve(*k);
    const Obj* type = get(dict, "Type");
    // A node without Type is judged by whether it has Kids. One with another Type is taken as a
    // page even if Kids is present.
    const bool inner = (type && type->is_name("Pages")) || (!type && kids);
    if (inner) {
      std::size_t n = kids && kids->array() ? kids->array()->size() : 0;
      if (stack.size() + n > kMaxSheets) return std::unexpected(fail("the page tree is too large"));
      // Pushed in reverse because the last item pushed is taken first: kids A, B, C are pushed as
      // C, B, A and come out in page order, each with its whole subtree before the next.
      for (std::size_t i = n; i-- > 0;) stack.push_back({(*kids->array())[i], inh, item.depth + 1});
      continue;
    }
    Sheet sheet;
    sheet.page = dict;
    if (const Obj* uu = get(dict, "UserUnit")) {
      auto v = reader.resolve(*uu);
      auto* n = v ? std::get_if<Obj::Number>(&v->value) : nullptr;
      // Read without the C library's locale: under a decimal comma "1.0"
      // would not read as one.
      const bool one =
          n && quarn_platform::numbers::parse_double(n->text, quarn_platform::numbers::Plus::Allowed) == 1.0;
      if (!one) return std::unexpected(fail("nondefault or invalid UserUnit is not supported"));
    }
    if (const Obj* contents = get(dict, "Contents")) {
      auto v = reader.resolve(*contents);
      if (!v) return std::unexpected(fail("page content is missing"));
      if (v->is_null()) {
        std::erase_if(sheet.page, [](const auto& p) { return p.first == "Contents"; });
      } else if (v->array()) {
        for (const auto& e : *v->array())
          if (!e.ref()) return std::unexpected(fail("a content array must contain stream references"));
        // A referenced array is copied into the page in place of the reference, so the page then
        // holds the list of streams itself.
        std::erase_if(sheet.page, [](const auto& p) { return p.first == "Contents"; });
        sheet.page.emplace_back("Contents", std::move(*v));
      } else if (!(v->dict() && contents->ref())) {
        return std::unexpected(fail("page content must be a stream or an array of streams"));
      }
    }
    auto media = reader.rect(inh.media_box.get());
    // A missing or empty media box falls back to US Letter in points.
    sheet.media_box = media && media->width() > 0 && media->height() > 0 ? *media : Rect{0, 0, 612, 792};
    sheet.crop_box = sheet.media_box;
    if (auto crop = reader.rect(inh.crop_box.get())) {
      // The crop box is cut to the media box: a crop of -10 -10 600 800 on a 612 by 792 page
      // becomes 0 0 600 792. If nothing overlaps, the media box stands.
      Rect c{std::max(crop->left, sheet.media_box.left), std::max(crop->bottom, sheet.media_box.bottom),
             std::min(crop->right, sheet.media_box.right), std::min(crop->top, sheet.media_box.top)};
      if (c.width() > 0 && c.height() > 0) sheet.crop_box = c;
    }
    if (auto r = int_of(reader, inh.rotate.get())) {
      // The added 360 makes negative angles positive: -90 becomes 270, and 450 becomes 90. An
      // angle that is no multiple of 90 counts as 0.
      std::int64_t m = ((*r % 360) + 360) % 360;
      sheet.rotate = m % 90 == 0 ? static_cast<std::uint32_t>(m) : 0;
    }
    if (const Obj* annots = get(dict, "Annots"); annots && !annots->is_null()) {
      auto v = reader.resolve(*annots);
      if (v && v->is_null()) {
      } else if (v && v->array()) {
        sheet.has_annotations = !v->array()->empty();
        for (const auto& a : *v->array()) {
          auto annot = reader.resolve(a);
          bool ok = false;
          // Only an F of exactly 4 passes; a missing F, or one with further bits set such as 68,
          // does not. One failing annotation marks the whole sheet, and submit_with_progress()
          // then refuses the job.
          if (annot && annot->dict())
            if (const Obj* f = get(*annot->dict(), "F")) ok = int_of(reader, f) == 4;
          if (!ok) sheet.annotations_printable = false;
        }
      } else {
        sheet.has_annotations = true;
        sheet.annotations_printable = false;
      }
    }
    bool own_resources = false;
    if (const Obj* res = get(dict, "Resources"); res && !res->is_null()) {
      own_resources = true;
      if (const Ref* r = res->ref()) {
        auto e = reader.entries.find(r->num);
        own_resources = e != reader.entries.end() && e->second.kind != Entry::Kind::Free;
      }
    }
    if (!own_resources) sheet.inherited_resources = inh.resources;
    if (const Ref* r = item.node.ref()) sheet.reference = *r;
    out.sheets.push_back(std::move(sheet));
  }
  // Optional values that fail to resolve are passed over above, so an overrun there could look
  // like a missing attribute. This check keeps such a result from being returned.
  if (reader.budget.over) return std::unexpected(fail("the parser memory budget was exceeded"));
  if (out.sheets.empty()) return std::unexpected(std::string("the print-ready PDF has no pages"));
  return out;
}

}  // namespace weft_print::sheets
