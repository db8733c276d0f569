// Child reports that keep their definitions in templates of their own
// (files or records of a table), nested two deep: a main report saved and
// loaded prints the pages it printed before, in the foreground and in the
// background, taking each child's definition from its own template; a
// load refused on the way leaves the form as it was; a record that names
// itself is refused. A report loaded again keeps its objects' names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/sysroot/sysroot.h"
#include "report/components/ppDBText.h"
#include "report/engine/ppReportTemplate.h"
#include "report/engine/ppSubRpt.h"
#include "tests/report/components/ppTemplateSupport.h"

using namespace template_support;

namespace {

// Records of the table of templates every form of the class below starts
// with, so that a background job's form has them too.
std::mutex recordsLock;
std::vector<std::pair<std::string, std::string>> records;

void KeepRecord(const std::string& name, const std::string& bytes) {
  std::lock_guard<std::mutex> hold(recordsLock);
  for (auto& r : records)
    if (r.first == name) {
      r.second = bytes;
      return;
    }
  records.emplace_back(name, bytes);
}

void ForgetRecord(const std::string& name) {
  std::lock_guard<std::mutex> hold(recordsLock);
  records.erase(std::remove_if(records.begin(), records.end(), [&](auto& r) { return r.first == name; }),
                records.end());
}

}  // namespace

// A table that counts the templates read from it.
class TCountingPipeline : public TppListPipeline {
 public:
  using TppListPipeline::TppListPipeline;
  void GetFieldAsStream(const std::string& fieldName, cls::TStream* stream) override {
    ++reads;
    TppListPipeline::GetFieldAsStream(fieldName, stream);
  }
  int reads = 0;
};

// The whole-template form with "plTemplates", a table of templates (Name,
// Template).
class TChildrenForm : public TWholeForm {
  CLS_DECLARE_CLASS(TChildrenForm, TWholeForm)
 public:
  explicit TChildrenForm(cls::TComponent* owner = nullptr) : TWholeForm(owner) {
    plTemplates = new TCountingPipeline(this);
    plTemplates->SetName("plTemplates");
    plTemplates->AddField("Name");
    plTemplates->AddField("Template", dtMemo);
    std::lock_guard<std::mutex> hold(recordsLock);
    for (auto& [name, bytes] : records) plTemplates->AddRecord({{"Name", TValue(name)}, {"Template", TValue(bytes)}});
  }
  TCountingPipeline* plTemplates = nullptr;
};

CLS_IMPLEMENT_COMPONENT(TChildrenForm)

