// The output files of dbkd: every folder, on disk or in memory, takes a
// file only by a plain name (a site also by plain names through its
// subfolders, for a library's guides), checked once by the interface
// before the folder sees it; a site and a decompile write through one.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "examiner.h"
#include "export_files.h"
#include "file_reading.h"
#include "export_support.h"
#include "memory_output_files.h"
#include "named_cases.h"
#include "tool_runner.h"

namespace dbk::testing {
namespace {

struct NameCase {
  std::string name;  // of the case
  std::string file;
  bool plain;
  bool in_subfolder = false;  // plain names joined by '/', which a site takes
};

class OutputFileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputFileNames, MemoryFolderSeesOnlyPlainNames) {
  MemoryOutputFiles files;
  std::string reason;
  EXPECT_EQ(GetParam().plain, succeeded(files.write(GetParam().file, "text", reason)));
  EXPECT_EQ(GetParam().plain, files.asked.count(GetParam().file) == 1);
  if (!GetParam().plain) {
    EXPECT_EQ("not a plain file name", reason);
  }
}

TEST_P(OutputFileNames, FoldersOnDiskTakeTheSameNames) {
  TempDir dir;
  SourceFolder sources;
  SiteFolder site;
  std::string reason;
  ASSERT_TRUE(sources.open((dir / "sources").string(), false, reason)) << reason;
  ASSERT_TRUE(site.open((dir / "site").string(), false, reason)) << reason;
  for (OutputFiles* files : {static_cast<OutputFiles*>(&sources), static_cast<OutputFiles*>(&site)}) {
    reason.clear();
    const bool taken = GetParam().plain || (files == &site && GetParam().in_subfolder);
    EXPECT_EQ(taken, succeeded(files->write(GetParam().file, "text", reason))) << reason;
    if (!taken) {
      EXPECT_EQ("not a plain file name", reason);
    }
  }
  ASSERT_TRUE(succeeded(site.commit(reason))) << reason;
  // Nothing lands outside the folders, whatever the name.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_TRUE(entry.path().filename() == "sources" || entry.path().filename() == "site") << entry.path();
  if (GetParam().plain) {
    EXPECT_EQ("text", dir.read("sources/" + GetParam().file));
  }
  if (GetParam().plain || GetParam().in_subfolder) {
    EXPECT_EQ("text", dir.read("site/" + GetParam().file));
  }
}

INSTANTIATE_TEST_SUITE_P(Names, OutputFileNames,
                         ::testing::Values(NameCase{"plain", "guide.txt", true}, NameCase{"dotted", ".hidden", true},
                                           NameCase{"empty", "", false}, NameCase{"dot", ".", false},
                                           NameCase{"dot_dot", "..", false}, NameCase{"in_a_folder", "a/b", false, true},
                                           NameCase{"absolute", "/x", false}, NameCase{"up", "../x", false},
                                           NameCase{"into_a_folder_s_parent", "a/../x", false}),
                         case_name);

// A decompiled database into memory: its link file and sources arrive
// whole, and a file the folder cannot take stops the run with problems.
TEST(OutputFiles, ADecompiledDatabaseWritesThroughTheFolder) {
  TempDir dir;
  const std::string name = build_example_guide(dir);
  ASSERT_FALSE(name.empty());
  std::string why;
  std::shared_ptr<FileBytes> bytes = FileBytes::open((dir / name).string(), why);
  ASSERT_TRUE(bytes) << why;
  const Examination examination = examine(name, std::move(bytes));
  const auto decompile_into = [&](MemoryOutputFiles& files) {
    std::string reason;
    ExaminerOutput output;
    const Status status = run_decompile_database(
        examination, {},
        [&](const std::string& file, const std::string& text) { return succeeded(files.write(file, text, reason)); },
        output);
    (void)files.commit(reason);
    return status;
  };
  MemoryOutputFiles files;
  EXPECT_EQ(Status::ok, decompile_into(files));
  ASSERT_FALSE(files.files.empty());
  std::size_t link_files = 0;
  for (const auto& [file, text] : files.files) {
    EXPECT_TRUE(is_plain_file_name(file)) << file;
    EXPECT_FALSE(text.empty()) << file;
    if (file.ends_with(".lnk")) ++link_files;
  }
  EXPECT_EQ(1u, link_files);

  MemoryOutputFiles failing;
  failing.failing.insert(files.files.begin()->first);
  EXPECT_EQ(Status::failed, decompile_into(failing));
  EXPECT_EQ(0u, failing.files.count(files.files.begin()->first));
}

}  // namespace
}  // namespace dbk::testing
