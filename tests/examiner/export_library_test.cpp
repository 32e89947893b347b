// dbkd html of many databases, as a user runs it: a library of the example
// guide and the converted example list, with a damaged database beside
// them; its library page, its guides' sites, its links, and its search in
// headless chromium.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export_support.h"
#include "library_pages.h"

namespace dbk::testing {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file below `folder`, by its path there, with its bytes.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
  return files;
}

// lib/guide.ng, lib/sub/zovo.ng, and lib/broken.ng, the list cut short;
// built once for every test of the suite.
class Library : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const TempDir guide_dir, list_dir;
    const std::string guide = build_example_guide(guide_dir);
    const std::string list = build_example_list(list_dir);
    ASSERT_FALSE(guide.empty());
    ASSERT_FALSE(list.empty());
    fs::create_directories(*dir_ / "lib/sub");
    fs::copy_file(guide_dir / guide, *dir_ / "lib/guide.ng");
    fs::copy_file(list_dir / list, *dir_ / "lib/sub/zovo.ng");
    dir_->write("lib/broken.ng", read_file(list_dir / list).substr(0, 3000));
    run_ = new DbkdRun(run_dbkd(*dir_, {"html", "lib", "-o", "out"}));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete dir_;
  }
  static const TempDir& dir() { return *dir_; }
  static const DbkdRun& run() { return *run_; }

 private:
  static TempDir* dir_;
  static DbkdRun* run_;
};

TempDir* Library::dir_ = nullptr;
DbkdRun* Library::run_ = nullptr;

TEST_F(Library, ListsEachGuideByTitleAndTheDamagedOneWithItsFirstError) {
  EXPECT_EQ(1, run().exit_code);
  EXPECT_EQ("out: a library of 2 guides, " + std::to_string(tree_of(dir() / "out").size()) +
                " files written; open out/index.html\n",
            run().out);
  // The damaged database's findings, then that it was left out; nothing
  // of the good ones, which read cleanly.
  EXPECT_TRUE(run().err.starts_with("lib/broken.ng: @")) << run().err;
  EXPECT_TRUE(run().err.ends_with("\nlib/broken.ng: left out of the library\n")) << run().err;
  const std::string page = read_file(dir() / "out/index.html");
  const std::string list = between(page, "<ul class=\"guides\">\n", "</ul>");
  EXPECT_EQ("<li class=\"unread\"><span class=\"title\">broken.ng</span> "
            "<span class=\"file\">2.9 KB</span>\n"
            "<span class=\"error\">Not readable: short entry 2 target 17527 lies past the end of the file (3000 bytes)"
            "</span></li>\n"
            "<li><a class=\"title\" href=\"guide/index.html\">The guide source format</a> "
            "<span class=\"file\">guide.ng, 3.4 KB</span>\n"
            "<span class=\"credit\">An example guide about the guide source format</span></li>\n"
            "<li><a class=\"title\" href=\"zovo/index.html\">List of interrupts</a> "
            "<span class=\"file\">sub/zovo.ng, 20.3 KB</span>\n"
            "<span class=\"credit\">Zovo Vadoz's interrupt list version ?\?</span></li>\n",
            list);
  EXPECT_NE(std::string::npos, page.find("<p class=\"count\">2 guides; 1 file could not be read.</p>")) << page;
  EXPECT_EQ("// The guides of this library, each in its folder, for the search across them.\n"
            "window.dbkSearch.guides([\n"
            "{folder: \"guide\", title: \"The guide source format\", file: \"guide.ng\"},\n"
            "{folder: \"zovo\", title: \"List of interrupts\", file: \"sub/zovo.ng\"},\n"
            "]);\n",
            read_file(dir() / "out/guides.js"));
  EXPECT_FALSE(fs::exists(dir() / "out/broken"));
}

// Each guide's folder is the site that html of that database alone writes.
TEST_F(Library, EachGuideIsInItsFolderAsItsOwnSiteWouldBe) {
  for (const std::string& name : {std::string("guide"), std::string("zovo")}) {
    SCOPED_TRACE(name);
    const std::string database = name == "guide" ? "lib/guide.ng" : "lib/sub/zovo.ng";
    ASSERT_EQ(0, run_dbkd(dir(), {"html", database, "-o", "single-" + name}).exit_code);
    EXPECT_EQ(tree_of(dir() / ("single-" + name)), tree_of(dir() / "out" / name));
  }
}

TEST_F(Library, EveryLinkOfTheLibraryResolves) {
  EXPECT_EQ(std::vector<std::string>{}, broken_links(dir() / "out"));
}

