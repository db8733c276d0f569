// A job's life told by the lock its program holds, against writers in other
// processes (the test printer program) that end, are killed or live in
// another process-id space while a sweep looks at their jobs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/gdi/gdi.h"
#include "platform/spool/jobs.h"
#include "platform/spool/jobs_testing.h"
#include "platform/spool/printerdef.h"
#include "platform/sysroot/fileio.h"
#include "tests/support/printer_tool.h"
#include "tests/support/testroot.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kFolder = "C:\\Zolmet\\Printed\\Zolmet";

class JobLives : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(spool::InstallPrinter(spool::DemoReceiptPrinter()));
    folder_ = root_.Host(kFolder);
    spool::ForgetSweptFolders();
  }
  void TearDown() override {
    spool::SetSweepPause(nullptr);
    spool::SetPlacePause(nullptr);
    spool::ForgetSweptFolders();
  }

  std::string File(int n, const std::string& suffix) const {
    char name[48];
    std::snprintf(name, sizeof name, "/job-%04d%s", n, suffix.c_str());
    return folder_ + name;
  }
  std::string Record(int n) const { return ReadFile(File(n, ".job")); }
  std::string Status(int n) const {
    std::smatch m;
    const std::string r = Record(n);
    return std::regex_search(r, m, std::regex("Status=([a-z]+)\r\n")) ? m[1].str() : "";
  }
  // Names in the folder matching PATTERN.
  std::vector<std::string> Names(const std::string& folder, const std::string& pattern) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec))
      if (std::regex_match(e.path().filename().string(), std::regex(pattern))) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  // One whole job in this process, as a new program would print it; its
  // number, or the error.
  static int PrintOne(const char* printer, const char* output = nullptr) {
    spool::ForgetSweptFolders();
    win::HDC dc = win::CreateDCA(nullptr, printer, nullptr, nullptr);
    win::DOCINFOA di;
    di.lpszDocName = "this process";
    di.lpszOutput = output;
    int job = win::StartDocA(dc, &di);
    if (job > 0 && (win::StartPage(dc) <= 0 || win::EndPage(dc) <= 0 || win::EndDoc(dc) <= 0)) job = -1;
    win::DeleteDC(dc);
    return job;
  }
  // The files of one print to OUT/STEM.pdf with PAGES pages put in place
  // as a print puts them; 0 or the errno, with WHY.
  static int Place(const std::string& out, const std::string& stem, int pages, std::string& why) {
    std::vector<spool::Placement> files;
    for (int i = 0; i <= pages; ++i) {
      spool::Placement p;
      p.fd = sysroot::MakePrivate(out, p.tmp);
      if (p.fd < 0) return errno;
      const std::string data = stem + " of print " + std::to_string(++prints_);
      if (::write(p.fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) return EIO;
      p.named = i == pages;
      p.target = out + "/" + stem + (p.named ? ".pdf" : "-p" + std::to_string(i + 1) + ".png");
      files.push_back(p);
    }
    return spool::PlaceOutput(files, why);
  }
  static inline int prints_ = 0;
  static int Number(const std::string& answer) {
    std::smatch m;
    return std::regex_match(answer, m, std::regex("job ([0-9]+)")) ? std::stoi(m[1].str()) : -1;
  }

  TempRoot root_;
  std::string folder_;
};

}  // namespace

// A writer that finishes and exits while a sweep holds its record read as
// printing: the sweep takes the free lock, reads the record again and
// leaves the finished job done with its files.
TEST_F(JobLives, AJobThatEndsWhileASweepLooksAtItStaysDoneWithItsFiles) {
  PrinterTool writer("Zolmet");
  ASSERT_EQ(writer.Ask("start first"), "job 1");
  ASSERT_EQ(writer.Ask("page"), "page");
  int paused = 0;
  spool::SetSweepPause([&](const std::string& record) {
    if (record != File(1, ".job")) return;
    ++paused;
    EXPECT_EQ(writer.Ask("end"), "done 1");
    writer.Wait();  // ended and collected: its process id is free
  });
  EXPECT_EQ(PrintOne("Zolmet"), 2);
  EXPECT_EQ(paused, 1);
  EXPECT_EQ(Status(1), "done") << Record(1);
  EXPECT_NE(Record(1).find("Pdf=job-0001.pdf\r\nPng=job-0001-p1.png\r\n"), std::string::npos) << Record(1);
  EXPECT_TRUE(fs::exists(File(1, ".pdf")));
  EXPECT_TRUE(fs::exists(File(1, "-p1.png")));
}

