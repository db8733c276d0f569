#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/sysroot/fileio.h"
#include "tests/support/testroot.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempRoot;
using testing_support::WriteFile;

namespace {

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// Runs BODY in a child process and answers its exit status (BODY's errno
// when it fails, 0 when it succeeds).
int InChild(const std::function<bool()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : (errno ? errno : 255));
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ReplaceFile, ReplacesWholeWithTheGivenModeAndLeavesNothingBeside) {
  TempRoot root;
  std::string dir = root.path() + "/d";
  fs::create_directories(dir);
  std::string file = dir + "/a.ini";
  ASSERT_TRUE(sysroot::ReplaceFile(file, "one"));
  std::string big(1 << 20, 'x');
  ASSERT_TRUE(sysroot::ReplaceFile(file, big, 0600));
  EXPECT_EQ(ReadFile(file), big);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(sysroot::ReplaceFile(file, ""));
  EXPECT_EQ(ReadFile(file), "");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"a.ini"});
}

TEST(ReplaceFile, AFolderThatCannotBeWrittenKeepsTheOldFile) {
  TempRoot root;
  std::string dir = root.path() + "/ro";
  fs::create_directories(dir);
  std::string file = dir + "/a.ini";
  WriteFile(file, "old");
  chmod(root.path().c_str(), 0755);
  chmod(dir.c_str(), 0555);
  // The superuser writes anywhere: the child becomes nobody first.
  int result = InChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
    return sysroot::ReplaceFile(file, "new");
  });
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(result, EACCES);
  EXPECT_EQ(ReadFile(file), "old");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"a.ini"});
}

TEST(ReplaceFile, AWriteThatFailsHalfWayKeepsTheOldFileAndRemovesTheNew) {
  TempRoot root;
  std::string file = root.path() + "/a.ini";
  WriteFile(file, "old");
  // A file size limit stops the write part way, as a full disk would.
  int result = InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    return sysroot::ReplaceFile(file, std::string(100000, 'n'));
  });
  EXPECT_EQ(result, EFBIG);
  EXPECT_EQ(ReadFile(file), "old");
  auto names = Names(root.path());
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; }), 0);
}

TEST(ReplaceFile, TargetsThatCannotBeFilesFailWithTheirCause) {
  TempRoot root;
  // A folder in the target's place: the rename fails and the new file goes.
  std::string dir = root.path() + "/taken";
  fs::create_directories(dir + "/inside");
  errno = 0;
  EXPECT_FALSE(sysroot::ReplaceFile(dir, "x"));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(fs::is_directory(dir + "/inside"));
  // A path through a regular file.
  WriteFile(root.path() + "/plain", "p");
  errno = 0;
  EXPECT_FALSE(sysroot::ReplaceFile(root.path() + "/plain/a.ini", "x"));
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(ReadFile(root.path() + "/plain"), "p");
  auto names = Names(root.path());
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; }), 0);
}

