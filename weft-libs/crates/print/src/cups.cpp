// The printing service over CUPS: queues and their default from the
// scheduler, Print Schema capabilities made from the queue's IPP
// attributes, the merge a queue would make of a ticket, and the job sent
// whole as a PDF with the options the merged ticket states.
#include <array>
#include <cups/cups.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "quarn_platform/process.hpp"
#include "quarn_xml/escape.hpp"
#include "weft_print/platform.hpp"
#include "weft_print/ticket.hpp"

namespace weft_print::platform {
namespace {

using ticket::Element;
// Turns CUPS queues into a Print Schema printing service. Capabilities are written from a queue's
// IPP attributes, a merge is worked out here by comparing a ticket with those capabilities, and
// sending translates the merged ticket back into CUPS options before streaming the file. The names
// written into the capabilities are therefore the ones the merge and the sender look for, and the
// three must change together. Each public call that needs libcups first checks library(); the
// helpers below it use lib() without checking.
constexpr std::string_view kCupsNs = "http://www.cups.org/print-schema";

// libcups is opened when the printing service is first asked for, never
// linked: with it come some twenty-five more libraries (GnuTLS, Kerberos,
// D-Bus and systemd among them) that the dynamic loader would map and bind
// before `main` in every run of every program, and most runs never print. Its
// major version has been 2 since the interface used here was made.
constexpr const char* kLibrary = "libcups.so.2";

// This one list produces both the members of Library and their lookups, so a further libcups
// function needs only its name added here.
#define WEFT_PRINT_CUPS_FUNCTIONS(X)                                                                              \
  X(cupsAddOption) X(cupsCancelDestJob) X(cupsCopyDestInfo) X(cupsCreateDestJob) X(cupsFindDestSupported)         \
  X(cupsFinishDestDocument) X(cupsFreeDestInfo) X(cupsFreeDests) X(cupsFreeOptions) X(cupsGetDestMediaByIndex)    \
  X(cupsGetDestMediaCount) X(cupsGetDestMediaDefault) X(cupsGetDests2) X(cupsGetNamedDest) X(cupsLastError)       \
  X(cupsLastErrorString) X(cupsStartDestDocument) X(cupsWriteRequestData) X(ippGetCount) X(ippGetString)          \
  X(pwgMediaForPWG)

// The functions of libcups this service calls, typed by its own header.
struct Library {
// decltype takes the pointer type from the header without evaluating the name, so no link-time
// reference to libcups arises.
#define WEFT_PRINT_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
  WEFT_PRINT_CUPS_FUNCTIONS(WEFT_PRINT_CUPS_MEMBER)
#undef WEFT_PRINT_CUPS_MEMBER
};

// RTLD_NOW binds the library's functions during loading, so an unresolved one shows up as an error
// here and not in the middle of a print job.
std::expected<Library, std::string> open_library() {
  // Never closed: the scheduler connection libcups keeps per thread is torn
  // down at exit, after any owner here.
  void* handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror() may return null, which must not reach the formatter as a string.
    const char* why = ::dlerror();
    return std::unexpected(fmt::format("printing is not available: {} could not be loaded ({})", kLibrary,
                                       why != nullptr ? why : "no reason given"));
  }
  Library lib;
  std::string missing;
// Missing names are collected rather than stopping at the first, so the message lists them all, as
// in "cupsLastError, ippGetCount".
#define WEFT_PRINT_CUPS_LOOKUP(name)                                          \
  lib.name = reinterpret_cast<decltype(lib.name)>(::dlsym(handle, #name)); \
  if (lib.name == nullptr) missing += missing.empty() ? #name : ", " #name;
  WEFT_PRINT_CUPS_FUNCTIONS(WEFT_PRINT_CUPS_LOOKUP)
#undef WEFT_PRINT_CUPS_LOOKUP
  if (!missing.empty())
    return std::unexpected(fmt::format("printing is not available: {} has no {}", kLibrary, missing));
  // Only the function pointers are returned; they stay valid because the handle is never closed.
  return lib;
}

// Opens libcups once per process (safe from any thread); every later call
// answers the first one's outcome.
const std::expected<Library, std::string>& library() {
  // A failed opening is kept as well, so a libcups installed while the program runs is not noticed
  // until the next start.
  static const std::expected<Library, std::string> opened = open_library();
  return opened;
}

// The opened library, for code that runs only after a public entry checked
// that library() opened.
const Library& lib() { return *library(); }

// The count is 1 because a DestPtr holds the single destination from cupsGetNamedDest, not an
// array from a listing.
struct DestFree {
  void operator()(cups_dest_t* d) const { lib().cupsFreeDests(1, d); }
};
struct InfoFree {
  void operator()(cups_dinfo_t* i) const { lib().cupsFreeDestInfo(i); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestFree>;
using InfoPtr = std::unique_ptr<cups_dinfo_t, InfoFree>;

// A null or empty text gets a fixed sentence, so messages built from this never end in a bare
// colon.
std::string last_error() {
  const char* text = lib().cupsLastErrorString();
  return text && *text ? text : "the print service did not answer";
}

// Gives the string values the queue lists for one attribute. An attribute it does not have gives
// an empty set, which callers read as "not offered"; the strings are copied, so the set does not
// depend on the queue staying open.
std::set<std::string> supported(cups_dest_t* dest, cups_dinfo_t* info, const char* name) {
  std::set<std::string> out;
  ipp_attribute_t* attr = lib().cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, name);
  for (int i = 0; attr && i < lib().ippGetCount(attr); ++i)
    if (const char* v = lib().ippGetString(attr, i, nullptr)) out.insert(v);
  return out;
}

// The Print Schema keyword of a common paper, by its short name. A constant
// table, never destroyed: a printer listing still running on a detached
// thread while the program exits may read it.
std::optional<std::string_view> media_keyword(std::string_view ppd) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTable{{
      {"Letter", "NorthAmericaLetter"}, {"Legal", "NorthAmericaLegal"}, {"Tabloid", "NorthAmericaTabloid"},
      {"A3", "ISOA3"}, {"A4", "ISOA4"}, {"A5", "ISOA5"}, {"A6", "ISOA6"}, {"Env10", "NorthAmericaNumber10Envelope"}}};
  // The match is exact and case-sensitive: "A4" gives "ISOA4", while a name outside the table
  // gives none and the caller falls back to the cups namespace.
  for (const auto& [name, keyword] : kTable)
    if (name == ppd) return keyword;
  return std::nullopt;
}

// Accepts only ASCII names that can follow a prefix in XML: "iso_a4_210x297mm" passes, while an
// empty name or one starting with a digit does not.
bool ncname(std::string_view s) {
  if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z') || s[0] == '_')) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
          c == '.'))
      return false;
  return true;
}

// No options gives no feature at all, which makes merged() drop that feature from a ticket. The
// names go in unescaped, so pass fixed keywords only. Their order matters, as the first option is
// the merge's fallback.
std::string simple_feature(std::string_view name, const std::vector<std::string_view>& options) {
  if (options.empty()) return {};
  std::string out = fmt::format(" <psf:Feature name=\"psk:{}\">", name);
  for (auto o : options) out += fmt::format("<psf:Option name=\"psk:{}\"/>", o);
  return out + "</psf:Feature>\n";
}

// Members are destroyed in reverse order, so the info is released before the destination it was
// made from.
struct Queue {
  DestPtr dest;
  InfoPtr info;
};

// Both lookups must succeed, and either failure gives the same message, so callers cannot tell an
// unknown printer from one that gave no details.
std::expected<Queue, Error> queue(const std::string& name) {
  DestPtr dest(lib().cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr));
  if (!dest) return std::unexpected(Error{"Cannot get print capabilities"});
  InfoPtr info(lib().cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
  if (!info) return std::unexpected(Error{"Cannot get print capabilities"});
  return Queue{std::move(dest), std::move(info)};
}

// The capabilities of a queue, from its IPP attributes.
std::string capabilities_of(const Queue& q) {
  std::string out = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<psf:PrintCapabilities version=\"1\" xmlns:psf=\"{}\" "
      "xmlns:psk=\"{}\" xmlns:xsi=\"{}\" xmlns:xsd=\"{}\" xmlns:cups=\"{}\">\n",
      ticket::kPsf, ticket::kPsk, ticket::kXsi, ticket::kXsd, kCupsNs);
  cups_size_t def{};
  const bool have_default = lib().cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, q.dest.get(), q.info.get(), 0, &def) != 0;
  std::vector<std::string> media;
  const int count = lib().cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, q.dest.get(), q.info.get(), 0);
  std::set<std::string> seen;
  std::vector<cups_size_t> sizes;
  // The default size goes first so that it becomes the fallback for a ticket asking for a paper
  // the queue lacks. It usually turns up again in the indexed list, where the duplicate check
  // drops it.
  if (have_default) sizes.push_back(def);
  // At most 1000 indexed sizes are read, whatever count the queue reports; a size that cannot be
  // read is passed over.
  for (int i = 0; i < count && i < 1000; ++i) {
    cups_size_t size{};
    if (lib().cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, q.dest.get(), q.info.get(), i, 0, &size))
      sizes.push_back(size);
  }
  for (const auto& size : sizes) {
    std::string pwg = size.media;
    // Leaves out custom sizes, names that could not stand after "cups:", repeats and sizes without
    // a positive width and length.
    if (pwg.starts_with("custom_") || !ncname(pwg) || !seen.insert(pwg).second || size.width <= 0 ||
        size.length <= 0)
      continue;
    const pwg_media_t* known = lib().pwgMediaForPWG(pwg.c_str());
    // CUPS may not know the size or may have no short name for it; the full PWG name is then shown
    // instead.
    std::string display = known && known->ppd ? known->ppd : pwg;
    auto kw = media_keyword(display);
    // For example, "iso_a4_210x297mm" has the short name "A4" and becomes "psk:ISOA4"; a paper
    // outside the table becomes "cups:" and its PWG name.
    const std::string option = kw ? fmt::format("psk:{}", *kw) : fmt::format("cups:{}", pwg);
    // CUPS sizes are in hundredths of a millimetre and the schema wants micrometres, hence the
    // factor 10: A4's 21000 by 29700 becomes 210000 by 297000. The cups:Media property carries the
    // PWG name along so that send() can pass it back to the queue.
    media.push_back(fmt::format(
        "<psf:Option name=\"{}\"><psf:ScoredProperty name=\"psk:MediaSizeWidth\"><psf:Value "
        "xsi:type=\"xsd:integer\">{}</psf:Value></psf:ScoredProperty><psf:ScoredProperty "
        "name=\"psk:MediaSizeHeight\"><psf:Value xsi:type=\"xsd:integer\">{}</psf:Value></psf:ScoredProperty>"
        "<psf:Property name=\"psk:DisplayName\"><psf:Value xsi:type=\"xsd:string\">{}</psf:Value></psf:Property>"
        "<psf:Property name=\"cups:Media\"><psf:Value xsi:type=\"xsd:string\">{}</psf:Value></psf:Property>"
        "</psf:Option>",
        option, size.width * 10, size.length * 10, quarn_xml::escaped(display), quarn_xml::escaped(pwg)));
  }
  if (!media.empty()) {
    out += " <psf:Feature name=\"psk:PageMediaSize\">";
    for (const auto& m : media) out += m;
    out += "</psf:Feature>\n";
  }
  const auto sides = supported(q.dest.get(), q.info.get(), "sides");
  // The options are added in this fixed order, not the queue's, so one-sided is the fallback
  // whenever it is offered.
  std::vector<std::string_view> duplex;
  if (sides.count("one-sided")) duplex.push_back("OneSided");
  if (sides.count("two-sided-long-edge")) duplex.push_back("TwoSidedLongEdge");
  if (sides.count("two-sided-short-edge")) duplex.push_back("TwoSidedShortEdge");
  out += simple_feature("JobDuplexAllDocumentsContiguously", duplex);
  const auto colors = supported(q.dest.get(), q.info.get(), "print-color-mode");
  // Color comes first, so a queue with both modes falls back to it when a ticket names neither.
  std::vector<std::string_view> color;
  if (colors.count("color")) color.push_back("Color");
  if (colors.count("monochrome")) color.push_back("Monochrome");
  out += simple_feature("PageOutputColor", color);
  const auto handling = supported(q.dest.get(), q.info.get(), "multiple-document-handling");
  std::vector<std::string_view> collate;
  if (handling.count("separate-documents-collated-copies")) collate.push_back("Collated");
  if (handling.count("separate-documents-uncollated-copies")) collate.push_back("Uncollated");
  out += simple_feature("DocumentCollate", collate);
  const auto scaling = supported(q.dest.get(), q.info.get(), "print-scaling");
  // The feature exists only where the queue can print unscaled; otherwise the merge removes a
  // ticket's PageScaling and send() sets no scaling option.
  if (scaling.count("none")) out += simple_feature("PageScaling", {"None"});
  // Offered for every queue without asking it, so a ticket's orientation survives the merge.
  // send() makes no CUPS option from it.
  out += simple_feature("PageOrientation", {"Portrait", "Landscape"});
  return out + "</psf:PrintCapabilities>";
}