// One query finds entries of both guides; each hit names its guide and
// leads to its page in that guide's folder.
TEST_F(Library, TheSearchFindsAWordInBothGuidesAndNamesTheGuideOfEachHit) {
  const std::string dom = dumped_dom(dir() / "out/search.html", "?q=column");
  const std::string hits = between(dom, "<ol id=\"hits\"", "</ol>");
  ASSERT_FALSE(hits.empty()) << dom;
  const std::vector<std::string> links = attribute_values(hits, "href");
  ASSERT_FALSE(links.empty()) << hits;
  std::set<std::string> guides;
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    const std::string folder = link.substr(0, link.find('/'));
    guides.insert(folder);
    const std::string page = link.substr(0, link.find('?'));
    EXPECT_TRUE(fs::is_regular_file(dir() / "out" / page));
    // The guide's title follows the hit's own.
    const std::string item = between(hits, "href=\"" + link + "\">", "</li>");
    EXPECT_NE(std::string::npos,
              item.find(folder == "guide" ? "\u2014 The guide source format<" : "\u2014 List of interrupts<"))
        << item;
  }
  EXPECT_EQ((std::set<std::string>{"guide", "zovo"}), guides);
  // A hit opens its entry.
  const std::string first = links.front();
  const std::string reached = dumped_dom(dir() / "out" / first.substr(0, first.find('?')), first.substr(first.find('?')));
  EXPECT_NE(std::string::npos, reached.find("olumn")) << reached;
}

// Several files: folders from their names, unique; what each says in the
// order given, however the threads ran; an old library replaced only with
// --force.
TEST(LibraryOfFiles, FoldersUniqueMessagesInTheOrderGivenForceReplaces) {
  TempDir dir;
  const std::string guide = build_example_guide(dir);
  ASSERT_FALSE(guide.empty());
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::copy_file(dir / guide, dir / "a/Guide.NG");
  fs::copy_file(dir / guide, dir / "b/guide.ng");
  dir.write("zz.ng", read_file(dir / guide).substr(0, 500));
  dir.write("aa.ng", "not a guide at all\n");
  const std::vector<std::string> arguments = {"html", "zz.ng", "a/Guide.NG", "b/guide.ng", "aa.ng", "-o", "out"};
  const DbkdRun first = run_dbkd(dir, arguments);
  EXPECT_EQ(1, first.exit_code) << first.err;
  const std::size_t zz = first.err.find("zz.ng: left out of the library\n");
  const std::size_t aa = first.err.find("aa.ng: left out of the library\n");
  ASSERT_NE(std::string::npos, zz) << first.err;
  ASSERT_NE(std::string::npos, aa) << first.err;
  EXPECT_LT(zz, first.err.find("aa.ng:")) << first.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "out/guide/index.html"));
  EXPECT_TRUE(fs::is_regular_file(dir / "out/guide-2/index.html"));
  const std::string page = read_file(dir / "out/index.html");
  EXPECT_NE(std::string::npos, page.find("<span class=\"file\">a/Guide.NG, 3.4 KB</span>")) << page;
  EXPECT_NE(std::string::npos,
            page.find("<span class=\"error\">Not readable: neither a database nor an object file: "))
      << page;

  // The same again: refused, the old library kept; with --force, replaced.
  const DbkdRun again = run_dbkd(dir, arguments);
  EXPECT_EQ(2, again.exit_code);
  EXPECT_EQ("out: error: the folder is not empty (--force replaces it)\n", again.err);
  std::vector<std::string> forced = arguments;
  forced.erase(forced.begin() + 1);  // zz.ng out: now every guide reads but aa.ng
  forced.push_back("--force");
  EXPECT_EQ(1, run_dbkd(dir, forced).exit_code);
  EXPECT_EQ(std::string::npos, read_file(dir / "out/index.html").find("zz.ng"));
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    EXPECT_NE(".part", entry.path().extension()) << entry.path();
}

TEST(LibraryFolders, PlainUniqueNamesFromTheFileNames) {
  EXPECT_EQ((std::vector<std::string>{"guide", "guide-2", "my-guide-v2", "ng", "a_b", "tools-dbk", "guide-3"}),
            guide_folders({"x/Guide.NG", "guide.ng", "my guide (v2).ng", ".ng", "a_b", "dir/Tools.DBK.ng",
                           "\xC3\xA9.ng"}));
  // A name that a made one would take is passed over.
  EXPECT_EQ((std::vector<std::string>{"guide-2", "guide", "guide-3"}),
            guide_folders({"guide-2.ng", "guide.ng", "guide.ng"}));
}

TEST(LibrarySizes, ShownAsPeopleReadThem) {
  EXPECT_EQ("1 byte", shown_size(1));
  EXPECT_EQ("1023 bytes", shown_size(1023));
  EXPECT_EQ("1.0 KB", shown_size(1024));
  EXPECT_EQ("8.5 MB", shown_size(8'912'896));
}

}  // namespace
}  // namespace dbk::testing
