// The job record's text: every record reads back as written, whatever its
// texts hold, and a text that reads writes back to itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "platform/spool/jobs.h"
#include "platform/spool/jobs_testing.h"
#include "tests/support/testroot.h"

namespace {

std::string RandomText(std::mt19937& r, size_t most) {
  static const std::string pool = std::string("ab =,.-\xa4\xa4\xa4\xe5\r\n09") + '\0';
  std::string s(r() % (most + 1), ' ');
  for (char& c : s) c = pool[r() % pool.size()];
  return s;
}

std::string NoBreaks(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

}  // namespace

// Random records against the model: each reads back the same, line breaks
// in its texts made blanks; a record keeps what it names and its pages.
TEST(JobRecordText, EveryRecordReadsBackAsWritten) {
  std::mt19937 r(51);
  for (int i = 0; i < 3000; ++i) {
    spool::JobRecord rec;
    rec.printer = RandomText(r, 12);
    rec.document = RandomText(r, 20);
    rec.status = std::vector<std::string>{"printing", "handed", "done", "failed", "aborted", "empty",
                                          "cancelled"}[r() % 7];
    if (r() % 2) rec.error = RandomText(r, 40);
    rec.copies = static_cast<int>(r() % 1000);
    for (int p = static_cast<int>(r() % 4); p > 0; --p)
      rec.pages.push_back({static_cast<int>(r() % 99999), static_cast<int>(r() % 99999),
                           static_cast<int>(r() % 99999), static_cast<int>(r() % 99999)});
    if (r() % 2) rec.pdf = RandomText(r, 10);
    for (int p = static_cast<int>(r() % 3); p > 0; --p) rec.pngs.push_back(RandomText(r, 10));
    spool::JobRecord back;
    const std::string text = spool::FormatJobRecord(rec);
    ASSERT_TRUE(spool::ParseJobRecord(text, back)) << text;
    spool::JobRecord want = rec;
    for (std::string* s : {&want.printer, &want.document, &want.error, &want.pdf}) *s = NoBreaks(*s);
    for (std::string& s : want.pngs) s = NoBreaks(s);
    // An empty file name is no file.
    std::erase(want.pngs, std::string());
    back.pngs.erase(std::remove(back.pngs.begin(), back.pngs.end(), std::string()), back.pngs.end());
    EXPECT_EQ(back, want) << text;
    EXPECT_EQ(spool::FormatJobRecord(back), spool::FormatJobRecord(want));
  }
}

// Records as earlier versions wrote them read (a Process= line is passed
// over); what is not a record is refused and leaves nothing behind.
TEST(JobRecordText, EarlierRecordsReadAndOthersAreRefused) {
  spool::JobRecord rec;
  ASSERT_TRUE(spool::ParseJobRecord(
      "Printer=Zolmet\r\nDocument=x\r\nStatus=printing\r\nProcess=4242\r\nCopies=1\r\nPages=1\r\n"
      "Page1=820,579,655,462\r\n",
      rec));
  EXPECT_EQ(rec.status, "printing");
  EXPECT_EQ(rec.pages, (std::vector<spool::JobPage>{{820, 579, 655, 462}}));
  for (const char* bad : {"", "Document=x\r\nStatus=done\r\n", "Printer=Z\r\nDocument=x\r\n",
                          "Printer=Z\r\nStatus=done\r\nStatus=done\r\n", "Printer=Z\r\nStatus=done\r\nCopies=-1\r\n",
                          "Printer=Z\r\nStatus=done\r\nPage2=1,2,3,4\r\n", "Printer=Z\r\nStatus=done\r\nPage1=1,2,3\r\n",
                          "Printer=Z\r\nStatus=done\r\nPages=9999999999\r\n"}) {
    EXPECT_FALSE(spool::ParseJobRecord(bad, rec)) << bad;
    EXPECT_EQ(rec, spool::JobRecord());
  }
}

// The pages prints to files placed: random notes read back as written
// (names with line breaks are left out), and damaged ones are refused
// whole, leaving nothing.
TEST(PlacedPagesText, NotesReadBackAsWrittenAndDamagedOnesAreRefused) {
  std::mt19937 r(58);
  for (int i = 0; i < 2000; ++i) {
    spool::PlacedPages pages, kept;
    for (int n = static_cast<int>(r() % 5); n > 0; --n) {
      const std::string name = RandomText(r, 16);
      const spool::PlacedPage p{r() * 7919ull, r() * 104729ull, r() % 100000, static_cast<long long>(r()),
                                static_cast<long>(r() % 1000000000)};
      pages.insert({name, p});
      if (!name.empty() && name.find_first_of("\r\n") == std::string::npos) kept.insert({name, p});
    }
    const std::string folder = "/r/C/" + NoBreaks(RandomText(r, 10));
    std::string back;
    spool::PlacedPages read;
    ASSERT_TRUE(spool::ParsePlacedPages(spool::FormatPlacedPages(folder, pages), back, read));
    EXPECT_EQ(back, folder);
    EXPECT_EQ(read, kept);
  }
  std::string folder;
  spool::PlacedPages read;
  for (const char* bad : {"", "folder /a", "folder /a\n1 2 3 4 5\n", "folder /a\n1 2 3 4 a.png\n",
                          "folder /a\n1 2 3 4 1000000000 a.png\n", "folder /a\n1 2 3 4 5 a.png",
                          "folder /a\n-1 2 3 4 5 a.png\n", "folder /a\n99999999999999999999 2 3 4 5 a.png\n",
                          "folder /a\r\n", "page /a\n"}) {
    EXPECT_FALSE(spool::ParsePlacedPages(bad, folder, read)) << bad;
    EXPECT_TRUE(folder.empty() && read.empty()) << bad;
  }
}

// Jobs made by many threads at once while another sweeps again and again,
// some of them left as a dead program leaves them: numbers are given in
// the order the jobs are made (a job made after another ended has a
// higher one), the note ends at the highest, and the next sweep ends
// every dead job.
TEST(JobNumbers, JobsMadeWhileSweepsRunAreNumberedInOrderAndEveryDeadOneIsEnded) {
  testing_support::TempRoot root;
  const std::string folder = root.path() + "/jobs";
  std::filesystem::create_directories(folder);
  struct Made {
    long number, began, ended;
  };
  std::atomic<long> clock{0};
  std::mutex mutex;
  std::vector<Made> made;
  std::set<long> died;
  std::atomic<int> working{8};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      std::mt19937 r(58 + t);
      for (int i = 0; i < 25; ++i) {
        spool::JobFile job;
        spool::JobRecord rec;
        rec.printer = "P";
        rec.status = "printing";
        std::string why;
        const long began = ++clock;
        const int err = job.Create(folder, rec, why);
        const long ended = ++clock;
        EXPECT_EQ(err, 0) << why;
        if (err) continue;
        const bool dies = r() % 2;
        if (!dies) {
          rec.status = "done";
          bool placed = false;
          EXPECT_EQ(job.Write(rec, placed), 0);
        }
        job.End();
        std::lock_guard<std::mutex> lock(mutex);
        made.push_back({job.number(), began, ended});
        if (dies) died.insert(job.number());
      }
      --working;
    });
  while (working > 0) {
    spool::ForgetSweptFolders();
    spool::SweepJobs(folder);
  }
  for (auto& t : threads) t.join();
  ASSERT_EQ(made.size(), 200u);
  long highest = 0;
  for (const Made& a : made) {
    highest = std::max(highest, a.number);
    for (const Made& b : made)
      if (a.ended < b.began) {
        EXPECT_LT(a.number, b.number);
      }
  }
  EXPECT_EQ(testing_support::ReadFile(folder + "/.zolmet-jobs"), std::to_string(highest) + "\n");
  spool::ForgetSweptFolders();
  spool::SweepJobs(folder);
  for (const Made& a : made) {
    char name[32];
    std::snprintf(name, sizeof name, "/job-%04ld.job", a.number);
    spool::JobRecord rec;
    ASSERT_TRUE(spool::ParseJobRecord(testing_support::ReadFile(folder + name), rec)) << name;
    EXPECT_EQ(rec.status, died.count(a.number) ? "aborted" : "done") << name;
  }
}
