// Print Schema tickets and capabilities as element trees, the job's own
// ticket, paper matching and the checks of the merged ticket.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <set>

#include <unicode/uchar.h>

#include "quarn_platform/utf8.hpp"
#include "quarn_xml/escape.hpp"
#include "quarn_xml/reader.hpp"
#include "weft_print/ticket.hpp"

namespace weft_print {

// These spellings go into the ticket in job_ticket and are looked for again in verify_job_options,
// so one table serves both sides. The return after the switch covers a value outside the
// enumerators, which then counts as one-sided.
std::string_view keyword(Duplex duplex) {
  switch (duplex) {
    case Duplex::OneSided: return "OneSided";
    case Duplex::TwoSidedLongEdge: return "TwoSidedLongEdge";
    case Duplex::TwoSidedShortEdge: return "TwoSidedShortEdge";
  }
  return "OneSided";
}

// Zero copies become 1 and 5000 become 999. job_ticket writes this clamped number and
// verify_job_options compares against the same one; checking the raw count would refuse a ticket
// that kept what it was given.
std::uint32_t clamped_copies(std::uint32_t copies) { return std::clamp<std::uint32_t>(copies, 1, 999); }

}  // namespace weft_print

namespace weft_print::ticket {
namespace {

// Turns the reader's events into an element tree. Ownership runs downwards, from root through
// children, while the open stack holds plain pointers to the elements whose end tag has not come
// yet; its last entry is where text and children go.
class Builder : public quarn_xml::Handler {
 public:
  std::unique_ptr<Element> root;
  std::vector<Element*> open;
  // Namespace declarations reported since the last start tag. They are expected ahead of the start
  // event of the element that carries them, and start hands them over to that element.
  std::vector<std::pair<std::string, std::string>> pending;
  std::size_t nodes = 0;
  bool too_many = false;

