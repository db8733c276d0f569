// Many print runs at once on one printer whose command keeps every PDF it
// is given, with a long-lived program printing alongside: half the runs are
// killed at random moments, a user deletes old records between rounds, and
// links planted where some jobs' files go point outside the root. After
// every writer has ended and one more run has swept, the records must tell
// the truth. Sizes: ZOLMET_STRESS_ROUNDS rounds (default 2) of
// ZOLMET_STRESS_RUNS runs started at once (default 300).
//
// Then prints to a few files of a user's folder, killed at random while the
// user saves and dates files there: after every round the folder holds the
// user's files as the user left them and whole files at the names printed
// to, and a print to each name afterwards is done (ZOLMET_STRESS_FILE_RUNS
// runs a round, default 60; run again by ctest where O_TMPFILE fails).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/process/clock.h"
#include "platform/spool/printerdef.h"
#include "platform/sysroot/fileio.h"
#include "platform/sysroot/sysroot.h"
#include "tests/support/testroot.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

int EnvNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// A writer: the test printer program printing JOBS jobs named DOC-1 ...
// (to the file OUTPUT when given), its answers in OUT.
pid_t StartWriter(const std::string& root, const std::string& doc, int jobs, const std::string& out,
                  const std::string& output = "") {
  const std::string program = testing_support::BinPath("zolmet-test-gdiprint");
  const std::string count = std::to_string(jobs);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("ZOLMET_ROOT", root.c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    if (output.empty()) execl(program.c_str(), program.c_str(), "Zolmet", "--jobs", count.c_str(), doc.c_str(), nullptr);
    else execl(program.c_str(), program.c_str(), "Zolmet", "--jobs", count.c_str(), doc.c_str(), output.c_str(), nullptr);
    _exit(127);
  }
  return pid;
}

// What a writer's answers say: the number each of its jobs took (in order)
// and those it reported done.
struct Told {
  std::vector<int> numbers;
  std::set<int> done;
};
Told ReadAnswers(const std::string& out) {
  Told t;
  std::istringstream lines(ReadFile(out));
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, std::regex("job ([0-9]+)"))) t.numbers.push_back(std::stoi(m[1].str()));
    else if (std::regex_match(line, m, std::regex("done ([0-9]+)"))) t.done.insert(std::stoi(m[1].str()));
  }
  return t;
}

// Kills about half of PIDS, each at a random moment within SPAN ms, then
// collects them all (a run already ended is a zombie until then, so its id
// is never another's); the number killed.
int KillHalfWithin(const std::vector<pid_t>& pids, std::uint64_t span, std::mt19937& random) {
  std::vector<std::pair<std::uint64_t, pid_t>> kills;
  for (pid_t p : pids)
    if (random() % 2) kills.push_back({random() % span, p});
  std::sort(kills.begin(), kills.end());
  const std::uint64_t start = win::MonotonicMs();
  for (auto [at, pid] : kills) {
    const std::uint64_t now = win::MonotonicMs() - start;
    if (at > now) std::this_thread::sleep_for(std::chrono::milliseconds(at - now));
    kill(pid, SIGKILL);
  }
  for (pid_t p : pids) waitpid(p, nullptr, 0);
  return static_cast<int>(kills.size());
}

std::string Value(const std::string& record, const std::string& key) {
  std::smatch m;
  return std::regex_search(record, m, std::regex("(^|\n)" + key + "=([^\r]*)\r")) ? m[2].str() : "";
}

}  // namespace

