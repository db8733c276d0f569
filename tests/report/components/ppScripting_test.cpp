// The report classes by name: every name a class must describe is listed,
// every name each describing class lists reads, and every writable one
// takes back its own value; units set on a report by
// name reach its components; a text's subscriber rewrites what it prints.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "report/components/ppBarCod.h"
#include "report/components/ppCtrls.h"
#include "report/components/ppDBText.h"
#include "report/components/ppMemo.h"
#include "report/components/ppVar.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppReport.h"
#include "tests/report/output/ppPrintr_fixture.h"
#include "tests/support/pagesource.h"
#include "tests/support/ppListPipeline.h"

using testing_support::TEventHook;

namespace {

// A report with a group, a band of every kind and each component in the
// detail band.
class ReportByName : public Printers {
 protected:
  // SetUp builds one report with a group, one band of each band type and nine components in the
  // detail band. The tests rely on the components' order: label, memo, DB memo, bar code and the
  // rest.
  void SetUp() override {
    Printers::SetUp();
    report = new TppReport(nullptr);
    auto* group = new TppGroup(nullptr);
    group->SetReport(report);
    // One band of every kind is made by walking the band type enum's indices.
    for (int t = 0; t < ppBandTypeCount; ++t) report->CreateBand(static_cast<TppBandType>(t), 0);
    detail = static_cast<TppCustomBand*>(report->GetBand(TppBandType::btDetail, 0));
    label = Add<TppLabel>();
    label->SetCaption("Total");
    auto* memo = Add<TppMemo>();
    memo->SetText("one\r\ntwo");
    Add<TppDBMemo>();
    auto* bar = Add<TppBarCode>();
    bar->SetBarCodeType(bcEAN_13);
    bar->SetData("2000001000014");
    Add<TppDBBarCode>();
    Add<TppShape>();
    Add<TppLine>();
    Add<TppImage>();
    Add<TppDBImage>();
  }
  void TearDown() override {
    // Components are freed newest first, then the report, and only after that is the printer
    // fixture torn down.
    for (auto it = components.rbegin(); it != components.rend(); ++it) (*it)->Free();
    report->Free();
    Printers::TearDown();
  }
  template <class T>
  T* Add() {
    // Each component is created without an owner and recorded in components, which is how TearDown
    // frees it.
    auto* c = new T(nullptr);
    components.push_back(c);
    c->SetBand(detail);
    return c;
  }
  // Every object of the report: itself, its groups, bands and components,
  // and a child report.
  std::vector<cls::TObject*> Objects() {
    std::vector<cls::TObject*> all{report};
    for (int i = 0; i < report->GroupCount(); ++i) all.push_back(report->Groups(i));
    for (int i = 0; i < report->BandCount(); ++i) all.push_back(report->Bands(i));
    for (cls::TObject* c : components) all.push_back(c);
    return all;
  }