  bool namespace_declared(std::string_view prefix, std::string_view uri) override {
    pending.emplace_back(std::string(prefix), std::string(uri));
    return true;
  }
  bool start(quarn_xml::Name name, std::span<const quarn_xml::Attribute> attributes) override {
    // Counting before allocating means element number kMaxNodes + 1 is refused without being
    // built. The flag lets parse tell this refusal from a syntax error.
    if (++nodes > kMaxNodes) {
      too_many = true;
      return false;
    }
    auto e = std::make_unique<Element>();
    e->ns = name.ns;
    e->local = name.local;
    for (const auto& a : attributes) e->attrs.push_back({std::string(a.name.ns), std::string(a.name.local), std::string(a.value)});
    // A moved-from vector has an unspecified content, so the clear below is what guarantees that
    // the next element does not inherit these declarations.
    e->declared = std::move(pending);
    // respell later hands this offset to scan_tag, which needs it to point at the "<" of the tag
    // in the text that was parsed.
    e->start = static_cast<std::size_t>(event_offset());
    pending.clear();
    // The pointer is taken before ownership moves away. It stays good because the element lives on
    // the heap: moving the unique_ptr, or growing the children vector, does not move the element
    // itself.
    Element* raw = e.get();
    if (open.empty()) {
      if (root) return false;
      root = std::move(e);
    } else {
      e->parent = open.back();
      open.back()->children.push_back(std::move(e));
    }
    open.push_back(raw);
    return true;
  }
  bool end(quarn_xml::Name) override {
    open.pop_back();
    return true;
  }
  bool text(std::string_view t) override {
    // Runs of text around child elements are joined into one string, so their position among the
    // children is lost. Text outside the root is dropped.
    if (!open.empty()) open.back()->text += t;
    return true;
  }
};

// Splits at the first colon: "psk:A4" gives "psk" and "A4", while "A4" gives an empty prefix and
// "A4". Both parts are views into the argument and live no longer than it does.
std::pair<std::string_view, std::string_view> split_qname(std::string_view v) {
  auto at = v.find(':');
  if (at == std::string_view::npos) return {{}, v};
  return {v.substr(0, at), v.substr(at + 1)};
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::string_view(" \t\r\n").find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && std::string_view(" \t\r\n").find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// Depth-first search in document order, at any depth below e; e itself is not tested. With a
// keyword the element must also carry that Print Schema name, without one the first element of the
// right type wins.
const Element* first_descendant(const Element& e, std::string_view ns, std::string_view local,
                                std::optional<std::string_view> keyword) {
  for (const auto& c : e.children) {
    if (c->is(ns, local) && (!keyword || named(*c, *keyword))) return c.get();
    if (auto* d = first_descendant(*c, ns, local, keyword)) return d;
  }
  return nullptr;
}

Error refused(std::string_view what) {
  return Error{fmt::format("the printer's driver did not retain the requested {}; nothing was sent", what)};
}

// Maps each namespace to the first prefix met for it, parents before children, since try_emplace
// leaves an existing entry alone. Default declarations are passed over because write_element puts
// namespaces into prefixes and writes no default one.
void collect_prefixes(const Element& e, std::map<std::string, std::string>& by_uri) {
  for (const auto& [prefix, uri] : e.declared)
    if (!prefix.empty()) by_uri.try_emplace(uri, prefix);
  for (const auto& c : e.children) collect_prefixes(*c, by_uri);
}

// Declarations are written on the root alone, for the whole tree, so prefixes must already hold
// what collect_prefixes found below it. A name with no namespace, or one without a known prefix,
// is written bare.
void write_element(const Element& e, const std::map<std::string, std::string>& prefixes, bool root,
                   std::string& out) {
  auto qualified = [&](const std::string& ns, const std::string& local) {
    if (ns.empty()) return local;
    auto it = prefixes.find(ns);
    return it == prefixes.end() ? local : it->second + ":" + local;
  };
  const std::string name = qualified(e.ns, e.local);
  out += "<" + name;
  if (root)
    for (const auto& [uri, prefix] : prefixes) out += fmt::format(" xmlns:{}=\"{}\"", prefix, quarn_xml::escaped(uri, quarn_xml::Quoting::Attribute));
  for (const auto& a : e.attrs) out += fmt::format(" {}=\"{}\"", qualified(a.ns, a.local), quarn_xml::escaped(a.value, quarn_xml::Quoting::Attribute));
  if (e.children.empty() && e.text.empty()) {
    out += "/>";
    return;
  }
  out += ">";
  // Text goes before the children, matching how Builder stores it: one string per element, without
  // a place among them.
  out += quarn_xml::escaped(e.text);
  for (const auto& c : e.children) write_element(*c, prefixes, false, out);
  out += "</" + name + ">";
}

}  // namespace

// Deep copy whose parent links point into the copy, with the top one set to the given parent.
// Prefixes declared on ancestors of the original do not come along, so the caller has to make them
// resolvable from the new place, as with_paper does on its root. The start offset still refers to
// the text the original was parsed from.
std::unique_ptr<Element> clone(const Element& e, const Element* parent) {
  auto c = std::make_unique<Element>();
  c->ns = e.ns;
  c->local = e.local;
  c->attrs = e.attrs;
  c->declared = e.declared;
  c->text = e.text;
  c->parent = parent;
  c->start = e.start;
  for (const auto& child : e.children) c->children.push_back(clone(*child, c.get()));
  return c;
}

namespace {

// The ASCII-case-insensitive prefix test of display names against the
// usual names of a paper size.
bool name_matches(std::string_view display, std::string_view expected) {
  if (display.size() < expected.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Adding 32 turns an ASCII capital into its small letter. Other bytes pass through, so
    // multi-byte UTF-8 characters must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(display[i]) != lower(expected[i])) return false;
  }
  if (display.size() == expected.size()) return true;
  // The character after the prefix decides. "A4 (210 x 297 mm)" matches "A4" because a space
  // follows, but "A40" does not, nor does "Letterhead" match "Letter". The whole code point is
  // decoded so that a non-ASCII letter also counts as a continuation of the word.
  std::size_t pos = expected.size();
  auto cp = quarn_platform::utf8::next(display, pos);
  if (!cp) return true;
  return !u_isalnum(static_cast<UChar32>(*cp));
}

// Sides are in points, the shorter one first, because matching_paper sorts the requested sides the
// same way before comparing. 612 by 792 is 8.5 by 11 inches.
struct NamedSize {
  double short_side, long_side;
  std::vector<std::string_view> names;
};
// Built on first use and shared afterwards. matching_paper stops at the first row that fits, so
// rows must stay further apart than its half-point tolerance.
const std::vector<NamedSize>& size_names() {
  static const std::vector<NamedSize> table = {
      {612, 792, {"Letter", "US Letter"}},   {612, 1008, {"Legal", "US Legal"}},
      {792, 1224, {"Tabloid", "Ledger", "ANSI B"}},
      {419.53, 595.28, {"A5"}},             {595.28, 841.89, {"A4"}},
      {841.89, 1190.55, {"A3"}},            {1190.55, 1683.78, {"A2"}},
      {1683.78, 2383.94, {"A1"}},           {2383.94, 3370.39, {"A0"}},
      {648, 864, {"ARCH A"}},               {864, 1296, {"ARCH B"}},
      {1296, 1728, {"ARCH C"}},             {1728, 2592, {"ARCH D"}},
      {2160, 3024, {"ARCH E1"}},            {2592, 3456, {"ARCH E"}},
      {1224, 1584, {"ANSI C"}},             {1584, 2448, {"ANSI D"}},
      {2448, 3168, {"ANSI E"}},
  };
  return table;
}

}  // namespace

// Looks at attributes without a namespace, so a prefixed one with the same local name is not
// found. The result points into this element's attrs and is invalid once that vector changes.
const Attr* Element::attr(std::string_view local_) const {
  for (const auto& a : attrs)
    if (a.ns.empty() && a.local == local_) return &a;
  return nullptr;
}

// The nearest declaration wins, from this element up through its parents, so the parent links must
// be right for any element added by hand. An empty prefix finds the default namespace if one is
// declared. The view points into the declaring element.
std::optional<std::string_view> Element::resolve(std::string_view prefix) const {
  for (const Element* e = this; e; e = e->parent)
    for (const auto& [p, uri] : e->declared)
      if (p == prefix) return uri;
  // XML binds this prefix by itself, without a declaration in the document.
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  return std::nullopt;
}

std::expected<Document, std::string> parse(std::string_view text) {
  Builder b;
  quarn_xml::Options options;
  options.limits.max_bytes = kMaxBytes;
  options.limits.max_depth = 64;
  auto done = quarn_xml::read(text, b, options);
  // Tested before the reader's own result: Builder ends the read by returning false, and this
  // message names the real cause.
  if (b.too_many) return std::unexpected(fmt::format("the print ticket has more than {} elements", kMaxNodes));
  if (!done) return std::unexpected(done.error().message());
  if (!b.root) return std::unexpected(std::string("the print ticket has no root element"));
  return Document{std::move(b.root)};
}

std::string serialize(const Element& element) {
  // Needs two passes, because the root tag is written first yet has to declare prefixes found
  // anywhere below it.
  std::map<std::string, std::string> prefixes;
  collect_prefixes(element, prefixes);
  std::string out;
  write_element(element, prefixes, true, out);
  return out;
}

// True when the name attribute is a qualified name in the Print Schema keywords namespace with
// this local part. The prefix is resolved, not compared, so "psk:A4" and "k:A4" are equal if both
// prefixes are bound to that namespace.
bool named(const Element& element, std::string_view kw) {
  const Attr* name = element.attr("name");
  if (!name) return false;
  auto [prefix, local] = split_qname(name->value);
  // An unprefixed name is refused here, before resolve could match its empty prefix to a default
  // namespace.
  if (name->value.find(':') == std::string::npos || local != kw) return false;
  auto ns = element.resolve(prefix);
  return ns && *ns == kPsk;
}

// Finds the first psf element of this kind and keyword below the given one, then the first Value
// inside it. A missing element, an empty value, a minus sign or a number over 32 bits all give no
// value: "+5" reads as 5, "-5" and "4294967296" as nothing.
std::optional<std::uint32_t> integer(const Element& element, std::string_view kind, std::string_view kw) {
  const Element* holder = first_descendant(element, kPsf, kind, kw);
  if (!holder) return std::nullopt;
  const Element* value = first_descendant(*holder, kPsf, "Value", std::nullopt);
  if (!value) return std::nullopt;
  std::string_view t = trim(value->text);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so v is below 2^32 before every multiplication and the 64-bit sum
    // cannot overflow however long the digits run.
    if (v > 0xffffffffu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

// Tests direct children of the root, so a feature nested in another one is not found. With
// duplicates the first counts.
const Element* feature(const Element& root, std::string_view kw) {
  for (const auto& c : root.children)
    if (c->is(kPsf, "Feature") && named(*c, kw)) return c.get();
  return nullptr;
}

// Accepts null so that it can wrap feature directly. The first Option is taken as the choice,
// which fits a ticket; in capabilities the options are the list on offer.
const Element* selected(const Element* f) {
  if (!f) return nullptr;
  for (const auto& c : f->children)
    if (c->is(kPsf, "Option")) return c.get();
  return nullptr;
}

// Checks the merged ticket's paper, orientation and scaling before anything is sent. rw and rh are
// in micrometres, the unit of the ticket's media size. On success it returns the size the ticket
// states, which may differ slightly from the request and keeps the ticket's own order of sides.
std::expected<std::pair<std::uint32_t, std::uint32_t>, Error> verify_ticket(std::string_view text,
                                                                             std::uint32_t rw, std::uint32_t rh,
                                                                             bool landscape) {
  auto doc = parse(text);
  if (!doc) return std::unexpected(Error{doc.error()});
  const Element& root = *doc->root;
  const Element* media = feature(root, "PageMediaSize");
  if (!media) return std::unexpected(Error{"the printer's driver did not confirm the paper size; nothing was sent"});
  auto w = integer(*media, "ScoredProperty", "MediaSizeWidth");
  auto h = integer(*media, "ScoredProperty", "MediaSizeHeight");
  if (!w || !h || *w == 0 || *h == 0)
    return std::unexpected(Error{"the printer's driver gave a paper without a size (a roll?); nothing was sent"});
  // The larger is reduced by the smaller, as an unsigned difference the other way round would
  // wrap. A quarter of a millimetre is let through for rounding.
  auto near = [](std::uint32_t a, std::uint32_t b) { return (a > b ? a - b : b - a) <= 250; };
  // Both sides must fit within one pairing, straight or swapped. A request of 297000 by 210000
  // passes against a ticket of 210000 by 297000; the turn of the page is judged separately by the
  // orientation below.
  if (!((near(rw, *w) && near(rh, *h)) || (near(rh, *w) && near(rw, *h))))
    return std::unexpected(
        Error{"the printer's driver changed the paper size; nothing was sent (choose a paper size it has)"});
  const Element* orient = selected(feature(root, "PageOrientation"));
  if (!orient || !named(*orient, landscape ? "Landscape" : "Portrait"))
    return std::unexpected(Error{"the printer's driver changed the orientation; nothing was sent"});
  // A ticket without the feature passes. If it is there, one of its options must be None.
  if (const Element* scaling = feature(root, "PageScaling")) {
    bool none = false;
    for (const auto& c : scaling->children) {
      if (!c->is(kPsf, "Option")) continue;
      const Attr* n = c->attr("name");
      if (!n) continue;
      // Compares what follows the last colon and ignores the namespace, because with_paper may
      // have copied in a None option that the printer defines under a prefix of its own.
      auto at = n->value.rfind(':');
      none |= (at == std::string::npos ? n->value : n->value.substr(at + 1)) == "None";
    }
    if (!none) return std::unexpected(Error{"the printer's driver would scale the sheets; nothing was sent"});
  }
  return std::pair{*w, *h};
}

// Compares the merged ticket with what job_ticket asked for. The Offered values say what the
// printer has, and excuse a few settings whose loss changes nothing on paper.
std::expected<void, Error> verify_job_options(std::string_view text, const Job& job, std::size_t sheets,
                                              Offered two_sided, Offered grayscale, Offered collation) {
  auto doc = parse(text);
  if (!doc) return std::unexpected(Error{doc.error()});
  const Element& root = *doc->root;
  const std::uint32_t c = clamped_copies(job.copies);
  // A ticket without the parameter gives an empty optional, which is unequal to any number and so
  // is refused as well.
  if (integer(root, "ParameterInit", "JobCopiesAllDocuments") != c) return std::unexpected(refused("copy count"));
  // With a single sheet or a single copy both orders give the same stack, so the setting is not
  // checked.
  if (sheets >= 2 && c >= 2) {
    const Element* opt = selected(feature(root, "DocumentCollate"));
    const bool kept = opt && named(*opt, job.collate ? "Collated" : "Uncollated");
    // Uncollated may go missing when the printer has no collation to turn off. A lost request for
    // collated copies is refused in any case.
    if (!kept && !(!job.collate && collation == Offered::No)) return std::unexpected(refused("collation"));
  }
  // An unset duplex was not written by job_ticket, so there is nothing to hold the driver to. A
  // one-sided request is also met by a printer without the feature.
  if (job.duplex && !(*job.duplex == Duplex::OneSided && two_sided == Offered::No)) {
    const Element* opt = selected(feature(root, "JobDuplexAllDocumentsContiguously"));
    if (!opt || !named(*opt, keyword(*job.duplex))) return std::unexpected(refused("simplex/duplex setting"));
  }
  // job_ticket asks for Monochrome, but a driver may answer with Grayscale, and either will do.
  // The check is skipped just for a printer known to offer neither.
  if (job.grayscale && grayscale != Offered::No) {
    const Element* opt = selected(feature(root, "PageOutputColor"));
    if (!opt || !(named(*opt, "Monochrome") || named(*opt, "Grayscale"))) return std::unexpected(refused("grayscale"));
  }
  return {};
}

// Judges from a ticket which sides a job would use, and answers Unknown as soon as a setting could
// change how pages fall on sheets: an unrecognised duplex option, several pages per sheet, binding
// or stapling. Such a return outranks a two-sided setting already seen.
Sides one_job_sides(std::string_view text) {
  auto doc = parse(text);
  if (!doc) return Sides::Unknown;
  // Job and document duplex may both be present, and one two-sided setting is enough: OneSided for
  // the job with TwoSidedLongEdge for the document gives TwoSided.
  bool two = false;
  for (const auto& f : doc->root->children) {
    if (!f->is(kPsf, "Feature")) continue;
    if (named(*f, "JobDuplexAllDocumentsContiguously") || named(*f, "DocumentDuplex")) {
      const Element* opt = selected(f.get());
      if (opt && named(*opt, "OneSided")) continue;
      if (opt && (named(*opt, "TwoSidedLongEdge") || named(*opt, "TwoSidedShortEdge"))) {
        two = true;
        continue;
      }
      return Sides::Unknown;
    }
    if (named(*f, "JobNUpAllDocumentsContiguously") || named(*f, "DocumentNUp")) {
      // A missing count passes; two or more pages per sheet leave the answer unknown.
      auto n = integer(*f, "ScoredProperty", "PagesPerSheet");
      if (n && *n > 1) return Sides::Unknown;
    }
    if (named(*f, "JobBindAllDocuments") || named(*f, "DocumentBinding") || named(*f, "JobStapleAllDocuments") ||
        named(*f, "DocumentStaple")) {
      const Element* opt = selected(f.get());
      if (!opt || !named(*opt, "None")) return Sides::Unknown;
    }
  }
  return two ? Sides::TwoSided : Sides::OneSided;
}

// Goes through all matching features, not just the first, and stops at the first option that
// passes. The test is a plain function pointer, so a lambda given here cannot capture anything.
bool offered(const Element& root, std::initializer_list<std::string_view> features,
             bool (*test)(const Element& option)) {
  for (const auto& f : root.children) {
    if (!f->is(kPsf, "Feature")) continue;
    bool match = false;
    for (auto kw : features) match |= named(*f, kw);
    if (!match) continue;
    for (const auto& o : f->children)
      if (o->is(kPsf, "Option") && test(*o)) return true;
  }
  return false;
}

Offers offers(std::string_view capabilities) {
  auto doc = parse(capabilities);
  // Text that does not parse, or whose root is something other than capabilities, gives a default
  // Offers instead of three answers of No drawn from nothing.
  if (!doc || !doc->root->is(kPsf, "PrintCapabilities")) return {};
  auto yes = [](bool b) { return b ? Offered::Yes : Offered::No; };
  const Element& root = *doc->root;
  // For duplex any option counts, even a lone OneSided, so Yes there means that the printer has
  // the feature. two_sided below is the one that looks for a real two-sided option.
  return Offers{
      yes(offered(root, {"JobDuplexAllDocumentsContiguously", "DocumentDuplex"}, [](const Element&) { return true; })),
      yes(offered(root, {"PageOutputColor"},
                  [](const Element& o) { return named(o, "Monochrome") || named(o, "Grayscale"); })),
      yes(offered(root, {"DocumentCollate"}, [](const Element& o) { return named(o, "Collated"); })),
  };
}

std::optional<bool> two_sided(std::string_view capabilities) {
  auto doc = parse(capabilities);
  // Capabilities that were read but say nothing readable offer no
  // two-sided printing; only an unreachable printer leaves it unknown.
  if (!doc) return false;
  const Element* f = feature(*doc->root, "JobDuplexAllDocumentsContiguously");
  if (!f) return false;
  for (const auto& o : f->children) {
    if (!o->is(kPsf, "Option")) continue;
    const Attr* n = o->attr("name");
    // The start of the local name is compared, which covers both the long-edge and the short-edge
    // keyword, whatever the prefix.
    if (n && split_qname(n->value).second.starts_with("TwoSided")) return true;
  }
  return false;
}

// A point is 1/72 inch and an inch 25400 micrometres, so 612 points give 215900.
std::uint32_t micrometres(double points) {
  double um = std::round(points * 25400.0 / 72.0);
  // Written as a negation so that NaN, which fails every comparison, gives 0 together with zero
  // and negative sizes.
  if (!(um > 0)) return 0;
  // Converting a double that does not fit the integer type is undefined behaviour, hence the cap
  // before the cast.
  return um >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(um);
}

// Lists the papers of a capabilities tree in its own order. Each Paper points at its Option inside
// that tree, so the tree must outlive the list and whatever with_paper does with an entry.
std::vector<Paper> papers(const Element& root) {
  std::vector<Paper> out;
  const Element* f = feature(root, "PageMediaSize");
  if (!f) return out;
  for (const auto& o : f->children) {
    if (!o->is(kPsf, "Option")) continue;
    Paper p;
    p.option = o.get();
    auto w = integer(*o, "ScoredProperty", "MediaSizeWidth");
    auto h = integer(*o, "ScoredProperty", "MediaSizeHeight");
    // An option without a fixed width and height, such as a custom size that leaves them to
    // parameters, cannot be matched by size and is left out.
    if (!w || !h) continue;
    p.width_um = *w;
    p.height_um = *h;
    if (const Attr* n = o->attr("name")) {
      auto [prefix, local] = split_qname(n->value);
      auto ns = o->resolve(prefix);
      // Marks a name from the standard keywords, as opposed to one the printer defines itself;
      // matching_paper prefers these.
      p.keyword = n->value.find(':') != std::string::npos && ns && *ns == kPsk;
    }
    for (const auto& c : o->children)
      if (c->is(kPsf, "Property") && named(*c, "DisplayName"))
        if (const Element* v = first_descendant(*c, kPsf, "Value", std::nullopt)) p.display_name = v->text;
    out.push_back(std::move(p));
  }
  return out;
}

// Returns the index of the best paper for a size in points, whichever way round it is given, or
// nothing if no paper lies within 250 micrometres on both sides. 612 by 792 becomes 215900 by
// 279400, so a paper of 216000 by 279000 is out: its long side is 400 off.
std::optional<std::size_t> matching_paper(const std::vector<Paper>& list, double width, double height) {
  // Each side on its own: min and max pass a NaN over, so (612, NaN) would
  // otherwise look like a 612-point square.
  const auto usable = [](double side) { return side > 0 && std::isfinite(side) && side <= 14400; };
  if (!usable(width) || !usable(height)) return std::nullopt;
  const double s = std::min(width, height), l = std::max(width, height);
  const std::uint32_t su = micrometres(s), lu = micrometres(l);
  std::vector<std::string_view> expected;
  // Half a point of slack lets rounded sizes find their row: 595 by 842 is within 0.28 and 0.11 of
  // A4. A size without a row leaves expected empty, and then no candidate earns the name
  // preference.
  for (const auto& row : size_names())
    if (std::abs(row.short_side - s) <= 0.5 && std::abs(row.long_side - l) <= 0.5) {
      expected = row.names;
      break;
    }
  // One paper close enough in size, with the three things it is ranked by. The index refers to the
  // caller's list.
  struct Candidate {
    std::size_t index;
    bool name, kw;
    std::uint32_t score;
  };
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Paper& p = list[i];
    const std::uint32_t ps = std::min(p.width_um, p.height_um), pl = std::max(p.width_um, p.height_um);
    // The sides of the paper are sorted too, so a paper listed in landscape still compares short
    // with short and long with long.
    const std::uint32_t ds = su > ps ? su - ps : ps - su, dl = lu > pl ? lu - pl : pl - lu;
    if (std::max(ds, dl) > 250) continue;
    bool name = false;
    if (p.display_name)
      for (auto e : expected) name |= name_matches(*p.display_name, e);
    candidates.push_back({i, name, p.keyword, ds + dl});
  }
  // A familiar display name beats a standard keyword, and that beats a closer size. A paper called
  // "Letter" that is 100 micrometres off thus wins over an exact one with an unknown name. Full
  // ties keep the printer's order, for which the sort has to be stable.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.name != b.name) return a.name;
    if (a.kw != b.kw) return a.kw;
    return a.score < b.score;
  });
  if (candidates.empty()) return std::nullopt;
  return candidates.front().index;
}

// Writes the job's wishes without a paper, which with_paper adds. Duplex and grayscale appear just
// when the job asks for them, and verify_job_options likewise leaves them unchecked when it does
// not. A setting added here needs its counterpart in the checks.
std::string job_ticket(const Job& job, bool landscape) {
  std::string t = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<psf:PrintTicket version=\"1\" xmlns:psf=\"{}\" xmlns:psk=\"{}\" "
      "xmlns:xsi=\"{}\" xmlns:xsd=\"{}\">",
      kPsf, kPsk, kXsi, kXsd);
  // Both names go in unescaped, so pass fixed keywords and no text from outside.
  auto feature_line = [&](std::string_view name, std::string_view option) {
    t += fmt::format("\n <psf:Feature name=\"psk:{}\"><psf:Option name=\"psk:{}\"/></psf:Feature>", name, option);
  };
  t += fmt::format(
      "\n <psf:ParameterInit name=\"psk:JobCopiesAllDocuments\"><psf:Value xsi:type=\"xsd:integer\">{}</psf:Value>"
      "</psf:ParameterInit>",
      clamped_copies(job.copies));
  feature_line("DocumentCollate", job.collate ? "Collated" : "Uncollated");
  if (job.duplex) feature_line("JobDuplexAllDocumentsContiguously", keyword(*job.duplex));
  if (job.grayscale) feature_line("PageOutputColor", "Monochrome");
  // Written for every job, since verify_ticket refuses a ticket whose scaling feature has no None.
  feature_line("PageScaling", "None");
  feature_line("PageOrientation", landscape ? "Landscape" : "Portrait");
  t += "\n</psf:PrintTicket>";
  return t;
}

