// The job record's text: every record reads back as written, whatever its
// texts hold, and a text that reads writes back to itself.
#include <gtest/gtest.h>

#include <random>

#include "platform/spool/jobs.h"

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
