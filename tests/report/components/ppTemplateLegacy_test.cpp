// The stream properties older definitions carry, which a template is read
// with and never written: one table, taken from the classes' descriptions,
// of every such property of every streamed class. Each row loads in an old
// template and in a current one; every property a class reads and does not
// write has its row; and what the report's own legacy properties become.
#include <gtest/gtest.h>

#include <set>

#include "platform/classes/filer.h"
#include "platform/classes/registered.h"
#include "report/engine/ppSubRpt.h"
#include "report/model/ppUtils.h"
#include "report/output/ppPrintr.h"
#include "tests/report/components/ppTemplateSupport.h"

using namespace template_support;

namespace {

struct TLegacyRow {
  const char* Class;  // the class that reads it; its descendants do too
  const char* Name;
  const char* Value;  // as a text template writes it
};

const TLegacyRow kLegacy[] = {
    // Relatives that do not publish ChildType.
    {"TppRelative", "ChildType", "0"},
    // Producer.
    {"TppProducer", "Device", "dvPrinter"},
    // Custom report core.
    {"TppCustomReport", "UserName", "'Report'"},
    {"TppCustomReport", "RulerUnits", "utMillimeters"},
    {"TppCustomReport", "DataPipeline", "plOrders"},
    // Listed with the report component; child reports read it too.
    {"TppCustomReport", "RowSpacing", "2.5"},
    // Report component.
    {"TppReport", "AllowPrintCancel", "True"},
    {"TppReport", "DataSource", "plData"},
    {"TppReport", "OnPrintingComplete", "Notice"},
    {"TppReport", "Orientation", "poLandscape"},
    {"TppReport", "NoDataPages", "3"},
    {"TppReport", "PreviewPages", "2"},
    {"TppReport", "SuppressFormFeed", "False"},
    {"TppReport", "Viewer", "ppViewer1"},
    {"TppReport", "OnAutoSearchDialogCreate", "Notice"},
    // Bands.
    {"TppBand", "OnPrint", "Notice"},
    {"TppBand", "OnSaveLineEnd", "Notice"},
    {"TppBand", "OnSaveLineStart", "Notice"},
    {"TppBand", "Left", "0"},
    {"TppBand", "Top", "12"},
    {"TppDetailBand", "DataSource", "plData"},
    {"TppDetailBand", "NoRecordsAction", "nraPrintNothing"},
    {"TppDetailBand", "SkipWhenNoRecords", "True"},
    // Groups.
    {"TppGroup", "FieldName", "'Item'"},
    {"TppGroup", "ReprintOnSubsequent", "True"},
    {"TppGroup", "Left", "0"},
    {"TppGroup", "Top", "0"},
    {"TppGroup", "DataPipeline", "plOrders"},
    // Printables.
    {"TppPrintable", "DataSource", "plData"},
    {"TppPrintable", "OnFormatText", "Notice"},
    {"TppPrintable", "Region", "ppRegion1"},
    {"TppPrintable", "ReportField", "'Item'"},
    {"TppPrintable", "ParentDataSource", "True"},
    {"TppPrintable", "Alignment", "taCenter"},
    // Components and texts.
    {"TppCustomComponent", "ShiftWithBand", "True"},
    {"TppCustomComponent", "StretchWithBand", "True"},
    {"TppCustomText", "OnSave", "SaveText"},
    {"TppCustomMemo", "Position", "0"},
    {"TppCalc", "DataType", "ftInteger"},
    // Made from the names now.
    {"TppSubReport", "Caption", "'Sub'"},
    // Draw commands (archive pages).
    {"TppDrawText", "Alignment", "taCenter"},
};

// The names a persistent object defines that are read and never written.
class TReadOnlyNames : public cls::TFiler {
 public:
  void DefineProperty(const std::string& name, ReadProc read, WriteProc write, bool) override {
    if (read && !write) names.insert(name);
  }
  std::set<std::string> names;
};

std::set<std::string> ReadOnlyNames(cls::TPersistent* o) {
  TReadOnlyNames filer;
  o->DefineProperties(&filer);
  return filer.names;
}

// C is the class named or descends from it.
bool Inherits(cls::TClass c, const std::string& name) {
  for (; c; c = c->Parent)
    if (c->Name == name) return true;
  return false;
}

// The objects of the test template, in stream order, with the place their
// extra lines go.
struct TObjectLine {
  const char* Name;
  const char* Class;
  int Depth;
  const char* Lines;
};
const TObjectLine kObjects[] = {
    {"ppReport1", "TppReport", 0, ""},
    {"ppHeaderBand1", "TppHeaderBand", 1, "mmHeight = 10000\r\n"},
    {"ppLabel1", "TppLabel", 2, "Caption = 'Header'\r\nmmLeft = 0\r\nmmTop = 0\r\nmmWidth = 30000\r\nmmHeight = 5000\r\n"},
    {"ppShape1", "TppShape", 2, "mmLeft = 0\r\nmmTop = 5000\r\nmmWidth = 30000\r\nmmHeight = 2000\r\n"},
    {"ppMemo1", "TppMemo", 2,
     "mmLeft = 40000\r\nmmTop = 0\r\nmmWidth = 30000\r\nmmHeight = 5000\r\n"},
    {"ppDetailBand1", "TppDetailBand", 1, "mmHeight = 10000\r\n"},
    {"ppDBText1", "TppDBText", 2,
     "DataField = 'Item'\r\nDataPipelineName = 'plOrders'\r\nmmLeft = 0\r\nmmTop = 0\r\nmmWidth = 30000\r\n"
     "mmHeight = 5000\r\n"},
    {"ppCalc1", "TppCalc", 2, "CalcType = ctCustom\r\nmmLeft = 0\r\nmmTop = 5000\r\nmmWidth = 30000\r\nmmHeight = 5000\r\n"},
    {"ppSubReport1", "TppSubReport", 2, "mmLeft = 40000\r\nmmTop = 0\r\nmmWidth = 30000\r\nmmHeight = 5000\r\n"},
    {"ppChildReport1", "TppChildReport", 3, ""},
    {"ppDetailBand2", "TppDetailBand", 4, "mmHeight = 6000\r\n"},
    {"ppLabel2", "TppLabel", 5, "Caption = 'Child'\r\nmmLeft = 0\r\nmmTop = 0\r\nmmWidth = 30000\r\nmmHeight = 5000\r\n"},
    {"ppGroup1", "TppGroup", 1, "BreakName = 'Item'\r\nDataPipelineName = 'plOrders'\r\n"},
    {"ppGroupHeaderBand1", "TppGroupHeaderBand", 2, "mmHeight = 0\r\n"},
    {"ppGroupFooterBand1", "TppGroupFooterBand", 2, "mmHeight = 0\r\n"},
};

// The test template with EXTRA's lines in the object named by its key.
std::string Template(const std::string& version, const std::map<std::string, std::string>& extra) {
  std::string text;
  std::vector<int> open;
  auto indent = [](int depth) { return std::string(static_cast<size_t>(depth) * 2, ' '); };
  for (const TObjectLine& o : kObjects) {
    while (!open.empty() && open.back() >= o.Depth) {
      text += indent(open.back()) + "end\r\n";
      open.pop_back();
    }
    text += indent(o.Depth) + "object " + o.Name + ": " + o.Class + "\r\n";
    std::string lines = o.Lines;
    if (o.Depth == 0) lines += "DataPipelineName = 'plOrders'\r\nVersion = '" + version + "'\r\n";
    auto it = extra.find(o.Name);
    if (it != extra.end()) lines += it->second;
    for (size_t at = 0, next; at < lines.size(); at = next + 2) {
      next = lines.find("\r\n", at);
      text += indent(o.Depth + 1) + lines.substr(at, next - at) + "\r\n";
    }
    open.push_back(o.Depth);
  }
  while (!open.empty()) {
    text += indent(open.back()) + "end\r\n";
    open.pop_back();
  }
  return text;
}

using LegacyProperties = TemplatePrinters;

}  // namespace