// A writer killed while the sweep holds its record: the sweep decides from
// a listing taken under the job's lock, so the page the writer placed after
// the folder was first listed goes with the others.
TEST_F(JobLives, AKilledJobsPagePlacedDuringTheSweepGoesToo) {
  PrinterTool writer("Zolmet");
  ASSERT_EQ(writer.Ask("start killed"), "job 1");
  ASSERT_EQ(writer.Ask("page"), "page");
  spool::SetSweepPause([&](const std::string& record) {
    if (record != File(1, ".job")) return;
    EXPECT_EQ(writer.Ask("page"), "page");
    EXPECT_TRUE(fs::exists(File(1, "-p2.png")));
    writer.Kill();
  });
  EXPECT_EQ(PrintOne("Zolmet"), 2);
  EXPECT_EQ(Status(1), "aborted") << Record(1);
  EXPECT_EQ(Names(folder_, "job-0001.*"), std::vector<std::string>{"job-0001.job"});
  EXPECT_EQ(Names(folder_, "\\.zolmet-tmp-.*"), std::vector<std::string>{});
}

// Numbers go on from the highest the folder gave, whichever process asks
// and whatever the user deleted; a job killed below the highest number the
// last sweep saw is still found and ended.
TEST_F(JobLives, NumbersGoOnFromTheFolderAndAKilledJobBelowTheSweptHighestIsEnded) {
  PrinterTool longLived("Zolmet");
  ASSERT_EQ(longLived.Ask("start one"), "job 1");
  ASSERT_EQ(longLived.Ask("page"), "page");
  ASSERT_EQ(longLived.Ask("end"), "done 1");
  for (int n = 2; n <= 6; ++n) ASSERT_EQ(PrintOne("Zolmet"), n);  // each a new process's sweep
  for (int n = 1; n <= 4; ++n)
    for (const char* suffix : {".job", ".pdf", "-p1.png"}) fs::remove(File(n, suffix));
  const int killed = Number(longLived.Ask("start two"));
  EXPECT_EQ(killed, 7);
  ASSERT_EQ(longLived.Ask("page"), "page");
  longLived.Kill();
  ASSERT_GT(killed, 0);
  EXPECT_EQ(Status(killed), "printing");
  EXPECT_GT(PrintOne("Zolmet"), 0);
  EXPECT_EQ(Status(killed), "aborted") << Record(killed);
  EXPECT_EQ(Status(5), "done");
}

