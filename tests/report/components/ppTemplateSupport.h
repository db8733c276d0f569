// The template tests' form: a registered component class (background
// printing makes its own instance) with two pipelines of three records,
// plOrders and plData, a pipeline of sales by region, plSales, one without
// records, plEmpty, and
// "ppReport1" printing on "Zolmet"; saving, loading and printing a report
// in the foreground and in the background.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/classes/compstream.h"
#include "platform/classes/typinfo.h"
#include "platform/gdi/gdi.h"
#include "platform/sysroot/codepage.h"
#include "platform/ui/forms.h"
#include "report/components/ppCtrls.h"
#include "report/components/ppMemo.h"
#include "report/components/ppVar.h"
#include "report/engine/ppBackgroundPrint.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppReport.h"
#include "report/model/ppParameter.h"
#include "tests/support/ppListPipeline.h"
#include "tests/report/output/ppPrintr_fixture.h"
#include "tests/support/ppTestReport.h"

namespace template_support {

using TValue = TppListPipeline::TValue;

// Makes a list pipeline with one field, Item, and three records, Apple, Banana and Cherry, in that
// order. The pipeline is made with OWNER as its owner and is not freed by the caller.
inline TppListPipeline* MakeRecords(cls::TComponent* owner, const std::string& name) {
  auto* p = new TppListPipeline(owner);
  p->SetName(name);
  p->SetFieldNames({"Item"});
  for (const char* item : {"Apple", "Banana", "Cherry"}) p->AddRecord({{"Item", TValue(std::string(item))}});
  return p;
}

// Sales of three regions: A 3.75 in two records, B 30.75 in two, C 100.125.
inline TppListPipeline* MakeSales(cls::TComponent* owner, const std::string& name) {
  // Amount is added as dtDouble so that GetFieldAsDouble reads it as a number; Region takes the
  // default type. Records of one region sit next to each other, which gives totals of A 1.25 + 2.5
  // = 3.75 and B 10.5 + 20.25 = 30.75.
  auto* p = new TppListPipeline(owner);
  p->SetName(name);
  p->AddField("Region");
  p->AddField("Amount", dtDouble);
  for (auto [region, amount] : std::initializer_list<std::pair<const char*, double>>{
           {"A", 1.25}, {"A", 2.5}, {"B", 10.5}, {"B", 20.25}, {"C", 100.125}})
    p->AddRecord({{"Region", TValue(std::string(region))}, {"Amount", TValue(amount)}});
  return p;
}

// plData is kept in no field, so a template reaches it only by its name. plEmpty has the Item
// field but no records.
class TWholeForm : public cls::TComponent {
  CLS_DECLARE_CLASS(TWholeForm, cls::TComponent)
 public:
  // The pipelines exist before the report is made, and the report is pointed at the recording
  // Zolmet printer before any test touches it.
  explicit TWholeForm(cls::TComponent* owner = nullptr) : cls::TComponent(owner) {
    plOrders = MakeRecords(this, "plOrders");
    MakeRecords(this, "plData");
    plSales = MakeSales(this, "plSales");
    plEmpty = new TppListPipeline(this);
    plEmpty->SetName("plEmpty");
    plEmpty->SetFieldNames({"Item"});
    report = new TppReport(this);
    report->SetName("ppReport1");
    testing_support::PrintOnZolmet(report);
  }
  // Returns the form itself, for helpers that take the form as a plain component.
  cls::TComponent* form() { return this; }

  template <class T>
  T* Band(const std::string& name, float height) {
    // The form owns the band, and SetReport attaches it to the form's report.
    auto* b = new T(this);
    b->SetName(name);
    b->SetReport(report);
    b->SetHeight(height);
    return b;
  }
  template <class T>
  T* Add(TppCustomBand* band, const std::string& name) {
    // The form is the owner and BAND is where the component prints, so ownership and placement
    // differ.
    auto* c = new T(this);
    c->SetName(name);
    c->SetBand(band);
    return c;
  }
  TppLabel* Label(TppCustomBand* band, const std::string& name, const std::string& caption) {
    // The bounds are given in the report's units.
    auto* l = Add<TppLabel>(band, name);
    l->SetCaption(caption);
    l->SetBoundsInUnits(1, 1, 40, 5);
    return l;
  }

