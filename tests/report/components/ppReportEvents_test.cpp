// Every published event of every registered report class: a handler set
// by name through the class's published property is the one the class's
// own code fires. An event a derived class declares again, hiding its
// ancestor's, takes the handler where nothing fires it.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/classes/registered.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "report/engine/ppReport.h"
#include "report/model/ppForms.h"
#include "tests/report/components/ppTemplateSupport.h"

using namespace template_support;

namespace {

// Counts the calls of its handlers, one of each event signature.
struct TListener {
  // Shared by every handler below, so a test sees only that some handler ran, not which one.
  int calls = 0;
  void Notice(cls::TObject*) { ++calls; }
  // Clears both out-flags before counting, so a caller that honours them shows no dialog and adds
  // no draw command.
  void NoData(cls::TObject*, cls::TObject*, bool& showDialog, cls::TObject*, bool& addDrawCommand) {
    showDialog = false;
    addDrawCommand = false;
    ++calls;
  }
  void SaveText(cls::TObject*, cls::TObject*, std::string&) { ++calls; }
  void PageRequest(cls::TObject*, TppPageRequest*) { ++calls; }
  void OutlineNode(cls::TObject*, cls::TObject*, bool&) { ++calls; }

  // One method per event signature, in the order the test tries them on a property; the first one
  // that reads back equal to what was set is the one kept.
  std::vector<cls::TMethod> Handlers() {
    return {cls::TNotifyEvent(this, &TListener::Notice).Method(), TppNoDataEvent(this, &TListener::NoData).Method(),
            TppSaveTextEvent(this, &TListener::SaveText).Method(),
            TppPageRequestEvent(this, &TListener::PageRequest).Method(),
            TppOutlineNodeCreateEvent(this, &TListener::OutlineNode).Method()};
  }
};

// An auto-search dialog that closes with OK at once.
class TOkAutoSearchDialog : public TppCustomAutoSearchDialog {
  CLS_DECLARE_CLASS(TOkAutoSearchDialog, TppCustomAutoSearchDialog)
 public:
  // The button named btnOK, with an OK modal result, is what the scripted click finds, so the
  // dialog closes with OK without a user.
  explicit TOkAutoSearchDialog(cls::TComponent* owner) : TppCustomAutoSearchDialog(owner) {
    auto* ok = new ui::TButton(this);
    ok->SetName("btnOK");
    ok->SetParent(this);
    ok->ModalResult = ui::mrOk;
  }
};
CLS_IMPLEMENT_COMPONENT(TOkAutoSearchDialog)

using TFire = std::function<void(TppCustomReport*)>;

// The auto-search dialog run with a field, answered with OK.
void RunAutoSearch(TppCustomReport* report) {
  // Auto-search is reached through TppReport, so a report class not derived from it fails here.
  auto* r = cls::ObjectAs<TppReport>(report);
  ASSERT_NE(r, nullptr);
  // Adds one criterion only when the report has no search field, so a repeated run does not add a
  // second one.
  if (r->AutoSearchFieldCount() == 0) r->CreateAutoSearchCriteria("plOrders", "Item", TppSearchOperatorType::soEqual, "Apple", false);
  r->SetShowAutoSearchDialog(true);
  // The click is scripted before the modal dialog runs so that it is answered; showing is turned
  // off again afterwards.
  ui::ScriptClicks({"btnOK"});
  r->ExecuteAutoSearchDialog();
  r->SetShowAutoSearchDialog(false);
}

// How the class's own code fires each event.
const std::map<std::string, TFire>& Firing() {
  // Keyed by published property name and built once, on the first call.
  static const std::map<std::string, TFire> firing = {
      {"AfterPrint", [](TppCustomReport* r) { r->DoAfterPrint(); }},
      {"BeforePrint", [](TppCustomReport* r) { r->DoBeforePrint(); }},
      {"OnCancel", [](TppCustomReport* r) { r->DoOnCancel(); }},
      {"OnCancelDialogCreate", [](TppCustomReport* r) { r->DoOnCancelDialogCreate(); }},
      {"OnCancelDialogClose", [](TppCustomReport* r) { r->DoOnCancelDialogClose(); }},
      {"OnPageRequest",
       [](TppCustomReport* r) {
         // An empty request is enough to reach the handler.
         TppPageRequest request;
         r->DoOnPageRequest(&request);
       }},
      {"OnAssignPreviewFormSettings", [](TppCustomReport* r) { r->DoOnAssignPreviewFormSettings(); }},
      {"OnPreviewFormCreate", [](TppCustomReport* r) { r->DoOnPreviewFormCreate(); }},
      {"OnPreviewFormClose", [](TppCustomReport* r) { r->DoOnPreviewFormClose(); }},
      {"OnPrintDialogCreate", [](TppCustomReport* r) { r->DoOnPrintDialogCreate(); }},
      {"OnPrintDialogClose", [](TppCustomReport* r) { r->DoOnPrintDialogClose(); }},
      {"OnPrintingComplete", [](TppCustomReport* r) { r->DoOnPrintingComplete(); }},
      {"OnSaveText",
       [](TppCustomReport* r) {
         // SaveText takes the text by reference, so it needs a variable.
         std::string text = "x";
         r->SaveText(nullptr, text);
       }},
      {"OnEndColumn", [](TppCustomReport* r) { r->DoOnEndColumn(); }},
      {"OnEndFirstPass", [](TppCustomReport* r) { r->DoOnEndFirstPass(); }},
      {"OnEndPage", [](TppCustomReport* r) { r->DoOnEndPage(); }},
      {"OnEndSecondPass", [](TppCustomReport* r) { r->DoOnEndSecondPass(); }},
      {"OnStartColumn", [](TppCustomReport* r) { r->DoOnStartColumn(); }},
      {"OnStartFirstPass", [](TppCustomReport* r) { r->DoOnStartFirstPass(); }},
      {"OnStartPage", [](TppCustomReport* r) { r->DoOnStartPage(); }},
      {"OnStartSecondPass", [](TppCustomReport* r) { r->DoOnStartSecondPass(); }},
      {"OnNoData",
       [](TppCustomReport* r) {
         // Both flags are passed by reference and start true; the listener clears them.
         bool show = true, add = true;
         r->DoOnNoData(nullptr, show, nullptr, add);
       }},
      {"BeforeAutoSearchDialogCreate", RunAutoSearch},
      {"AfterAutoSearchDialogCreate", RunAutoSearch},
      {"OnAutoSearchDialogClose", RunAutoSearch},
      {"OnGetAutoSearchValues", RunAutoSearch},
      // Nodes are made while the report prints with its outline on.
      {"OnOutlineNodeCreate",
       [](TppCustomReport* r) {
         // Outline nodes are made only while the report prints, so the outline is turned on and
         // the pages are printed.
         auto* report = cls::ObjectAs<TppReport>(r);
         ASSERT_NE(report, nullptr);
         report->OutlineSettings()->SetEnabled(true);
         PrintedPages(report);
       }},
  };
  return firing;
}

class ReportEvents : public TemplatePrinters {};

}  // namespace

