// Embedded files read back for saving or opening, and a small XML path
// lookup that needs no document tree.

#include "quarn_render/inspect/resources.hpp"

#include <fmt/format.h>

#include "guarded.hpp"
#include "inspect/faults.hpp"
#include "inspect/text_util.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_render::inspect::resources {

namespace {

using core::Dict;
using core::Object;
using Result = std::expected<std::vector<std::uint8_t>, std::string>;

Result fail(std::string text) { return std::unexpected(std::move(text)); }

// Opens the document afresh on each call and finds the file specification by the place recorded in
// the attachment, so the bytes must be those the attachment was listed from. Expected failures
// come back as text; anything thrown is left to the caller's guard.
Result read_attachment(const std::shared_ptr<const quarn_cos::Contents>& bytes,
                       const model::Attachment& attachment) {
  auto doc = quarn_cos::document::Document::open_as(bytes ? bytes : std::make_shared<const quarn_cos::Contents>(),
                                                    core::kStructureLimit);
  if (!doc) return fail(doc.error().message());
  // The view takes over the document and owns the objects it hands out. The inspector and pointers
  // such as `spec` only borrow from it, so it has to stay in scope until the bytes are copied out.
  auto view = structure::LazyStructure::over(std::move(*doc));
  if (!view) return fail(view.error().message());
  const structure::LazyStructure& s = **view;
  core::Inspector inspector(s);

  const Object* spec = nullptr;
  if (const auto* src = std::get_if<model::AttachmentSource::Annotation>(&attachment.source.value)) {
    const auto& pages = inspector.pages();
    // The page number counts from zero: with three pages, 2 is the last accepted and 3 fails.
    if (src->page >= pages.size()) return fail("page not found");
    auto page = s.get_dictionary(pages[src->page]);
    if (!page) return fail(page.error().message());
    const Object* annots = (*page)->get("Annots");
    if (!annots) return fail(structure::StructureError::missing_key("Annots").message());
    const Object& arr_obj = inspector.resolve(*annots);
    const auto* arr = arr_obj.as_array();
    if (!arr) return fail(structure::StructureError::wrong_type("Array", structure::type_name(arr_obj)).message());
    // The index counts raw positions in the array, including entries that are not dictionaries, so
    // it must not be read as the number of the nth usable annotation.
    if (src->index >= arr->size()) return fail("annotation not found");
    const Dict* annot = inspector.dict((*arr)[src->index]);
    if (!annot) return fail("annotation not found");
    spec = annot->get("FS");
    if (!spec) return fail("annotation has no file");
  } else {
    const auto& key = std::get<model::AttachmentSource::Named>(attachment.source.value).key;
    auto cat = s.catalog();
    const Dict* names = cat ? inspector.dict_entry(**cat, "Names") : nullptr;
    if (!names) return fail("no /Names");
    const Object* files_entry = names->get("EmbeddedFiles");
    navigation::NameTreeSeen seen;
    const Dict* files = files_entry ? inspector.name_tree_node(*files_entry, seen) : nullptr;
    if (!files) return fail("no /EmbeddedFiles");
    spec = inspector.name_tree_find(*files, key, seen, 0);
    if (!spec) return fail("attachment not found");
  }

  const Dict* fs = inspector.dict(*spec);
  if (!fs) return fail("bad file specification");
  const Dict* ef = inspector.dict_entry(*fs, "EF");
  if (!ef) return fail("the file is not embedded (external reference)");
  // The Unicode-named stream first. The summary's size is read the other
  // way round, so where /UF and /F name different streams the listed size
  // may not be that of the bytes saved.
  const Object* entry = ef->get("UF");
  if (!entry) entry = ef->get("F");
  if (!entry) return fail("no embedded stream");
  // Follows a chain of references to its end and keeps the last id: an entry pointing to object 8,
  // itself a reference to object 9, gives id 9. If the chain fails, the target stays the entry
  // itself, and the error below reports a Reference where a Stream was expected.
  auto reached = s.dereference(*entry);
  const Object& target = reached ? *reached->object : *entry;
  const auto* stream = target.as_stream();
  if (!stream) return fail(structure::StructureError::wrong_type("Stream", structure::type_name(target)).message());
  if (!stream->dict.contains("Filter")) {
    const auto raw = stream->data.span();
    // A copy, because the span only views the document's buffer.
    return std::vector<std::uint8_t>(raw.begin(), raw.end());
  }
  // Decode the object layer's own stream, with its decode parameters made
  // direct, rather than the structure view's copy.
  quarn_cos::object::Stream original = *stream;
  if (reached && reached->id)
    if (auto loaded = s.document().try_get(reached->id->num))
      if (const auto* os = (*loaded)->as_stream()) original = s.document().with_direct_parms(*os);
  // Damaged data is a failure to read, not a shorter file: the saved or
  // opened copy would be cut short without a word.
  auto decoded = original.decoded_strict_within(kAttachmentLimit);
  if (!decoded) return fail(decoded.error().message());
  return std::move(*decoded);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> attachment_data(
    const std::shared_ptr<const quarn_cos::Contents>& bytes, const model::Attachment& attachment) {
  // Two results are nested here: the outer one fails when the guard stopped a crash, the inner one
  // carries the ordinary outcome of the read.
  auto read = guarded(
      detail::kLogTarget, [](const std::string& what) { return "reading an attachment crashed: " + what; },
      [&] {
        detail::fault_stage("attachment");
        return read_attachment(bytes, attachment);
      });
  if (!read) return fail("reading the attachment crashed: " + read.error().text);
  return std::move(*read);
}

// Turns a name taken from the document into a single file name. The checks for empty and dot names
// come last, since the earlier steps can produce them: "docs/" leaves nothing and becomes
// "attachment".
std::string safe_file_name(std::string_view name) {
  // The last component of either kind of path, so that neither folders nor
  // ".." can move the file elsewhere.
  const auto cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  std::string out;
  for (char c : detail::utf8_lossy(name)) {
    const auto u = static_cast<unsigned char>(c);
    // Compared as unsigned: where char is signed, the bytes of a multi-byte character would be
    // negative and be dropped as control characters.
    if (u < 0x20 || u == 0x7F) continue;
    out += (c == ':' ? '_' : c);
  }
  out = detail::trim_space(out);
  // Most file systems allow 255 bytes in a name; cut on a character boundary.
  if (out.size() > 255) {
    std::size_t n = 255;
    while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
    out.resize(n);
  }
  if (out.empty() || out == "." || out == "..") return "attachment";
  return out;
}

// Narrows a window to the content of one path element after another. In <a><b>x</b></a> with the
// path a, b, the window becomes <b>x</b>, then x. Path names are given without a namespace prefix,
// and entities in the returned text are not decoded.
std::optional<std::string> xml_path_text(std::string_view xml, std::span<const std::string_view> path) {
  std::string_view window = xml;
  for (const std::string_view wanted : path) {
    // Open elements within the current window, as views into the text. An empty stack means the
    // next tag is at the window's top level, the only place where the wanted name counts.
    std::vector<std::string_view> stack;
    std::optional<std::size_t> content_start;
    std::size_t pos = 0;
    bool narrowed = false;
    while (!narrowed) {
      const std::size_t lt = window.find('<', pos);
      if (lt == std::string_view::npos) return std::nullopt;
      const std::string_view rest = window.substr(lt);
      auto skip_to = [&](std::string_view end) -> bool {
        const std::size_t e = window.find(end, lt);
        if (e == std::string_view::npos) return false;
        pos = e + end.size();
        return true;
      };
      // Comments and CDATA must be tested before the general "<!" case, which would end them at
      // the first ">" and take any markup inside them for real tags.
      if (rest.starts_with("<!--")) {
        if (!skip_to("-->")) return std::nullopt;
        continue;
      }
      if (rest.starts_with("<![CDATA[")) {
        if (!skip_to("]]>")) return std::nullopt;
        continue;
      }
      if (rest.starts_with("<!") || rest.starts_with("<?")) {
        if (!skip_to(">")) return std::nullopt;
        continue;
      }
      const std::size_t gt = window.find('>', lt);
      if (gt == std::string_view::npos) return std::nullopt;
      pos = gt + 1;
      std::string_view tag = window.substr(lt + 1, gt - lt - 1);
      const bool end_tag = tag.starts_with("/");
      const bool self_closing = !end_tag && tag.ends_with("/");
      if (end_tag) tag.remove_prefix(1);
      const std::size_t name_end = tag.find_first_of(" \t\r\n/");
      std::string_view tag_name = tag.substr(0, name_end);
      if (const auto colon = tag_name.rfind(':'); colon != std::string_view::npos) tag_name.remove_prefix(colon + 1);
      if (end_tag) {
        if (stack.empty() || stack.back() != tag_name) return std::nullopt;
        stack.pop_back();
        // The stack empties with a start recorded only when the wanted element itself closes, so
        // the first match is taken, and nested elements of the same name do not end it early.
        if (stack.empty() && content_start) {
          window = window.substr(*content_start, lt - *content_start);
          narrowed = true;
        }
      } else if (self_closing) {
        // An empty element has no text, so the lookup ends here, even if a later sibling has the
        // same name.
        if (stack.empty() && tag_name == wanted) return std::nullopt;
      } else {
        if (stack.empty() && tag_name == wanted) content_start = pos;
        stack.push_back(tag_name);
      }
    }
  }
  std::string text = detail::trim_space(window);
  // Any "<" still left, from a child element, a comment or CDATA, means the content is not plain
  // text, and nothing is returned.
  if (text.empty() || text.find('<') != std::string::npos) return std::nullopt;
  return text;
}

}  // namespace quarn_render::inspect::resources