std::string option_name(const Element* e) {
  if (!e) return {};
  const ticket::Attr* a = e->attr("name");
  return a ? a->value : std::string();
}

// Names are compared as written, prefix included, so a ticket has to spell its options with the
// same prefixes as the capabilities above.
const Element* option_named(const Element* feature, const std::string& name) {
  if (!feature) return nullptr;
  for (const auto& o : feature->children)
    if (o->is(ticket::kPsf, "Option") && option_name(o.get()) == name) return o.get();
  return nullptr;
}

// What the queue does with a ticket: a choice it offers stays, one it does
// not falls back to its first offer, and a feature it lacks is dropped.
std::expected<std::string, Error> merged(const std::string& caps_text, const std::string& ticket_text) {
  auto caps = ticket::parse(caps_text);
  auto doc = ticket::parse(ticket_text);
  if (!caps || !doc) return std::unexpected(Error{"Failed to merge print tickets"});
  // The parsed ticket is edited in place. Its children are owned by pointer, so moving them
  // between lists leaves the elements, and the parent links to them, where they were.
  Element& root = *doc->root;
  std::vector<std::unique_ptr<Element>> kept;
  for (auto& child : root.children) {
    // Anything other than a feature passes through untouched; the copy count, a ParameterInit,
    // reaches send() this way.
    if (!child->is(ticket::kPsf, "Feature")) {
      kept.push_back(std::move(child));
      continue;
    }
    const ticket::Attr* name = child->attr("name");
    const Element* offered = nullptr;
    // The search does not stop at a match, so the last feature of that name counts. A feature
    // without a name finds nothing and is dropped.
    for (const auto& f : caps->root->children)
      if (f->is(ticket::kPsf, "Feature") && name && option_name(f.get()) == name->value) offered = f.get();
    if (!offered) continue;
    const Element* chosen = ticket::selected(child.get());
    // If the queue offers only OneSided and the ticket asks for TwoSidedLongEdge, the ticket's
    // option is replaced by OneSided.
    if (!chosen || !option_named(offered, option_name(chosen))) {
      const Element* fallback = ticket::selected(offered);
      if (!fallback) continue;
      child->children.clear();
      // A deep copy is needed because the capabilities document is destroyed on return; the
      // feature becomes the copy's parent so that its prefixes resolve in the ticket.
      child->children.push_back(ticket::clone(*fallback, child.get()));
    }
    kept.push_back(std::move(child));
  }
  root.children = std::move(kept);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + ticket::serialize(root);
}