TEST_F(LegacyProperties, EveryPropertyAClassReadsAndNeverWritesHasItsRow) {
  TWholeForm f;
  for (cls::TClass c : cls::RegisteredClasses()) {
    if (!c->Create) continue;
    cls::TComponent* made = c->Create(f.form());
    for (const std::string& name : ReadOnlyNames(made)) {
      bool listed = false;
      for (const TLegacyRow& row : kLegacy) listed = listed || (row.Name == name && Inherits(c, row.Class));
      EXPECT_TRUE(listed) << c->Name << " reads " << name << " and has no row";
    }
    made->Free();
  }
}

TEST_F(LegacyProperties, EveryRowLoadsInAnOldAndACurrentTemplate) {
  for (const TLegacyRow& row : kLegacy) {
    SCOPED_TRACE(std::string(row.Class) + "." + row.Name);
    // The first object of the template that reads it (of its class, when
    // none does).
    const TObjectLine* host = nullptr;
    {
      TWholeForm probe;
      const TObjectLine* ofClass = nullptr;
      for (const TObjectLine& o : kObjects) {
        cls::TClass c = cls::FindClass(o.Class);
        if (host || !Inherits(c, row.Class)) continue;
        if (!ofClass) ofClass = &o;
        cls::TComponent* made = c->Create(probe.form());
        if (ReadOnlyNames(made).count(row.Name) || cls::GetPropInfo(c, row.Name)) host = &o;
        made->Free();
      }
      if (!host) host = ofClass;
    }
    for (const char* version : {"1.0", "7.03"}) {
      SCOPED_TRACE(version);
      const std::string line = std::string(row.Name) + " = " + row.Value + "\r\n";
      TWholeForm f;
      if (host) {
        try {
          Load(f.report, Template(version, {{host->Name, line}}));
        } catch (const cls::Exception& e) {
          ADD_FAILURE() << e.what();
        }
        continue;
      }
      // Not a report's object: streamed on its own.
      cls::TClass c = cls::FindClass(row.Class);
      ASSERT_TRUE(c && c->Create) << "no object of the template reads it";
      cls::TMemoryStream text, binary;
      const std::string object = std::string("object Legacy1: ") + row.Class + "\r\n  " + line + "end\r\n";
      text.WriteBuffer(object.data(), static_cast<int64_t>(object.size()));
      text.SetPosition(0);
      cls::ObjectTextToBinary(&text, &binary);
      binary.SetPosition(0);
      cls::TComponentReader reader;
      try {
        reader.ReadComponent(&binary, f.form())->Free();
      } catch (const cls::Exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }
}

TEST_F(LegacyProperties, TheReportsOwnBecomeWhatTheyStoodFor) {
  const std::string lines =
      "AllowPrintCancel = True\r\nDataSource = plData\r\nOnPrintingComplete = Notice\r\nOrientation = poLandscape\r\n"
      "NoDataPages = 2\r\nPreviewPages = 5\r\nSuppressFormFeed = True\r\nViewer = ppViewer1\r\n"
      "OnAutoSearchDialogCreate = Notice\r\n";
  for (const char* version : {"1.0", "7.03"}) {
    SCOPED_TRACE(version);
    TWholeForm f;
    Load(f.report, Template(version, {{"ppReport1", lines}}));
    TppReport* r = f.report;
    const cls::TMethod notice = cls::TNotifyEvent(&f, &TWholeForm::Notice).Method();
    EXPECT_EQ(r->PageLimit(), 2);
    EXPECT_EQ(r->OldDataSourceName(), "plData");
    EXPECT_EQ(r->OnPrintingComplete.Method(), notice);
    // And it is the handler the report fires.
    f.notices = 0;
    r->DoOnPrintingComplete();
    EXPECT_EQ(f.notices, 1);
    EXPECT_EQ(r->BeforeAutoSearchDialogCreate.Method(), notice);
    // Landscape only where the stream is older than the printer setup's own.
    EXPECT_EQ(r->PrinterSetup()->Orientation(), std::string(version) == "1.0" ? poLandscape : poPortrait);
    // None is written again (the printer setup writes its own).
    const std::string saved = Save(r, TppFormatType::ftASCII);
    for (const char* name : {"AllowPrintCancel", "DataSource", "Orientation", "NoDataPages", "PreviewPages",
                             "SuppressFormFeed", "Viewer", "OnAutoSearchDialogCreate"})
      EXPECT_EQ(saved.find("\n  " + std::string(name) + " = "), std::string::npos) << name;
    EXPECT_NE(saved.find("BeforeAutoSearchDialogCreate = Notice"), std::string::npos);
  }
  // A handler the form does not have is kept as a name, and the template
  // loads.
  TWholeForm f;
  Load(f.report, Template("1.0", {{"ppReport1", "OnPrintingComplete = ppReport1Done\r\n"}}));
  EXPECT_FALSE(f.report->OnPrintingComplete.Assigned());
}