TEST(JobStress, ManyRunsKilledAtRandomOnOnePrinterLeaveRecordsThatTellTheTruth) {
  const int rounds = EnvNumber("ZOLMET_STRESS_ROUNDS", 2);
  const int runs = rounds * EnvNumber("ZOLMET_STRESS_RUNS", 300);
  testing_support::TempRoot root;
  const std::string folder = root.Host("C:\\Zolmet\\Printed\\Zolmet");
  const std::string paper = root.path() + "/paper", answers = root.path() + "/answers";
  const std::string outside = root.path() + "-outside";
  for (const std::string& d : {folder, paper, answers, outside, root.path() + "/tmp"}) fs::create_directories(d);
  spool::PrinterDef z = spool::DemoReceiptPrinter();
  // The paper: every PDF the command is given, named by its document.
  z.command = "d=$(sed -n 's/^Document=//p' \"${1%.pdf}.job\" | tr -d '\\r'); cp \"$1\" '" + paper +
              "'/.part-$$ && mv '" + paper + "'/.part-$$ '" + paper + "'/\"$d.pdf\" && :";
  ASSERT_TRUE(spool::InstallPrinter(z));
  // Links where some jobs' files go, pointing outside the root.
  std::map<std::string, std::string> guarded;
  for (int n : {runs / 5, runs / 2, runs - runs / 5}) {
    char name[48];
    std::snprintf(name, sizeof name, "/job-%04d%s", n, n % 2 ? ".pdf" : "-p1.png");
    const std::string target = outside + "/target-" + std::to_string(n);
    WriteFile(target, "outside");
    fs::create_symlink(target, folder + name);
    guarded[target] = "outside";
  }

  // How long one run takes alone, for the moments of the kills.
  const std::uint64_t before = win::MonotonicMs();
  pid_t alone = StartWriter(root.path(), "alone", 1, answers + "/alone");
  waitpid(alone, nullptr, 0);
  const std::uint64_t single = std::max<std::uint64_t>(1, win::MonotonicMs() - before);

  std::mt19937 random(51);
  std::map<std::string, std::string> outputs;  // answers file -> document prefix
  const std::string longOut = answers + "/long";
  pid_t longLived = StartWriter(root.path(), "long", 1000000, longOut);
  outputs[longOut] = "long";
  std::set<std::string> deletedDocs;
  int killed = 0;
  for (int round = 0, started = 0; round < rounds; ++round) {
    const int count = (runs - started) / (rounds - round);
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i, ++started) {
      const std::string doc = "run" + std::to_string(started);
      const std::string out = answers + "/" + doc;
      outputs[out] = doc;
      pids.push_back(StartWriter(root.path(), doc, 1, out));
    }
    // Half are killed, each at a moment within the time the round takes
    // (all runs sharing the processors).
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t span = single * (count / cores + 2);
    killed += KillHalfWithin(pids, span, random);
    // The user deletes the older half of the finished records, with their files.
    std::vector<std::pair<long, fs::path>> records;
    for (auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".job" && !fs::is_symlink(e.symlink_status())) {
        const std::string text = ReadFile(e.path());
        const std::string status = Value(text, "Status");
        if (status != "printing" && status != "handed")
          records.push_back({std::stol(e.path().stem().string().substr(4)), e.path()});
      }
    std::sort(records.begin(), records.end());
    for (size_t i = 0; i < records.size() / 2; ++i) {
      deletedDocs.insert(Value(ReadFile(records[i].second), "Document"));
      const std::string stem = records[i].second.stem().string();
      for (auto& e : fs::directory_iterator(folder))
        if ((e.path().filename().string().rfind(stem + ".", 0) == 0 ||
             e.path().filename().string().rfind(stem + "-p", 0) == 0) &&
            !fs::is_symlink(e.symlink_status()))
          fs::remove(e.path());
    }
  }
  kill(longLived, SIGKILL);
  waitpid(longLived, nullptr, 0);
  // One more run, which sweeps.
  pid_t last = StartWriter(root.path(), "last", 1, answers + "/last");
  waitpid(last, nullptr, 0);
  outputs[answers + "/last"] = "last";

  std::vector<std::string> bad;
  // What the records say, by document.
  std::map<std::string, std::pair<int, std::string>> byDoc;  // document -> number, record
  for (auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() != ".job" || fs::is_symlink(e.symlink_status())) continue;
    const std::string text = ReadFile(e.path());
    const int n = std::stoi(e.path().stem().string().substr(4));
    if (Value(text, "Status") == "printing") bad.push_back("still printing: " + e.path().filename().string());
    if (Value(text, "Status") == "handed" && Value(text, "Error").empty())
      bad.push_back("handed over with no answer and no program: " + e.path().filename().string());
    for (const char* key : {"Pdf", "Png"}) {
      const std::string named = Value(text, key);
      if (!named.empty() && !fs::is_regular_file(fs::symlink_status(folder + "/" + named)))
        bad.push_back(e.path().filename().string() + " names a missing file " + named);
    }
    byDoc[Value(text, "Document")] = {n, text};
  }
  // Every job reported done is done with its files; no number was given twice.
  std::map<int, std::string> given;
  int done = 0;
  for (const auto& [out, prefix] : outputs) {
    const Told told = ReadAnswers(out);
    for (size_t i = 0; i < told.numbers.size(); ++i) {
      const int n = told.numbers[i];
      const std::string doc = prefix + "-" + std::to_string(i + 1);
      if (given.count(n)) bad.push_back("number " + std::to_string(n) + " given to " + given[n] + " and " + doc);
      given[n] = doc;
      if (!told.done.count(n) || deletedDocs.count(doc)) continue;
      ++done;
      auto it = byDoc.find(doc);
      if (it == byDoc.end() || it->second.first != n) {
        bad.push_back(doc + " reported done as job " + std::to_string(n) + " has no record");
        continue;
      }
      const std::string& text = it->second.second;
      if (Value(text, "Status") != "done") bad.push_back(doc + " reported done, recorded " + Value(text, "Status"));
      if (Value(text, "Pdf").empty() || Value(text, "Png").empty())
        bad.push_back(doc + " reported done, its record names no files:\n" + text);
    }
  }
  // No receipt on paper is recorded aborted.
  int onPaper = 0;
  for (auto& e : fs::directory_iterator(paper)) {
    const std::string doc = e.path().stem().string();
    if (doc[0] == '.') continue;
    ++onPaper;
    auto it = byDoc.find(doc);
    if (it != byDoc.end() && Value(it->second.second, "Status") == "aborted")
      bad.push_back(doc + " is on paper but recorded aborted");
  }
  // Nothing written outside the root; nothing private left behind.
  for (const auto& [path, content] : guarded)
    if (ReadFile(path) != content) bad.push_back("changed outside the root: " + path);
  for (auto& e : fs::directory_iterator(outside))
    if (!guarded.count(e.path().string())) bad.push_back("written outside the root: " + e.path().string());
  for (const std::string& d : {folder, root.path() + "/tmp"})
    for (auto& e : fs::directory_iterator(d)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(".zolmet-tmp-", 0) == 0 || name.rfind("zolmet-", 0) == 0)
        bad.push_back("private file left: " + e.path().string());
    }
  std::cout << "runs " << runs << " in " << rounds << " round(s), " << killed << " killed, " << given.size()
            << " jobs numbered, " << done << " done and kept, " << onPaper << " on paper, "
            << deletedDocs.size() << " deleted by the user\n";
  EXPECT_GT(done, runs / 10);
  EXPECT_GT(onPaper, 0);
  EXPECT_EQ(bad, std::vector<std::string>{});
  fs::remove_all(outside);
}

