#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "common/uuCommon.h"
#include "platform/process/clock.h"
#include "platform/sysroot/files.h"
#include "tests/support/testroot.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempRoot;

namespace {

struct FixedClock {
  explicit FixedClock(win::DateTimeParts p) { win::SetNowForTesting(win::EncodeDateTime(p)); }
  ~FixedClock() { win::SetNowForTesting(std::nullopt); }
};

}  // namespace

TEST(ForceDir, CreatesMissingParentsWithOrWithoutTrailingSeparator) {
  TempRoot root;
  EXPECT_TRUE(uuCommon::ForceDir("C:\\Zolmet\\Logs\\"));
  EXPECT_TRUE(win::DirectoryExists("C:\\Zolmet\\Logs"));
  EXPECT_TRUE(uuCommon::ForceDir("C:\\Zolmet\\Logs"));
  EXPECT_TRUE(uuCommon::ForceDir("C:\\a\\b\\c"));
  EXPECT_TRUE(fs::is_directory(root.path() + "/C/a/b/c"));
  // No parent part, and nothing at all: cannot be created.
  EXPECT_FALSE(uuCommon::ForceDir("Logs"));
  EXPECT_FALSE(uuCommon::ForceDir(""));
  EXPECT_FALSE(uuCommon::ForceDir("\\"));
}

TEST(WriteLog, LaysOutTheDaysFileByteForByte) {
  TempRoot root;
  FixedClock clock({2009, 8, 31, 9, 5, 7});
  uuCommon::WriteLog("C:\\Zolmet\\Logs\\", "ZolmetPrint.err", "first");
  uuCommon::WriteLog("C:\\Zolmet\\Logs", "ZolmetPrint.err", "second\rline");
  uuCommon::WriteLog("C:\\Zolmet\\Logs", "ZolmetPrint.err", "");
  std::string file = ReadFile(root.Host("C:\\Zolmet\\Logs\\090831.ZolmetPrint.err.txt"));
  EXPECT_EQ(file,
            "Orvane．Dravik購卡站 v20090831a\r\n\r\n"
            "[09:05:07] first\r\n\r\n"
            "[09:05:07] second\rline\r\n\r\n"
            "[09:05:07] \r\n\r\n");
  // The header bytes are Big5.
  EXPECT_EQ(file.substr(6, 2), "\xA1\x44");
}

TEST(WriteLog, ControlHeaderHasNoEmptyLine) {
  TempRoot root;
  FixedClock clock({2026, 1, 2, 23, 59, 59});
  uuCommon::WriteLog("C:\\Zolmet\\Logs\\", "Zolmet.debug", "x", uuCommon::kControlLogHeader);
  EXPECT_EQ(ReadFile(root.Host("C:\\Zolmet\\Logs\\260102.Zolmet.debug.txt")),
            "ZolmetOCX v20090831a\r\n[23:59:59] x\r\n\r\n");
}

TEST(WriteLog, EachDayHasItsOwnFile) {
  TempRoot root;
  {
    FixedClock clock({2009, 8, 31, 23, 59, 59});
    uuCommon::WriteLog(uuCommon::kLogDir, "ZolmetPrint.hack", "a");
  }
  {
    FixedClock clock({2009, 9, 1, 0, 0, 0});
    uuCommon::WriteLog(uuCommon::kLogDir, "ZolmetPrint.hack", "b");
  }
  EXPECT_NE(ReadFile(root.Host("C:\\Zolmet\\Logs\\090831.ZolmetPrint.hack.txt")).find("] a"),
            std::string::npos);
  EXPECT_NE(ReadFile(root.Host("C:\\Zolmet\\Logs\\090901.ZolmetPrint.hack.txt")).find("] b"),
            std::string::npos);
}

