// Annotations, links and file-attachment annotations of all pages in one
// walk, and the terminal fields of a form-field tree.

#include "quarn_render/inspect/annotations.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>

#include "inspect/text_util.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_cos/fingerprint.hpp"
#include "quarn_cos/private_keys.hpp"

namespace quarn_render::inspect {

namespace private_keys = quarn_cos::private_keys;

namespace {

using structure::Object;

constexpr std::uint64_t kAnnotationMemory = 67108864;  // 64 MiB
constexpr std::uint32_t kFieldDepth = 32;
// The pages whose /Annots are read ahead at once.
constexpr std::size_t kAheadChunk = 2048;
// The object numbers the walk's bits cover (2 MiB of them at most).
constexpr std::size_t kListedBits = std::size_t{1} << 24;
// What a link is read for, and what tells a widget whose field the form
// leaves out: the walks over every page's annotations read no more of the
// links and of the other annotations they pass over.
constexpr std::string_view kAnnotationGlance[] = {"Subtype", "Rect", "Dest", "A", "FT", "T", "Parent"};

// A number as it stands: a reference or anything else reads as 0.
float plain_number(const Object& o) {
  if (o.kind() == Object::Kind::Integer) return static_cast<float>(*o.as_int());
  if (o.kind() == Object::Kind::Real) return static_cast<float>(*o.as_f64());
  return 0;
}

// IEEE total order key: -NaN < -inf < ... < -0 < +0 < ... < inf < NaN.
std::int32_t total_order(float f) {
  auto i = std::bit_cast<std::int32_t>(f);
  return i ^ ((i >> 31) & 0x7fffffff);
}

// A /DA operand as a number; a token that is not one counts as 0.
float parse_float(std::string_view s) {
  float v = 0;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return 0;
  return v;
}

std::vector<std::string_view> split_space(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < s.size()) {
    while (i < s.size() && space(s[i])) ++i;
    std::size_t j = i;
    while (j < s.size() && !space(s[j])) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string normalise_breaks(std::string s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// An annotation written directly in its array is known by its fingerprint,
// taken of its reals at single precision whichever way the view hands them
// out, so that it does not depend on the view.
std::uint64_t fingerprint(const Object& element) {
  if (auto narrowed = structure::convert(element, 0, structure::Reals::Narrowed))
    return quarn_cos::fingerprint::of(*narrowed);
  return quarn_cos::fingerprint::of(element);
}

std::uint64_t charge_of(const model::Annotation& a) {
  std::uint64_t c = 320 + a.subtype.size();
  for (const auto* t : {&a.author, &a.contents, &a.modified, &a.name, &a.reply_to_name, &a.state, &a.intent})
    if (*t) c += (*t)->size();
  return c + 32 * a.quads.size() + 8 * a.points.size();
}

}  // namespace

namespace annotations {

model::Rect4 rect4(const Object& object) {
  const auto* arr = object.as_array();
  if (!arr || arr->size() != 4) return {0, 0, 0, 0};
  float v[4];
  for (std::size_t i = 0; i < 4; ++i) v[i] = plain_number((*arr)[i]);
  if (std::isnan(v[2])) v[2] = v[0];
  if (std::isnan(v[3])) v[3] = v[1];
  return {std::fmin(v[0], v[2]), std::fmin(v[1], v[3]), std::fmax(v[0], v[2]), std::fmax(v[1], v[3])};
}

}  // namespace annotations

namespace core {

bool Inspector::is_fill_sign(const Dict& d, std::string_view subtype) const {
  if (const Object* f = d.get(private_keys::kFillSign); f && resolve(*f).as_bool() == true) return true;
  if (subtype == "Ink") return text(d, "Subj") == "Signature";
  if (subtype == "Stamp") {
    const auto n = name(d, "Name");
    if (!n) return false;
    if (*n == private_keys::kDot || *n == private_keys::kLine || *n == private_keys::kCheck || *n == private_keys::kCross || *n == private_keys::kTypedSignature)
      return true;
    if (*n == private_keys::kCustomInitials || *n == private_keys::kCustomSignature) {
      const Object* p = d.get(private_keys::kPictureImage);
      return p && resolve(*p).as_bool() == true;
    }
    return false;
  }
  if (subtype == "FreeText") return name(d, "IT") == "FreeTextTypeWriter";
  return false;
}

const Dict* Inspector::annotation_glance(const Object& element) const {
  // What a link is read for, and what tells a widget whose field the form
  // leaves out: the walks over every page's annotations read no more of the
  // links and of the other annotations they pass over.
  const auto r = element.as_ref();
  return r ? structure_.glance_entries(*r, kAnnotationGlance) : nullptr;
}

void Inspector::annotations(DocInfo& info, std::uint64_t& budget) {
  struct Entry {
    std::size_t page, index;
    const Object* element;
  };
  std::vector<std::pair<std::size_t, ObjRef>> order;
  order.reserve(page_index_.size());
  for (const auto& [ref, index] : page_index_) order.emplace_back(index, ref);
  if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());

  std::unordered_set<ObjRef> seen_arrays;
  std::unordered_map<ObjRef, model::AnnotKey> annot_index;
  // Most listings on the pages of a long file are of annotations an earlier
  // page listed already (a book's copies share them): a bit for each object
  // number of generation 0 tells those before the map is asked.
  std::vector<bool> listed_before;
  const auto first_listing = [&](ObjRef r, std::size_t p, std::size_t i) {
    if (r.generation != 0 || r.num >= kListedBits) return annot_index.try_emplace(r, model::AnnotKey{p, i}).second;
    if (r.num >= listed_before.size())
      listed_before.resize(std::min<std::size_t>(kListedBits, std::max<std::size_t>(r.num + 1, 2 * listed_before.size())));
    if (listed_before[r.num]) return false;
    listed_before[r.num] = true;
    annot_index.emplace(r, model::AnnotKey{p, i});
    return true;
  };
  std::vector<Entry> gathered;
  // Each page's array is read for the walk alone and let go: what the walk
  // keeps of it is the elements it gathers, a reference copied (most are
  // references, and most repeat an earlier page's), an annotation written
  // in the array moved here, where it stays put.
  std::deque<Object> elements;
  // The pages' entries are read ahead a chunk at a time, on a few threads
  // where the view can, and taken here in page order as before.
  std::vector<std::pair<std::size_t, ObjRef>> chunk;
  std::size_t ahead = 0;  // of the chunk's pages, those not reached yet
  for (std::size_t at = 0; at < order.size(); ++at) {
    const auto [p, ref] = order[at];
    if (!structure_.page_may_hold(p, quarn_cos::document::page_tree::kAnnots)) continue;
    if (ahead == 0) {
      chunk.clear();
      for (std::size_t k = at; k < order.size() && chunk.size() < kAheadChunk; ++k)
        if (structure_.page_may_hold(order[k].first, quarn_cos::document::page_tree::kAnnots))
          chunk.push_back(order[k]);
      structure_.read_ahead(chunk, "Annots");
      ahead = chunk.size();
    }
    --ahead;
    if (auto refs = structure_.take_page_annots(p, ref)) {
      // A direct array of references, each listing of an annotation not
      // listed before gathered as a copy of that reference.
      for (std::size_t i = 0; i < refs->size(); ++i)
        if (first_listing((*refs)[i], p, i)) gathered.push_back({p, i, &elements.emplace_back((*refs)[i])});
      continue;
    }
    auto entry = structure_.take_page_entry(p, ref, "Annots");
    if (!entry || !entry->get()) continue;
    const Object* annots = entry->get();
    if (auto r = annots->as_ref(); r && !seen_arrays.insert(*r).second) continue;
    const auto* arr = resolve(*annots).as_array();
    if (!arr) continue;
    // An array the page holds itself is the walk's to take apart.
    auto* own = entry->owned && annots == &*entry->owned ? entry->owned->as_array_mut() : nullptr;
    for (std::size_t i = 0; i < arr->size(); ++i) {
      const Object& e = (*arr)[i];
      if (auto r = e.as_ref()) {
        if (!first_listing(*r, p, i)) continue;
      }
      if (own) gathered.push_back({p, i, &elements.emplace_back(std::move((*own)[i]))});
      else gathered.push_back({p, i, &e});
    }
  }
  structure_.read_ahead({}, "Annots");

  static constexpr std::string_view kSkipped[] = {"Popup",     "Movie",     "Widget",      "Screen", "TrapNet",
                                                  "RichMedia", "Watermark", "PrinterMark", "3D"};
  auto skipped = [](std::string_view subtype) {
    return std::find(std::begin(kSkipped), std::end(kSkipped), subtype) != std::end(kSkipped);
  };

  // The glances the walk below takes, taken ahead where the view can.
  {
    std::vector<ObjRef> refs;
    refs.reserve(gathered.size());
    for (const auto& entry : gathered)
      if (auto r = entry.element->as_ref()) refs.push_back(*r);
    structure_.glance_ahead(refs, kAnnotationGlance);
  }

  std::uint64_t charge = 0;
  bool exhausted = false;
  std::vector<model::Annotation> kept;
  std::vector<ObjRef> widgets;
  for (const auto& entry : gathered) {
    // Most annotations of a book are links: a glance at the few entries a
    // link is read for serves them, and any other kind is read whole.
    const Dict* d = nullptr;
    std::optional<std::string> subtype;
    if (const Dict* glanced = annotation_glance(*entry.element)) {
      subtype = name(*glanced, "Subtype");
      if (!subtype || *subtype == "Link" || skipped(*subtype)) d = glanced;
    }
    if (!d) {
      d = dict(*entry.element);
      if (!d) continue;
      subtype = name(*d, "Subtype");
    }
    if (!subtype) continue;
    const std::string& st = *subtype;

    if (st == "Link") {
      const Object* rect = d->get("Rect");
      if (!rect) continue;
      std::optional<model::LinkTarget> target;
      if (const Object* dst = d->get("Dest")) {
        auto where = dest(*dst, 0);
        if (!where) continue;
        target = model::LinkTarget{model::LinkTarget::GoTo{*where}};
      } else {
        const Dict* a = dict_entry(*d, "A");
        if (!a) continue;
        target = action_target(*a, budget);
        if (!target) continue;
      }
      if (const auto* act = std::get_if<model::LinkTarget::Action>(&target->value); act && act->kind == "JavaScript")
        info.has_javascript = true;
      info.links.push_back({std::move(*target), entry.page, entry.index, annotations::rect4(resolve(*rect))});
      continue;
    }
    if (st == "Widget" && (d->contains("FT") || d->contains("T") || d->contains("Parent")))
      if (auto r = entry.element->as_ref()) widgets.push_back(*r);
    if (skipped(st)) continue;

    if (st == "FileAttachment" && d->contains("FS")) {
      model::Attachment att;
      att.source.value = model::AttachmentSource::Annotation{entry.page, entry.index};
      if (const Dict* spec = dict_entry(*d, "FS")) {
        if (const Dict* ef = dict_entry(*spec, "EF")) {
          // The size from /F, else /UF.
          const Object* file = ef->get("F");
          if (!file) file = ef->get("UF");
          if (file)
            if (const auto* s = resolve(*file).as_stream()) {
              std::optional<std::uint64_t> size;
              if (const Dict* params = dict_entry(s->dict, "Params"))
                if (const Object* sz = params->get("Size"))
                  if (const Object& so = resolve(*sz); so.kind() == Object::Kind::Integer && *so.as_int() >= 0)
                    size = static_cast<std::uint64_t>(*so.as_int());
              att.size = size ? *size : s->data.size();
            }
        }
        auto n = budgeted_text(*spec, "UF", budget);
        if (!n) n = budgeted_text(*spec, "F", budget);
        if (!n) n = budgeted_text(*d, "Contents", budget);
        att.name = n.value_or("attachment");
        att.description = budgeted_text(*spec, "Desc", budget);
      } else {
        att.name = budgeted_text(*d, "Contents", budget).value_or("attachment");
      }
      info.attachments.push_back(std::move(att));
    }
    if (exhausted) continue;

    model::Annotation a;
    a.subtype = st;
    a.page = entry.page;
    a.index = entry.index;
    if (auto r = entry.element->as_ref())
      a.object = *r;
    else
      a.fingerprint = fingerprint(*entry.element);
    if (const Object* r = d->get("Rect")) a.rect = annotations::rect4(resolve(*r));
    // Every element of /C counts, one that is no number as 0.
    if (const Object* c = d->get("C"))
      if (const auto* arr = resolve(*c).as_array(); arr && arr->size() == 3)
        a.color = std::array<float, 3>{plain_number((*arr)[0]), plain_number((*arr)[1]), plain_number((*arr)[2])};
    if (st == "FreeText") {
      if (auto da = text(*d, "DA")) {
        const auto tokens = split_space(*da);
        for (std::size_t i = 0; i < tokens.size(); ++i) {
          if (tokens[i] != "rg") continue;
          if (i >= 3)
            a.color = std::array<float, 3>{parse_float(tokens[i - 3]), parse_float(tokens[i - 2]),
                                           parse_float(tokens[i - 1])};
          break;
        }
      }
    }
    if (const Object* q = d->get("QuadPoints"))
      if (const auto* arr = resolve(*q).as_array())
        for (std::size_t i = 0; i + 8 <= arr->size(); i += 8) {
          std::array<float, 8> quad{};
          for (std::size_t k = 0; k < 8; ++k) quad[k] = plain_number((*arr)[i + k]);
          a.quads.push_back(quad);
        }
    if (const Object* irt = d->get("IRT")) {
      if (const Dict* parent = dict(*irt)) a.reply_to_name = text(*parent, "NM");
      if (auto r = irt->as_ref())
        if (auto it = annot_index.find(*r); it != annot_index.end()) a.in_reply_to = it->second;
    }
    a.fill_sign = is_fill_sign(*d, st);
    const char* points_key = st == "Line" ? "L" : (st == "PolyLine" || st == "Polygon") ? "Vertices" : nullptr;
    if (points_key)
      if (const Object* pts = d->get(points_key))
        if (const auto* arr = resolve(*pts).as_array()) {
          for (std::size_t i = 0; i + 2 <= arr->size(); i += 2)
            a.points.push_back({plain_number((*arr)[i]), plain_number((*arr)[i + 1])});
          if (st == "Line" && a.points.size() != 2) a.points.clear();
        }
    a.author = text(*d, "T");
    if (auto c = text(*d, "Contents")) a.contents = normalise_breaks(std::move(*c));
    if (auto m = text(*d, "M")) a.modified = pretty_date(*m);
    a.name = text(*d, "NM");
    a.group = name(*d, "RT") == "Group";
    a.state = text(*d, "State");
    if (const Object* f = d->get("F")) {
      const Object& fo = resolve(*f);
      std::optional<std::int64_t> flags;
      if (fo.kind() == Object::Kind::Integer) {
        flags = *fo.as_int();
        a.locked = (static_cast<std::uint64_t>(*flags) & 0xFF & 128) != 0;
      } else if (fo.kind() == Object::Kind::Real) {
        // At single precision, as the summary reads every number, whichever
        // way the view hands out reals.
        const double v = static_cast<float>(*fo.as_f64());
        if (std::isnan(v)) flags = 0;
        else if (v >= 9.2233720368547758e18) flags = std::numeric_limits<std::int64_t>::max();
        else if (v <= -9.2233720368547758e18) flags = std::numeric_limits<std::int64_t>::min();
        else flags = static_cast<std::int64_t>(std::trunc(v));
      }
      if (flags) {
        const auto bits = static_cast<std::uint64_t>(*flags);
        a.no_rotate = (bits >> 32) == 0 && (bits & 16) != 0;
      }
    }
    a.intent = name(*d, "IT");

    charge = charge + charge_of(a) < charge ? UINT64_MAX : charge + charge_of(a);
    if (charge > kAnnotationMemory) {
      exhausted = true;
      continue;
    }
    kept.push_back(std::move(a));
  }

  std::stable_sort(kept.begin(), kept.end(), [](const model::Annotation& x, const model::Annotation& y) {
    if (x.page != y.page) return x.page < y.page;
    return total_order(x.rect[3]) > total_order(y.rect[3]);
  });
  model::link_replies(kept);
  std::move(kept.begin(), kept.end(), std::back_inserter(info.annotations));
  if (page_index_.size() == pages_.size()) field_widgets_ = std::move(widgets);
}

std::optional<std::size_t> Inspector::find_widget_page(ObjRef widget) {
  if (!widget_pages_) {
    widget_pages_.emplace();
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      if (!structure_.page_may_hold(p, quarn_cos::document::page_tree::kAnnots)) continue;
      auto entry = structure_.page_entry(p, pages_[p], "Annots");
      if (!entry || !*entry) continue;
      const Object* annots = *entry;
      if (const auto* arr = resolve(*annots).as_array())
        for (const auto& e : *arr)
          if (auto r = e.as_ref()) widget_pages_->emplace(*r, p);
    }
  }
  auto it = widget_pages_->find(widget);
  if (it == widget_pages_->end()) return std::nullopt;
  return it->second;
}

void Inspector::field(const Object& object, const Inherited* inherited, std::vector<model::Field>& out,
                      std::unordered_set<ObjRef>& visited, std::uint32_t depth) {
  if (depth > kFieldDepth) return;
  if (auto r = object.as_ref(); r && !visited.insert(*r).second) return;
  const Dict* f = dict(object);
  if (!f) return;

  Inherited mine;
  const std::string parent_name = inherited ? inherited->name : std::string();
  if (auto t = text(*f, "T")) mine.name = parent_name.empty() ? *t : parent_name + "." + *t;
  else mine.name = parent_name;
  mine.type = name(*f, "FT");
  if (!mine.type && inherited) mine.type = inherited->type;
  if (const Object* ff = f->get("Ff"); ff && resolve(*ff).kind() == Object::Kind::Integer)
    mine.flags = *resolve(*ff).as_int();
  else if (inherited)
    mine.flags = inherited->flags;

  std::vector<const Object*> widget_kids;
  if (const Object* kids = f->get("Kids")) {
    if (const auto* arr = resolve(*kids).as_array()) {
      std::vector<const Object*> children;
      for (const auto& k : *arr) {
        if (const Dict* kd = dict(k); kd && kd->contains("T")) children.push_back(&k);
      }
      if (!children.empty()) {
        for (const Object* c : children) field(*c, &mine, out, visited, depth + 1);
        return;
      }
      // No child fields: every kid stands for a widget, so a first kid that
      // is no dictionary leaves the field without one rather than promoting
      // the next kid, and every kid counts towards the field's page.
      for (const auto& k : *arr) widget_kids.push_back(&k);
    }
  }

  model::Field result;
  const std::int64_t flags = mine.flags.value_or(0);
  const std::string type = mine.type.value_or("");
  if (type == "Tx") result.kind = model::FieldKind::Text;
  else if (type == "Btn")
    result.kind = (flags & 65536) ? model::FieldKind::PushButton
                  : (flags & 32768) ? model::FieldKind::Radio
                                    : model::FieldKind::CheckBox;
  else if (type == "Ch") result.kind = (flags & 131072) ? model::FieldKind::Combo : model::FieldKind::List;
  else if (type == "Sig") result.kind = model::FieldKind::Signature;
  else result.kind = model::FieldKind::Unknown;

  if (const Object* v = f->get("V")) {
    const Object& vo = resolve(*v);
    if (auto n = vo.as_name()) {
      result.value = detail::utf8_lossy(*n);
    } else if (auto s = vo.as_string()) {
      result.value = navigation::text_string(s->bytes);
    } else if (const auto* arr = vo.as_array()) {
      std::string joined;
      bool any = false;
      for (const auto& e : *arr)
        if (const auto* es = resolve(e).as_string()) {
          if (any) joined += ", ";
          joined += navigation::text_string(es->bytes);
          any = true;
        }
      result.value = std::move(joined);
    } else if (vo.dict_or_stream_dict() && result.kind == model::FieldKind::Signature) {
      result.value = "signed";
    }
  }

  const Dict* widget = nullptr;
  if (f->contains("Rect")) widget = f;
  else if (!widget_kids.empty()) widget = dict(*widget_kids.front());

  if (widget)
    if (const Object* p = widget->get("P")) result.page = page_of(*p);
  if (!result.page) {
    std::optional<std::size_t> page;
    if (auto r = object.as_ref()) page = find_widget_page(*r);
    for (const Object* k : widget_kids)
      if (auto r = k->as_ref())
        if (auto kp = find_widget_page(*r)) page = page ? std::min(*page, *kp) : *kp;
    result.page = page;
  }
  result.has_actions = f->contains("AA") || (widget && (widget->contains("AA") || widget->contains("A")));
  if (widget)
    if (const Object* r = widget->get("Rect")) result.rect = annotations::rect4(resolve(*r));
  result.tooltip = text(*f, "TU");
  result.name = std::move(mine.name);
  out.push_back(std::move(result));
}

}  // namespace core
}  // namespace quarn_render::inspect
