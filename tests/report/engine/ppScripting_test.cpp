// The engine's report classes by name: the report's events with their ids
// and parameters, its methods and indexed lists, the describing class found
// for a band class of a test, and the events whose subscribers read and
// write the sender's variables through the parameter list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/engine/ppBands.h"
#include "report/engine/ppEngine.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppReport.h"
#include "report/model/ppParameter.h"
#include "report/output/ppDevice.h"
#include "tests/report/engine/ppTestDoubles.h"
#include "tests/support/pagesource.h"

using namespace engine_doubles;
using testing_support::TEventHook;

namespace {

// A band kind of its own, straight from TppBand.
class TTestBand : public TppBand {
  CLS_DECLARE_CLASS(TTestBand, TppBand)
 public:
  explicit TTestBand(cls::TComponent* owner) : TppBand(owner) {}
  // The sort key is a fixed padded string, so this band's order does not depend on any report
  // state.
  std::string GetSortKey() override { return "       5"; }
  TppBandKinds GetKindFlag() override { return TppBandKind::bkDetail; }
  void Generate() override {}
  TppBandType BandType() const override { return TppBandType::btDetail; }
  int CaptionMessage() const override { return 189; }
};
CLS_IMPLEMENT_COMPONENT(TTestBand)

class ReportScripting : public ::testing::Test {
 protected:
  void SetUp() override {
    ppRegisterEngineUnit();
    // Each band is made without an owner and joined to the report only through SetReport; TearDown
    // frees only the fixed component and the report, never the two bands.
    report = new TppReport(nullptr);
    header = new TppHeaderBand(nullptr);
    header->SetReport(report);
    detail = new TppDetailBand(nullptr);
    detail->SetReport(report);
    fixed = new TFixed(nullptr);
    // The fixed component sits on the detail band, so that band's Objects list holds exactly one
    // element, at index 0, which MethodsAndIndexedListsByName relies on.
    fixed->SetBand(detail);
    rtti = raGetRTTIClass(report->ClassType());
    // An ASSERT in SetUp stops the test here if the report's class resolves to any description
    // other than the report's own.
    ASSERT_EQ(rtti, &TraTppReportRTTI::Instance());
  }
  void TearDown() override {
    // The component is freed first, while the band it sits on still belongs to a live report.
    fixed->Free();
    report->Free();
  }
  // Calls NAME on OBJECT with PARAMS, "Result" bound to RESULT.
  template <class T>
  bool Call(cls::TObject* object, const std::string& name, TraParamList* params, T*& result) {
    const TraRTTI* r = raGetRTTIClass(object->ClassType());
    // Result is cleared and bound to the caller's pointer before each call, so a refused call
    // leaves null rather than a value from an earlier call; for example, Bands at index 2 returns
    // false and result stays nullptr.
    result = nullptr;
    params->SetParamAddress("Result", &result);
    return r->CallMethod(object, name, params);
  }

  TppReport* report = nullptr;
  TppHeaderBand* header = nullptr;
  TppDetailBand* detail = nullptr;
  TFixed* fixed = nullptr;
  const TraRTTI* rtti = nullptr;
};

}  // namespace

TEST_F(ReportScripting, EventsCarryTheirIdsAndParameterLists) {
  TraPropRec rec;
  // The lookup ignores case: "onstartpage" finds the record whose Name reads back as
  // "OnStartPage".
  ASSERT_TRUE(rtti->GetPropRec("onstartpage", rec));
  EXPECT_EQ(rec.Name, "OnStartPage");
  EXPECT_EQ(rec.TypeCode, daMethod);
  EXPECT_EQ(rec.EventId, 21);
  ASSERT_TRUE(rtti->GetPropRec("OnNoData", rec));
  EXPECT_EQ(rec.EventId, ciReportNoData);
  ASSERT_TRUE(rec.Params);
  ASSERT_EQ(rec.Params->ParamCount(), 4);
  // Index 1 is aShowDialog, passed by reference so a subscriber's write reaches the caller; index
  // 2 is passed by value.
  EXPECT_EQ(rec.Params->ParamRec(1).Name, "aShowDialog");
  EXPECT_TRUE(rec.Params->ParamRec(1).IsReference);
  EXPECT_FALSE(rec.Params->ParamRec(2).IsReference);
  // Inherited: the producer's events and the printable's.
  ASSERT_TRUE(rtti->GetPropRec("OnSaveText", rec));
  EXPECT_EQ(rec.EventId, ciProducerSaveText);
  ASSERT_TRUE(raGetRTTIClass(fixed->ClassType())->GetPropRec("OnDrawCommandClick", rec));
  EXPECT_EQ(rec.EventId, ciComponentDrawCommandClick);

  cls::TStringList events, props;
  rtti->GetEventList(&events);
  rtti->GetPropList(&props);
  EXPECT_GE(events.IndexOf("OnStartPage"), 0);
  EXPECT_GE(events.IndexOf("OnCancel"), 0);
  // Events are listed only among events, not among properties, while a method such as GetBand is
  // listed as a property.
  EXPECT_LT(props.IndexOf("OnStartPage"), 0);
  EXPECT_GE(props.IndexOf("GetBand"), 0);
  ASSERT_TRUE(rtti->GetPropRec("GetBand", rec));
  // For a method, ClassType names the class of the object it returns.
  EXPECT_EQ(rec.ClassType, &TppBand::StaticClass());
  ASSERT_TRUE(rtti->GetPropRec("Bands", rec));
  // Bands is indexed, so it is reached through CallMethod with an Index parameter rather than read
  // as a plain value.
  EXPECT_TRUE(rec.IsIndexed);
}