TEST(WriteLog, UnwritableFolderLosesTheEntryQuietly) {
  if (geteuid() == 0) {
    // Root ignores permissions: block the folder with a file instead.
    TempRoot root;
    testing_support::WriteFile(root.path() + "/C/Zolmet", "not a folder");
    uuCommon::WriteLog(uuCommon::kLogDir, "ZolmetPrint.err", "lost");
    EXPECT_FALSE(uuCommon::ForceDir(uuCommon::kLogDir));
    return;
  }
  TempRoot root;
  fs::create_directories(root.path() + "/C/Zolmet/Logs");
  chmod((root.path() + "/C/Zolmet/Logs").c_str(), 0500);
  uuCommon::WriteLog(uuCommon::kLogDir, "ZolmetPrint.err", "lost");
  chmod((root.path() + "/C/Zolmet/Logs").c_str(), 0700);
  EXPECT_TRUE(fs::is_empty(root.path() + "/C/Zolmet/Logs"));
}

TEST(WriteLog, ProcessesWritingTogetherNeverInterleave) {
  TempRoot root;
  FixedClock clock({2009, 8, 31, 12, 0, 0});
  const int kProcs = 6, kEntries = 200;
  std::string big(3000, 'x');
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < kEntries; ++i)
        uuCommon::WriteLog(uuCommon::kLogDir, "ZolmetPrint.debug",
                           std::to_string(p) + ":" + big + ":" + std::to_string(p));
      _exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t k : kids) waitpid(k, nullptr, 0);
  std::string file = ReadFile(root.Host("C:\\Zolmet\\Logs\\090831.ZolmetPrint.debug.txt"));
  const std::string header = uuCommon::kPrintLogHeader;
  ASSERT_EQ(file.compare(0, header.size(), header), 0);
  EXPECT_EQ(file.find(header, 1), std::string::npos);
  size_t pos = header.size(), count = 0;
  while (pos < file.size()) {
    size_t end = file.find("\r\n\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string entry = file.substr(pos, end - pos);
    ASSERT_EQ(entry.substr(0, 11), "[12:00:00] ");
    std::string body = entry.substr(11);
    char who = body[0];
    EXPECT_EQ(body, std::string(1, who) + ":" + big + ":" + std::string(1, who));
    pos = end + 4;
    ++count;
  }
  EXPECT_EQ(count, static_cast<size_t>(kProcs * kEntries));
}