  TppReport* report = nullptr;
  TppCustomBand* detail = nullptr;
  TppLabel* label = nullptr;
  std::vector<TppComponent*> components;
};

// The names each report class must describe, properties and events; a
// class has the rows of its ancestors too.
struct TNamesRow {
  const char* Class;
  std::vector<const char*> Names;
};
// Rows are found by exact class name while walking from a class up through its parents, so an
// object answers for the rows of its class and of every ancestor. The test expects each row to be
// met by some object.
const TNamesRow kDescribed[] = {
    {"TppCommunicator", {"UserName"}},
    {"TppRelative",
     {"AllChildCount", "ChildCount", "FreeingChildren", "Index", "ChildType", "Position", "OrderedChildren", "Parent"}},
    {"TppCacheable", {"CacheCount", "CachePageCount", "CachePosition", "CacheRecordSize", "CacheStream"}},
    {"TppCustomReport",
     {"OnEndColumn", "OnEndFirstPass", "OnEndPage", "OnEndSecondPass", "OnNoData", "OnStartColumn",
      "OnStartFirstPass", "OnStartPage", "OnStartSecondPass", "AbsolutePage", "AbsolutePageNo", "AbsolutePageCount",
      "BandCount", "Bands", "CurrentColumn", "DonePrinting", "Engine", "FirstPass", "GetBand", "GroupCount",
      "Groups", "MainReport", "mmColumnWidth", "Modified", "Page", "PageNo", "PageBandCount", "PageCount",
      "PageLimitReached", "ParentReport", "ReportDesigner", "PrintDateTime", "PrintingAsSubReport",
      "ReportBandCount", "SecondPass", "spColumnWidth", "Stop", "AutoStop", "Columns", "ColumnPositions",
      "ColumnWidth", "DataPipeline", "PageLimit", "PassSetting", "SaveAsTemplate", "Template", "Units"}},
    {"TppBand",
     {"AfterPrint", "BeforePrint", "AfterGenerate", "BeforeGenerate", "BottomOffset", "Caption", "CaptionIndex",
      "DrawPage", "Height", "Index", "LastBand", "mmBottomOffset", "mmHeight", "mmPrintPosition", "mmTop",
      "mmWidth", "ObjectCount", "Objects", "PrintHeight", "PrintPosition", "Report", "Save", "SaveCount", "Saves",
      "spHeight", "spTop", "spWidth", "Rank", "Units", "VariableCount", "Variables", "Visible"}},
    {"TppDetailBand", {"BandsPerRecord", "ColumnTraversal", "DataPipeline", "PrintCount"}},
    {"TppPageBand", {"PrintOnFirstPage", "PrintOnLastPage"}},
    {"TppReportBand", {"NewPage"}},
    {"TppPageStyle", {"EndPage", "PageList", "PageSetting", "SinglePage", "StartPage", "ValidPages"}},
    {"TppGroup",
     {"AfterGroupBreak", "BeforeGroupBreak", "BeforeHeader", "BeforeFooter", "OnGetBreakValue", "BreakComponent",
      "Breaking", "BreakName", "BreakNo", "BreakType", "BreakValue", "CurrentValue", "DataPipeline", "Description",
      "FirstColumn", "FirstPage", "FirstPageNo", "FooterBand", "GroupNo", "HeaderBand", "HeaderForOrphanedFooter",
      "Index", "KeepTogether", "KeptTogether", "LastPageNo", "mmNewColumnThreshold", "mmNewPageThreshold",
      "NewColumn", "NewColumnThreshold", "NewPage", "NewPageThreshold", "OutlineSettings", "Position", "PageNo",
      "PageCount", "PriorValue", "Report", "ReprintOnSubsequentColumn", "ReprintOnSubsequentPage", "ResetPageNo",
      "Tag", "Units"}},
    {"TppComponent",
     {"Band", "BandType", "Index", "NextSibling", "ParentIndex", "GroupNo", "Parent", "ParentDataPipeline", "Region",
      "ResetGroup"}},
    {"TppField",
     {"Alignment", "DataType", "DisplayFormat", "DisplayWidth", "FieldAlias", "FieldLength", "FieldName",
      "GroupOrder", "IsDetail", "Linkable", "Mandatory", "Position", "Searchable", "Search", "SearchExpression",
      "SearchOrder", "Selectable", "SelectOrder", "ShowAllValues", "Sortable", "Sort", "SortExpression", "SortOrder",
      "SortType", "TableAlias", "TableName", "AsDouble", "AsPicture", "AsString", "IsNull", "DataPipeline",
      "Value"}},
};

// Every name the rows give OBJECT's class and its ancestors is described
// (as a property or an event, letter case ignored); classes met are added
// to SEEN.
void ExpectEveryNameDescribed(cls::TObject* object, std::set<std::string>& seen) {
  // A missing describing class fails this object at once.
  const TraRTTI* rtti = raGetRTTIClass(object->ClassType());
  ASSERT_NE(rtti, nullptr) << object->ClassName();
  cls::TStringList names;
  rtti->GetPropList(&names);
  rtti->GetEventList(&names);
  // The walk goes from the object's own class through each Parent until none is left, checking
  // every row that names one of them.
  for (cls::TClass c = object->ClassType(); c; c = c->Parent)
    for (const TNamesRow& row : kDescribed) {
      if (c->Name != row.Class) continue;
      seen.insert(row.Class);
      for (const char* name : row.Names) {
        TraPropRec rec;
        // A name must both appear in the property or event list and have a record of its own.
        EXPECT_GE(names.IndexOf(name), 0) << object->ClassName() << " does not list " << name;
        EXPECT_TRUE(rtti->GetPropRec(name, rec)) << object->ClassName() << " does not describe " << name;
      }
    }
}

// Every name OBJECTS' describing classes list reads; every writable one
// takes back its own value (counted in WRITTEN).
void ReadAndWriteEveryName(const std::vector<cls::TObject*>& objects, int& written) {
  for (cls::TObject* object : objects) {
    const TraRTTI* rtti = raGetRTTIClass(object->ClassType());
    ASSERT_NE(rtti, nullptr) << object->ClassName();
    cls::TStringList names;
    rtti->GetPropList(&names);
    for (int i = 0; i < names.Count(); ++i) {
      // Each failure is tagged with the class and the name.
      SCOPED_TRACE(object->ClassName() + "." + names[i]);
      TraPropRec rec;
      ASSERT_TRUE(rtti->GetPropRec(names[i], rec));
      // Methods carry no value to read or write back, so they are skipped.
      if (rec.TypeCode == daMethod) continue;
      TraValue value;
      ASSERT_TRUE(rtti->GetPropValue(object, names[i], value));
      std::string text, again;
      ASSERT_TRUE(rtti->GetPropValueText(object, names[i], text));
      // A read-only name must refuse even its own current value.
      if (rec.IsReadOnly) {
        EXPECT_FALSE(rtti->SetPropValue(object, names[i], value));
        continue;
      }
      // Writing back the value just read must succeed and leave the text form unchanged, so any
      // setter that converts or clamps the value shows up here.
      ASSERT_TRUE(rtti->SetPropValue(object, names[i], value));
      ++written;
      ASSERT_TRUE(rtti->GetPropValueText(object, names[i], again));
      EXPECT_EQ(again, text);
    }
  }
}

}  // namespace