TEST_F(ReportScripting, ABandClassOfATestGetsTheBandDescription) {
  // TTestBand, declared only in this file, gets the description of TppBand, the class it derives
  // from.
  EXPECT_EQ(raGetRTTIClass(&TTestBand::StaticClass()), &TraTppBandRTTI::Instance());
  EXPECT_EQ(raGetRTTIClass(&TppGroupFooterBand::StaticClass()), &TraTppBandRTTI::Instance());
  EXPECT_EQ(raGetRTTIClass(&TFixed::StaticClass()), &TraTppComponentRTTI::Instance());
  EXPECT_EQ(raGetRTTIClass(&TLines::StaticClass()), &TraTppStretchableRTTI::Instance());
  EXPECT_EQ(raGetRTTIClass(&TppChildReport::StaticClass()), &TraTppBandedReportRTTI::Instance());
  cls::Owned<TTestBand> band(new TTestBand(nullptr));
  band->SetReport(report);
  std::string text;
  // An enumerated property reads back as its identifier text.
  ASSERT_TRUE(raGetPropValueText(band.get(), "PrintHeight", text));
  EXPECT_EQ(text, "phStatic");
  EXPECT_TRUE(raSetPropValue(band.get(), "PrintHeight", TraEnumValue{phDynamic}));
  EXPECT_EQ(band->PrintHeight(), phDynamic);
  // The out-of-range enum value is refused, as is any write to ObjectCount.
  EXPECT_FALSE(raSetPropValue(band.get(), "PrintHeight", TraEnumValue{2}));
  EXPECT_FALSE(raSetPropValue(band.get(), "ObjectCount", int32_t{3}));
  TraValue v;
  ASSERT_TRUE(raGetPropValue(band.get(), "Report", v));
  EXPECT_EQ(std::get<cls::TObject*>(v), report);
  ASSERT_TRUE(raGetPropValue(band.get(), "Index", v));
  // Index agrees with the band's position in the report's band list.
  EXPECT_EQ(std::get<int32_t>(v), report->IndexOfBand(band.get()));
}

// LastBand: the summary, else the outermost group's footer, else the
// detail; Rank rises along the band order; a group's thresholds by their
// own names in thousandths of a millimetre.
TEST_F(ReportScripting, BandsTellWhetherTheyEndTheReportAndTheirRank) {
  // Reads LastBand through the RTTI for every band and collects the class names of those answering
  // true; each stage expects exactly one.
  auto lastBands = [&] {
    std::vector<std::string> last;
    TraValue v;
    for (int i = 0; i < report->BandCount(); ++i) {
      EXPECT_TRUE(raGetPropValue(report->Bands(i), "LastBand", v));
      if (std::get<bool>(v)) last.push_back(report->Bands(i)->ClassName());
    }
    return last;
  };
  // With only a header and a detail band, the detail band is the last.
  EXPECT_EQ(lastBands(), std::vector<std::string>{"TppDetailBand"});
  TppGroup* groups[2];
  for (TppGroup*& g : groups) {
    g = new TppGroup(report);
    g->SetReport(report);
    // Each group gets its own header and footer band, keyed by the group's number.
    report->CreateBand(TppBandType::btGroupHeader, g->GroupNo());
    report->CreateBand(TppBandType::btGroupFooter, g->GroupNo());
  }
  EXPECT_EQ(lastBands(), std::vector<std::string>{"TppGroupFooterBand"});
  // groups[0] is the outermost group; its footer ends the report while there is no summary.
  EXPECT_TRUE(groups[0]->FooterBand()->LastBand());
  report->CreateBand(TppBandType::btSummary, 0);
  // Adding a title after the summary leaves the summary as the last band.
  report->CreateBand(TppBandType::btTitle, 0);
  EXPECT_EQ(lastBands(), std::vector<std::string>{"TppSummaryBand"});
  std::vector<int32_t> ranks;
  for (int i = 0; i < report->BandCount(); ++i) {
    TraValue v;
    ASSERT_TRUE(raGetPropValue(report->Bands(i), "Rank", v));
    ranks.push_back(std::get<int32_t>(v));
    // Rank is read-only: even writing back the value just read is refused.
    EXPECT_FALSE(raSetPropValue(report->Bands(i), "Rank", v));
  }
  // Title, header, two group headers, detail, two group footers, summary.
  EXPECT_EQ(ranks, (std::vector<int32_t>{1, 2, 4, 4, 5, 6, 6, 9}));

  report->SetUnits(utMillimeters);
  // The mm-prefixed property takes thousandths of a millimetre, so 25400 becomes 25.4 in the
  // report's millimetre units.
  ASSERT_TRUE(raSetPropValue(groups[1], "mmNewPageThreshold", int32_t{25400}));
  EXPECT_FLOAT_EQ(groups[1]->NewPageThreshold(), 25.4f);
  ASSERT_TRUE(raSetPropValue(groups[1], "NewColumnThreshold", 12.7f));
  TraValue v;
  // Going the other way, 12.7 mm written through the plain name reads back as 12700 through the
  // mm-prefixed one.
  ASSERT_TRUE(raGetPropValue(groups[1], "mmNewColumnThreshold", v));
  EXPECT_EQ(std::get<int32_t>(v), 12700);
}