// A run killed while it replaced a file leaves its hidden temporary; the
// next run that replaces a file there removes it, and only what no living
// process owns and what carries this system's own prefix: a user's hidden
// files that look like numbered names stay.
TEST(ReplaceFile, TemporariesOfKilledProcessesAreClearedByALaterOne) {
  TempRoot root;
  const std::string dir = root.path() + "/forms";
  fs::create_directories(dir);
  const std::string file = dir + "/forms.ini";
  auto hidden = [&] {
    std::vector<std::string> out;
    for (const std::string& n : Names(dir))
      if (n[0] == '.') out.push_back(n);
    return out;
  };
  // Killed after it made its temporary, before the rename.
  pid_t child = fork();
  if (child == 0) {
    std::string name = sysroot::OwnedTemplate(dir + "/" + sysroot::kTempPrefix);
    _exit(mkstemp(name.data()) >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(hidden().size(), 1u);
  // One a process holds stays (this one's), and so do the user's.
  std::string living = sysroot::OwnedTemplate(dir + "/" + sysroot::kTempPrefix);
  const int held = sysroot::MakeOwned(living);
  ASSERT_GE(held, 0);
  for (const char* user : {".notes.2019-backup", ".photos.4000000-summer", ".forms.ini.99999999-abcdef"})
    WriteFile(dir + "/" + user, "the user's");
  ASSERT_TRUE(sysroot::ReplaceFile(file, "[forms]"));
  EXPECT_EQ(hidden(), (std::vector<std::string>{".forms.ini.99999999-abcdef", ".notes.2019-backup",
                                                ".photos.4000000-summer", fs::path(living).filename()}));
  EXPECT_EQ(ReadFile(file), "[forms]");
  close(held);
}

// A temporary is an orphan only when no process holds its lock: a sweeper
// in another process-id space, where the owner's id names nobody, leaves a
// live owner's file alone, and clears it once the owner let it go.
TEST(ReplaceFile, ATemporaryIsClearedOnlyOnceItsOwnerNoLongerHoldsIt) {
  TempRoot root;
  const std::string dir = root.path() + "/shared";
  fs::create_directories(dir);
  std::string living = sysroot::OwnedTemplate(dir + "/" + sysroot::kTempPrefix);
  const int held = sysroot::MakeOwned(living);
  ASSERT_GE(held, 0);
  // A sweeper in a process-id space of its own (the first process there).
  auto sweepElsewhere = [&] {
    return InChild([&] {
      if (unshare(CLONE_NEWPID) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) return false;
      pid_t inside = fork();
      if (inside == 0) {
        sysroot::ClearOrphans(dir, sysroot::kTempPrefix);
        _exit(0);
      }
      int status = 0;
      return waitpid(inside, &status, 0) == inside && status == 0;
    });
  };
  if (sweepElsewhere() != 0) {
    close(held);
    GTEST_SKIP() << "no process-id space of its own can be made here";
  }
  EXPECT_TRUE(fs::exists(living));
  close(held);
  EXPECT_EQ(sweepElsewhere(), 0);
  EXPECT_FALSE(fs::exists(living));
}

// A sweep that looks while private files are being made never finds one
// of them free (so never clears it under its maker): each is locked from
// the moment it has its name.
TEST(ReplaceFile, APrivateFileIsNeverFoundUnlockedWhileItsMakerHoldsIt) {
  TempRoot root;
  const std::string dir = root.path() + "/busy";
  fs::create_directories(dir);
  std::atomic<bool> made{false};
  std::atomic<int> looks{0}, unlocked{0};
  std::thread sweeper([&] {
    while (!made) {
      for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string path = e.path().string();
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        // Free and still the file of that name: its maker unlinks before it lets go.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino)
          ++unlocked;
        close(fd);
        ++looks;
      }
    }
  });
  for (int i = 0; i < 20000; ++i) {
    std::string path = sysroot::OwnedTemplate(dir + "/" + sysroot::kTempPrefix);
    const int fd = sysroot::MakeOwned(path);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    unlink(path.c_str());
    close(fd);
  }
  made = true;
  sweeper.join();
  EXPECT_GT(looks, 0);
  EXPECT_EQ(unlocked, 0) << "of " << looks << " looks";
}

// A sweep clearing what its owner let go, run while private files are
// made: every file made is still named and locked by its maker. Where the
// file system has no unnamed files (the notmpfile run), a file is made by
// name before it is locked, and a sweep may clear it in between: its maker
// must notice and make another.
TEST(ReplaceFile, APrivateFileIsNeverLostToASweepWhileItIsMade) {
  TempRoot root;
  const std::string dir = root.path() + "/swept";
  fs::create_directories(dir);
  std::atomic<bool> made{false};
  std::atomic<int> cleared{0};
  std::thread sweeper([&] {
    std::vector<std::string> names;
    while (!made) {
      sysroot::ListNames(dir, names);
      for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        const int fd = sysroot::TakeFreeFile(path);
        if (fd < 0) continue;
        unlink(path.c_str());
        close(fd);
        ++cleared;
      }
    }
  });
  int lost = 0, failed = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string path = sysroot::OwnedTemplate(dir + "/" + sysroot::kTempPrefix);
    const int fd = sysroot::MakeOwned(path);
    if (fd < 0) {
      ++failed;
      continue;
    }
    if (!sysroot::NamesFile(path, fd)) ++lost;
    unlink(path.c_str());
    close(fd);
  }
  made = true;
  sweeper.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(lost, 0) << cleared << " cleared while being made";
}