TEST_F(ReportByName, EveryListedNameReadsAndEveryWritableOneTakesItsOwnValueBack) {
  cls::Owned<TppChildReport> child(new TppChildReport(nullptr));
  cls::Owned<TppListPipeline> pipeline(new TppListPipeline(nullptr));
  pipeline->AddField("Item");
  report->SetDataPipeline(pipeline.get());
  std::vector<cls::TObject*> objects = Objects();
  objects.push_back(child.get());
  objects.push_back(pipeline.get());
  objects.push_back(pipeline->Fields(0));
  // 1 report, 1 group, 10 bands and 9 components, plus the child report, the pipeline and its
  // field, make 24 objects.
  ASSERT_EQ(objects.size(), 1u + 1u + 10u + 9u + 3u);
  std::set<std::string> seen;
  for (cls::TObject* o : objects) ExpectEveryNameDescribed(o, seen);
  EXPECT_EQ(seen.size(), std::size(kDescribed));  // every row was met
  int written = 0;
  ReadAndWriteEveryName(objects, written);
  EXPECT_GT(written, 300);
  // The components still stand where they stood.
  EXPECT_EQ(detail->ObjectCount(), 9);
  EXPECT_EQ(label->Caption(), "Total");
  EXPECT_EQ(report->DataPipeline(), pipeline.get());
  report->SetDataPipeline(nullptr);
}

TEST_F(ReportByName, VariablesAndDataTextsByEveryName) {
  // Four more components join the nine in the detail band, giving 13.
  std::vector<cls::TObject*> objects{Add<TppVariable>(), Add<TppSystemVariable>(), Add<TppDBText>(),
                                     Add<TppDBCalc>()};
  int written = 0;
  ReadAndWriteEveryName(objects, written);
  EXPECT_GT(written, 80);
  EXPECT_EQ(detail->ObjectCount(), 13);
}

TEST_F(ReportByName, UnitsSetOnTheReportReachItsComponents) {
  // 25400 thousandths of a millimetre is 25.4 mm, which Left reports once the report's units are
  // millimetres.
  label->SetmmLeft(25400);
  ASSERT_TRUE(raSetPropValue(report, "Units", TraEnumValue{utMillimeters}));
  std::string text;
  ASSERT_TRUE(raGetPropValueText(report, "Units", text));
  EXPECT_EQ(text, "utMillimeters");
  ASSERT_TRUE(raGetPropValueText(label, "Left", text));
  EXPECT_EQ(text, "25.4");
  // The units set on the report also show on the detail band.
  ASSERT_TRUE(raGetPropValueText(detail, "Units", text));
  EXPECT_EQ(text, "utMillimeters");
  // Out of range or of another type: refused, nothing changed.
  EXPECT_FALSE(raSetPropValue(report, "Units", TraEnumValue{5}));
  // An enum of 5 lies outside the unit values, and a plain integer is the wrong type; both leave
  // the units as they were.
  EXPECT_FALSE(raSetPropValue(report, "Units", int32_t{1}));
  EXPECT_EQ(report->Units(), utMillimeters);
  // Written in the new units.
  ASSERT_TRUE(raSetPropValue(label, "Left", 12.7f));
  EXPECT_EQ(label->mmLeft(), 12700);
  // By name, mmLeft refuses a plain integer.
  EXPECT_FALSE(raSetPropValue(label, "mmLeft", int32_t{0}));
}