TEST_F(ReportEvents, AHandlerSetByNameIsTheOneTheClassFires) {
  // Registers the OK-closing dialog for the auto-search dialog class, so the four auto-search
  // events can be fired without a user.
  RegisterFormClass(&TppCustomAutoSearchDialog::StaticClass(), &TOkAutoSearchDialog::StaticClass());
  int classes = 0;
  for (cls::TClass c : cls::RegisteredClasses()) {
    // Only report classes are probed; each published property of method kind is treated as an
    // event.
    if (!c->InheritsFrom(&TppCustomReport::StaticClass())) continue;
    ++classes;
    for (const cls::TPropInfo* prop : cls::GetPropList(c)) {
      if (prop->Kind() != cls::tkMethod) continue;
      SCOPED_TRACE(c->Name + "." + prop->Name);
      // A fresh form and report for each property, so calls made for one event are never counted
      // for another; the report is freed at the end of each round.
      TWholeForm f;
      auto* report = static_cast<TppCustomReport*>(c->Create(f.form()));
      report->SetName("probe");
      if (auto* main = cls::ObjectAs<TppReport>(report)) testing_support::PrintOnZolmet(main);
      // A detail band holding one label gives the report something to print, which the outline
      // firing needs.
      auto* detail = new TppDetailBand(f.form());
      detail->SetName("probeDetail");
      detail->SetReport(report);
      detail->SetHeight(10);
      f.Label(detail, "probeLabel", "Probe");
      TListener listener;
      bool taken = false;
      for (const cls::TMethod& handler : listener.Handlers()) {
        // A property of another signature does not keep the method, so reading it back shows which
        // handler fits.
        cls::SetMethodProp(report, prop->Name, handler);
        if (cls::GetMethodProp(report, prop->Name) == handler) {
          taken = true;
          break;
        }
      }
      ASSERT_TRUE(taken) << "no handler of the event's kind";
      auto fire = Firing().find(prop->Name);
      // An event with no entry in Firing fails rather than passing untested.
      ASSERT_NE(fire, Firing().end()) << "how the class fires it is not known";
      fire->second(report);
      // At least once rather than exactly once, since a firing such as printing with the outline
      // on can call the handler more than once.
      EXPECT_GE(listener.calls, 1);
      report->Free();
    }
  }
  // Counts every class inheriting from TppCustomReport, itself included, so more than one class
  // must be covered.
  EXPECT_GE(classes, 2);
}