TEST_F(ReportScripting, MethodsAndIndexedListsByName) {
  TppBand* result = nullptr;
  // GetParams builds the named method's parameter list; Owned frees it when the test ends.
  cls::Owned<TraParamList> params(rtti->GetParams("GetBand"));
  TppBandType type = TppBandType::btDetail;
  int32_t group = 0;
  params->SetParamAddress("BandType", &type);
  params->SetParamAddress("GroupIndex", &group);
  // Method names are matched without regard to case, so "getband" reaches GetBand.
  ASSERT_TRUE(Call(report, "getband", params.get(), result));
  EXPECT_EQ(result, detail);
  type = TppBandType::btGroupHeader;  // no group: nil
  ASSERT_TRUE(Call(report, "GetBand", params.get(), result));
  EXPECT_EQ(result, nullptr);

  // The band list by index; past the end and writes are refused.
  cls::Owned<TraParamList> indexed(rtti->GetParams("Bands"));
  int32_t index = 1;
  indexed->SetParamAddress("Index", &index);
  ASSERT_TRUE(Call(report, "Bands", indexed.get(), result));
  EXPECT_EQ(result, report->Bands(1));
  // Header and detail are the only two bands, so whichever is not at index 0 must be at index 1.
  EXPECT_EQ(result, header == report->Bands(0) ? static_cast<TppBand*>(detail) : header);
  index = 2;
  // With two bands, index 2 is past the end; the call fails and result stays null.
  EXPECT_FALSE(Call(report, "Bands", indexed.get(), result));
  index = 0;
  // A call with the trailing false is refused even at the valid index 0.
  EXPECT_FALSE(rtti->CallMethod(report, "Bands", indexed.get(), false));

  // A band's objects; its saves and variables are empty here.
  const TraRTTI* bands = raGetRTTIClass(detail->ClassType());
  for (const char* name : {"Objects", "Saves", "Variables"}) {
    cls::Owned<TraParamList> list(bands->GetParams(name));
    ASSERT_TRUE(list) << name;
    list->SetParamAddress("Index", &index);
    TppComponent* component = nullptr;
    // Only Objects has an element at index 0 (the fixed component); Saves and Variables are empty,
    // so their calls fail and component stays null.
    EXPECT_EQ(Call(detail, name, list.get(), component), std::string(name) == "Objects") << name;
    EXPECT_EQ(component, std::string(name) == "Objects" ? fixed : nullptr) << name;
    cls::TObject* any = nullptr;  // an element is no mere object
    // Result must be bound to the element's own pointer type; binding a plain TObject* throws
    // EPagewrightError.
    EXPECT_THROW(list->SetParamAddress("Result", &any), EPagewrightError);
  }
  TraValue v;
  ASSERT_TRUE(raGetPropValue(detail, "VariableCount", v));
  EXPECT_EQ(std::get<int32_t>(v), 0);

  // The banded report's band names and group band methods.
  ASSERT_TRUE(raGetPropValue(report, "Detail", v));
  EXPECT_EQ(std::get<cls::TObject*>(v), detail);
  ASSERT_TRUE(raGetPropValue(report, "SummaryBand", v));
  EXPECT_EQ(std::get<cls::TObject*>(v), nullptr);
  EXPECT_EQ(report->BandCount(), 2);  // reading made nothing
  cls::Owned<TraParamList> groups(rtti->GetParams("GroupFooter"));
  groups->SetParamAddress("Index", &index);
  // With no groups, GroupFooter at index 0 succeeds but yields null.
  ASSERT_TRUE(Call(report, "GroupFooter", groups.get(), result));
  EXPECT_EQ(result, nullptr);

  // Another parameter list is copied into the report's own.
  cls::Owned<TppParameterList> other(new TppParameterList(nullptr));
  other->Add("Store");
  TppParameterList* own = report->Parameters();
  // Setting Parameters copies the other list's entries into the report's existing list, so the
  // report keeps the same list object.
  ASSERT_TRUE(raSetPropValue(report, "Parameters", static_cast<cls::TObject*>(other.get())));
  EXPECT_EQ(report->Parameters(), own);
  EXPECT_TRUE(own->InList("Store"));

  // The component's place.
  std::string text;
  ASSERT_TRUE(raGetPropValueText(fixed, "BandType", text));
  EXPECT_EQ(text, "btDetail");
  ASSERT_TRUE(raGetPropValue(fixed, "Parent", v));
  EXPECT_EQ(std::get<cls::TObject*>(v), detail);
  // Band accepts another band but refuses the report, leaving the component on the header.
  EXPECT_TRUE(raSetPropValue(fixed, "Band", static_cast<cls::TObject*>(header)));
  EXPECT_EQ(fixed->Band(), header);
  EXPECT_FALSE(raSetPropValue(fixed, "Band", static_cast<cls::TObject*>(report)));
  EXPECT_EQ(fixed->Band(), header);
}

