#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform.h"
#include "tool_runner.h"

namespace dbk {
namespace {

using testing::TempDir;
using testing::unnamed_files_work;

std::string read_all(Platform& platform, const std::string& name) {
  std::optional<Handle> handle = platform.open_read(name);
  if (!handle) return "<absent>";
  std::vector<Byte> buffer(256);
  const std::size_t got = platform.read_file(*handle, buffer).value_or(0);
  platform.close_file(*handle);
  return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
}

std::vector<std::string> all_matches(Platform& platform, const std::string& pattern) {
  std::vector<std::string> names;
  FindRecord record;
  for (Status found = platform.find_first(pattern, record); succeeded(found);
       found = platform.find_next(record))
    names.push_back(record.file_name + ":" + std::to_string(record.file_size));
  return names;
}

TEST(PosixPlatform, LooksUpEveryComponentCaseBlindPreferringExact) {
  TempDir dir;
  dir.write("Guides/INTRO.TXT", "upper");
  dir.write("Guides/sub/Part.txt", "deep");
  Platform& platform = posix_platform();
  const std::string base = dir.path().string();
  EXPECT_EQ("upper", read_all(platform, base + "/guides/intro.txt"));
  EXPECT_EQ("deep", read_all(platform, base + "\\GUIDES\\SUB\\part.TXT"));
  dir.write("Guides/intro.txt", "exact");
  EXPECT_EQ("exact", read_all(platform, base + "/Guides/intro.txt"));
  EXPECT_EQ("upper", read_all(platform, base + "/Guides/INTRO.TXT"));
  EXPECT_EQ("<absent>", read_all(platform, base + "/guides/none.txt"));
  EXPECT_EQ("<absent>", read_all(platform, base + "/guides"));
}

TEST(PosixPlatform, CreateReusesANameThatDiffersOnlyInCase) {
  TempDir dir;
  dir.write("OUT/GUIDE.NGO", "old contents");
  Platform& platform = posix_platform();
  std::optional<Handle> handle = platform.create_file(dir.path().string() + "/out/guide.ngo");
  ASSERT_TRUE(handle);
  const std::string text = "new";
  ASSERT_EQ(3u, platform.write_file(*handle, ConstBytes(reinterpret_cast<const Byte*>(text.data()), 3)));
  // The same handle reads back what it wrote.
  ASSERT_EQ(0u, platform.seek_start(*handle, 0));
  std::vector<Byte> back(8);
  EXPECT_EQ(3u, platform.read_file(*handle, back));
  platform.close_file(*handle);
  EXPECT_EQ("new", dir.read("OUT/GUIDE.NGO"));
  EXPECT_FALSE(dir.exists("out"));
  EXPECT_FALSE(dir.exists("OUT/guide.ngo"));

  std::optional<Handle> fresh = platform.create_file(dir.path().string() + "/out/New.ngo");
  ASSERT_TRUE(fresh);
  platform.close_file(*fresh);
  EXPECT_TRUE(std::filesystem::exists(dir / "OUT/New.ngo"));
}

// The names in a directory, dot files included.
std::vector<std::string> names_in(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A new output has no name until it is committed; one that replaces a file
// is written beside it as ".name.XXXXXX". Closed before the commit, it is
// gone and the older file stays. The name that stands in another case is
// the one replaced.
TEST(PosixPlatform, OutputsTakeTheirNameOnlyWhenCommitted) {
  const struct {
    const char* what;
    const char* older;  // the file that stands before, or nullptr
    const char* name;   // as the program gives it
    bool commit;
    std::vector<std::string> after;  // in OUT
    const char* real;                // the name that holds the bytes after
    std::string bytes;
  } cases[] = {
      {"new, committed", nullptr, "out/guide.ngo", true, {"guide.ngo"}, "guide.ngo", "new"},
      {"new, closed uncommitted", nullptr, "out/guide.ngo", false, {}, nullptr, ""},
      {"older in another case, committed", "GUIDE.NGO", "out/guide.ngo", true, {"GUIDE.NGO"}, "GUIDE.NGO", "new"},
      {"older in another case, closed uncommitted", "GUIDE.NGO", "out/guide.ngo", false, {"GUIDE.NGO"},
       "GUIDE.NGO", "older"},
      {"older exactly, committed", "guide.ngo", "OUT/guide.ngo", true, {"guide.ngo"}, "guide.ngo", "new"},
  };
  Platform& platform = posix_platform();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir / "OUT");
    if (c.older != nullptr) dir.write(std::string("OUT/") + c.older, "older");
    const bool unnamed = c.older == nullptr && unnamed_files_work(dir / "OUT");
    std::optional<Handle> handle = platform.create_output(dir.path().string() + "/" + c.name);
    ASSERT_TRUE(handle);
    const std::string text = "new";
    ASSERT_EQ(3u, platform.write_file(*handle, ConstBytes(reinterpret_cast<const Byte*>(text.data()), 3)));
    // While it is written only a temporary name may be new, beside the older file.
    const std::vector<std::string> during = names_in(dir / "OUT");
    ASSERT_EQ((c.older != nullptr ? 1u : 0u) + (unnamed ? 0u : 1u), during.size());
    if (!unnamed) {
      const std::string temporary = c.older != nullptr && during[1] == c.older ? during[0] : during.back();
      EXPECT_TRUE(temporary.starts_with(".")) << temporary;
      EXPECT_EQ(std::string(".") + std::filesystem::path(c.real != nullptr ? c.real : "guide.ngo").string() + ".",
                temporary.substr(0, temporary.size() - 6));
    }
    // It reads back what it wrote, as the linker does.
    ASSERT_EQ(0u, platform.seek_start(*handle, 0));
    std::vector<Byte> back(8);
    EXPECT_EQ(3u, platform.read_file(*handle, back));
    if (c.commit) {
      EXPECT_TRUE(succeeded(platform.commit_output(*handle)));
      EXPECT_TRUE(succeeded(platform.commit_output(*handle)));  // a second commit changes nothing
    }
    platform.close_file(*handle);
    EXPECT_EQ(c.after, names_in(dir / "OUT"));
    if (c.real != nullptr) {
      EXPECT_EQ(c.bytes, dir.read(std::string("OUT/") + c.real));
    }
    EXPECT_FALSE(dir.exists("out"));
  }
}

// The frame's way out when memory runs out: every output not committed
// goes, the committed ones stay.
TEST(PosixPlatform, DiscardOutputsRemovesOnlyThoseNotCommitted) {
  TempDir dir;
  Platform& platform = posix_platform();
  const std::string base = dir.path().string();
  std::optional<Handle> kept = platform.create_output(base + "/kept.asc");
  std::optional<Handle> dropped = platform.create_output(base + "/dropped.asc");
  ASSERT_TRUE(kept && dropped);
  ASSERT_TRUE(succeeded(platform.commit_output(*kept)));
  platform.discard_outputs();
  EXPECT_EQ(std::vector<std::string>{"kept.asc"}, names_in(dir.path()));
  // Their handles are closed: another output may be made at once.
  std::optional<Handle> again = platform.create_output(base + "/dropped.asc");
  ASSERT_TRUE(again);
  platform.close_file(*again);
  EXPECT_EQ(std::vector<std::string>{"kept.asc"}, names_in(dir.path()));
}

// A new output is made without a name; should something come to stand at
// the name before the commit, a file or a link is replaced as one standing
// from the start would be (a link's target left as it was), and anything
// else is left as it is, the commit failing.
TEST(PosixPlatform, WhatCameToStandAtANewNameMeanwhile) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    std::function<void(const TempDir&)> appear;
    bool committed;
    const char* kind_after;  // of guide.ngo, links not followed
  } cases[] = {
      {"a file", [](const TempDir& dir) { dir.write("guide.ngo", "other"); }, true, "file"},
      {"a link to a file in another folder",
       [](const TempDir& dir) {
         dir.write("elsewhere/kept.ngo", "other");
         fs::create_symlink("elsewhere/kept.ngo", dir / "guide.ngo");
       },
       true, "file"},
      {"a FIFO", [](const TempDir& dir) { ASSERT_EQ(0, ::mkfifo((dir / "guide.ngo").c_str(), 0600)); }, false,
       "fifo"},
      {"a folder", [](const TempDir& dir) { fs::create_directory(dir / "guide.ngo"); }, false, "folder"},
  };
  Platform& platform = posix_platform();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (!unnamed_files_work(dir.path())) GTEST_SKIP() << "no unnamed files here: every new name is a rename";
    std::optional<Handle> handle = platform.create_output(dir.path().string() + "/guide.ngo");
    ASSERT_TRUE(handle);
    const std::string text = "new";
    ASSERT_EQ(3u, platform.write_file(*handle, ConstBytes(reinterpret_cast<const Byte*>(text.data()), 3)));
    c.appear(dir);
    EXPECT_EQ(c.committed, succeeded(platform.commit_output(*handle)));
    platform.close_file(*handle);
    const fs::file_status status = fs::symlink_status(dir / "guide.ngo");
    const char* kind = fs::is_regular_file(status) ? "file"
                       : fs::is_fifo(status)       ? "fifo"
                       : fs::is_directory(status)  ? "folder"
                                                   : "other";
    EXPECT_STREQ(c.kind_after, kind);
    if (c.committed) {
      EXPECT_EQ("new", dir.read("guide.ngo"));
    }
    if (fs::exists(dir / "elsewhere")) {
      EXPECT_EQ("other", dir.read("elsewhere/kept.ngo"));
    }
    std::vector<std::string> names = names_in(dir.path());
    std::erase(names, "elsewhere");
    EXPECT_EQ(std::vector<std::string>{"guide.ngo"}, names);
  }
}