// The one check every sweep makes before it clears a file: no process
// holds its lock, and its name still gives the file locked.
TEST(TakeFreeFile, TakesOnlyARegularFileNoProcessHolds) {
  TempRoot root;
  const std::string dir = root.path();
  errno = 0;
  EXPECT_EQ(sysroot::TakeFreeFile(dir + "/missing"), -1);
  EXPECT_EQ(errno, ENOENT);
  WriteFile(dir + "/plain", "p");
  ASSERT_EQ(symlink("plain", (dir + "/link").c_str()), 0);
  errno = 0;
  EXPECT_EQ(sysroot::TakeFreeFile(dir + "/link"), -1);
  EXPECT_EQ(errno, ELOOP);
  fs::create_directories(dir + "/folder");
  errno = 0;
  EXPECT_EQ(sysroot::TakeFreeFile(dir + "/folder"), -1);
  EXPECT_EQ(errno, EINVAL);
  // Held by another process (another open file): left alone.
  const int other = open((dir + "/plain").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  errno = 0;
  EXPECT_EQ(sysroot::TakeFreeFile(dir + "/plain"), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  close(other);
  const int taken = sysroot::TakeFreeFile(dir + "/plain");
  ASSERT_GE(taken, 0);
  EXPECT_TRUE(sysroot::NamesFile(dir + "/plain", taken));
  EXPECT_FALSE(sysroot::NamesFile(dir + "/link", taken));
  errno = 0;
  EXPECT_EQ(sysroot::TakeFreeFile(dir + "/plain"), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  close(taken);
  // One that cannot be opened is no free file.
  chmod(dir.c_str(), 0755);
  chmod((dir + "/plain").c_str(), 0);
  int result = InChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
    return sysroot::TakeFreeFile(dir + "/plain") >= 0;
  });
  EXPECT_EQ(result, EACCES);
}

// A living owner that keeps putting a new locked file in place of the old
// and only then lets the old one go: a sweep never takes the file the name
// gives, though it may find the old one free under the name a moment.
TEST(TakeFreeFile, AFileItsOwnerReplacesIsNeverTakenFromIt) {
  TempRoot root;
  const std::string dir = root.path();
  const std::string path = dir + "/record.job";
  std::string first = sysroot::OwnedTemplate(dir + "/" + sysroot::kTempPrefix);
  int held = sysroot::MakeOwned(first);
  ASSERT_GE(held, 0);
  ASSERT_EQ(rename(first.c_str(), path.c_str()), 0);
  std::atomic<bool> done{false};
  std::atomic<int> taken{0}, looks{0};
  std::thread sweeper([&] {
    while (!done) {
      const int fd = sysroot::TakeFreeFile(path);
      ++looks;
      if (fd < 0) continue;
      ++taken;
      close(fd);
    }
  });
  for (int i = 0; i < 20000 || looks < 1000; ++i) {
    std::string next = sysroot::OwnedTemplate(dir + "/" + sysroot::kTempPrefix);
    const int fd = sysroot::MakeOwned(next);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(rename(next.c_str(), path.c_str()), 0);
    close(held);
    held = fd;
  }
  done = true;
  sweeper.join();
  close(held);
  EXPECT_EQ(taken, 0) << "of " << looks << " looks";
}

// Only the flush of the folder after the rename fails (the folder cannot be
// opened for it): the file is replaced, the answer says so, and the failed
// flush is told apart.
TEST(ReplaceFile, AFolderThatCannotBeFlushedAfterTheRenameStillReportsTheReplacement) {
  TempRoot root;
  const std::string dir = root.path() + "/unreadable";
  fs::create_directories(dir);
  const std::string file = dir + "/a.ini";
  WriteFile(file, "old");
  chmod(root.path().c_str(), 0755);
  chmod(dir.c_str(), 0333);  // names can be made and changed, not read
  int unflushed = -1;
  int result = InChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
    errno = 0;
    const bool replaced = sysroot::ReplaceFile(file, "new", 0644, &unflushed);
    return replaced && unflushed == EACCES;
  });
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(ReadFile(file), "new");
  EXPECT_EQ(result, 0) << "replaced, yet reported " << std::strerror(result);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"a.ini"});
}

// A lock that another process keeps is waited for within the bound, then
// refused with the file's name.
TEST(FileLock, AWaitForALockHeldElsewhereEnds) {
  TempRoot root;
  const std::string path = root.path() + "/forms.ini.lock";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    sysroot::FileLock held(path);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  setenv("ZOLMET_LOCK_WAIT_MS", "200", 1);
  for (bool exclusive : {true, false}) {
    sysroot::FileLock lock(path, exclusive);
    EXPECT_FALSE(lock.ok());
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(lock.error(), "The file " + path + " stayed locked by another process for 200 ms.");
    EXPECT_EQ(sysroot::LastLockFailure(), lock.error());
  }
  unsetenv("ZOLMET_LOCK_WAIT_MS");
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  sysroot::FileLock free(path);
  EXPECT_TRUE(free.ok());
}
