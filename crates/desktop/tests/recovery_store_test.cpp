/*
 * Exercises the folder store behind crash recovery, which keeps a `.pdf` with the bytes and a
 * `.json` with the metadata under each key. Metadata is first checked as plain text, then through
 * write, read, list, repair and remove on a temporary folder. Several tests plant files by hand,
 * so that the listing meets things the store itself would not have written. Claims tie the two
 * halves together: a snapshot names an instance, and the listing leaves it out while another live
 * store holds that instance's lock file.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

#include "quarn_desktop/persist/recovery/store.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_testkit/render.hpp"

namespace QUARN_TEST_FILE {

namespace rec = quarn_desktop::persist::recovery;
namespace fs = std::filesystem;
using quarn_testkit::render::TempDir;

namespace {

void put(const fs::path& path, std::string_view text) {
  // The stream is a temporary, so the file is flushed and closed before the next statement can
  // look at it.
  std::ofstream(path, std::ios::binary) << text;
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  // The span only views the caller's characters, so they must outlive the call it is passed to.
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

rec::RecoveryMeta meta(std::string key, std::uint64_t saved_at, std::optional<std::string> instance = {}) {
  // Name and path are derived from the key: "a" gives "a name" and "/docs/a.pdf". The name
  // therefore differs from the file name "a.pdf", which lets a test tell stored metadata from the
  // fallback.
  return rec::RecoveryMeta{key, key + " name", "/docs/" + key + ".pdf", saved_at, std::move(instance)};
}

// Collects warnings while alive.
struct Warnings {
  std::mutex mutex;
  std::vector<std::string> lines;
  Warnings() {
    // The sink keeps a pointer to this object, so the object must stay where it was built for as
    // long as the sink is set.
    quarn_platform::log::set_sink([this](const quarn_platform::log::Record& r) {
      std::lock_guard lock(mutex);
      if (r.level == quarn_platform::log::Level::Warn) lines.emplace_back(r.message);
    });
  }
  // The destructor body runs before the members are destroyed, so the sink is taken away while the
  // mutex and the lines still exist.
  ~Warnings() { quarn_platform::log::set_sink({}); }
  bool any_contains(std::string_view text) {
    std::lock_guard lock(mutex);
    for (const auto& l : lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

std::vector<std::string> keys_of(const std::vector<rec::RecoveryMeta>& list) {
  std::vector<std::string> keys;
  for (const auto& m : list) keys.push_back(m.key);
  return keys;
}

}  // namespace

TEST(RecoveryMeta, WritesFieldsInOrderWithNullsAndNoFinalNewline) {
  // The quotes in the name force escaping, and the two absent options must appear as null rather
  // than be left out.
  rec::RecoveryMeta m{"17-4-2", "Report \"Q1\".pdf", std::nullopt, 1700000000, std::nullopt};
  EXPECT_EQ(rec::meta_to_json(m),
            "{\n  \"key\": \"17-4-2\",\n  \"name\": \"Report \\\"Q1\\\".pdf\",\n  \"path\": null,\n"
            "  \"saved_at\": 1700000000,\n  \"instance\": null\n}");
  rec::RecoveryMeta full{"k", "n", "/a/b.pdf", 5, "instance-3-0.lock"};
  EXPECT_EQ(rec::meta_from_json(rec::meta_to_json(full)), full);
  EXPECT_EQ(rec::meta_from_json(rec::meta_to_json(m)), m);
}

TEST(RecoveryMeta, ReadsAnyOrderAndRefusesBadShapes) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Unknown keys are ignored and `path` and `instance` may be absent or null, but a key of the
  // wrong type spoils the whole record. The time must be a whole number that is not negative, so
  // both -3 and 3.5 are refused.
  const Case cases[] = {
      {R"({"saved_at": 3, "name": "n", "key": "k", "extra": [1]})", true},
      {R"({"key": "k", "name": "n", "saved_at": 3, "path": null, "instance": null})", true},
      {R"({"key": "k", "name": "n"})", false},                             // no saved_at
      {R"({"key": "k", "key": "j", "name": "n", "saved_at": 3})", false},  // repeated key
      {R"({"key": 1, "name": "n", "saved_at": 3})", false},
      {R"({"key": "k", "name": "n", "saved_at": -3})", false},
      {R"({"key": "k", "name": "n", "saved_at": 3.5})", false},
      {R"({"key": "k", "name": "n", "saved_at": 3, "path": 7})", false},
      {R"(["k"])", false},
      {R"({"key": "k",)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rec::meta_from_json(c.text).has_value(), c.ok) << c.text;
  }
  // A repeated key inside a nested value is not a repeated field.
  EXPECT_TRUE(
      rec::meta_from_json(R"({"key": "k", "name": "n", "saved_at": 3, "x": {"a": 1, "b": {"a": 2}}})"));
}

TEST(RecoveryStore, WritesReadsAndRemovesOneSnapshot) {
  TempDir dir("recovery_store");
  // Neither folder level exists yet, so both have to be made before the snapshot can be written.
  rec::RecoveryStore store(dir / "nested" / "Recovery");
  ASSERT_TRUE(store.write(meta("a", 10), bytes_of("%PDF-1.7 a")));
  // Copies of the user's documents are for the user only.
  EXPECT_EQ(fs::status(store.folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  auto back = store.read("a");
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->begin(), back->end()), "%PDF-1.7 a");
  EXPECT_EQ(keys_of(store.list()), std::vector<std::string>{"a"});
  EXPECT_EQ(store.list().front(), meta("a", 10));

  store.remove("a");
  EXPECT_FALSE(fs::exists(store.folder() / "a.pdf"));
  EXPECT_FALSE(fs::exists(store.folder() / "a.json"));
  store.remove("a");  // nothing left: harmless
  EXPECT_FALSE(store.read("a"));
  // A key is a plain name inside the folder, never a way out of it.
  EXPECT_FALSE(store.read("../a"));
  EXPECT_FALSE(store.write(meta("../b", 1), bytes_of("x")));
}

TEST(RecoveryStore, ListsOnlyLowerCasePdfFilesNewestFirst) {
  TempDir dir("recovery_list");
  rec::RecoveryStore missing(dir / "absent");
  EXPECT_TRUE(missing.list().empty());

  rec::RecoveryStore store(dir.path());
  EXPECT_TRUE(store.list().empty());
  ASSERT_TRUE(store.write(meta("old", 100), bytes_of("%PDF old")));
  ASSERT_TRUE(store.write(meta("new", 200), bytes_of("%PDF new")));
  // Everything planted from here on must be passed over: an upper-case extension, a name with
  // nothing before the dot, a folder, metadata without a PDF, and a link. The link points at a
  // real snapshot, so following it would offer the same document twice.
  put(dir / "ABC.PDF", "x");
  put(dir / ".pdf", "x");
  fs::create_directory(dir / "x.pdf");
  put(dir / "orphan.json", rec::meta_to_json(meta("orphan", 300)));
  fs::create_symlink(dir / "old.pdf", dir / "link.pdf");
  EXPECT_EQ(keys_of(store.list()), (std::vector<std::string>{"new", "old"}));
  EXPECT_TRUE(fs::exists(dir / "orphan.json"));  // never deleted by a listing
}

TEST(RecoveryStore, OffersSnapshotWithBadMetadataUnderItsFileName) {
  TempDir dir("recovery_badmeta");
  rec::RecoveryStore store(dir.path());
  // The metadata is bad in two ways: `k.json` is well formed but names the key "other", and
  // `n.json` lacks its time. Neither may cost the user the PDF beside it.
  put(dir / "k.pdf", "%PDF k");
  put(dir / "k.json", rec::meta_to_json(meta("other", 5)));
  put(dir / "n.pdf", "%PDF n");
  put(dir / "n.json", R"({"key": "n", "name": "n"})");
  Warnings warnings;
  auto list = store.list();
  ASSERT_EQ(list.size(), 2u);
  for (const auto& m : list) {
    EXPECT_EQ(m.name, m.key + ".pdf");
    EXPECT_FALSE(m.path);
    EXPECT_FALSE(m.instance);
    // The mismatched file says 5, so this bound also shows that nothing was taken over from it.
    EXPECT_GT(m.saved_at, 1'600'000'000u);  // the file's modification time
  }
  EXPECT_TRUE(warnings.any_contains("recovering snapshot without metadata: " + (dir / "k.pdf").string() +
                                    ": snapshot key mismatch"));
  EXPECT_TRUE(warnings.any_contains("missing key \"saved_at\""));

  // Repair writes metadata for the key; metadata already right is kept.
  rec::RecoveryMeta good = meta("k", 7);
  store.repair_meta(good);
  // With a time of 7 against the modification time of `n.pdf`, the repaired entry sorts last in a
  // list that runs newest first.
  EXPECT_EQ(store.list().back(), good);  // oldest now: its own saved_at
  EXPECT_EQ(rec::meta_from_json(quarn_testkit::render::read_text(dir / "k.json")), good);
  // Differs from the stored record only in its time. The file already holds valid metadata for
  // "k", so it keeps 7 and does not take 99.
  store.repair_meta(meta("k", 99));
  EXPECT_EQ(rec::meta_from_json(quarn_testkit::render::read_text(dir / "k.json")), good);
}

TEST(RecoveryStore, LeavesSnapshotsOfLiveInstancesAlone) {
  TempDir dir("recovery_live");
  // Two stores on one folder play two running programs. Both live in this process, so the process
  // id alone could not keep their claim names apart.
  rec::RecoveryStore other(dir.path());
  other.claim();
  ASSERT_TRUE(other.claim_name());
  rec::RecoveryStore mine(dir.path());
  mine.claim();
  ASSERT_TRUE(mine.claim_name());
  EXPECT_NE(*mine.claim_name(), *other.claim_name());

  // The dead instance left its lock file, unlocked.
  put(dir / "instance-1-0.lock", "");
  // These two names only resemble that of a lock file. They must survive the clearing below, and a
  // snapshot that names one of them counts as having no live owner.
  put(dir / "instance-1..2.lock", "");
  put(dir / "instance-1-0.lock.bak", "");
  struct Case {
    std::string key;
    std::optional<std::string> instance;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"none", std::nullopt, true},           {"own", *mine.claim_name(), true},
      {"live", *other.claim_name(), false},   {"dead", "instance-1-0.lock", true},
      {"gone", "instance-9-9.lock", true},    {"dots", "instance-1..2.lock", true},
      {"bak", "instance-1-0.lock.bak", true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The instance is stored as given, which lets one store plant snapshots that belong to others.
    // "gone" names a lock file that does not exist at all, and that too means its owner is dead.
    ASSERT_TRUE(mine.write(meta(cases[i].key, 100 + i, cases[i].instance), bytes_of("%PDF")));
  }
  auto listed = keys_of(mine.list());
  // Of the seven keys only "live" may be absent, because `other` still holds its claim. The
  // store's own claim does not hide "own" from it.
  for (const auto& c : cases) {
    EXPECT_EQ(std::find(listed.begin(), listed.end(), c.key) != listed.end(), c.listed) << c.key;
  }
  EXPECT_FALSE(fs::exists(dir / "instance-1-0.lock"));  // the dead instance's file is cleared
  EXPECT_TRUE(fs::exists(dir / "instance-1..2.lock"));
  EXPECT_TRUE(fs::exists(dir / "instance-1-0.lock.bak"));
  EXPECT_TRUE(fs::exists(dir / *other.claim_name()));

  // Claiming again is a no-op; the lock file goes with the last copy.
  fs::path lock = dir / *mine.claim_name();
  {
    // The copy shares the claim, so its end at the closing brace must leave the lock file in place
    // while `mine` still holds it.
    rec::RecoveryStore copy = mine;
    copy.claim();
    EXPECT_EQ(copy.claim_name(), mine.claim_name());
  }
  EXPECT_TRUE(fs::exists(lock));
  // Assigning over `mine` drops the last holder of the claim, and the lock file goes at that
  // moment, not at the end of the test.
  mine = rec::RecoveryStore(dir / "elsewhere");
  EXPECT_FALSE(fs::exists(lock));
}

TEST(RecoveryStore, ClaimFailsQuietlyWhereNoFolderCanBe) {
  TempDir dir("recovery_claim");
  put(dir / "file", "not a folder");
  // A regular file stands where the folder should be, so both the claim and the later write have
  // nowhere to go.
  rec::RecoveryStore store(dir / "file");
  Warnings warnings;
  store.claim();
  EXPECT_FALSE(store.claim_name());
  EXPECT_TRUE(warnings.any_contains("recovery folder " + (dir / "file").string() + " can't be made: "));
  EXPECT_FALSE(store.write(meta("a", 1), bytes_of("x")));
}

TEST(RecoveryStore, DefaultFolderIsRecoveryInsideTheDataFolder) {
  EXPECT_EQ(rec::RecoveryStore::default_dir(fs::path("/data/quarn")), fs::path("/data/quarn/Recovery"));
  EXPECT_FALSE(rec::RecoveryStore::default_dir(std::nullopt));
  // An empty path counts as having no data folder; joining it would give a relative "Recovery" in
  // whatever the working directory is.
  EXPECT_FALSE(rec::RecoveryStore::default_dir(fs::path()));
}

}  // namespace QUARN_TEST_FILE