namespace {

// The namespace and local part of an element's name attribute; empty when
// it has none or its prefix is not declared.
std::pair<std::string, std::string> qualified_name(const Element& e) {
  const Attr* name = e.attr("name");
  if (!name) return {};
  auto [prefix, local] = split_qname(name->value);
  // The prefix is replaced by its namespace so that names from the ticket and from the
  // capabilities compare equal even when the two documents spell their prefixes differently.
  // Unlike named, this also takes a name without a colon, through the default namespace.
  auto ns = e.resolve(prefix);
  if (!ns) return {};
  return {std::string(*ns), std::string(local)};
}

// The parameters an option refers to, each once, in document order.
void referenced_parameters(const Element& e, std::vector<std::pair<std::string, std::string>>& out) {
  for (const auto& c : e.children) {
    if (c->is(kPsf, "ParameterRef")) {
      auto name = qualified_name(*c);
      // Names that did not resolve come back empty and are skipped. The linear search keeps the
      // order of first appearance; an option refers to few parameters.
      if (!name.second.empty() && std::find(out.begin(), out.end(), name) == out.end())
        out.push_back(std::move(name));
    }
    referenced_parameters(*c, out);
  }
}

}  // namespace

// Adds the chosen paper to a ticket, together with the parameters it refers to and the printer's
// own way of not scaling, and returns the new text. paper.option must point into a live tree, and
// caps should be the tree it came from, as the definitions and prefixes are taken from there.
std::expected<std::string, Error> with_paper(std::string_view text, const Element& caps, const Paper& paper) {
  auto doc = parse(text);
  if (!doc) return std::unexpected(Error{"Invalid xml"});
  Element& root = *doc->root;
  auto media = std::make_unique<Element>();
  media->ns = kPsf;
  media->local = "Feature";
  media->attrs.push_back({"", "name", "psk:PageMediaSize"});
  media->parent = &root;
  // The copy gets its new parent at once, so that its names resolve through the ticket's root when
  // the tree is searched further down.
  media->children.push_back(clone(*paper.option, media.get()));
  root.children.push_back(std::move(media));
  // A paper that leaves a value to a parameter (a custom size, a margin)
  // reaches the driver with that parameter at the capabilities' default,
  // as the driver would start it; a parameter the ticket sets already keeps
  // the ticket's value.
  std::vector<std::pair<std::string, std::string>> refs;
  referenced_parameters(*paper.option, refs);
  for (const auto& ref : refs) {
    const bool set = std::any_of(root.children.begin(), root.children.end(), [&](const auto& c) {
      return c->is(kPsf, "ParameterInit") && qualified_name(*c) == ref;
    });
    if (set) continue;
    const Element* def = nullptr;
    for (const auto& c : caps.children)
      if (c->is(kPsf, "ParameterDef") && qualified_name(*c) == ref) def = c.get();
    // A parameter without a definition, or without a default value below, is left out of the
    // ticket and not guessed.
    if (!def) continue;
    const Element* value = nullptr;
    for (const auto& c : def->children)
      if (c->is(kPsf, "Property") &&
          qualified_name(*c) == std::pair<std::string, std::string>{kPsf, "DefaultValue"})
        value = first_descendant(*c, kPsf, "Value", std::nullopt);
    if (!value) continue;
    auto init = std::make_unique<Element>();
    init->ns = kPsf;
    init->local = "ParameterInit";
    // The attribute must exist here: def was chosen because its name resolved to a non-empty one.
    // It is copied with the prefix the capabilities use, which the last step declares on the root.
    init->attrs.push_back({"", "name", def->attr("name")->value});
    init->parent = &root;
    init->children.push_back(clone(*value, init.get()));
    root.children.push_back(std::move(init));
  }
  // Takes the None option as the printer spells it, in whichever namespace, because the copy may
  // carry details that the bare line from job_ticket lacks.
  const Element* none = nullptr;
  if (const Element* f = feature(caps, "PageScaling"))
    for (const auto& o : f->children)
      if (const Attr* n = o->attr("name"); o->is(kPsf, "Option") && n && split_qname(n->value).second == "None")
        none = o.get();
  if (none) {
    // The old feature goes only once a replacement is at hand; if the capabilities list no None,
    // the ticket keeps its own scaling line. Removing it first also prevents two scaling features
    // side by side.
    std::erase_if(root.children, [](const auto& c) { return c->is(kPsf, "Feature") && named(*c, "PageScaling"); });
    auto scaling = std::make_unique<Element>();
    scaling->ns = kPsf;
    scaling->local = "Feature";
    scaling->attrs.push_back({"", "name", "psk:PageScaling"});
    scaling->parent = &root;
    scaling->children.push_back(clone(*none, scaling.get()));
    root.children.push_back(std::move(scaling));
  }
  // Prefixes the copied options use must be declared on the root.
  std::map<std::string, std::string> declared;
  collect_prefixes(caps, declared);
  // The map runs from namespace to prefix, while declared holds prefix first, hence the swapped
  // order. A prefix the root already declares is left as it is.
  for (const auto& [uri, prefix] : declared) {
    bool have = false;
    for (const auto& d : root.declared) have |= d.first == prefix;
    if (!have) root.declared.emplace_back(prefix, uri);
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + serialize(root);
}

namespace {

// Namespaces that belong to the Print Schema or to XML itself. vendor_prefixes leaves them out, so
// respell does not rename their prefixes.
bool standard_namespace(std::string_view uri) {
  return uri == kPsf || uri == kPsk || uri == kXsi || uri == kXsd || uri == "http://www.w3.org/XML/1998/namespace";
}

// One attribute of a start tag as written: its raw name and where its value
// lies in the text (between the quotes).
struct RawAttr {
  std::string_view name;
  std::size_t value_start, value_end;
};

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The attributes of the start tag at `pos` and the offset just past its
// ">"; none when the tag does not read.
std::optional<std::pair<std::vector<RawAttr>, std::size_t>> scan_tag(std::string_view text, std::size_t pos) {
  // The scan works on the raw text because the tree does not keep where attributes were written,
  // and respell needs those places for its edits.
  if (pos >= text.size() || text[pos] != '<') return std::nullopt;
  std::size_t i = pos + 1;
  while (i < text.size() && !xml_space(text[i]) && text[i] != '>' && text[i] != '/') ++i;
  std::vector<RawAttr> attrs;
  while (i < text.size()) {
    while (i < text.size() && xml_space(text[i])) ++i;
    if (i >= text.size()) return std::nullopt;
    if (text[i] == '>') return std::pair{attrs, i + 1};
    if (text[i] == '/') {
      if (i + 1 < text.size() && text[i + 1] == '>') return std::pair{attrs, i + 2};
      return std::nullopt;
    }
    const std::size_t name_start = i;
    while (i < text.size() && !xml_space(text[i]) && text[i] != '=') ++i;
    const std::string_view name = text.substr(name_start, i - name_start);
    while (i < text.size() && xml_space(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') return std::nullopt;
    ++i;
    while (i < text.size() && xml_space(text[i])) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return std::nullopt;
    const char quote = text[i];
    // Searching for the same quote that opened the value lets a ">" or the other kind of quote
    // stand inside it without ending the tag.
    const std::size_t end = text.find(quote, i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    // The range covers the value as written, with entities still unexpanded, and so can differ
    // from the value in the tree.
    attrs.push_back({name, i + 1, end});
    i = end + 1;
  }
  return std::nullopt;
}

// Visits the element first and then its descendants, in document order.
void each_element(const Element& e, const std::function<void(const Element&)>& fn) {
  fn(e);
  for (const auto& c : e.children) each_element(*c, fn);
}

}  // namespace

// Root declarations alone, in the order written. The order matters to respell, which takes the
// first prefix bound to a namespace.
std::vector<std::pair<std::string, std::string>> vendor_prefixes(const Document& document) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [prefix, uri] : document.root->declared)
    if (!prefix.empty() && !standard_namespace(uri)) out.emplace_back(prefix, uri);
  return out;
}

std::vector<std::pair<std::size_t, std::string>> declared_prefixes(std::string_view text, std::size_t tag_start) {
  std::vector<std::pair<std::size_t, std::string>> out;
  auto tag = scan_tag(text, tag_start);
  if (!tag) return out;
  // Each name is a view into text, so the pointer difference is its offset, and 6 skips "xmlns:".
  // In a text starting with <a xmlns:v="u"> the name begins at 3 and the prefix at 9.
  for (const auto& a : tag->first)
    if (a.name.starts_with("xmlns:"))
      out.emplace_back(static_cast<std::size_t>(a.name.data() - text.data()) + 6, std::string(a.name.substr(6)));
  return out;
}

// Recognises an element whose xsi:type says that its text is itself a qualified name, so that a
// prefix in the text matters as much as one in an attribute. The type's own prefix is ignored.
bool is_qname_value(const Element& element) {
  for (const auto& a : element.attrs) {
    if (a.ns != kXsi || a.local != "type") continue;
    auto at = a.value.rfind(':');
    if ((at == std::string::npos ? a.value : a.value.substr(at + 1)) == "QName") return true;
  }
  return false;
}

// Checks the places where a prefix hides in a value and the XML reader has no reason to look: name
// and constrained attributes, and text typed as QName. A value without a colon passes.
bool prefixes_resolve(const Document& document) {
  bool ok = true;
  auto check = [&](const Element& e, std::string_view value) {
    if (value.find(':') == std::string_view::npos) return;
    if (!e.resolve(value.substr(0, value.find(':')))) ok = false;
  };
  each_element(*document.root, [&](const Element& e) {
    for (const auto& a : e.attrs)
      if (a.local == "name" || a.local == "constrained") check(e, a.value);
    if (is_qname_value(e)) check(e, trim(e.text));
  });
  return ok;
}

// Renames vendor prefixes in the merged ticket to those the printer's default ticket uses for the
// same namespaces. If the default binds ns0 where the ticket has v, "v:Tray" becomes "ns0:Tray".
// The edits are spliced into the text, so all other bytes stay as they were. Whenever the outcome
// is in doubt the input comes back unchanged, so a caller gets a usable string either way but no
// sign of which it was.
std::string respell(std::string_view merged, std::string_view printer_default) {
  const std::string unchanged(merged);
  if (!quarn_platform::utf8::valid(merged) || !quarn_platform::utf8::valid(printer_default)) return unchanged;
  auto input = parse(merged);
  auto base = parse(printer_default);
  if (!input || !base) return unchanged;
  const auto ours = vendor_prefixes(*input);
  const auto theirs = vendor_prefixes(*base);
  std::map<std::string, std::string> renames;  // old -> new
  for (const auto& [prefix, uri] : ours)
    for (const auto& [p, u] : theirs)
      if (u == uri) {
        // The first prefix the default ticket binds to this namespace settles it. If it is already
        // the same there is nothing to rename, and the loop still stops.
        if (p != prefix) renames[prefix] = p;
        break;
      }
  if (renames.empty()) return unchanged;
  const Element& root = *input->root;
  // The root's prefixes as they would be after renaming must stay distinct. With a and b declared,
  // renaming just a to b would declare b twice, so nothing is changed. Swapping the two is fine,
  // because the edits are all located in the original text.
  std::set<std::string> after;
  for (const auto& [prefix, uri] : root.declared) {
    const auto it = renames.find(prefix);
    if (!after.insert(it == renames.end() ? prefix : it->second).second) return unchanged;
  }
  // Old and new prefixes are both of concern: if an inner element declares either one again, the
  // same spelling means something else there and a plain replacement would change the meaning.
  std::set<std::string> involved, renamed_uris;
  for (const auto& [from, to] : renames) {
    involved.insert(from);
    involved.insert(to);
    for (const auto& [prefix, uri] : root.declared)
      if (prefix == from) renamed_uris.insert(uri);
  }
  // Set inside the visitors, which cannot return from respell themselves, and read after each
  // walk.
  bool doubt = false;
  each_element(root, [&](const Element& e) {
    if (&e != &root)
      for (const auto& [prefix, uri] : e.declared)
        if (involved.count(prefix)) doubt = true;
    // The splices below touch values and root declarations but not the names of elements or
    // attributes. If such a name uses a renamed namespace, its prefix would be left behind without
    // a declaration.
    if (renamed_uris.count(e.ns)) doubt = true;
    for (const auto& a : e.attrs)
      if (renamed_uris.count(a.ns)) doubt = true;
  });
  if (doubt) return unchanged;

  // A byte range of merged and its replacement. Offsets refer to the original text, so collecting
  // an edit does not shift the others.
  struct Splice {
    std::size_t start, end;
    std::string with;
  };
  std::vector<Splice> edits;
  // Replaces the prefix of one value, after any leading blanks, and leaves the rest alone. For
  // "v:Tray" at offset 10 with v renamed the edit covers 10 to 11. Including the colon in the
  // comparison keeps v from matching "v2:Tray", so at most one rename applies.
  auto prefix_edit = [&](std::size_t at, std::size_t end) {
    std::size_t i = at;
    while (i < end && xml_space(merged[i])) ++i;
    for (const auto& [from, to] : renames)
      if (merged.substr(i, from.size() + 1) == from + ":" && i + from.size() < end) {
        edits.push_back({i, i + from.size(), to});
        return;
      }
  };
  for (const auto& [pos, prefix] : declared_prefixes(merged, root.start))
    if (auto it = renames.find(prefix); it != renames.end()) edits.push_back({pos, pos + prefix.size(), it->second});
  // Declarations were handled above for the root, the one place they may occur for these prefixes.
  // This walk collects the values that hold qualified names.
  each_element(root, [&](const Element& e) {
    auto tag = scan_tag(merged, e.start);
    if (!tag) {
      doubt = true;
      return;
    }
    for (const auto& raw : tag->first) {
      const auto colon = raw.name.find(':');
      const std::string_view local = colon == std::string_view::npos ? raw.name : raw.name.substr(colon + 1);
      bool xsi = false;
      const bool declaration = raw.name == "xmlns" || raw.name.starts_with("xmlns:");
      // The attribute's prefix is resolved at this element, so schema-instance attributes are
      // recognised however the ticket spells that prefix. Their values, such as a type, can carry
      // a vendor prefix too.
      if (colon != std::string_view::npos && !declaration)
        xsi = e.resolve(raw.name.substr(0, colon)) == std::optional<std::string_view>(kXsi);
      // The local name decides, whatever the attribute's prefix.
      if (xsi || (!declaration && (local == "name" || local == "constrained")))
        prefix_edit(raw.value_start, raw.value_end);
    }
    if (is_qname_value(e)) {
      // The text of the element runs from the end of its start tag to the next "<". prefix_edit
      // skips the blanks in front, as trim does when prefixes_resolve reads the same text.
      const std::size_t end = merged.find('<', tag->second);
      if (end == std::string_view::npos) {
        doubt = true;
        return;
      }
      prefix_edit(tag->second, end);
    }
  });
  if (doubt) return unchanged;
  // Edits were gathered with the declarations first, but the copy below moves forward through the
  // text once and needs them in order of position.
  std::sort(edits.begin(), edits.end(), [](const Splice& a, const Splice& b) { return a.start < b.start; });
  std::string out;
  std::size_t at = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, and a cut in front of one would split
  // it. The end of the text is a valid place to cut.
  auto inside_char = [&](std::size_t p) {
    return p < merged.size() && (static_cast<unsigned char>(merged[p]) & 0xC0) == 0x80;
  };
  for (const auto& e : edits) {
    // A start before the end of the previous edit means that two edits overlap, and applying both
    // would garble the text.
    if (e.start < at || inside_char(e.start) || inside_char(e.end)) return unchanged;
    out.append(merged.substr(at, e.start - at));
    out += e.with;
    at = e.end;
  }
  out.append(merged.substr(at));
  auto result = parse(out);
  if (!result) return unchanged;
  // The last check reads the new text afresh: the vendor declarations must be the old ones with
  // the renames applied, in any order, and each prefix used in a value must still resolve.
  // Otherwise the unchanged ticket is returned.
  auto wanted = ours;
  for (auto& [prefix, uri] : wanted)
    if (auto it = renames.find(prefix); it != renames.end()) prefix = it->second;
  auto got = vendor_prefixes(*result);
  std::sort(wanted.begin(), wanted.end());
  std::sort(got.begin(), got.end());
  if (got != wanted || !prefixes_resolve(*result)) return unchanged;
  return out;
}

// A ticket that asks for nothing. It binds the same four prefixes as job_ticket but has no XML
// declaration in front.
std::string empty_ticket() {
  return fmt::format("<psf:PrintTicket version=\"1\" xmlns:psf=\"{}\" xmlns:psk=\"{}\" xmlns:xsi=\"{}\" xmlns:xsd=\"{}\"/>",
                     kPsf, kPsk, kXsi, kXsd);
}

}  // namespace weft_print::ticket