namespace {

// F's table of templates holds the kept records again.
void Refill(TChildrenForm& f) {
  f.plTemplates->ClearRecords();
  std::lock_guard<std::mutex> hold(recordsLock);
  for (auto& [name, bytes] : records) f.plTemplates->AddRecord({{"Name", TValue(name)}, {"Template", TValue(bytes)}});
}

// Inline: the child is defined in its main report's stream only.
enum class TKeep { File, Record, Inline };

std::string FileOf(const std::string& key) { return "C:\\Reports\\" + key + ".rtm"; }

// A subreport in BAND whose child report prints CAPTION in a detail band
// and keeps its definition under KEY, in a file or a record.
TppChildReport* Child(TChildrenForm& f, TppBand* band, const std::string& key, TKeep keep) {
  auto* host = static_cast<TppCustomBand*>(band);
  auto* sub = f.Add<TppSubReport>(host, "sub" + key);
  sub->SetBoundsInUnits(50, 1, 60, 6);
  TppChildReport* child = sub->Report();
  child->SetName("child" + key);
  auto* detail = new TppDetailBand(f.form());
  detail->SetName("detail" + key);
  detail->SetReport(child);
  detail->SetHeight(7);
  f.Label(detail, "label" + key, "Child " + key);
  if (keep == TKeep::Inline) return child;
  TppReportTemplate* t = child->Template();
  if (keep == TKeep::File) {
    t->SetFileName(FileOf(key));
  } else {
    t->SetSaveTo(stDatabase);
    t->DatabaseSettings()->SetDataPipeline(f.plTemplates);
    t->DatabaseSettings()->SetNameField("Name");
    t->DatabaseSettings()->SetTemplateField("Template");
    t->DatabaseSettings()->SetName(key);
  }
  child->SetSaveAsTemplate(true);
  return child;
}

// CHILD's definition written where it keeps it (and, for a record, kept
// for every new form).
void SaveChild(TChildrenForm& f, TppChildReport* child) {
  TppReportTemplate* t = child->Template();
  t->Save();
  if (t->SaveTo() != stDatabase) return;
  cls::TMemoryStream bytes;
  ASSERT_TRUE(f.plTemplates->Locate("Name", t->DatabaseSettings()->Name()));
  f.plTemplates->GetFieldAsStream("Template", &bytes);
  KeepRecord(t->DatabaseSettings()->Name(), bytes.DataString());
}

// The main report over plOrders: "Main" and two subreports, A (holding
// AA) and B; each child keeps its definition as KEEP says, written out
// innermost first.
struct TFamily {
  TppChildReport *a, *aa, *b;
};
TFamily BuildFamily(TChildrenForm& f, TKeep a, TKeep aa, TKeep b) {
  f.report->SetDataPipeline(f.plOrders);
  auto* detail = f.Band<TppDetailBand>("ppDetailBand1", 16);
  f.Label(detail, "ppLabel1", "Main");
  TFamily family;
  family.a = Child(f, detail, "A", a);
  family.aa = Child(f, family.a->GetBand(TppBandType::btDetail, 0), "AA", aa);
  family.b = Child(f, detail, "B", b);
  family.b->GetBand(TppBandType::btDetail, 0)->Objects(0)->SetTop(1);
  cls::ObjectAs<TppSubReport>(f.form()->FindComponent("subB"))->SetTop(8);
  SaveChild(f, family.aa);
  SaveChild(f, family.a);
  SaveChild(f, family.b);
  return family;
}

// Every name of F's components, sorted.
std::vector<std::string> Names(cls::TComponent* form) {
  std::vector<std::string> names;
  for (int i = 0; i < form->ComponentCount(); ++i) names.push_back(form->Components(i)->Name());
  std::sort(names.begin(), names.end());
  return names;
}

class ChildTemplates : public TemplatePrinters {
 protected:
  void SetUp() override {
    TemplatePrinters::SetUp();
    static std::once_flag once;
    std::call_once(once, [] { cls::RegisterClass(&TChildrenForm::StaticClass()); });
    std::filesystem::create_directories(sysroot::HostPath("C:\\Reports"));
    std::lock_guard<std::mutex> hold(recordsLock);
    records.clear();
  }
};

}  // namespace

TEST_F(ChildTemplates, AMainReportPrintsItsChildrensOwnDefinitionsAfterTheRoundTripAndInTheBackground) {
  for (auto [a, aa, b] : {std::tuple{TKeep::File, TKeep::File, TKeep::File},
                          {TKeep::Record, TKeep::Record, TKeep::Record},
                          {TKeep::File, TKeep::Record, TKeep::Record},
                          {TKeep::Record, TKeep::File, TKeep::File}}) {
    SCOPED_TRACE(std::string(a == TKeep::File ? "A file" : "A record") + (aa == TKeep::File ? ", AA file" : ", AA record") +
                 (b == TKeep::File ? ", B file" : ", B record"));
    TChildrenForm f;
    TFamily family = BuildFamily(f, a, aa, b);
    auto before = PrintedPages(f.report);
    ASSERT_FALSE(before.empty());
    for (const char* seen : {"Main", "Child A", "Child AA", "Child B"}) EXPECT_TRUE(Printed(before, seen)) << seen;
    // The main report's stream holds what the children held when it was
    // saved; their own templates win.
    for (TppChildReport* child : {family.a, family.aa, family.b})
      static_cast<TppLabel*>(child->GetBand(TppBandType::btDetail, 0)->Objects(0))->SetCaption("Stale");
    for (TppFormatType format : {TppFormatType::ftBinary, TppFormatType::ftASCII}) {
      SCOPED_TRACE(format == TppFormatType::ftBinary ? "binary" : "text");
      const std::string saved = Save(f.report, format);
      TChildrenForm g;
      try {
        Load(g.report, saved);
      } catch (const cls::Exception& e) {
        ADD_FAILURE() << e.what();
        continue;
      }
      EXPECT_EQ(PrintedPages(g.report), before);
      // Loaded again, into itself, it keeps its names and prints the same.
      const std::vector<std::string> names = Names(g.form());
      for (int again = 0; again < 2; ++again) {
        Load(g.report, saved);
        EXPECT_EQ(Names(g.form()), names);
      }
      EXPECT_EQ(PrintedPages(g.report), before);
    }
    // In the background too the report prints as it stands.
    EXPECT_EQ(BackgroundPages(f.report), PrintedPages(f.report));
  }
}