TEST_F(ReportByName, ComponentNamesGoThroughTheirSetters) {
  // components[3] is the bar code, components[1] the memo and components[2] the DB memo, in the
  // order SetUp adds them.
  auto* bar = static_cast<TppBarCode*>(components[3]);
  std::string text;
  ASSERT_TRUE(raGetPropValueText(bar, "BarCodeType", text));
  EXPECT_EQ(text, "bcEAN_13");
  ASSERT_TRUE(raGetPropValueText(bar, "Orientation", text));
  EXPECT_EQ(text, "orLeftToRight");
  // Orientation is described but refuses a set by name, and the bar code keeps orLeftToRight.
  EXPECT_FALSE(raSetPropValue(bar, "Orientation", TraEnumValue{orTopToBottom}));
  EXPECT_EQ(bar->Orientation(), orLeftToRight);
  ASSERT_TRUE(raSetPropValue(bar, "Data", std::string("400638133393")));
  EXPECT_EQ(bar->Data(), "400638133393");
  // The colour is accepted as an int32 and comes back as 0xFF unsigned.
  ASSERT_TRUE(raSetPropValue(bar, "BarColor", int32_t{0xFF}));
  EXPECT_EQ(bar->BarColor(), 0xFFu);

  auto* memo = static_cast<TppMemo*>(components[1]);
  TraValue lines;
  ASSERT_TRUE(raGetPropValue(memo, "Lines", lines));
  // Lines gives back the memo's own string list object.
  EXPECT_EQ(std::get<cls::TObject*>(lines), memo->GetLines());
  ASSERT_TRUE(raGetPropValueText(memo, "Text", text));
  // Text ends every line, the last one too, with CRLF, so it is longer than the text first set.
  EXPECT_EQ(text, "one\r\ntwo\r\n");
  EXPECT_FALSE(raSetPropValue(memo, "Lines", static_cast<cls::TObject*>(memo)));  // no string list
  EXPECT_EQ(memo->GetLines()->Count(), 2);

  ASSERT_TRUE(raSetPropValue(label, "Text", std::string("Sum")));
  ASSERT_TRUE(raGetPropValueText(label, "Text", text));
  EXPECT_EQ(text, "Sum");
  ASSERT_TRUE(raGetPropValueText(label, "Description", text));
  // Description can be read but refuses even its own current text.
  EXPECT_FALSE(raSetPropValue(label, "Description", text));
  TraPropRec rec;
  ASSERT_TRUE(raGetRTTIClass(label->ClassType())->GetPropRec("OnGetText", rec));
  // The event record gives the event id and a first parameter passed by reference, which lets a
  // subscriber rewrite the text.
  EXPECT_EQ(rec.EventId, ciComponentGetText);
  ASSERT_TRUE(rec.Params);
  EXPECT_TRUE(rec.Params->ParamRec(0).IsReference);
  ASSERT_TRUE(raGetRTTIClass(components[2]->ClassType())->GetPropRec("OnGetMemo", rec));
  EXPECT_EQ(rec.EventId, ciMemoGetMemo);
}

TEST_F(ReportByName, TextSubscribersRewriteTheTextWithoutCallingThemselvesAgain) {
  int calls = 0;
  // The hook listens for ciComponentGetText on label and rewrites the Text parameter it is handed.
  TEventHook hook(label, {ciComponentGetText}, [&](TppCommunicator* sender, int, TraParamList* params) {
    ++calls;
    std::string text, stored;
    ASSERT_TRUE(params && params->GetParam("Text", text));
    // Reading the text by name here sends no second event.
    ASSERT_TRUE(raGetPropValueText(sender, "Text", stored));
    EXPECT_EQ(stored, "Total");
    EXPECT_TRUE(params->SetParamValue("Text", text + " after"));
  });
  std::string text;
  label->GetText(text);
  EXPECT_EQ(text, "Total after");
  // There is only one call, so the read inside the handler did not run the handler again.
  EXPECT_EQ(calls, 1);
}