  // Published: the label "ppCustomer" shows the parameter Customer.
  void DetailBeforePrint(cls::TObject*) {
    // The label is looked up by name at print time, so this also works on a form that was loaded
    // from a template. Nothing happens when the label is missing or Customer is not a parameter.
    auto* label = cls::ObjectAs<TppLabel>(FindComponent("ppCustomer"));
    TppParameterList* params = report->Parameters();
    if (label && params->InList("Customer")) label->SetCaption(params->GetParamValue("Customer").AsString());
  }
  // Published handlers that do nothing, one for each kind of event (Notice
  // counts its calls).
  void Notice(cls::TObject*) { ++notices; }
  int notices = 0;
  void DrawCommand(cls::TObject*, cls::TObject*) {}
  void Text(cls::TObject*, std::string&) {}
  void Picture(cls::TObject*, gdi::TPicture*) {}
  void Memo(cls::TObject*, cls::TStringList*) {}
  void Format(cls::TObject*, const std::string&, TppDataType, const cls::Variant&, std::string&) {}
  void Calc(cls::TObject*, cls::Variant&) {}
  void OutlineNode(cls::TObject*, cls::TObject*, bool&) {}
  // No dialog and no message on the page.
  void NoData(cls::TObject*, cls::TObject*, bool& showDialog, cls::TObject*, bool& addDrawCommand) {
    // Both flags are out parameters, and clearing them is the whole effect of this handler.
    showDialog = false;
    addDrawCommand = false;
  }
  void SaveText(cls::TObject*, cls::TObject*, std::string&) {}
  // A variable's calculation: the sale's amount added.
  void AddAmount(cls::TObject*, cls::Variant& value) {
    // Reads the Amount of plSales' current record on each call and adds it to the running value.
    // Over all five records the value grows by 1.25 + 2.5 + 10.5 + 20.25 + 100.125 = 134.625.
    value = cls::Variant(value.AsDouble() + plSales->GetFieldAsDouble("Amount"));
  }