TEST_F(ChildTemplates, AChildWhoseTemplateIsMissingRefusesTheLoadAndLeavesTheFormAsItWas) {
  for (TKeep keep : {TKeep::File, TKeep::Record}) {
    for (const std::string missing : {"A", "AA"}) {
      SCOPED_TRACE((keep == TKeep::File ? "file " : "record ") + missing);
      std::string saved;
      {
        TChildrenForm f;
        BuildFamily(f, keep, keep, keep);
        saved = Save(f.report, TppFormatType::ftBinary);
      }
      // Into a report of its own, and into one holding what is loaded.
      TChildrenForm g, h;
      g.Label(g.Band<TppDetailBand>("ppDetailBand1", 20), "ppLabel1", "Other");
      Load(h.report, saved);
      if (keep == TKeep::File) std::filesystem::remove(sysroot::HostPath(FileOf(missing)));
      ForgetRecord(missing);
      for (TChildrenForm* form : {&g, &h}) Refill(*form);
      for (TChildrenForm* into : {&g, &h}) {
        const std::string before = Save(into->report, TppFormatType::ftASCII);
        const std::vector<std::string> names = Names(into->form());
        try {
          Load(into->report, saved);
          ADD_FAILURE() << "loaded";
        } catch (const ETemplateLoadError& e) {
          EXPECT_NE(std::string(e.what()).find(keep == TKeep::File ? FileOf(missing) : missing), std::string::npos)
              << e.what();
        }
        EXPECT_EQ(Names(into->form()), names);
        EXPECT_EQ(Save(into->report, TppFormatType::ftASCII), before);
      }
    }
  }
}

TEST_F(ChildTemplates, EachChildsTemplateIsReadOnceHoweverDeepTheyNest) {
  TChildrenForm f;
  TppBand* band = f.Band<TppDetailBand>("ppDetailBand1", 20);
  std::vector<TppChildReport*> chain;
  for (int depth = 1; depth <= 8; ++depth) {
    const std::string key = "C" + std::to_string(depth);
    chain.push_back(Child(f, band, key, TKeep::Record));
    // Each below its parent's label.
    static_cast<TppSubReport*>(f.form()->FindComponent("sub" + key))->SetBoundsInUnits(0, 7, 60, 6);
    band = chain.back()->GetBand(TppBandType::btDetail, 0);
    band->SetHeight(14);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) SaveChild(f, *it);
  auto before = PrintedPages(f.report);
  ASSERT_TRUE(Printed(before, "Child C8"));
  TChildrenForm g;
  Load(g.report, Save(f.report, TppFormatType::ftBinary));
  EXPECT_EQ(g.plTemplates->reads, 8);
  EXPECT_EQ(PrintedPages(g.report), before);
}