void create_with(Platform& platform, const std::string& name, const std::string& text) {
  std::optional<Handle> handle = platform.create_file(name);
  ASSERT_TRUE(handle) << name;
  ASSERT_EQ(text.size(), platform.write_file(*handle, ConstBytes(reinterpret_cast<const Byte*>(text.data()),
                                                                  text.size())));
  platform.close_file(*handle);
}

// Once a directory is listed, creates are placed from the listing: it must
// still prefer the exact name, see files made by others since, and know the
// files this process made.
TEST(PosixPlatform, CreatesInAListedDirectoryFollowItsFiles) {
  TempDir dir;
  dir.write("A.NGO", "old");
  Platform& platform = posix_platform();
  const std::string base = dir.path().string() + "/";
  create_with(platform, base + "a.ngo", "1");  // lists the directory
  EXPECT_EQ("1", dir.read("A.NGO"));
  EXPECT_FALSE(dir.exists("a.ngo"));

  // Directory times are coarse: others' files come a tick later, as they
  // would in practice.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  dir.write("b.ngo", "lower");
  dir.write("B.NGO", "upper");
  create_with(platform, base + "b.ngo", "2");
  EXPECT_EQ("2", dir.read("b.ngo"));
  EXPECT_EQ("upper", dir.read("B.NGO"));
  create_with(platform, base + "B.ngo", "3");  // of two others, the first in byte order
  EXPECT_EQ("3", dir.read("B.NGO"));
  EXPECT_EQ("2", dir.read("b.ngo"));

  create_with(platform, base + "c.ngo", "4");
  create_with(platform, base + "C.NGO", "5");
  EXPECT_EQ("5", dir.read("c.ngo"));
  EXPECT_FALSE(dir.exists("C.NGO"));
  EXPECT_EQ("5", read_all(platform, base + "C.ngo"));
}