  TppListPipeline* plOrders = nullptr;
  TppListPipeline* plSales = nullptr;
  TppListPipeline* plEmpty = nullptr;
  TppReport* report = nullptr;
};

inline void RegisterWholeForm() {
  // call_once lets every test's SetUp call this function while the class and its methods are
  // registered only once per process.
  static std::once_flag once;
  std::call_once(once, [] {
    // Registering the class lets a form be made from its class name, which background printing
    // needs. Publishing the methods lets streamed event properties be matched to them by name.
    cls::RegisterClass(&TWholeForm::StaticClass());
    using F = TWholeForm;
    cls::PublishMethod(F::StaticClass(), cls::TMethodInfo{"DetailBeforePrint", [](cls::TObject* o) {
                                                          return cls::TNotifyEvent(static_cast<F*>(o),
                                                                                   &F::DetailBeforePrint)
                                                              .Method();
                                                        }});
    // EVENT is a default-made value that is used only for its type. For each form instance the
    // binder builds that event type bound to the form, and Method() gives the untyped method an
    // event property stores.
    auto publish = [](const char* name, auto event, auto method) {
      cls::PublishMethod(F::StaticClass(), cls::TMethodInfo{name, [event, method](cls::TObject* o) {
                                                              return decltype(event)(static_cast<F*>(o), method)
                                                                  .Method();
                                                            }});
    };
    publish("Notice", cls::TNotifyEvent(), &F::Notice);
    publish("DrawCommand", TppDrawCommandEvent(), &F::DrawCommand);
    publish("Text", TppGetTextEvent(), &F::Text);
    publish("Picture", TppPictureEvent(), &F::Picture);
    publish("Memo", TppGetMemoEvent(), &F::Memo);
    publish("Format", TppFormatEvent(), &F::Format);
    publish("Calc", TppVarCalcEvent(), &F::Calc);
    publish("OutlineNode", TppOutlineNodeCreateEvent(), &F::OutlineNode);
    // AddAmount shares Calc's event type, so either one can be assigned to the same property.
    publish("AddAmount", TppVarCalcEvent(), &F::AddAmount);
    publish("NoData", TppNoDataEvent(), &F::NoData);
    publish("SaveText", TppSaveTextEvent(), &F::SaveText);
  });
}

inline std::string Save(TppReport* report, TppFormatType format) {
  // The format stays set on the report's template after this call returns.
  report->Template()->SetFormat(format);
  cls::TMemoryStream s;
  report->Template()->SaveToStream(&s);
  return s.DataString();
}

inline void Load(TppReport* report, const std::string& bytes) {
  cls::TMemoryStream s;
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // WriteBuffer leaves the position at the end, so the stream is rewound before it is loaded.
  s.SetPosition(0);
  report->Template()->LoadFromStream(&s);
}

inline std::string ToBinary(const std::string& text) {
  cls::TMemoryStream in, out;
  in.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  in.SetPosition(0);
  // Turns the text form of an object stream into its binary form.
  cls::ObjectTextToBinary(&in, &out);
  return out.DataString();
}

// Converts Big5-encoded bytes to UTF-8.
inline std::string ToUtf8(const std::string& big5) { return cp::Big5ToUtf8(big5); }

// Every drawing call of the jobs recorded, page by page.
inline std::vector<std::vector<std::string>> RecordedPages() {
  std::vector<std::vector<std::string>> pages;
  // The pages of all recorded jobs are joined into one list, so the pages of two jobs follow each
  // other with no boundary between them.
  for (const gdi::Job& job : gdi::RecordedJobs())
    for (const gdi::Page& page : job.pages) {
      std::vector<std::string> ops;
      for (const gdi::Op& op : page.ops) ops.push_back(op.Describe());
      pages.push_back(ops);
    }
  return pages;
}

inline std::vector<std::vector<std::string>> PrintedPages(TppReport* report) {
  // Clearing before printing keeps earlier jobs out of the result, and clearing afterwards leaves
  // the next recording empty.
  gdi::ClearRecordedJobs();
  report->Print();
  auto pages = RecordedPages();
  gdi::ClearRecordedJobs();
  return pages;
}

// The texts of PAGES, page by page.
inline std::vector<std::vector<std::string>> Texts(const std::vector<std::vector<std::string>>& pages) {
  std::vector<std::vector<std::string>> texts;
  for (const auto& page : pages) {
    texts.emplace_back();
    for (const std::string& op : page) {
      // rfind at position 0 is a prefix test. Only operations that start with "Text " count, and
      // the text between their first two double quotes is taken. An operation with fewer than two
      // quotes adds nothing.
      if (op.rfind("Text ", 0) != 0) continue;
      size_t a = op.find('"'), b = op.find('"', a + 1);
      if (a != std::string::npos && b != std::string::npos) texts.back().push_back(op.substr(a + 1, b - a - 1));
    }
  }
  return texts;
}

inline bool Printed(const std::vector<std::vector<std::string>>& pages, const std::string& text) {
  // The text must match an entire drawn text; a match on part of a text does not count.
  for (const auto& page : Texts(pages))
    for (const std::string& t : page)
      if (t == text) return true;
  return false;
}

// REPORT printed in the background: the worker makes its own form of
// REPORT's owner's class and loads REPORT's template into its report.
inline std::vector<std::vector<std::string>> BackgroundPages(TppReport* report) {
  struct TErrors {
    std::vector<std::string> texts;
    // Collects the messages of exceptions that the background worker reports.
    void Failed(cls::TObject*, const cls::Exception& e) { texts.push_back(e.what()); }
  } errors;
  TppBackgroundPrintManager* manager = ppBackgroundPrintManager();
  manager->OnException = TppBackgroundExceptionEvent(&errors, &TErrors::Failed);
  gdi::ClearRecordedJobs();
  // Enabled and Active are both set before Print, and Enabled is cleared again once Print returns.
  report->BackgroundPrintSettings()->SetEnabled(true);
  report->BackgroundPrintSettings()->SetActive(true);
  report->Print();
  report->BackgroundPrintSettings()->SetEnabled(false);
  bool done = false;
  // Polls up to 30000 times, sleeping 1 ms between polls, while processing messages on this
  // thread. The job counts as done when the queue has no thread and the manager holds no jobs.
  for (int i = 0; i < 30000 && !done; ++i) {
    ui::Application().ProcessMessages();
    done = !manager->Queue()->Thread() && manager->GetCount() == 0;
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The handler points at the local errors object, so it is removed before that object goes out of
  // scope.
  manager->OnException = nullptr;
  EXPECT_TRUE(done) << "the background job did not end";
  EXPECT_TRUE(errors.texts.empty()) << errors.texts.front();
  auto pages = RecordedPages();
  gdi::ClearRecordedJobs();
  return pages;
}

}  // namespace template_support

// Local to each test file, as the printer fixture is.
namespace {

// Printing on the recording "Zolmet" with the whole-template form
// registered; background printing and the application end with the test.
class TemplatePrinters : public Printers {
 protected:
  void SetUp() override {
    Printers::SetUp();
    // The recording printer is installed before the form class is registered.
    Install(RecordingZolmet(), true);
    template_support::RegisterWholeForm();
  }
  void TearDown() override {
    // Background printing is finalized first, then the application is shut down, and the base
    // fixture's teardown runs last.
    ppBackgroundPrintFinalize();
    ui::Application().Shutdown();
    Printers::TearDown();
  }
};

}  // namespace
