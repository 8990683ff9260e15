// The optimise tool: one option record built from a preset and the
// caller's changes, an optimised copy of the document written to a file,
// and the optimiser's counts. The open document is never changed.
#include <fmt/format.h>

#include <algorithm>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_engine/optimizer.hpp"
#include "quarn_optimize/options.hpp"
#include "quarn_redact/sanitize.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace opt = quarn_optimize;

std::string json_text(const Json& value) { return json::compact(value); }

// A version text as a PDF writes it: a digit 1-9, ".", a digit.
std::optional<std::string> valid_version(std::string_view three) {
  // Exactly three characters, so "1.10" and "0.9" both give nullopt. The fixed width matters to
  // written_version, which compares these texts as strings: with one digit on each side of the
  // dot, string order is also number order.
  if (three.size() != 3 || three[0] < '1' || three[0] > '9' || three[1] != '.' || three[2] < '0' || three[2] > '9')
    return std::nullopt;
  return std::string(three);
}

// The value must already be known to be a number, since get<double> throws on any other JSON type;
// the callers test is_number first. 5 becomes 9 and 5000 becomes 2400.
double clamp_ppi(const Json& v) { return std::clamp(v.get<double>(), 9.0, 2400.0); }

// Colour and grey settings: wrong types are passed over, only an unknown
// compression name is refused.
std::expected<void, ToolError> apply_images(const Json* value, opt::ImageClassOptions& o) {
  // A missing or non-object value leaves the preset's settings for this image class as they are.
  if (!value || !value->is_object()) return {};
  if (auto v = value->find("downsample"); v != value->end() && v->is_boolean()) o.downsample = v->get<bool>();
  if (auto v = value->find("ppi"); v != value->end() && v->is_number()) o.ppi = clamp_ppi(*v);
  if (auto v = value->find("above_ppi"); v != value->end() && v->is_number()) o.above_ppi = clamp_ppi(*v);
  // Keeps the threshold from falling below the target resolution. It runs whichever of the two
  // keys came in: ppi 300 with above_ppi 200 gives a threshold of 300, and a ppi sent alone can
  // lift the threshold the preset had set.
  o.above_ppi = std::max(o.above_ppi, o.ppi);
  auto c = value->find("compression");
  // Without a compression name the preset's compression stays, and a quality sent on its own has
  // no effect because it is read only in the jpeg branch.
  if (c == value->end() || !c->is_string()) return {};
  const auto name = c->get<std::string>();
  if (name == "jpeg") {
    // Choosing jpeg without a usable quality means 60, not the quality the preset may have
    // carried.
    std::uint8_t quality = 60;
    if (auto q = value->find("quality"); q != value->end()) {
      auto n = json::as_int(*q);
      // Negative or non-integer qualities keep the 60; 0 becomes 1 and 250 becomes 100. The clamp
      // has to come before the narrowing cast, or 300 would wrap to 44 in eight bits.
      if (n && *n >= 0) quality = static_cast<std::uint8_t>(std::clamp<std::int64_t>(*n, 1, 100));
    }
    o.compression = opt::ColorCompression::jpeg(quality);
  } else if (name == "zip" || name == "flate") {
    o.compression = opt::ColorCompression::zip();
  } else if (name == "retain") {
    o.compression = opt::ColorCompression::retain();
  } else {
    // The resolution fields may already have been changed by now. That does no harm, as the caller
    // gives up the whole option record on an error.
    return std::unexpected(
        ToolError::invalid(fmt::format("unknown compression {} (jpeg, zip, retain)", json_text(Json(name)))));
  }
  return {};
}

std::expected<void, ToolError> apply_mono(const Json* value, opt::MonoOptions& o) {
  // Leaves before the resets below, so the preset's mono settings survive only when no mono value
  // is given.
  if (!value) return {};
  if (!value->is_object())
    return std::unexpected(ToolError::invalid(
        "mono must be an object: { downsample, ppi, above_ppi, compression: ccitt_g4|jbig2|retain }"));
  // Stricter than the colour and grey settings: a misspelt key is refused here, before any field
  // of o is touched.
  for (const auto& [key, v] : value->items())
    if (key != "downsample" && key != "ppi" && key != "above_ppi" && key != "compression")
      return std::unexpected(ToolError::invalid(fmt::format(
          "unknown mono key {} (downsample, ppi, above_ppi, compression)", json_text(Json(key)))));
  if (auto v = value->find("downsample"); v != value->end()) {
    if (!v->is_boolean())
      return std::unexpected(
          ToolError::invalid(fmt::format("mono downsample must be true or false, not {}", json_text(*v))));
    o.downsample = v->get<bool>();
  }
  // Any mono object, even an empty one, replaces the preset's two resolutions with these before
  // the caller's own are read. So {"ppi": 200} gives 200 and 450, whatever the preset held.
  o.ppi = 300.0;
  o.above_ppi = 450.0;
  for (const char* key : {"ppi", "above_ppi"}) {
    auto v = value->find(key);
    if (v == value->end()) continue;
    if (!v->is_number())
      return std::unexpected(ToolError::invalid(fmt::format("mono {} must be a number, not {}", key, json_text(*v))));
    (std::string_view(key) == "ppi" ? o.ppi : o.above_ppi) = clamp_ppi(*v);
  }
  // Needed even for a lone ppi: 500 against the 450 set above would put the threshold under the
  // target, so it becomes 500.
  o.above_ppi = std::max(o.above_ppi, o.ppi);
  if (auto v = value->find("compression"); v != value->end()) {
    // get<std::string> throws on a non-string, hence the test first. Each branch below tests
    // is_string again, so a number or null ends in the error, which prints the value as it was
    // sent.
    const std::string name = v->is_string() ? v->get<std::string>() : std::string();
    if (v->is_string() && (name == "ccitt_g4" || name == "ccitt" || name == "g4"))
      o.compression = opt::MonoCompression::CcittG4;
    else if (v->is_string() && name == "jbig2")
      o.compression = opt::MonoCompression::Jbig2;
    else if (v->is_string() && name == "retain")
      o.compression = opt::MonoCompression::Retain;
    else
      return std::unexpected(ToolError::invalid(
          fmt::format("unknown mono compression {} (ccitt_g4, jbig2, retain)", json_text(*v))));
  }
  return {};
}