namespace {

// Waits until PATH exists (a state another process makes), for at most a
// minute; whether it does.
bool Appears(const std::string& path) {
  for (int i = 0; i < 6000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(path);
}

}  // namespace

// A program killed while its command has the PDF: the record says it was
// handed over and that the outcome is not known, never aborted.
TEST_F(JobLives, AJobKilledAfterItsHandOverIsNeverRecordedAborted) {
  const std::string paper = root_.path() + "/paper", started = root_.path() + "/started";
  fs::create_directories(paper);
  spool::PrinterDef z = spool::DemoReceiptPrinter();
  z.name = "Handing";
  z.output = kFolder;
  z.command = "cp \"$1\" '" + paper + "'/ && : >'" + started + "' && sleep 600 && :";
  ASSERT_TRUE(spool::InstallPrinter(z));
  PrinterTool writer("Handing");
  ASSERT_EQ(writer.Ask("start handed"), "job 1");
  ASSERT_EQ(writer.Ask("page"), "page");
  writer.Send("end");
  ASSERT_TRUE(Appears(started));
  EXPECT_EQ(Status(1), "handed") << Record(1);
  writer.Kill();
  EXPECT_EQ(PrintOne("Zolmet"), 2);
  EXPECT_TRUE(fs::exists(paper + "/job-0001.pdf"));
  EXPECT_EQ(Status(1), "handed") << Record(1);
  EXPECT_NE(Record(1).find("Error=The program printing the job ended before the command answered"),
            std::string::npos)
      << Record(1);
  EXPECT_TRUE(fs::exists(File(1, ".pdf")));  // named: what the command was given
}

// A sweeper in another process-id space, where the writer's process id
// names nobody, leaves the live job and its private files alone.
TEST_F(JobLives, ASweeperInAnotherProcessIdSpaceLeavesALiveJobAlone) {
  if (std::system("unshare -p -f true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no process-id space of its own can be made here";
  PrinterTool writer("Zolmet");
  ASSERT_EQ(writer.Ask("start live"), "job 1");
  ASSERT_EQ(writer.Ask("page"), "page");
  ASSERT_EQ(Names(folder_, "\\.zolmet-tmp-.*").size(), 1u);  // its PDF, being written
  {
    PrinterTool sweeper("Zolmet", {"--jobs", "1", "elsewhere"}, {"unshare", "-p", "-f", "--kill-child"});
    EXPECT_EQ(sweeper.Ask(""), "job 2");
    EXPECT_EQ(sweeper.Ask(""), "page");
    EXPECT_EQ(sweeper.Ask(""), "done 2");
  }
  EXPECT_EQ(Status(1), "printing");
  EXPECT_EQ(writer.Ask("end"), "done 1");
  EXPECT_EQ(Status(1), "done") << Record(1);
  EXPECT_TRUE(fs::exists(File(1, ".pdf")));
  EXPECT_TRUE(fs::exists(File(1, "-p1.png")));
}

// A print to a file killed midway leaves nothing at the names it was to
// take, and nothing beside the user's files but a private file no process
// holds (where the file system has no unnamed files); its record, with
// the printer's, is ended by the next print, and the next print to the
// same file is done, over the earlier print's files.
TEST_F(JobLives, AKilledPrintToAFileLeavesTheUsersFolderAsItWas) {
  const std::string out = root_.Host("C:\\Out");
  fs::create_directories(out);
  {
    PrinterTool first("Zolmet");
    ASSERT_EQ(first.Ask("start tofile C:\\Out\\receipt.pdf"), "job 1");
    ASSERT_EQ(first.Ask("page"), "page");
    ASSERT_EQ(first.Ask("end"), "done 1");
  }
  EXPECT_NE(Record(1).find("Pdf=C:\\Out\\receipt.pdf\r\nPng=C:\\Out\\receipt-p1.png\r\n"), std::string::npos)
      << Record(1);
  const std::string earlier = ReadFile(out + "/receipt.pdf");
  WriteFile(out + "/notes.txt", "the user's");
  WriteFile(out + "/receipt-p7.png", "the user's");
  // Dated after the next print began, as a copied file or a clock set back.
  const timespec future[2] = {{4000000000, 0}, {4000000000, 0}};
  PrinterTool writer("Zolmet");
  ASSERT_EQ(writer.Ask("start tofile C:\\Out\\receipt.pdf"), "job 2");
  ASSERT_EQ(writer.Ask("page"), "page");
  ASSERT_EQ(utimensat(AT_FDCWD, (out + "/receipt-p7.png").c_str(), future, 0), 0);
  WriteFile(out + "/receipt-p2.png", "saved by the user during the job");
  writer.Kill();
  const std::vector<std::string> users{"notes.txt", "receipt-p1.png", "receipt-p2.png", "receipt-p7.png",
                                       "receipt.pdf"};
  EXPECT_EQ(Names(out, "[^.].*"), users);
  EXPECT_EQ(ReadFile(out + "/receipt.pdf"), earlier);
  EXPECT_EQ(PrintOne("Zolmet", "C:\\Out\\other.pdf"), 3);
  EXPECT_EQ(Status(2), "aborted") << Record(2);
  EXPECT_EQ(Names(out, ".*"), (std::vector<std::string>{"notes.txt", "other-p1.png", "other.pdf", "receipt-p1.png",
                                                         "receipt-p2.png", "receipt-p7.png", "receipt.pdf"}));
  EXPECT_EQ(ReadFile(out + "/receipt.pdf"), earlier);
  EXPECT_EQ(ReadFile(out + "/receipt-p2.png"), "saved by the user during the job");
  EXPECT_EQ(PrintOne("Zolmet", "C:\\Out\\receipt.pdf"), 4);
  EXPECT_EQ(Status(4), "done") << Record(4);
}

// A print to a file that ends without its files (no page, given up, a
// page's name taken by a file of the user's) leaves what was at the file's
// path as it was, and its record says why.
TEST_F(JobLives, APrintToAFileThatEndsBadlyLeavesWhatWasThere) {
  const std::string out = root_.Host("C:\\Out");
  fs::create_directories(out);
  WriteFile(out + "/inv.pdf", "the user's invoice");
  auto print = [&](int pages, bool end) {
    win::HDC dc = win::CreateDCA(nullptr, "Zolmet", nullptr, nullptr);
    win::DOCINFOA di;
    di.lpszDocName = "ends badly";
    di.lpszOutput = "C:\\Out\\inv.pdf";
    bool ok = win::StartDocA(dc, &di) > 0;
    for (int i = 0; ok && i < pages; ++i) ok = win::StartPage(dc) > 0 && win::EndPage(dc) > 0;
    ok = ok && (end ? win::EndDoc(dc) > 0 : win::AbortDoc(dc) > 0 && false);
    win::DeleteDC(dc);
    return ok;
  };
  EXPECT_FALSE(print(0, true));  // cancelled before its first page
  EXPECT_EQ(Status(1), "empty") << Record(1);
  EXPECT_FALSE(print(1, false));
  EXPECT_EQ(Status(2), "aborted") << Record(2);
  WriteFile(out + "/inv-p1.png", "the user's page");
  EXPECT_FALSE(print(1, true));
  EXPECT_EQ(Status(3), "failed") << Record(3);
  EXPECT_NE(Record(3).find("inv-p1.png is in the way"), std::string::npos) << Record(3);
  EXPECT_EQ(ReadFile(out + "/inv.pdf"), "the user's invoice");
  EXPECT_EQ(ReadFile(out + "/inv-p1.png"), "the user's page");
  EXPECT_EQ(Names(out, ".*"), (std::vector<std::string>{"inv-p1.png", "inv.pdf"}));
}

// A page an earlier print left is replaced, but a file the user saved at
// its name after the print looked is never overwritten nor removed: the
// print fails and says why (with names that cannot be exchanged too, as
// platform_gdi_test.notmpfile runs it).
TEST_F(JobLives, AFileSavedAtAPagesNameJustBeforeItIsReplacedStays) {
  const std::string out = root_.Host("C:\\Out");
  fs::create_directories(out);
  ASSERT_EQ(PrintOne("Zolmet", "C:\\Out\\inv.pdf"), 1);
  struct stat page, again;
  ASSERT_EQ(::stat((out + "/inv-p1.png").c_str(), &page), 0);
  ASSERT_EQ(PrintOne("Zolmet", "C:\\Out\\inv.pdf"), 2);
  EXPECT_EQ(Status(2), "done") << Record(2);
  ASSERT_EQ(::stat((out + "/inv-p1.png").c_str(), &again), 0);
  EXPECT_NE(again.st_ino, page.st_ino);
  EXPECT_EQ(Names(out, ".*"), (std::vector<std::string>{"inv-p1.png", "inv.pdf"}));
  const std::string second = ReadFile(out + "/inv.pdf");
  spool::SetPlacePause([&](const std::string& target) {
    // Saved as editors save: written aside, then renamed over the page.
    WriteFile(out + "/saving", "the user's page");
    ASSERT_EQ(std::rename((out + "/saving").c_str(), target.c_str()), 0);
  });
  EXPECT_EQ(PrintOne("Zolmet", "C:\\Out\\inv.pdf"), -1);
  EXPECT_EQ(Status(3), "failed") << Record(3);
  EXPECT_NE(Record(3).find("inv-p1.png is in the way"), std::string::npos) << Record(3);
  EXPECT_EQ(ReadFile(out + "/inv-p1.png"), "the user's page");
  EXPECT_EQ(ReadFile(out + "/inv.pdf"), second);
  EXPECT_EQ(Names(out, ".*"), (std::vector<std::string>{"inv-p1.png", "inv.pdf"}));
}

// A print to a file reads what was noted of its own page names only: the
// earlier prints into the folder under other names cost it nothing, and a
// file no print placed is still never replaced.
TEST_F(JobLives, APrintToAFileReadsNoMoreOfTheNotesHoweverManyPrintsWentIntoItsFolder) {
  const std::string out = root_.Host("C:\\Out");
  fs::create_directories(out);
  std::string why;
  // Twice: a note keeps a print's pages, and those it replaced until the next.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(Place(out, "again", 2, why), 0) << why;
  std::vector<unsigned long> read;
  for (int history = 1; history <= 300; ++history) {
    ASSERT_EQ(Place(out, "s" + std::to_string(history), 2, why), 0) << why;
    if (history != 10 && history != 300) continue;
    const unsigned long before = spool::PlacedRecordsRead();
    ASSERT_EQ(Place(out, "again", 2, why), 0) << why;
    read.push_back(spool::PlacedRecordsRead() - before);
  }
  EXPECT_EQ(read, (std::vector<unsigned long>{4, 4}));
  EXPECT_EQ(ReadFile(out + "/again-p2.png"), "again of print " + std::to_string(prints_ - 1));
  WriteFile(out + "/s7-p3.png", "the user's");
  EXPECT_EQ(Place(out, "s7", 3, why), EEXIST);
  EXPECT_NE(why.find("s7-p3.png is in the way"), std::string::npos) << why;
  EXPECT_EQ(ReadFile(out + "/s7-p3.png"), "the user's");
  EXPECT_EQ(Place(out, "s7", 2, why), 0) << why;
}

// A note of the pages placed in a whole folder, as earlier versions kept
// it, is still honoured: the pages it names are replaced, a file it does
// not name is not.
TEST_F(JobLives, PagesAnEarlierVersionNotedForTheWholeFolderAreStillReplaced) {
  const std::string out = root_.Host("C:\\Out");
  fs::create_directories(out);
  spool::PlacedPages pages;
  for (const char* name : {"a-p1.png", "b-p1.png", "b-p2.png", "user-p1.png"}) {
    WriteFile(out + "/" + name, name);
    struct stat st;
    ASSERT_EQ(::lstat((out + "/" + name).c_str(), &st), 0);
    if (name[0] != 'u')
      pages.insert({name, {st.st_dev, st.st_ino, static_cast<unsigned long long>(st.st_size),
                           static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec}});
  }
  unsigned long long h = 1469598103934665603ull;
  for (unsigned char c : out) h = (h ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", h);
  const std::string note = root_.path() + "/Platform/PrintedFiles/" + name;
  fs::create_directories(fs::path(note).parent_path());
  WriteFile(note, spool::FormatPlacedPages(out, pages));
  std::string why;
  EXPECT_EQ(Place(out, "a", 1, why), 0) << why;
  EXPECT_EQ(Place(out, "b", 2, why), 0) << why;
  EXPECT_EQ(Place(out, "user", 1, why), EEXIST);
  EXPECT_EQ(ReadFile(out + "/user-p1.png"), "user-p1.png");
  EXPECT_EQ(ReadFile(out + "/b-p2.png"), "b of print " + std::to_string(prints_ - 3));
  EXPECT_EQ(Place(out, "b", 2, why), 0) << why;
}

// Two prints to one new file at once: both are done, each file whole, and
// the later placement is what the folder holds.
TEST_F(JobLives, TwoPrintsToOneFileAtOnceAreBothDone) {
  const std::string out = root_.Host("C:\\Out");
  PrinterTool a("Zolmet"), b("Zolmet");
  ASSERT_EQ(a.Ask("start first C:\\Out\\new.pdf"), "job 1");
  ASSERT_EQ(b.Ask("start second C:\\Out\\new.pdf"), "job 2");
  ASSERT_EQ(a.Ask("page"), "page");
  ASSERT_EQ(b.Ask("page"), "page");
  ASSERT_EQ(b.Ask("page"), "page");
  ASSERT_EQ(b.Ask("end"), "done 2");
  const std::string second = ReadFile(out + "/new.pdf");
  ASSERT_EQ(a.Ask("end"), "done 1");
  EXPECT_EQ(Status(1), "done") << Record(1);
  EXPECT_EQ(Status(2), "done") << Record(2);
  EXPECT_NE(ReadFile(out + "/new.pdf"), second);
  EXPECT_EQ(ReadFile(out + "/new.pdf").substr(0, 5), "%PDF-");
  // The second's second page stays: no print placed a first page over it.
  EXPECT_EQ(Names(out, ".*"), (std::vector<std::string>{"new-p1.png", "new-p2.png", "new.pdf"}));
}

// The note of the numbers given: a number it cannot keep fails the job
// (else, the newest record deleted, the number would be given again).
TEST_F(JobLives, AJobNumberThatCannotBeNotedIsNotGiven) {
  fs::create_directories(folder_);
  ASSERT_EQ(mkfifo((folder_ + "/.zolmet-jobs").c_str(), 0644), 0);
  EXPECT_LE(PrintOne("Zolmet"), 0);
  EXPECT_EQ(Names(folder_, "job-.*"), std::vector<std::string>{});
  fs::remove(folder_ + "/.zolmet-jobs");
  ASSERT_EQ(PrintOne("Zolmet"), 1);
  fs::remove(File(1, ".job"));
  fs::remove(File(1, ".pdf"));
  fs::remove(File(1, "-p1.png"));
  ASSERT_EQ(PrintOne("Zolmet"), 2);
}

// The note of the numbers given stays whole, and says the number of the
// last job that started, whichever call on it (or on the files it is made
// of) fails, at the last number too, where the next number is shorter; a
// job whose number could not be noted fails and leaves no record.
TEST_F(JobLives, TheNoteOfNumbersGivenStaysWholeWhicheverCallFails) {
  const std::string note = folder_ + "/.zolmet-jobs";
  ASSERT_EQ(PrintOne("Zolmet"), 1);
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanWas = asan ? asan : "";
  setenv("ASAN_OPTIONS", (asanWas + (asan ? ":" : "") + "verify_asan_link_order=0").c_str(), 1);
  setenv("LD_PRELOAD", BinPath("libzolmet-test-failcalls.so").c_str(), 1);
  const struct {
    const char *call, *file;
  } faults[] = {{"pwrite", ".zolmet-jobs"}, {"ftruncate", ".zolmet-jobs"}, {"write", ".zolmet-tmp-"},
                {"fsync", ".zolmet-tmp-"},  {"rename", ".zolmet-jobs"},    {"fsync", "Printed/Zolmet"}};
  int failed = 0;
  for (const auto& fault : faults)
    for (int nth = 1; nth <= 2; ++nth)
      for (bool last : {false, true}) {
        SCOPED_TRACE(std::string(fault.call) + " " + fault.file + " " + std::to_string(nth) + (last ? " last" : ""));
        if (last) WriteFile(note, "99999999\n");
        const std::string before = ReadFile(note);
        const std::vector<std::string> records = Names(folder_, "job-.*\\.job");
        setenv("ZOLMET_FAIL_CALL", fault.call, 1);
        setenv("ZOLMET_FAIL_FILE", fault.file, 1);
        setenv("ZOLMET_FAIL_NTH", std::to_string(nth).c_str(), 1);
        std::string answer;
        {
          PrinterTool writer("Zolmet");
          unsetenv("ZOLMET_FAIL_CALL");
          answer = writer.Ask("start noted");
          if (Number(answer) > 0) writer.Ask("end");
        }
        const std::string after = ReadFile(note);
        EXPECT_TRUE(std::regex_match(after, std::regex("[1-9][0-9]{0,7}\n"))) << after;
        if (Number(answer) > 0) {
          EXPECT_EQ(after, std::to_string(Number(answer)) + "\n");
        } else {
          ++failed;
          EXPECT_EQ(Names(folder_, "job-.*\\.job"), records) << answer;
        }
      }
  if (asan) setenv("ASAN_OPTIONS", asanWas.c_str(), 1);
  else unsetenv("ASAN_OPTIONS");
  unsetenv("LD_PRELOAD");
  EXPECT_GT(failed, 0);
  const int next = PrintOne("Zolmet");
  EXPECT_GT(next, 0);
  EXPECT_EQ(ReadFile(note), std::to_string(next) + "\n");
}

// A sweep reads the note of the numbers given under its lock: while a
// program giving a number holds it (here mid-way through the note as the
// in-place writing left it, the numbers beginning again at 1 beside a job
// killed under the new number) the sweep trusts nothing the note says and
// reads every record, so the killed job is ended.
TEST_F(JobLives, ASweepNeverTrustsTheNoteOfNumbersWhileAJobIsGivenOne) {
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(PrintOne("Zolmet"), i);
  WriteFile(folder_ + "/.zolmet-jobs", "99999998\n");
  ASSERT_EQ(PrintOne("Zolmet"), 99999999);
  spool::ForgetSweptFolders();
  spool::SweepJobs(folder_);  // it has seen the last number
  for (const char* suffix : {".job", ".pdf", "-p1.png"}) fs::remove(File(1, suffix));
  {
    PrinterTool writer("Zolmet");
    ASSERT_EQ(writer.Ask("start killed"), "job 1");
    writer.Kill();
  }
  const int note = ::open((folder_ + "/.zolmet-jobs").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(note, 0);
  ASSERT_EQ(flock(note, LOCK_EX), 0);
  const std::string midway = "1\n999999\n";  // "1\n" over "99999999\n", not yet cut short
  ASSERT_EQ(::pwrite(note, midway.data(), midway.size(), 0), static_cast<ssize_t>(midway.size()));
  const char* wait = std::getenv("ZOLMET_LOCK_WAIT_MS");
  const std::string waitWas = wait ? wait : "";
  setenv("ZOLMET_LOCK_WAIT_MS", "20", 1);
  spool::ForgetSweptFolders();
  spool::SweepJobs(folder_);
  if (wait) setenv("ZOLMET_LOCK_WAIT_MS", waitWas.c_str(), 1);
  else unsetenv("ZOLMET_LOCK_WAIT_MS");
  ::close(note);
  EXPECT_EQ(Status(1), "aborted") << Record(1);
}

// A program that waited for the note of numbers while another gave a
// number asks again once that note was replaced by a new one: it never
// takes its number from the note it waited on.
TEST_F(JobLives, AProgramThatWaitedOnAReplacedNoteOfNumbersReadsTheNewOne) {
  PrinterTool writer("Zolmet");
  ASSERT_EQ(writer.Ask("start first"), "job 1");  // its sweep is behind it
  ASSERT_EQ(writer.Ask("page"), "page");
  ASSERT_EQ(writer.Ask("end"), "done 1");
  const std::string note = folder_ + "/.zolmet-jobs";
  const int held = ::open(note.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  struct stat noted;
  ASSERT_EQ(::fstat(held, &noted), 0);
  ASSERT_TRUE(writer.Send("start second"));
  // Until the writer has the note open, waiting for its lock.
  for (bool open = false; !open;) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(writer.pid()) + "/fd", ec)) {
      struct stat st;
      open = open || (::stat(e.path().c_str(), &st) == 0 && st.st_ino == noted.st_ino && st.st_dev == noted.st_dev);
    }
    ASSERT_FALSE(ec) << ec.message();
    if (!open) std::this_thread::yield();
  }
  // As a program giving number 50 leaves it: a whole new note in its place.
  WriteFile(folder_ + "/.given", "50\n");
  ASSERT_EQ(std::rename((folder_ + "/.given").c_str(), note.c_str()), 0);
  ::close(held);
  EXPECT_EQ(writer.Answer(), "job 51");
}

// The last number is followed by the first free one from 1, and a sweep
// still reads what is numbered after that.
TEST_F(JobLives, JobNumbersGoOnFromOneAfterTheLast) {
  ASSERT_EQ(PrintOne("Zolmet"), 1);
  ASSERT_EQ(PrintOne("Zolmet"), 2);
  for (const char* suffix : {".job", ".pdf", "-p1.png"}) fs::remove(File(1, suffix));
  WriteFile(folder_ + "/.zolmet-jobs", "99999998\n");
  EXPECT_EQ(PrintOne("Zolmet"), 99999999);
  EXPECT_EQ(PrintOne("Zolmet"), 1);
  EXPECT_EQ(PrintOne("Zolmet"), 3);  // 2 is taken
  EXPECT_EQ(Status(99999999), "done");
  EXPECT_EQ(Status(3), "done");
  // A record at the last number without the note.
  fs::remove(folder_ + "/.zolmet-jobs");
  EXPECT_EQ(PrintOne("Zolmet"), 4);
  // A job killed after the numbers began again is still ended by a sweep
  // that has seen the highest number.
  PrinterTool writer("Zolmet");
  ASSERT_EQ(writer.Ask("start killed"), "job 5");
  writer.Kill();
  EXPECT_EQ(PrintOne("Zolmet"), 6);
  EXPECT_EQ(Status(5), "aborted") << Record(5);
}

// A sweep that cannot open a dead job's record (no right to it) leaves it
// to the next sweep, which ends it: it is not taken for finished.
TEST_F(JobLives, ARecordASweepCannotOpenIsReadAgainByTheNext) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: the sweep that cannot read runs as nobody";
  ASSERT_EQ(PrintOne("Zolmet"), 1);
  {
    PrinterTool writer("Zolmet");
    ASSERT_EQ(writer.Ask("start killed"), "job 2");
    writer.Kill();
  }
  ASSERT_EQ(Status(2), "printing");
  // Nobody may sweep the folder and keep the sweep's state, not read the record.
  for (std::string d = folder_; d.size() > root_.path().size(); d = fs::path(d).parent_path().string())
    chmod(d.c_str(), 0777);
  chmod(root_.path().c_str(), 0755);
  for (const auto& e : fs::recursive_directory_iterator(root_.path() + "/Platform"))
    chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
  chmod(File(2, ".job").c_str(), 0600);
  const pid_t nobody = fork();
  if (nobody == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    spool::ForgetSweptFolders();
    spool::SweepJobs(folder_);
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(nobody, &status, 0), nobody);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Status(2), "printing");
  EXPECT_EQ(PrintOne("Zolmet"), 3);
  EXPECT_EQ(Status(2), "aborted") << Record(2);
}

// A dead job whose record cannot be rewritten (no room for a new file on
// its disk) is read again by the next sweep, which ends it once it can.
TEST_F(JobLives, ADeadJobWhoseRecordCouldNotBeRewrittenIsSweptAgain) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: the test mounts a small tmpfs";
  spool::PrinterDef z = spool::DemoReceiptPrinter();
  z.name = "Small";
  z.formats = {"png"};  // a job killed before its first page has no file but its record
  const std::string folder = root_.Host(z.OutputFolder());
  fs::create_directories(folder);
  ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4m,nr_inodes=64"), 0) << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{folder};
  ASSERT_TRUE(spool::InstallPrinter(z));
  {
    PrinterTool writer("Small");
    ASSERT_EQ(writer.Ask("start dead"), "job 1");
    writer.Kill();
  }
  // Every inode taken: no file can be made there.
  std::vector<std::string> fillers;
  for (int i = 0; i < 100; ++i) {
    const std::string f = folder + "/filler" + std::to_string(i);
    std::ofstream file(f);
    if (!file) break;
    fillers.push_back(f);
  }
  const std::string rec = folder + "/job-0001.job";
  EXPECT_LE(PrintOne("Small"), 0);  // the sweep cannot end it, nor can a new job start
  EXPECT_NE(ReadFile(rec).find("Status=printing\r\n"), std::string::npos);
  for (const auto& f : fillers) fs::remove(f);
  EXPECT_GT(PrintOne("Small"), 0);
  EXPECT_NE(ReadFile(rec).find("Status=aborted\r\n"), std::string::npos) << ReadFile(rec);
}