TEST(WriteLog, FullDiskLosesWholeEntriesAndTearsNone) {
  TempRoot root;
  FixedClock clock({2009, 8, 31, 12, 0, 0});
  // Entry I holds I, a colon and a run of x whose length varies, so some
  // entries still fit after others no longer do.
  auto text = [](int i) { return std::to_string(i) + ":" + std::string(static_cast<size_t>(i * 37 % 300), 'x'); };
  const rlim_t kLimit = 4000;
  const int kEntries = 120;
  pid_t pid = fork();
  if (pid == 0) {
    // The file-size limit stands in for a full disk: a write is cut short
    // at the limit, the next one fails.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{kLimit, kLimit};
    setrlimit(RLIMIT_FSIZE, &lim);
    for (int i = 0; i < kEntries; ++i) uuCommon::WriteLog(uuCommon::kLogDir, "ZolmetPrint.err", text(i));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  std::string file = ReadFile(root.Host("C:\\Zolmet\\Logs\\090831.ZolmetPrint.err.txt"));
  const std::string header = uuCommon::kPrintLogHeader;
  ASSERT_EQ(file.compare(0, header.size(), header), 0);
  EXPECT_LE(file.size(), kLimit);
  EXPECT_GT(file.size(), kLimit - 400);  // the limit was reached
  size_t pos = header.size();
  int last = -1, count = 0;
  while (pos < file.size()) {
    size_t end = file.find("\r\n\r\n", pos);
    ASSERT_NE(end, std::string::npos) << "torn tail: " << file.substr(pos);
    std::string entry = file.substr(pos, end - pos);
    ASSERT_EQ(entry.substr(0, 11), "[12:00:00] ") << entry;
    int i = std::atoi(entry.c_str() + 11);
    EXPECT_GT(i, last);
    EXPECT_EQ(entry.substr(11), text(i));
    last = i;
    pos = end + 4;
    ++count;
  }
  EXPECT_GT(count, 10);
  EXPECT_LT(count, kEntries);  // some were lost
}

// Outside text is logged with its line breaks shown and cut to 64 KiB; the
// entry around it keeps its own format.
TEST(WriteLog, OutsideTextCanNeitherForgeEntriesNorGrowPast64KiB) {
  using uuCommon::ForLog;
  EXPECT_EQ(ForLog("plain 中文"), "plain 中文");
  EXPECT_EQ(ForLog("a\r\n[12:00:00] forged\r\n\r\nb\rc\nd"), "a\\r\\n[12:00:00] forged\\r\\n\\r\\nb\\rc\\nd");
  // Every text is told apart from every other: the characters \r\n are
  // not a line break shown. Random texts of the bytes that are shown
  // otherwise and their neighbours come back whole from what is logged.
  auto unshown = [](const std::string& shown) {
    std::string out;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] != '\\') {
        out += shown[i];
        continue;
      }
      const char next = ++i < shown.size() ? shown[i] : '?';
      out += next == 'r' ? '\r' : next == 'n' ? '\n' : next == '0' ? '\0' : next == '\\' ? '\\' : '?';
    }
    return out;
  };
  std::mt19937 r(4);
  const std::string bytes("\\\r\nrn0\0a", 9);
  for (int i = 0; i < 20000; ++i) {
    std::string text(r() % 12, ' ');
    for (char& c : text) c = bytes[r() % bytes.size()];
    const std::string shown = ForLog(text);
    ASSERT_EQ(shown.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << shown;
    ASSERT_EQ(unshown(shown), text) << shown;
  }
  EXPECT_EQ(ForLog("\\r\\n"), "\\\\r\\\\n");
  const size_t kMax = uuCommon::kMaxLoggedText;
  EXPECT_EQ(ForLog(std::string(kMax, 'x')), std::string(kMax, 'x'));
  // Cut within the cap as shown, after a whole escape; N is its whole length.
  const std::string big = std::string(kMax - 30, 'y') + "\r\n" + std::string(1 << 20, 'z');
  const std::string mark = " ... (" + std::to_string(big.size()) + " bytes)";
  EXPECT_EQ(ForLog(big), std::string(kMax - 30, 'y') + "\\r\\n" + std::string(26 - mark.size(), 'z') + mark);

  TempRoot root;
  FixedClock clock({2009, 8, 31, 12, 0, 0});
  uuCommon::WriteLog(uuCommon::kLogDir, "ZolmetPrint.err", "head\r" + ForLog("x\r\n[12:00:00] fake\r\n") + "\rtail");
  EXPECT_EQ(ReadFile(root.Host("C:\\Zolmet\\Logs\\090831.ZolmetPrint.err.txt")),
            uuCommon::kPrintLogHeader + "[12:00:00] head\rx\\r\\n[12:00:00] fake\\r\\n\rtail\r\n\r\n");
}

namespace {

// An independent reader of what ForLog shows: Big5 characters (a lead and a
// trail byte) as they are, and the escapes \r \n \0 \\ \xHH. False for
// anything else.
bool Unshown(const std::string& shown, std::string& text) {
  text.clear();
  auto lead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
  auto trail = [](unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE); };
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    if (c == '\r' || c == '\n' || c == '\0') return false;
    if (lead(c)) {
      if (i + 1 == shown.size() || !trail(static_cast<unsigned char>(shown[i + 1]))) return false;
      text.append(shown, i++, 2);
    } else if (c != '\\') {
      text += static_cast<char>(c);
    } else if (++i == shown.size()) {
      return false;
    } else if (shown[i] == 'x' && i + 2 < shown.size()) {
      text += static_cast<char>(std::stoi(shown.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      const std::string from = "rn0\\", to("\r\n\0\\", 4);
      const size_t k = from.find(shown[i]);
      if (k == std::string::npos) return false;
      text += to[k];
    }
  }
  return true;
}

}  // namespace

