// The README's shell examples (its ```sh blocks), run as written: each in a
// fresh folder standing for the top of the source tree, whose build/ is
// this build, with a HOME of its own and no ZOLMET_ROOT.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

#include "tests/support/testroot.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

std::vector<std::string> ShellBlocks(const std::string& markdown) {
  std::vector<std::string> blocks;
  const std::string open = "\n```sh\n", close = "\n```\n";
  for (size_t at = 0; (at = markdown.find(open, at)) != std::string::npos;) {
    const size_t begin = at + open.size(), end = markdown.find(close, at + open.size() - 1);
    if (end == std::string::npos) break;
    blocks.push_back(markdown.substr(begin, end + 1 - begin));
    at = end;
  }
  return blocks;
}

struct Ran {
  int status = -1;
  std::string out;
};

Ran RunAtTheTop(const std::string& block, const std::string& dir) {
  fs::create_directories(dir + "/top");
  fs::create_directories(dir + "/home");
  fs::create_directory_symlink(fs::path(ZOLMET_BIN_DIR).parent_path(), dir + "/top/build");
  WriteFile(dir + "/block.sh", block);
  const std::string cmd = "cd '" + dir + "/top' && env -u ZOLMET_ROOT HOME='" + dir +
                          "/home' bash -e ../block.sh </dev/null >../out 2>&1";
  Ran r;
  const int status = std::system(cmd.c_str());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(dir + "/out");
  return r;
}

}  // namespace

TEST(Readme, ShellExamplesRunAsWritten) {
  const std::vector<std::string> blocks = ShellBlocks(ReadFile(ZOLMET_SOURCE_DIR "/README.md"));
  ASSERT_FALSE(blocks.empty());
  testing_support::TempRoot scratch;
  bool control = false;
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(blocks[i]);
    const Ran r = RunAtTheTop(blocks[i], scratch.path() + "/" + std::to_string(i));
    EXPECT_EQ(r.status, 0) << r.out;
    if (blocks[i].find("zolmet-page GetVer") == std::string::npos) continue;
    // The browser control's example: registered, called, and the invoice
    // printer got the bytes.
    control = true;
    for (const char* said : {"DllRegisterServer in C:\\Program Files\\Zolmet\\Zolmet.ocx succeeded.\n",
                             "\n1,0,0,27\n", "\nOK\n", "\n 1b 40\n"})
      EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
  }
  EXPECT_TRUE(control) << "the README calls the control nowhere";
}