namespace {

bool PdfWhole(const std::string& data) {
  return data.compare(0, 5, "%PDF-") == 0 && data.find("%%EOF", data.size() > 32 ? data.size() - 32 : 0) != std::string::npos;
}
bool PngWhole(const std::string& data) {
  return data.size() > 20 && data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
         data.compare(data.size() - 12, 12, std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12)) == 0;
}

// A user at work in a folder: saves files (a new file put in place, or
// written over) and dates them in the past or the future, and knows what
// each should hold. At the names of PAGES the user saves now and then,
// over what a print put there too, and removes what was saved.
class User {
 public:
  User(std::string folder, std::vector<std::string> names, std::vector<std::string> pages)
      : folder_(std::move(folder)), names_(std::move(names)) {
    for (const std::string& n : names_) Save(n, false);
    pages_ = std::move(pages);
    names_.insert(names_.end(), pages_.begin(), pages_.end());
  }
  void Start() {
    stop_ = false;
    thread_ = std::thread([this] {
      std::mt19937 random(7);
      for (int i = 0; !stop_; ++i) {
        const std::string& n = names_[random() % names_.size()];
        const bool page = std::find(pages_.begin(), pages_.end(), n) != pages_.end();
        if (page && Has(n)) Remove(n);
        else if (page && random() % 4) continue;
        else if (!Has(n) || random() % 2) Save(n, random() % 2);
        else Date(n, 1000000000 + static_cast<long>(random() % 3000000000u));
      }
    });
  }
  void Stop() {
    stop_ = true;
    thread_.join();
  }
  // The user's files changed by anyone else.
  std::vector<std::string> Changed() const {
    std::vector<std::string> bad;
    for (const auto& [name, want] : kept_) {
      struct stat st;
      const std::string path = folder_ + "/" + name;
      if (lstat(path.c_str(), &st) != 0 || ReadFile(path) != want.first || st.st_mtim.tv_sec != want.second)
        bad.push_back("the user's " + name + " changed or gone");
    }
    return bad;
  }
  bool Has(const std::string& name) const { return kept_.count(name) > 0; }
  // Whether the user saves (and removes) at NAME.
  bool Uses(const std::string& name) const { return std::find(names_.begin(), names_.end(), name) != names_.end(); }