// Big5 text is shown as Big5: a 0x5C trail byte stays in its character and
// only a backslash of its own is doubled. Random texts of such characters,
// lone lead bytes and the bytes that are escaped read back whole, or, past
// the cap, as their beginning up to a whole character, marked with their
// whole length.
TEST(ForLog, Big5TextReadsBackWholeOrCutAtACharacter) {
  using uuCommon::ForLog;
  EXPECT_EQ(ForLog("\xA5\x5C\xB3\x5C"), "\xA5\x5C\xB3\x5C");  // 功許
  EXPECT_EQ(ForLog("\xA5\x5Cr"), "\xA5\x5Cr");
  EXPECT_EQ(ForLog("\\\xA5\x5C\\"), "\\\\\xA5\x5C\\\\");
  EXPECT_EQ(ForLog("\xA4\r"), "\\xA4\\r");  // a lead byte alone cannot join the escape
  EXPECT_EQ(ForLog("\xA4"), "\\xA4");
  std::mt19937 r(60);
  const std::vector<std::string> pieces = {"\xA5\x5C", "\xB3\x5C", "\xA4\xA4", "\xA4\x40", "\xF9\xFE", "\\", "\r",
                                           "\n", std::string(1, '\0'), "r", "n", "0", "x", "A4", "\xA4", "\xFF",
                                           "\x80", " ", "\x7F"};
  int cut = 0;
  for (int i = 0; i < 50000; ++i) {
    std::string text;
    for (size_t n = r() % 40; n > 0; --n) text += pieces[r() % pieces.size()];
    const size_t max = i % 2 ? uuCommon::kMaxLoggedText : 20 + r() % 60;
    const std::string shown = ForLog(text, max);
    std::string back;
    const std::string mark = " ... (" + std::to_string(text.size()) + " bytes)";
    const bool marked = shown.size() >= mark.size() && shown.substr(shown.size() - mark.size()) == mark;
    ASSERT_LE(shown.size(), max) << shown;
    if (!marked) {
      ASSERT_TRUE(Unshown(shown, back)) << shown;
      ASSERT_EQ(back, text) << shown;
      continue;
    }
    ++cut;
    ASSERT_TRUE(Unshown(shown.substr(0, shown.size() - mark.size()), back)) << shown;
    ASSERT_EQ(text.compare(0, back.size(), back), 0) << shown;
    ASSERT_LT(back.size(), text.size());
    // A whole character: the kept part of the text, read as Big5, ends
    // where a character ends.
    auto byte = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
    size_t at = 0;
    while (at < back.size())
      at += byte(at) >= 0x81 && byte(at) <= 0xFE && at + 1 < text.size() &&
                    ((byte(at + 1) >= 0x40 && byte(at + 1) <= 0x7E) || (byte(at + 1) >= 0xA1 && byte(at + 1) <= 0xFE))
                ? 2
                : 1;
    ASSERT_EQ(at, back.size()) << shown;
  }
  EXPECT_GT(cut, 5000);
}