// The version the written file declares: the greater of its header's and,
// when the original version was kept, its catalog's.
Json written_version(const quarn_engine::doc_state::SharedBytes& bytes, bool retain) {
  std::optional<std::string> best;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Eight bytes are the five of "%PDF-" and the three of the version: "%PDF-1.7" gives "1.7".
  // Shorter or malformed headers leave best empty.
  if (text.starts_with("%PDF-") && text.size() >= 8) best = valid_version(text.substr(5, 3));
  // With a fixed compatibility level the header alone decides. Every lookup below may fail, and a
  // failure at any step just keeps the header's answer.
  if (retain) {
    auto document = quarn_cos::document::Document::open_as(bytes, 1073741824);
    if (document) {
      if (auto root = document->root()) {
        auto catalog = document->try_get_reference(root->num, root->generation);
        if (catalog && *catalog) {
          if (const auto* dict = (*catalog)->as_dict()) {
            if (const auto* entry = dict->get("Version")) {
              auto resolved = document->resolve(*entry);
              if (resolved) {
                if (auto name = resolved->as_name()) {
                  auto version = valid_version(*name);
                  // The catalog can raise the version but not lower it: header 1.4 with catalog
                  // 1.7 gives 1.7, header 1.7 with catalog 1.4 stays 1.7.
                  if (version && (!best || *version > *best)) best = version;
                }
              }
            }
          }
        }
      }
    }
  }
  // Null tells the caller that no valid version was found.
  return best ? Json(*best) : Json(nullptr);
}