 private:
  void Save(const std::string& name, bool inPlace) {
    const std::string path = folder_ + "/" + name, text = name + " saved " + std::to_string(++saves_);
    if (inPlace) {
      WriteFile(path, text);
    } else {
      WriteFile(folder_ + "/.~" + name, text);
      fs::rename(folder_ + "/.~" + name, path);
    }
    Keep(name, text);
  }
  void Remove(const std::string& name) {
    fs::remove(folder_ + "/" + name);
    kept_.erase(name);
  }
  void Date(const std::string& name, long when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, (folder_ + "/" + name).c_str(), times, 0);
    Keep(name, kept_[name].first);
  }
  void Keep(const std::string& name, const std::string& text) {
    struct stat st;
    stat((folder_ + "/" + name).c_str(), &st);
    kept_[name] = {text, st.st_mtim.tv_sec};
  }

  std::string folder_;
  std::vector<std::string> names_, pages_;
  std::map<std::string, std::pair<std::string, long>> kept_;  // name -> text, seconds
  int saves_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST(JobStress, PrintsToAFileKilledAtRandomLeaveTheUsersFolderAsTheyFoundIt) {
  const int rounds = EnvNumber("ZOLMET_STRESS_ROUNDS", 2);
  const int runs = EnvNumber("ZOLMET_STRESS_FILE_RUNS", 60);
  testing_support::TempRoot root;
  const std::string folder = root.Host("C:\\Zolmet\\Printed\\Zolmet"), out = root.Host("C:\\Out");
  const std::string answers = root.path() + "/answers";
  for (const std::string& d : {folder, out, answers, root.path() + "/tmp"}) fs::create_directories(d);
  ASSERT_TRUE(spool::InstallPrinter(spool::DemoReceiptPrinter()));
  // Printed to: inv.prn beside the user's inv.pdf; bill.pdf beside files
  // named like its pages and records, and the user's at its page's name
  // now and then, which a print then refuses to replace.
  const std::vector<std::string> targets{"inv.prn", "bill.pdf"};
  User user(out, {"inv.pdf", "inv.job", "inv-p7.png", "bill.job", "bill-p2.png", "notes.txt"},
            {"inv-p1.png", "bill-p1.png"});
  const bool unnamed = [&] {
    const int fd = open(out.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0) close(fd);
    return fd >= 0;
  }();

  const std::uint64_t before = win::MonotonicMs();
  pid_t alone = StartWriter(root.path(), "alone", 1, answers + "/alone", "C:\\Out\\" + targets[0]);
  waitpid(alone, nullptr, 0);
  const std::uint64_t single = std::max<std::uint64_t>(1, win::MonotonicMs() - before);
  const std::string aloneTarget = targets[0];

  std::mt19937 random(58);
  std::vector<std::string> bad;
  std::map<std::string, std::string> outputs;  // answers file -> target
  outputs[answers + "/alone"] = aloneTarget;
  std::set<std::string> printed;                // targets some print was told done to
  int killed = 0, midway = 0, orphans = 0;
  auto told = [&](const std::string& answersFile) { return !ReadAnswers(answersFile).done.empty(); };
  // What the folder may hold: the user's files, whole files at the names
  // printed to, and private files that no process holds.
  auto check = [&](const std::string& when) {
    for (const std::string& b : user.Changed()) bad.push_back(when + ": " + b);
    std::vector<std::string> names;
    sysroot::ListNames(out, names);
    for (const std::string& name : names) {
      const std::string path = out + "/" + name;
      if (user.Has(name)) continue;
      if (name.rfind(sysroot::kTempPrefix, 0) == 0) {
        const int fd = sysroot::TakeFreeFile(path);
        if (fd < 0) bad.push_back(when + ": a private file still held: " + name);
        else close(fd);
        ++orphans;
        continue;
      }
      bool ours = false;
      for (const std::string& t : targets) {
        if (name == t) {
          ours = true;
          if (!printed.count(t)) bad.push_back(when + ": " + name + " with no print done");
          if (!PdfWhole(ReadFile(path))) bad.push_back(when + ": broken " + name);
        } else if (name == t.substr(0, t.find('.')) + "-p1.png") {
          ours = true;
          if (!PngWhole(ReadFile(path))) bad.push_back(when + ": broken " + name);
        }
      }
      if (!ours) bad.push_back(when + ": " + name + " is neither the user's nor printed");
    }
    for (const std::string& t : printed)
      if (const std::string page = t.substr(0, t.find('.')) + "-p1.png";
          !fs::exists(out + "/" + t) || (!fs::exists(out + "/" + page) && !user.Uses(page)))
        bad.push_back(when + ": " + t + " printed, yet gone");
  };
  if (told(answers + "/alone")) printed.insert(aloneTarget);

  for (int round = 0, started = 0; round < rounds; ++round, started += runs) {
    user.Start();
    std::vector<pid_t> pids;
    std::vector<std::string> outs;
    for (int i = 0; i < runs; ++i) {
      const std::string doc = "file" + std::to_string(started + i), target = targets[random() % targets.size()];
      outs.push_back(answers + "/" + doc);
      outputs[outs.back()] = target;
      pids.push_back(StartWriter(root.path(), doc, 1, outs.back(), "C:\\Out\\" + target));
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The runs are short: kills fall within the first half of the round.
    const std::uint64_t span = std::max<std::uint64_t>(1, single * (runs / cores + 1) / 2);
    killed += KillHalfWithin(pids, span, random);
    user.Stop();
    for (const std::string& o : outs)
      if (told(o)) printed.insert(outputs[o]);
      else ++midway;
    check("round " + std::to_string(round + 1));
  }
  // Every later print to each name is done, unless the user's file has
  // its page's name, and leaves nothing private.
  for (const std::string& t : targets) {
    const std::string o = answers + "/last-" + t;
    outputs[o] = t;
    pid_t last = StartWriter(root.path(), "last-" + t, 1, o, "C:\\Out\\" + t);
    waitpid(last, nullptr, 0);
    const bool refused = user.Has(t.substr(0, t.find('.')) + "-p1.png");
    if (told(o) == refused)
      bad.push_back("the print to " + t + " after the rounds " + (refused ? "replaced the user's page" : "failed") +
                    ": " + ReadFile(o));
    if (told(o)) printed.insert(t);
  }
  const int orphansBefore = orphans;
  check("at the end");
  if (orphans != orphansBefore) bad.push_back("private files left after the last prints");
  // The records, with the printer's: none printing, every print told done
  // recorded done naming its file.
  std::map<std::string, std::string> byDoc;
  for (auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() != ".job") continue;
    const std::string text = ReadFile(e.path());
    if (Value(text, "Status") == "printing") bad.push_back("still printing: " + e.path().filename().string());
    byDoc[Value(text, "Document")] = text;
  }
  int done = 0;
  for (const auto& [o, target] : outputs) {
    const Told t = ReadAnswers(o);
    if (t.done.empty()) continue;
    ++done;
    const std::string doc = fs::path(o).filename().string() + "-1";
    const std::string& text = byDoc[doc];
    if (Value(text, "Status") != "done" || Value(text, "Pdf") != "C:\\Out\\" + target)
      bad.push_back(doc + " told done, recorded:\n" + text);
  }
  std::cout << runs * rounds << " prints to files in " << rounds << " round(s), " << killed << " killed (" << midway << " before done), " << done
            << " done, " << orphans << " private files found free" << (unnamed ? "" : " (no unnamed files)")
            << "\n";
  EXPECT_GT(done, runs / 10);
  EXPECT_EQ(bad, std::vector<std::string>{});
}