// However many pieces an entry is made of, the whole entry stays within
// 64 KiB, cut at a whole character and marked with the text's length.
TEST(WriteLog, EveryEntryStaysWithin64KiBWhateverItIsMadeOf) {
  using uuCommon::ForLog;
  TempRoot root;
  FixedClock clock({2009, 8, 31, 12, 0, 0});
  const std::string file = root.Host("C:\\Zolmet\\Logs\\090831.ZolmetPrint.err.txt");
  const std::string key(1 << 20, '7');
  const std::vector<std::string> texts = {
      "密鑰索引有誤: " + ForLog(key) + "\r" + ForLog("K" + key + "\rEND\r"),
      ForLog(std::string(1 << 20, 'a')) + ForLog(std::string(1 << 20, 'b')) + ForLog(std::string(1 << 20, 'c')) +
          ForLog(std::string(1 << 20, 'd')),
      std::string(70000, 'x') + "中文中文中文",
      "x" + std::string(40000, '\xA4'),
  };
  for (const std::string& text : texts) {
    fs::remove(file);
    uuCommon::WriteLog(uuCommon::kLogDir, "ZolmetPrint.err", text);
    const std::string entry = ReadFile(file).substr(uuCommon::kPrintLogHeader.size());
    EXPECT_LE(entry.size(), uuCommon::kMaxEntry);
    EXPECT_EQ(entry.substr(entry.size() - 4), "\r\n\r\n");
    const std::string mark = " ... (" + std::to_string(text.size()) + " bytes)\r\n\r\n";
    if (text.size() + 15 > uuCommon::kMaxEntry) {
      ASSERT_GE(entry.size(), mark.size());
      EXPECT_EQ(entry.substr(entry.size() - mark.size()), mark);
      // The kept text is the text's beginning, whole characters only.
      const std::string kept = entry.substr(11, entry.size() - 11 - mark.size());
      EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
      size_t i = 0;
      while (i < kept.size()) i += static_cast<unsigned char>(kept[i]) >= 0x81 ? 2 : 1;
      EXPECT_EQ(i, kept.size());
    }
  }
}

// A link where the day's log goes (to a file outside the root, or to
// nothing) is never followed: the entry is lost, the link and its target stay.
TEST(WriteLog, ALinkInTheLogsPlaceIsNeverFollowed) {
  TempRoot root;
  FixedClock clock({2009, 8, 31, 12, 0, 0});
  const std::string logs = root.Host("C:\\Zolmet\\Logs");
  fs::create_directories(logs);
  const std::string outside = root.path() + "-outside";
  fs::create_directories(outside);
  testing_support::WriteFile(outside + "/kept.txt", "kept");
  fs::create_symlink(outside + "/kept.txt", logs + "/090831.ZolmetPrint.debug.txt");
  fs::create_symlink(outside + "/made.txt", logs + "/090831.ZolmetPrint.err.txt");
  uuCommon::WriteLog(uuCommon::kLogDir, "ZolmetPrint.debug", "entry");
  uuCommon::WriteLog(uuCommon::kLogDir, "ZolmetPrint.err", "entry");
  EXPECT_EQ(ReadFile(outside + "/kept.txt"), "kept");
  EXPECT_FALSE(fs::exists(outside + "/made.txt"));
  EXPECT_TRUE(fs::is_symlink(logs + "/090831.ZolmetPrint.debug.txt"));
  EXPECT_TRUE(fs::is_symlink(logs + "/090831.ZolmetPrint.err.txt"));
  fs::remove_all(outside);
}

// An entry is appended under the lock a repair of a cut-short append takes,
// so no repair can cut it: while another holds the file's lock, nothing is
// appended; once it lets go, the entry follows.
TEST(WriteLog, AppendsWaitForTheLockThatRepairsTake) {
  TempRoot root;
  FixedClock clock({2009, 8, 31, 12, 0, 0});
  uuCommon::WriteLog(uuCommon::kLogDir, "ZolmetPrint.err", "first");
  const std::string path = root.Host("C:\\Zolmet\\Logs\\090831.ZolmetPrint.err.txt");
  const std::string before = ReadFile(path);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  pid_t pid = fork();
  if (pid == 0) {
    uuCommon::WriteLog(uuCommon::kLogDir, "ZolmetPrint.err", "second");
    _exit(0);
  }
  // The writer is given time to append; it must not.
  for (int i = 0; i < 30; ++i) {
    usleep(10000);
    ASSERT_EQ(ReadFile(path), before);
  }
  flock(fd, LOCK_UN);
  close(fd);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(ReadFile(path), before + "[12:00:00] second\r\n\r\n");
}