TEST_F(ReportScripting, NoDataSubscribersDecideTheDialogAndTheText) {
  bool show = true, add = false;
  // With no subscriber, both in-out arguments keep the values they came in with.
  report->DoOnNoData(nullptr, show, nullptr, add);  // nobody listens
  EXPECT_TRUE(show);
  EXPECT_FALSE(add);
  int calls = 0;
  // TEventHook subscribes to ciReportNoData on the report; the callback reads and writes
  // DoOnNoData's arguments by name through the parameter list.
  TEventHook hook(report, {ciReportNoData}, [&](TppCommunicator* sender, int, TraParamList* params) {
    ++calls;
    EXPECT_EQ(sender, report);
    ASSERT_NE(params, nullptr);
    bool shown = false;
    EXPECT_TRUE(params->GetParam("aShowDialog", shown));
    EXPECT_TRUE(shown);
    cls::TObject* dialog = report;
    EXPECT_TRUE(params->GetParam("aDialog", dialog));
    EXPECT_EQ(dialog, nullptr);
    EXPECT_TRUE(params->SetParamValue("aShowDialog", false));
    EXPECT_TRUE(params->SetParamValue("aAddDrawCommand", true));
    // A value of the wrong type for a boolean parameter is refused.
    EXPECT_FALSE(params->SetParamValue("aAddDrawCommand", int32_t{1}));
  });
  report->DoOnNoData(nullptr, show, nullptr, add);
  EXPECT_EQ(calls, 1);
  // The subscriber's writes land in the caller's own show and add variables.
  EXPECT_FALSE(show);
  EXPECT_TRUE(add);
}

TEST_F(ReportScripting, SavedTextAndDrawCommandEventsReachTheSendersVariables) {
  // The subscriber wraps the text in angle brackets, so "12.50" becomes "<12.50>" in the caller's
  // variable.
  TEventHook saver(report, {ciProducerSaveText}, [](TppCommunicator*, int, TraParamList* params) {
    std::string text;
    ASSERT_TRUE(params && params->GetParam("Text", text));
    EXPECT_TRUE(params->SetParamValue("Text", "<" + text + ">"));
  });
  std::string text = "12.50";
  report->SaveText(nullptr, text);
  EXPECT_EQ(text, "<12.50>");

  std::vector<cls::TObject*> seen;
  // One hook listens for both the create and the click event, and each passes the draw command as
  // aDrawCommand.
  TEventHook commands(fixed, {ciComponentDrawCommandCreate, ciComponentDrawCommandClick},
                      [&](TppCommunicator*, int, TraParamList* params) {
                        cls::TObject* command = nullptr;
                        ASSERT_TRUE(params && params->GetParam("aDrawCommand", command));
                        seen.push_back(command);
                      });
  cls::Owned<TppPage> page(new TppPage(nullptr));
  fixed->CreateDrawCommand(page.get());
  ASSERT_EQ(page->GetDrawCommandCount(), 1);
  TppDrawCommand* made = page->GetDrawCommand(0);
  EXPECT_TRUE(made->Clickable());  // a subscriber wants clicks
  fixed->DoOnDrawCommandClick(made);
  // The create and the click each report the same command, so it appears twice, once for each
  // event.
  EXPECT_EQ(seen, (std::vector<cls::TObject*>{made, made}));
}