class Cups : public Platform {
 public:
  std::expected<Listed, Error> list() override {
    if (!library()) return std::unexpected(Error{library().error()});
    cups_dest_t* dests = nullptr;
    const int n = lib().cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    if (n <= 0) {
      if (dests) lib().cupsFreeDests(n, dests);
      // Unreachable, the library says the connection's errno ("Bad file
      // descriptor", "Connection refused"), which names no cause a user
      // could act on.
      if (lib().cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        return std::unexpected(list_failure(kNoService));
      // Statuses up to this one are successes. No printers together with a success is an empty
      // list, not an error.
      if (lib().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return std::unexpected(list_failure(last_error()));
      return Listed{};
    }
    Listed out;
    for (int i = 0; i < n; ++i) {
      // An instance is a saved set of options for a queue that is listed anyway, so keeping it
      // would repeat the name.
      if (dests[i].instance) continue;
      out.names.emplace_back(dests[i].name);
      if (dests[i].is_default) out.default_name = dests[i].name;
    }
    // The names were copied into the result above, so the CUPS array can go now.
    lib().cupsFreeDests(n, dests);
    return out;
  }

  std::expected<std::string, Error> capabilities(const std::string& printer) override {
    if (!library()) return std::unexpected(Error{library().error()});
    // The queue is asked afresh on each call and nothing is cached, so changed printer settings
    // show up in the next document.
    auto q = queue(printer);
    if (!q) return std::unexpected(q.error());
    return capabilities_of(*q);
  }

  std::expected<std::string, Error> merge(const std::string& printer, const std::string& ticket) override {
    if (!library()) return std::unexpected(Error{library().error()});
    auto caps = capabilities(printer);
    // One fixed message stands for each failure to get the capabilities; the underlying reason is
    // not passed on.
    if (!caps) return std::unexpected(Error{"Failed to open print ticket provider"});
    return merged(*caps, ticket);
  }

  // Works in a fixed order: open the queue, read the ticket into options, create the job, start
  // its document, write the file and finish. Up to the creation of the job, a failure leaves
  // nothing at the scheduler.
  std::expected<void, Error> send(const std::string& printer, const std::filesystem::path& file,
                                  const std::string& document_name, const std::string& ticket_text,
                                  std::size_t pages, const std::function<void(std::size_t)>& sent) override {
    if (!library()) return std::unexpected(Error{library().error()});
    auto q = queue(printer);
    if (!q) return std::unexpected(Error{"Failed to start job: " + q.error().message});
    auto doc = ticket::parse(ticket_text);
    if (!doc) return std::unexpected(Error{"Print Ticker Error: " + doc.error()});
    const Element& root = *doc->root;
    cups_option_t* options = nullptr;
    int count = 0;
    // Frees the options however the job ends; it reads them at the end, so
    // the count and list it frees are the last ones cupsAddOption made.
    struct OptionsFree {
      const int& count;
      cups_option_t* const& options;
      ~OptionsFree() { lib().cupsFreeOptions(count, options); }
    } free_options{count, options};
    // cupsAddOption may move the array and returns the new count, so both variables are updated on
    // each call. Adding a name again replaces its value.
    auto add = [&](const char* name, const std::string& value) {
      count = lib().cupsAddOption(name, value.c_str(), count, &options);
    };
    // Without a copy count in the ticket no option is sent, and the queue's own default applies.
    if (auto copies = ticket::integer(root, "ParameterInit", "JobCopiesAllDocuments"))
      add("copies", std::to_string(*copies));
    if (const Element* o = ticket::selected(ticket::feature(root, "DocumentCollate"))) {
      // A selected option other than Collated counts as uncollated, unlike the sides and colour
      // below, where an unknown option sends nothing.
      const bool collated = ticket::named(*o, "Collated");
      add("multiple-document-handling",
          collated ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies");
    }
    if (const Element* o = ticket::selected(ticket::feature(root, "JobDuplexAllDocumentsContiguously"))) {
      if (ticket::named(*o, "OneSided")) add("sides", "one-sided");
      if (ticket::named(*o, "TwoSidedLongEdge")) add("sides", "two-sided-long-edge");
      if (ticket::named(*o, "TwoSidedShortEdge")) add("sides", "two-sided-short-edge");
    }
    if (const Element* o = ticket::selected(ticket::feature(root, "PageOutputColor"))) {
      if (ticket::named(*o, "Monochrome")) add("print-color-mode", "monochrome");
      if (ticket::named(*o, "Color")) add("print-color-mode", "color");
    }
    if (const Element* o = ticket::selected(ticket::feature(root, "PageScaling")); o && ticket::named(*o, "None"))
      add("print-scaling", "none");
    if (const Element* o = ticket::selected(ticket::feature(root, "PageMediaSize"))) {
      for (const auto& p : o->children) {
        const ticket::Attr* n = p->attr("name");
        // Only the ending is compared because the prefix may differ from "cups". A value of
        // "iso_a4_210x297mm" becomes media=iso_a4_210x297mm; a paper without this property sends
        // no media option.
        if (!p->is(ticket::kPsf, "Property") || !n || !n->value.ends_with(":Media")) continue;
        for (const auto& v : p->children)
          if (v->is(ticket::kPsf, "Value")) add("media", v->text);
      }
    }
    int job_id = 0;
    ipp_status_t status = lib().cupsCreateDestJob(CUPS_HTTP_DEFAULT, q->dest.get(), q->info.get(), &job_id,
                                                  document_name.c_str(), count, options);
    // Both the status and the job number are checked, since the calls below need a real job to
    // attach the document to.
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE || job_id <= 0)
      return std::unexpected(Error{"Failed to start job: " + last_error()});
    // The final 1 marks this as the job's last document, and the 0 and null pass no options for
    // the document itself.
    if (lib().cupsStartDestDocument(CUPS_HTTP_DEFAULT, q->dest.get(), q->info.get(), job_id, document_name.c_str(),
                                    CUPS_FORMAT_PDF, 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
      lib().cupsCancelDestJob(CUPS_HTTP_DEFAULT, q->dest.get(), job_id);
      return std::unexpected(Error{"Failed to start job: " + last_error()});
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    // A file that cannot be opened skips the loop and ends in the failure message below.
    bool ok = static_cast<bool>(in);
    while (ok && in) {
      // The last read usually comes up short and ends the loop, yet its bytes still have to be
      // written: a file of 100000 bytes goes out as 65536 and then 34464.
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const auto got = in.gcount();
      if (got > 0 && lib().cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer.data(), static_cast<std::size_t>(got)) !=
                         HTTP_STATUS_CONTINUE)
        ok = false;
    }
    // Called even after a failed write, so that the document request begun above is brought to an
    // end before returning.
    const ipp_status_t finished = lib().cupsFinishDestDocument(CUPS_HTTP_DEFAULT, q->dest.get(), q->info.get());
    if (!ok || finished > IPP_STATUS_OK_EVENTS_COMPLETE)
      return std::unexpected(Error{"Print job failed, was canceled, or timed out: " + last_error()});
    // Progress is reported once, with the full page count, after CUPS has accepted the document.
    // The callback must hold a function, as calling an empty one throws.
    sent(pages);
    return {};
  }

  // Does not use libcups, so programs can be started even where the library could not be loaded.
  std::expected<void, std::string> start(const std::vector<std::string>& argv) override {
    return quarn_platform::process::start_detached(argv);
  }
};

}  // namespace

// Creating the service does not load libcups; the first call that needs it does, and reports a
// failure as its own error.
std::unique_ptr<Platform> cups() { return std::make_unique<Cups>(); }

}  // namespace weft_print::platform