// A run's entries each keep their own time stamp and day's file; a file
// moved away between two appends is made again with its header.
TEST(LogRun, EntriesGoToTheirDaysFileWhateverHappenedToItBetween) {
  TempRoot root;
  const std::string day1 = root.Host("C:\\Zolmet\\Logs\\090831.ZolmetPrint.debug.txt"),
                    day2 = root.Host("C:\\Zolmet\\Logs\\090901.ZolmetPrint.debug.txt");
  const std::string& header = uuCommon::kPrintLogHeader;
  {
    FixedClock clock({2009, 8, 31, 23, 59, 58});
    uuCommon::TLogRun run("C:\\Zolmet\\Logs", "ZolmetPrint.debug");
    run.Add("one");
    run.Add("two\rx");
    run.Flush();
    EXPECT_EQ(ReadFile(day1), header + "[23:59:58] one\r\n\r\n[23:59:58] two\rx\r\n\r\n");
    fs::rename(day1, day1 + ".old");
    run.Add("three");
    win::SetNowForTesting(win::EncodeDateTime({2009, 9, 1, 0, 0, 0}));
    run.Add("four");
  }
  EXPECT_EQ(ReadFile(day1), header + "[23:59:58] three\r\n\r\n");
  EXPECT_EQ(ReadFile(day2), header + "[00:00:00] four\r\n\r\n");
}

// A day's file made whole whose folder cannot be flushed after (the folder
// cannot be opened for it) holds the run once: the run is not appended again.
TEST(LogRun, ANewFileWhoseFolderCannotBeFlushedHoldsTheRunOnce) {
  TempRoot root;
  FixedClock clock({2009, 8, 31, 12, 0, 0});
  const std::string logs = root.Host("C:\\Zolmet\\Logs");
  fs::create_directories(logs);
  chmod(root.path().c_str(), 0755);
  chmod(logs.c_str(), 0333);  // names can be made, the folder not read
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
    uuCommon::TLogRun run("C:\\Zolmet\\Logs", "ZolmetPrint.debug");
    run.Add("one");
    run.Add("two");
    run.Flush();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  chmod(logs.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(logs + "/090831.ZolmetPrint.debug.txt"),
            uuCommon::kPrintLogHeader + "[12:00:00] one\r\n\r\n[12:00:00] two\r\n\r\n");
}

// Runs of several writers and single entries of others, all on one file at
// once: the file holds its header once and every entry whole, once, and in
// its writer's order.
TEST(LogRun, RunsAndSingleEntriesOfManyWritersStayWhole) {
  TempRoot root;
  FixedClock clock({2009, 8, 31, 12, 0, 0});
  const int kWriters = 6, kEntries = 6000;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      auto text = [w](int i) { return std::to_string(w) + ":" + std::to_string(i) + ":" + std::string(i % 200, 'a' + w); };
      if (w < 4) {
        uuCommon::TLogRun run(uuCommon::kLogDir, "ZolmetPrint.debug");
        for (int i = 0; i < kEntries; ++i) {
          run.Add(text(i));
          if (i % 1000 == 999) run.Flush();
        }
      } else {
        for (int i = 0; i < kEntries / 10; ++i) uuCommon::WriteLog(uuCommon::kLogDir, "ZolmetPrint.debug", text(i));
      }
    });
  }
  for (std::thread& t : writers) t.join();
  const std::string file = ReadFile(root.Host("C:\\Zolmet\\Logs\\090831.ZolmetPrint.debug.txt"));
  ASSERT_EQ(file.rfind(uuCommon::kPrintLogHeader, 0), 0u);
  std::vector<int> next(kWriters, 0);
  size_t pos = uuCommon::kPrintLogHeader.size();
  while (pos < file.size()) {
    ASSERT_EQ(file.compare(pos, 11, "[12:00:00] "), 0) << pos;
    const size_t end = file.find("\r\n\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string text = file.substr(pos + 11, end - pos - 11);
    const int w = text[0] - '0';
    ASSERT_TRUE(w >= 0 && w < kWriters) << text;
    const int i = next[w]++;
    ASSERT_EQ(text, std::to_string(w) + ":" + std::to_string(i) + ":" + std::string(i % 200, 'a' + w));
    pos = end + 4;
  }
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(next[w], w < 4 ? kEntries : kEntries / 10) << w;
}