TEST_F(ChildTemplates, AChildRecordThatNamesItselfIsRefusedNamingIt) {
  TChildrenForm f;
  auto* detail = f.Band<TppDetailBand>("ppDetailBand1", 20);
  f.Label(detail, "ppLabel1", "Main");
  // Record "loop" holds a child report whose own subreport keeps its
  // definition in "loop".
  TppChildReport* outer = Child(f, detail, "loop", TKeep::Record);
  TppChildReport* inner = Child(f, outer->GetBand(TppBandType::btDetail, 0), "inner", TKeep::Record);
  inner->Template()->DatabaseSettings()->SetName("loop");
  SaveChild(f, outer);
  TChildrenForm g;
  g.Label(g.Band<TppDetailBand>("ppDetailBand1", 20), "ppLabel1", "Other");
  const std::string before = Save(g.report, TppFormatType::ftASCII);
  const std::vector<std::string> names = Names(g.form());
  try {
    Load(g.report, Save(f.report, TppFormatType::ftBinary));
    ADD_FAILURE() << "loaded";
  } catch (const cls::EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("loop"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Names(g.form()), names);
  EXPECT_EQ(Save(g.report, TppFormatType::ftASCII), before);
}

TEST_F(ChildTemplates, AReportLoadedAgainKeepsItsNamesAndAHandlerFindsItsLabel) {
  TChildrenForm f;
  TppReport* r = f.report;
  auto* det = f.Band<TppDetailBand>("det", 20);
  det->BeforePrint = cls::TNotifyEvent(static_cast<TWholeForm*>(&f), &TWholeForm::DetailBeforePrint);
  auto* item = f.Add<TppDBText>(det, "dItem");
  item->SetDataPipeline(f.plOrders);
  item->SetDataField("Item");
  item->SetBoundsInUnits(1, 1, 30, 5);
  f.Label(det, "ppCustomer", "?")->SetTop(8);
  r->SetDataPipeline(f.plOrders);
  r->Parameters()->Add("Customer", dtString, cls::Variant(std::string("pInt=42;")));
  const std::vector<std::string> names = Names(f.form());
  for (TppFormatType format : {TppFormatType::ftBinary, TppFormatType::ftASCII}) {
    const std::string saved = Save(r, format);
    for (int load = 0; load < 3; ++load) {
      SCOPED_TRACE(load);
      Load(r, saved);
      EXPECT_EQ(Names(f.form()), names);
      EXPECT_EQ(Save(r, format), saved);
      const std::string customer = "pInt=" + std::to_string(43 + load) + ";";
      r->Parameters()->Items(0)->SetValue(cls::Variant(customer));
      EXPECT_TRUE(Printed(PrintedPages(r), customer)) << customer;
    }
  }
}

TEST_F(ChildTemplates, AChildTemplatePathNamingAPipeOrDeviceIsRefusedWithoutWaiting) {
  std::string saved;
  {
    TChildrenForm f;
    BuildFamily(f, TKeep::File, TKeep::File, TKeep::File);
    saved = Save(f.report, TppFormatType::ftBinary);
  }
  const std::string host = sysroot::HostPath(FileOf("A"));
  for (bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "pipe" : "device");
    std::filesystem::remove(host);
    if (pipe) ASSERT_EQ(mkfifo(host.c_str(), 0644), 0);
    else std::filesystem::create_symlink("/dev/zero", host);
    // Should the load wait on the pipe, a writer that comes and goes
    // ends the wait (far past any need).
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread guard([&] {
      std::unique_lock<std::mutex> hold(m);
      if (cv.wait_for(hold, std::chrono::seconds(60), [&] { return done; }) || !pipe) return;
      int fd = ::open(host.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    });
    TChildrenForm g;
    g.Label(g.Band<TppDetailBand>("ppDetailBand1", 20), "ppLabel1", "Other");
    const std::string before = Save(g.report, TppFormatType::ftASCII);
    try {
      Load(g.report, saved);
      ADD_FAILURE() << "loaded";
    } catch (const ETemplateLoadError& e) {
      EXPECT_NE(std::string(e.what()).find(FileOf("A")), std::string::npos) << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    {
      std::lock_guard<std::mutex> hold(m);
      done = true;
    }
    cv.notify_all();
    guard.join();
    EXPECT_EQ(Save(g.report, TppFormatType::ftASCII), before);
  }
}

TEST_F(ChildTemplates, TheMainReportHearsOfEachChildThatLoadedItsTemplateOnceItIsInPlace) {
  std::string saved;
  {
    TChildrenForm f;
    BuildFamily(f, TKeep::File, TKeep::Record, TKeep::File);
    saved = Save(f.report, TppFormatType::ftBinary);
  }
  struct THeard {
    TppReport* main = nullptr;
    std::vector<std::string> names;
    void Loaded(TppCustomReport* child) {
      // In place: its main report is the one told, and it holds its own definition.
      EXPECT_EQ(child->MainReport(), main) << child->Name();
      TppBand* detail = child->GetBand(TppBandType::btDetail, 0);
      EXPECT_TRUE(detail && detail->ObjectCount() > 0) << child->Name();
      names.push_back(child->Name());
    }
  } heard;
  TChildrenForm g;
  heard.main = g.report;
  g.report->OnChildTemplateLoaded = TppChildTemplateLoadedEvent(&heard, &THeard::Loaded);
  for (int load = 0; load < 2; ++load) {
    heard.names.clear();
    Load(g.report, saved);
    std::sort(heard.names.begin(), heard.names.end());
    EXPECT_EQ(heard.names, (std::vector<std::string>{"childA", "childAA", "childB"}));
  }
  // Set in code, the handler stays through the loads.
  EXPECT_TRUE(g.report->OnChildTemplateLoaded.Assigned());
}

namespace {

// One child of a random tree: where it keeps its definition, whether its
// file was written with SaveAsTemplate off, and its children.
struct TNode {
  std::string key;
  TKeep keep;
  bool savedOff;
  TppChildReport* child;
  std::vector<int> kids;
};

// The caption KEY's label shows.
TppLabel* LabelOf(TChildrenForm& f, const std::string& key) {
  return cls::ObjectAs<TppLabel>(f.form()->FindComponent("label" + key));
}

// NODE's definition written where it keeps it, with SaveAsTemplate off
// when the node says so; innermost first.
void SaveTree(TChildrenForm& f, std::vector<TNode>& nodes, int at) {
  for (int kid : nodes[static_cast<size_t>(at)].kids) SaveTree(f, nodes, kid);
  TNode& node = nodes[static_cast<size_t>(at)];
  if (node.keep == TKeep::Inline) return;
  node.child->SetSaveAsTemplate(!node.savedOff);
  SaveChild(f, node.child);
  node.child->SetSaveAsTemplate(true);
}

// Whether every caption of EXPECTED shows and none of GONE.
void ExpectCaptions(const std::vector<std::vector<std::string>>& pages, const std::set<std::string>& expected,
                    const std::set<std::string>& gone, const char* where) {
  for (const std::string& text : expected) EXPECT_TRUE(Printed(pages, text)) << where << ": " << text << " missing";
  for (const std::string& text : gone) EXPECT_FALSE(Printed(pages, text)) << where << ": " << text << " printed";
}

}  // namespace

// Random trees of children kept in files, in records or inline, nested up
// to three deep, their files written with SaveAsTemplate off or on. The
// main report is saved, loaded, saved again from what was loaded, the
// children's files are edited and the main report is loaded again: every
// edit shows, in the foreground and in the background; a change made in
// code and one on disk after the load print the same in both.
// ZOLMET_TEMPLATE_TREES sets the number of trees.
TEST_F(ChildTemplates, RandomTreesShowEveryEditOfTheirChildrensFilesAfterAReSaveInBothPrints) {
  const char* env = std::getenv("ZOLMET_TEMPLATE_TREES");
  const int trees = env ? std::max(1, std::atoi(env)) : 6;
  std::mt19937 rng(59);
  for (int tree = 0; tree < trees; ++tree) {
    SCOPED_TRACE("tree " + std::to_string(tree));
    {
      std::lock_guard<std::mutex> hold(recordsLock);
      records.clear();
    }
    TChildrenForm f;
    f.report->SetDataPipeline(f.plOrders);
    auto* detail = f.Band<TppDetailBand>("ppDetailBand1", 10);
    f.Label(detail, "ppLabel1", "Main");
    std::vector<TNode> nodes;
    std::vector<int> roots;
    // Each node below its parent's label, its siblings below each other.
    std::function<int(TppBand*, int, int)> grow = [&](TppBand* band, int depth, int slot) {
      const int at = static_cast<int>(nodes.size());
      const std::string key = "T" + std::to_string(tree) + "N" + std::to_string(at);
      const TKeep keep = static_cast<TKeep>(rng() % 3);
      TppChildReport* child = Child(f, band, key, keep);
      static_cast<TppSubReport*>(f.form()->FindComponent("sub" + key))->SetBoundsInUnits(10, 8 + 8 * slot, 60, 6);
      LabelOf(f, key)->SetCaption(key + " V1");
      nodes.push_back({key, keep, rng() % 2 == 0, child, {}});
      TppBand* own = child->GetBand(TppBandType::btDetail, 0);
      const int kids = depth < 3 ? static_cast<int>(rng() % 3) : 0;
      own->SetHeight(static_cast<float>(8 + 8 * kids));
      for (int k = 0; k < kids; ++k) {
        int kid = grow(own, depth + 1, k);
        nodes[static_cast<size_t>(at)].kids.push_back(kid);
      }
      return at;
    };
    const int top = 1 + static_cast<int>(rng() % 2);
    detail->SetHeight(static_cast<float>(8 + 8 * top));
    for (int k = 0; k < top; ++k) roots.push_back(grow(detail, 1, k));
    for (int root : roots) SaveTree(f, nodes, root);
    const std::set<std::string> none;
    std::set<std::string> v1;
    for (const TNode& node : nodes) v1.insert(node.key + " V1");
    const auto format = rng() % 2 ? TppFormatType::ftBinary : TppFormatType::ftASCII;

    // Saved, loaded and saved again from what was loaded.
    TChildrenForm g;
    Load(g.report, Save(f.report, format));
    ExpectCaptions(PrintedPages(g.report), v1, none, "loaded");
    const std::string resaved = Save(g.report, format);

    // The children's files edited: a node shows its edit when it or a
    // node above it keeps its definition in a file or record.
    std::set<std::string> edited, stale;
    std::function<void(int, bool)> expect = [&](int at, bool linked) {
      const TNode& node = nodes[static_cast<size_t>(at)];
      linked = linked || node.keep != TKeep::Inline;
      (linked ? edited : stale).insert(node.key + (linked ? " V2" : " V1"));
      for (int kid : node.kids) expect(kid, linked);
    };
    for (int root : roots) expect(root, false);
    for (const TNode& node : nodes) LabelOf(f, node.key)->SetCaption(node.key + " V2");
    for (int root : roots) SaveTree(f, nodes, root);
    std::set<std::string> shown = edited;
    shown.insert(stale.begin(), stale.end());
    std::set<std::string> gone;
    for (const TNode& node : nodes)
      if (!shown.count(node.key + " V1")) gone.insert(node.key + " V1");

    TChildrenForm h;
    Load(h.report, resaved);
    const auto foreground = PrintedPages(h.report);
    ExpectCaptions(foreground, shown, gone, "foreground");
    EXPECT_EQ(BackgroundPages(h.report), foreground);

    // After a load: a caption set in code, the files edited again and one
    // removed. Both prints show the report as it stands.
    TChildrenForm k;
    Load(k.report, resaved);
    const TNode& changed = nodes[rng() % nodes.size()];
    LabelOf(k, changed.key)->SetCaption("SET IN CODE");
    for (const TNode& node : nodes) LabelOf(f, node.key)->SetCaption(node.key + " V3");
    for (int root : roots) SaveTree(f, nodes, root);
    for (const TNode& node : nodes)
      if (node.keep == TKeep::File) {
        std::filesystem::remove(sysroot::HostPath(FileOf(node.key)));
        break;
      }
    const auto now = PrintedPages(k.report);
    EXPECT_TRUE(Printed(now, "SET IN CODE"));
    for (const TNode& node : nodes) EXPECT_FALSE(Printed(now, node.key + " V3")) << node.key;
    EXPECT_EQ(BackgroundPages(k.report), now);
  }
}

TEST_F(ChildTemplates, LoadingWorkGrowsWithTheChildrenNotWithTheirSquare) {
  // The owner's components visited while a main report loads N children
  // (each with one of its own, in files and records): four times the
  // children take about four times the work, not sixteen.
  auto work = [](int n) {
    {
      std::lock_guard<std::mutex> hold(recordsLock);
      records.clear();
    }
    TChildrenForm f;
    TppBand* detail = f.Band<TppDetailBand>("ppDetailBand1", 10);
    for (int i = 0; i < n; ++i) {
      const std::string key = "W" + std::to_string(i);
      TppChildReport* child = Child(f, detail, key, i % 2 ? TKeep::Record : TKeep::File);
      TppChildReport* inner = Child(f, child->GetBand(TppBandType::btDetail, 0), key + "I", TKeep::File);
      SaveChild(f, inner);
      SaveChild(f, child);
    }
    const std::string bytes = Save(f.report, TppFormatType::ftBinary);
    TChildrenForm g;
    const int64_t before = cls::ComponentsVisited();
    Load(g.report, bytes);
    const int64_t visited = cls::ComponentsVisited() - before;
    EXPECT_EQ(g.plTemplates->reads, n / 2);
    EXPECT_TRUE(g.form()->FindComponent("labelW" + std::to_string(n - 1) + "I"));
    return static_cast<double>(visited);
  };
  const double small = work(16), large = work(64);
  EXPECT_LT(large / small, 8.0) << small << " then " << large;
}

namespace {

// A label that counts the labels made.
class TCountedLabel : public TppLabel {
  CLS_DECLARE_CLASS(TCountedLabel, TppLabel)
 public:
  explicit TCountedLabel(cls::TComponent* owner) : TppLabel(owner) { ++made; }
  static inline int64_t made = 0;
};

}  // namespace

CLS_IMPLEMENT_COMPONENT(TCountedLabel)

TEST_F(ChildTemplates, EachChildIsBuiltOnceHoweverDeepTheTreeOfChildrenThatLoadTheirOwnTemplates) {
  static std::once_flag once;
  std::call_once(once, [] { cls::RegisterClass(&TCountedLabel::StaticClass()); });
  // A full binary tree of children DEPTH deep, in files and records, each
  // file holding its subtree too: labels made and owner's components
  // visited per child while the main report loads.
  struct TWork {
    double made, visited;
  };
  auto work = [](int depth) {
    {
      std::lock_guard<std::mutex> hold(recordsLock);
      records.clear();
    }
    TChildrenForm f;
    int n = 0;
    std::vector<TppChildReport*> saveOrder;
    std::function<void(TppBand*, const std::string&, int)> grow = [&](TppBand* band, const std::string& key,
                                                                       int level) {
      if (level > depth) return;
      for (const char* side : {"L", "R"}) {
        const std::string k = key + side;
        TppChildReport* child = Child(f, band, k, ++n % 3 ? TKeep::File : TKeep::Record);
        auto* label = f.Add<TCountedLabel>(static_cast<TppCustomBand*>(child->GetBand(TppBandType::btDetail, 0)),
                                           "counted" + k);
        label->SetCaption("Counted " + k);
        grow(child->GetBand(TppBandType::btDetail, 0), k, level + 1);
        saveOrder.push_back(child);
      }
    };
    grow(f.Band<TppDetailBand>("ppDetailBand1", 10), "T", 1);
    for (TppChildReport* child : saveOrder) SaveChild(f, child);
    const std::string bytes = Save(f.report, TppFormatType::ftBinary);
    TChildrenForm g;
    const int64_t made = TCountedLabel::made, visited = cls::ComponentsVisited();
    Load(g.report, bytes);
    const TWork per{static_cast<double>(TCountedLabel::made - made) / n,
                    static_cast<double>(cls::ComponentsVisited() - visited) / n};
    EXPECT_EQ(Names(g.form()), Names(f.form()));
    EXPECT_TRUE(g.form()->FindComponent("countedT" + std::string(static_cast<size_t>(depth), 'R')));
    return per;
  };
  // Each child's label is made once, not once for each file above it too.
  const TWork shallow = work(3), deep = work(6);
  EXPECT_EQ(shallow.made, 1.0);
  EXPECT_EQ(deep.made, 1.0);
  EXPECT_LT(deep.visited / shallow.visited, 3.0) << shallow.visited << " then " << deep.visited;
}