// A page that failed fails its document even when the caller goes on to
// EndDoc: no success is reported, the record says failed and names no file.
TEST_F(JobLives, EndDocAfterAFailedPageFails) {
  spool::PrinterDef d = spool::DemoReceiptPrinter();
  d.name = "Tall";
  d.formats = {"png"};
  d.dpiX = d.dpiY = 600;
  d.customMaxLength = 20000;
  ASSERT_TRUE(spool::InstallPrinter(d));
  win::DEVMODEA m{};
  m.dmFields = win::DM_PAPERSIZE | win::DM_PAPERWIDTH | win::DM_PAPERLENGTH;
  m.dmPaperSize = 256, m.dmPaperWidth = 820, m.dmPaperLength = 16000;  // too tall for a PNG
  win::HDC dc = win::CreateDCA(nullptr, "Tall", nullptr, &m);
  win::DOCINFOA di;
  ASSERT_EQ(win::StartDocA(dc, &di), 1);
  ASSERT_GT(win::StartPage(dc), 0);
  EXPECT_EQ(win::EndPage(dc), win::SP_ERROR);
  EXPECT_EQ(win::EndDoc(dc), win::SP_ERROR);
  EXPECT_NE(win::GetLastError(), 0u);
  win::DeleteDC(dc);
  const std::string folder = root_.Host(d.OutputFolder());
  const std::string record = ReadFile(folder + "/job-0001.job");
  EXPECT_NE(record.find("Status=failed\r\nError=The page of "), std::string::npos) << record;
  EXPECT_EQ(record.find("Png="), std::string::npos) << record;
  EXPECT_EQ(Names(folder, "job-.*"), std::vector<std::string>{"job-0001.job"});
}