Output doc_optimize(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  // Taken before the job runs; a document without current bytes counts as 0.
  const std::uint64_t bytes_before = (*d)->current_bytes() ? (*d)->current_bytes()->size() : 0;
  Args in(args);
  auto path_arg = in.str("path");
  if (!path_arg) return std::unexpected(path_arg.error());
  auto target = a.resolve_for(*path_arg, true, true);
  if (!target) return std::unexpected(target.error());

  auto preset = opt::Preset(opt::Preset::Standard);
  if (const Json* v = in.get("preset")) {
    if (!v->is_string()) return std::unexpected(ToolError::invalid("preset must be a string"));
    preset = opt::Preset::from_name(v->get<std::string>());
    // Custom is how an unusable name shows itself here, so it is refused and not used as a base.
    if (preset == opt::Preset::Custom)
      return std::unexpected(
          ToolError::invalid(fmt::format("unknown preset {} (standard, mobile)", json_text(*v))));
  }
  // The preset must fill the record first, because every later step only overwrites the fields the
  // caller named.
  opt::OptimizeOptions options = opt::Preset::options(preset);
  // White space around it, letter case and a leading "pdf " are allowed, as
  // compatibility_from_name reads it.
  auto compat = in.opt_str("compatibility");
  if (!compat) return std::unexpected(compat.error());
  // Without the argument the preset's own level stands.
  if (*compat) {
    auto level = opt::compatibility_from_name(**compat);
    if (!level)
      return std::unexpected(ToolError::invalid(fmt::format("unknown compatibility {} (retain, 1.4, 1.5, 1.6, 1.7, 2.0)",
                                                            json_text(Json(**compat)))));
    options.compatibility = *level;
  }
  if (auto done = apply_images(in.get("color"), options.color); !done) return std::unexpected(done.error());
  if (auto done = apply_images(in.get("gray"), options.gray); !done) return std::unexpected(done.error());
  if (auto done = apply_mono(in.get("mono"), options.mono); !done) return std::unexpected(done.error());

  // Pairs each argument name with the field it sets, so a further on/off option needs one more row
  // and no new code.
  const std::pair<const char*, bool opt::OptimizeOptions::*> switches[] = {
      {"merge_fragments", &opt::OptimizeOptions::merge_fragments},
      {"discard_thumbnails", &opt::OptimizeOptions::discard_thumbnails},
      {"discard_alternate_images", &opt::OptimizeOptions::discard_alternate_images},
      {"discard_tags", &opt::OptimizeOptions::discard_tags},
      {"discard_print_settings", &opt::OptimizeOptions::discard_print_settings},
      {"flate_unencoded", &opt::OptimizeOptions::flate_unencoded},
      {"object_streams", &opt::OptimizeOptions::object_streams},
      {"lzw_to_flate", &opt::OptimizeOptions::lzw_to_flate},
      {"remove_invalid_links", &opt::OptimizeOptions::remove_invalid_links},
      {"remove_unreferenced_dests", &opt::OptimizeOptions::remove_unreferenced_dests},
  };
  for (const auto& [key, field] : switches) {
    auto v = in.opt_bool(key);
    if (!v) return std::unexpected(v.error());
    // The outer result holds a type error, the inner optional tells absent from given. An explicit
    // false therefore turns off what the preset turned on, while an absent key changes nothing.
    if (*v) options.*field = **v;
  }

  std::vector<quarn_redact::sanitize::Hidden> hidden;
  if (const Json* v = in.get("discard")) {
    if (!v->is_array()) return std::unexpected(ToolError::invalid("discard must be an array"));
    for (const auto& item : *v) {
      // One unknown or non-string item refuses the whole call. Repeated categories are passed on
      // as sent.
      auto kind = item.is_string() ? quarn_redact::sanitize::from_id(item.get<std::string>()) : std::nullopt;
      if (!kind) return std::unexpected(ToolError::invalid(fmt::format("unknown discard category {}", json_text(item))));
      hidden.push_back(*kind);
    }
  }

  // The optimised file replaces a file of that name, the document's own
  // included (the open document stays as it is); never another open
  // document's file.
  if (auto claimed = claim_output(a, *path_arg, *target, {}, (*d)->id(), true); !claimed)
    return std::unexpected(claimed.error());
  // The job itself rather than optimized_bytes: the answer reports the
  // merged objects and the removed categories, which only the job knows.
  auto job = a.session.optimize_job(id, options, std::move(hidden));
  if (!job) return std::unexpected(error::failed(job.error()));
  // Two layers come back: the outer one fails when guard reports an error, the inner one when the
  // job itself does. Both are checked before the result is used. The job is moved from and can't
  // be run again.
  auto done = quarn_engine::doc_state::guard([&] {
    return std::move(*job).work([](const quarn_engine::optimizer::OptimizeStage&) { return true; });
  });
  if (!done) return std::unexpected(ToolError::failure(done.error()));
  if (!*done) return std::unexpected(error::failed(done->error()));
  // A reference into done, as r below is, so done must live until the answer is built.
  const auto& outcome = **done;
  // Reached only after the job has succeeded, so a failed run writes no output bytes here.
  if (auto written = write_replacing(a, *target, *outcome.bytes); !written)
    return std::unexpected(written.error());

  const auto& r = outcome.report;
  // Made an array explicitly, because a default Json is null and an empty result should read as
  // [].
  Json discarded = Json::array();
  for (const auto& [kind, count] : outcome.discarded)
    discarded.push_back(Json{{"category", std::string(quarn_redact::sanitize::id(kind))}, {"count", count}});
  // The object_streams entry is not simply the option: PDF 1.4 has no object streams, so with that
  // level it reports false even if the switch is on.
  return one(Json{
      {"path", path_text(*target)},
      {"pdf_version", written_version(outcome.bytes, options.compatibility == opt::Compatibility::Retain)},
      {"object_streams", options.object_streams && options.compatibility != opt::Compatibility::V1_4},
      {"bytes_before", bytes_before},
      {"bytes_after", outcome.bytes->size()},
      {"merged_images", r.merged_images},
      {"fragments_merged", r.fragments_merged},
      {"images", r.images},
      {"images_resampled", r.images_resampled},
      {"images_recompressed", r.images_recompressed},
      {"images_refused", r.images_refused},
      {"image_bytes_before", r.image_bytes_before},
      {"image_bytes_after", r.image_bytes_after},
      {"thumbnails", r.thumbnails},
      {"alternate_images", r.alternate_images},
      {"tags_removed", r.tags_removed},
      {"streams_compressed", r.streams_compressed},
      {"lzw_streams", r.lzw_streams},
      {"invalid_links", r.invalid_links},
      {"invalid_bookmarks", r.invalid_bookmarks},
      {"unreferenced_dests", r.unreferenced_dests},
      {"unused_xobjects", r.unused_xobjects},
      {"merged_objects", outcome.merged_objects},
      {"discarded", std::move(discarded)},
  });
}

}  // namespace

// doc_optimize is local to this file, so other code reaches it through this table entry.
void add_optimize(Table& t) { t.insert({"doc_optimize", doc_optimize}); }

}  // namespace quarn_automation::families