TEST(PosixPlatform, FindsOrdinaryFilesInCaseBlindNameOrder) {
  TempDir dir;
  dir.write("b.txt", "12");
  dir.write("A.TXT", "1");
  dir.write("c.Txt", "123");
  dir.write(".hidden.txt", "x");
  dir.write("other.doc", "x");
  std::filesystem::create_directory(dir / "notes.txt");
  dir.write("readonly.txt", "ro");
  ::chmod((dir / "readonly.txt").c_str(), 0444);
  Platform& platform = posix_platform();
  const std::string base = dir.path().string();
  EXPECT_EQ((std::vector<std::string>{"A.TXT:1", "b.txt:2", "c.Txt:3", "readonly.txt:2"}),
            all_matches(platform, base + "/*.txt"));
  EXPECT_EQ((std::vector<std::string>{"b.txt:2"}), all_matches(platform, base + "/B.TXT"));
  EXPECT_EQ((std::vector<std::string>{"other.doc:1"}), all_matches(platform, base + "/OTHER.???"));
  EXPECT_TRUE(all_matches(platform, base + "/*.none").empty());
  EXPECT_TRUE(all_matches(platform, base + "/missing/*.txt").empty());
  EXPECT_EQ(std::uint8_t{0x01}, platform.get_attributes(base + "/READONLY.TXT"));
  EXPECT_FALSE(platform.get_attributes(base + "/absent.txt"));
}

}  // namespace
}  // namespace dbk
