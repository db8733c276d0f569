// Report templates of a whole report on a form: saved in both forms, loaded
// into another form's empty report and into the report itself, damaged
// streams, reader errors through the error dialog, offsets, files and a
// table of templates.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/classes/compstream.h"
#include "platform/gdi/gdi.h"
#include "platform/sysroot/codepage.h"
#include "platform/sysroot/sysroot.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "report/components/ppBarCod.h"
#include "report/components/ppCtrls.h"
#include "report/components/ppDBText.h"
#include "report/components/ppMemo.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppSubRpt.h"
#include "report/engine/ppReport.h"
#include "report/engine/ppReportTemplate.h"
#include "report/model/ppForms.h"
#include "report/model/ppResMgr.h"
#include "tests/report/components/ppTemplateSupport.h"
#include "tests/report/output/ppPrintr_fixture.h"
#include "tests/support/ppListPipeline.h"
#include "tests/support/ppTestReport.h"

namespace {

using TValue = TppListPipeline::TValue;

// A form: a named component owning the pipeline and the report.
struct TTestForm {
  // Every component made in the constructor and in Build is created with form.get() as its owner,
  // so the pipeline, the report, the bands and the controls all sit under this one component.
  cls::Owned<cls::TComponent> form;
  // Raw pointers into components owned by form; they are valid only while form is alive.
  TppListPipeline* plOrders = nullptr;
  TppReport* report = nullptr;

  // Builds the pipeline with fields City and Item, then an integer Amount field, and three
  // records. The two 臺北 records come first, so records of the same City are adjacent, which the
  // group on City in Build breaks on.
  explicit TTestForm(const std::string& name) : form(new cls::TComponent(nullptr)) {
    form->SetName(name);
    plOrders = new TppListPipeline(form.get());
    plOrders->SetName("plOrders");
    plOrders->SetFieldNames({"City", "Item"});
    plOrders->AddField("Amount", dtInteger);
    // The first tuple fixes the element types (two C strings and an int), and the other braced
    // lists convert to it; amount is widened to int64_t for the integer field.
    for (auto [city, item, amount] : {std::tuple{"臺北", "A", 5}, {"臺北", "B", 3}, {"臺南", "C", 7}})
      plOrders->AddRecord({{"City", TValue(std::string(city))},
                           {"Item", TValue(std::string(item))},
                           {"Amount", TValue(int64_t{amount})}});
    report = new TppReport(form.get());
    report->SetName("ppReport1");
    testing_support::PrintOnZolmet(report);
  }

  // Creates a T owned by the form, names it, then places it on BAND, so each control in Build
  // takes one call.
  template <class T>
  T* Add(TppCustomBand* band, const std::string& name) {
    auto* c = new T(form.get());
    c->SetName(name);
    c->SetBand(band);
    return c;
  }

  // The report of Must-show 1, built in code.
  void Build() {
    // Bands join the report through SetReport, while the group bands join through SetGroup.
    // Counting header, group header, group footer, detail and summary gives the five bands the
    // tests expect after a load.
    auto* header = new TppHeaderBand(form.get());
    header->SetName("ppHeaderBand1");
    header->SetReport(report);
    header->SetHeight(30);
    auto* title = Add<TppLabel>(header, "ppLabel1");
    title->SetCaption("訂單 Orders");
    title->SetBoundsInUnits(2, 1, 50, 6);
    auto* bar = Add<TppBarCode>(header, "ppBarCode1");
    bar->SetBarCodeType(bcEAN_13);
    bar->SetData("200000100001");
    bar->SetLeft(2);
    bar->SetTop(8);
    // The group reads plOrders and breaks whenever the City value changes between adjacent
    // records.
    auto* group = new TppGroup(form.get());
    group->SetName("ppGroup1");
    group->SetReport(report);
    group->SetDataPipeline(plOrders);
    group->SetBreakName("City");
    auto* groupHeader = new TppGroupHeaderBand(form.get());
    groupHeader->SetName("ppGroupHeaderBand1");
    groupHeader->SetGroup(group);
    groupHeader->SetHeight(7);
    auto* city = Add<TppDBText>(groupHeader, "ppDBText1");
    city->SetDataPipeline(plOrders);
    city->SetDataField("City");
    city->SetBoundsInUnits(2, 1, 20, 5);
    auto* groupFooter = new TppGroupFooterBand(form.get());
    groupFooter->SetName("ppGroupFooterBand1");
    groupFooter->SetGroup(group);
    groupFooter->SetHeight(7);
    auto* citySum = Add<TppDBCalc>(groupFooter, "ppDBCalc2");
    citySum->SetDataPipeline(plOrders);
    citySum->SetDataField("Amount");
    citySum->SetDBCalcType(dcSum);
    citySum->SetBoundsInUnits(2, 1, 20, 5);
    auto* detail = new TppDetailBand(form.get());
    detail->SetName("ppDetailBand1");
    detail->SetReport(report);
    detail->SetHeight(12);
    auto* item = Add<TppDBText>(detail, "ppDBText2");
    item->SetDataPipeline(plOrders);
    item->SetDataField("Item");
    item->SetBoundsInUnits(2, 0, 20, 5);
    auto* memo1 = Add<TppMemo>(detail, "ppMemo1");
    memo1->SetBoundsInUnits(24, 0, 30, 5);
    memo1->SetStretch(true);
    memo1->GetLines()->SetText("first line\r\nsecond line\r\n");
    auto* memo2 = Add<TppMemo>(detail, "ppMemo2");
    memo2->SetBoundsInUnits(24, 6, 30, 5);
    memo2->SetStretch(true);
    memo2->GetLines()->SetText("below\r\n");
    // memo2 starts out shifting with memo1; the block at the end of Build reverses this.
    memo2->SetShiftRelativeTo(memo1);
    auto* summary = new TppSummaryBand(form.get());
    summary->SetName("ppSummaryBand1");
    summary->SetReport(report);
    summary->SetHeight(8);
    auto* sum = Add<TppDBCalc>(summary, "ppDBCalc1");
    sum->SetDataPipeline(plOrders);
    sum->SetDataField("Amount");
    sum->SetDBCalcType(dcSum);
    sum->SetBoundsInUnits(2, 1, 20, 5);
    // The subreport prints as a child in the summary band. Its own detail band and label hang off
    // sub->Report(), not the outer report.
    auto* sub = Add<TppSubReport>(summary, "ppSubReport1");
    sub->SetPrintBehavior(pbChild);
    sub->SetBoundsInUnits(2, 7, 60, 6);
    auto* subDetail = new TppDetailBand(form.get());
    subDetail->SetName("ppDetailBand2");
    subDetail->SetReport(sub->Report());
    subDetail->SetHeight(6);
    auto* subLabel = Add<TppLabel>(subDetail, "ppLabel2");
    subLabel->SetCaption("子報表 child");
    subLabel->SetBoundsInUnits(4, 0, 40, 5);
    // The subreport sits at top 7 with height 6, so it reaches 13, past the earlier height of 8;
    // 15 leaves room below it.
    summary->SetHeight(15);
    report->SetDataPipeline(plOrders);
    // The memo's reference names a memo made after it.
    memo1->SetShiftRelativeTo(nullptr);
    // Both links are cleared before memo1 points at memo2, so at no moment do the two memos point
    // at each other. The saved template then holds a reference from memo1 to memo2, which is
    // written after it.
    memo2->SetShiftRelativeTo(nullptr);
    memo1->SetShiftRelativeTo(memo2);
  }

  // The format set here stays on the template, so later saves use it. CutTemplates relies on this
  // when it checks that the last format chosen survives failed loads.
  std::string Save(TppFormatType format) {
    report->Template()->SetFormat(format);
    cls::TMemoryStream s;
    report->Template()->SaveToStream(&s);
    return s.DataString();
  }
  // The bytes are copied into a fresh stream, and the position is set back to 0 because
  // WriteBuffer leaves it at the end, where a load would read nothing.
  void Load(const std::string& bytes) {
    cls::TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    report->Template()->LoadFromStream(&s);
  }
};

using template_support::PrintedPages;

// SetUp prepares the printer state before Form1 is built. TearDown frees Form1 before
// Printers::TearDown, so the report is gone before that state is undone.
class Templates : public Printers {
 protected:
  void SetUp() override {
    Printers::SetUp();
    Install(RecordingZolmet(), true);
    owned1 = std::make_unique<TTestForm>("Form1");
    owned1->Build();
  }
  void TearDown() override {
    owned1.reset();
    Printers::TearDown();
  }
  std::unique_ptr<TTestForm> owned1;
  TTestForm& form1() { return *owned1; }
};

}  // namespace

// ---- Both forms, another form, byte for byte ----

TEST_F(Templates, SavedFormsLoadIntoAnotherFormAndPrintTheSame) {
  // Both encodings are taken from the same report. The binary one is checked for its four-byte
  // "TPF0" signature, and the text one for its 27-character first line.
  std::string binary = form1().Save(TppFormatType::ftBinary);
  std::string text = form1().Save(TppFormatType::ftASCII);
  EXPECT_EQ(binary.substr(0, 4), "TPF0");
  EXPECT_EQ(text.substr(0, 27), "object ppReport1: TppReport");
  auto expected = PrintedPages(form1().report);
  ASSERT_FALSE(expected.empty());
  // Each encoding is loaded into a fresh Form2, whose own plOrders must end up as the report's
  // pipeline. Saving again must give the same bytes in both formats, whichever one was loaded.
  for (const std::string* saved : {&binary, &text}) {
    TTestForm form2("Form2");
    form2.Load(*saved);
    EXPECT_EQ(form2.report->BandCount(), 5);
    EXPECT_EQ(form2.report->GroupCount(), 1);
    EXPECT_EQ(form2.report->DataPipeline(), form2.plOrders);
    EXPECT_EQ(PrintedPages(form2.report), expected);
    EXPECT_EQ(form2.Save(TppFormatType::ftBinary), binary);
    EXPECT_EQ(form2.Save(TppFormatType::ftASCII), text);
  }
}

// The preview's settings travel with the template; a stored zoom
// percentage keeps a whole-page setting.
TEST_F(Templates, PreviewAndSearchSettingsRoundTrip) {
  // The settings are given non-default values so that a load which ignored them would be seen.
  TppPreviewFormSettings* preview = form1().report->PreviewFormSettings();
  preview->SetZoomPercentage(150);
  preview->SetZoomSetting(zsWholePage);
  preview->SetWindowState(ui::wsMaximized);
  TppTextSearchSettings* search = form1().report->TextSearchSettings();
  search->SetWholeWord(true);
  search->SetShowAll(true);
  search->SetVisible(true);
  search->SetDefaultString("尋找");
  std::string text = form1().Save(TppFormatType::ftASCII);
  EXPECT_NE(text.find("TextSearchSettings.WholeWord = True"), std::string::npos) << text;
  for (TppFormatType format : {TppFormatType::ftASCII, TppFormatType::ftBinary}) {
    std::string saved = form1().Save(format);
    TTestForm form2("Form2");
    form2.Load(saved);
    TppPreviewFormSettings* p2 = form2.report->PreviewFormSettings();
    EXPECT_EQ(p2->ZoomPercentage(), 150);
    EXPECT_EQ(p2->ZoomSetting(), zsWholePage);
    EXPECT_EQ(p2->WindowState(), ui::wsMaximized);
    TppTextSearchSettings* s2 = form2.report->TextSearchSettings();
    // Enabled and CaseSensitive are never set here, so their values after the load come from the
    // saved defaults.
    EXPECT_TRUE(s2->WholeWord() && s2->ShowAll() && s2->Visible() && s2->Enabled());
    EXPECT_FALSE(s2->CaseSensitive());
    EXPECT_EQ(s2->DefaultString(), "尋找");  // loading is no language change
    EXPECT_EQ(form2.Save(format), saved);
  }
}

// ---- Damaged streams change nothing ----

// Every cut is tried; each of the eight cases takes every eighth one, so
// that the cases run side by side.
class CutTemplates : public Templates, public testing::WithParamInterface<int> {};

// Shard k tries cuts k, k+8, k+16 and so on; for example shard 3 tries 3, 11 and 19. Together the
// eight shards cover every cut length of the binary template and every line start of the text one.
TEST_P(CutTemplates, EveryCutTemplateFailsAndLeavesTheReport) {
  const size_t shard = static_cast<size_t>(GetParam()), shards = 8;
  std::string binary = form1().Save(TppFormatType::ftBinary);
  std::string text = form1().Save(TppFormatType::ftASCII);
  // Saved last, in ASCII, so this is also the format the template must still have after all the
  // failed loads.
  std::string before = form1().Save(TppFormatType::ftASCII);
  // A cut too short to hold the signature must raise EInvalidTemplateError with its fixed message.
  // Any longer cut must raise cls::EReadError. Loading without any exception counts as a failure.
  auto expectFailure = [&](const std::string& bytes, bool shortOfSignature) {
    try {
      form1().Load(bytes);
      ADD_FAILURE() << "loaded " << bytes.size() << " bytes";
    } catch (const EInvalidTemplateError& e) {
      EXPECT_TRUE(shortOfSignature) << bytes.size() << ": " << e.what();
      EXPECT_EQ(std::string(e.what()), "Invalid Template Format");
    } catch (const cls::EReadError& e) {
      EXPECT_FALSE(shortOfSignature) << bytes.size() << ": " << e.what();
    }
  };
  // Cuts of 0 to 3 bytes cannot hold all four bytes of "TPF0".
  for (size_t n = shard; n < binary.size(); n += shards) expectFailure(binary.substr(0, n), n < 4);
  std::vector<size_t> lineStarts{0};
  // Stopping at text.size() - 1 keeps a trailing newline from adding a line start equal to the
  // full length, so every text cut is strictly shorter than the whole template.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\n') lineStarts.push_back(i + 1);
  for (size_t i = shard; i < lineStarts.size(); i += shards)
    expectFailure(text.substr(0, lineStarts[i]), lineStarts[i] < 6);
  // A label as the top object is no report.
  expectFailure("object ppLabel9: TppLabel\r\n  Caption = 'x'\r\nend\r\n", true);
  // After every failure the reading flag is clear, and the report saves exactly as before, so no
  // half-read object was kept.
  EXPECT_EQ(form1().report->StateFlags() & pstReadingTemplate, 0);
  EXPECT_EQ(form1().Save(TppFormatType::ftASCII), before);
  EXPECT_EQ(form1().report->Template()->Format(), TppFormatType::ftASCII);
}

// Range(0, 8) yields the shards 0 to 7, matching shards = 8 in the test.
INSTANTIATE_TEST_SUITE_P(Shards, CutTemplates, testing::Range(0, 8));

// ---- Into the report itself ----

TEST_F(Templates, LoadingIntoTheSameReportKeepsItsNamesAndAnotherReportRenamesTheClashes) {
  // Reading the report's own template into itself must swap what it holds for what it reads. The
  // component count stays the same, and no name is recorded as changed.
  TTestForm& f = form1();
  std::string text = f.Save(TppFormatType::ftASCII);
  int before = f.form->ComponentCount();
  f.Load(text);
  // What the report held gave its names up to what it read.
  EXPECT_EQ(f.form->ComponentCount(), before);
  auto* memo1 = cls::ObjectAs<TppMemo>(f.form->FindComponent("ppMemo1"));
  auto* memo2 = cls::ObjectAs<TppMemo>(f.form->FindComponent("ppMemo2"));
  ASSERT_NE(memo1, nullptr);
  ASSERT_NE(memo2, nullptr);
  EXPECT_EQ(memo1->ShiftRelativeTo(), memo2);
  EXPECT_EQ(memo1->GetReport(), f.report);
  // ChangedNames is keyed by the upper-cased old name, so a missing key means ppMemo1 kept its
  // name.
  EXPECT_EQ(f.report->Template()->ChangedNames().count("PPMEMO1"), 0u);
  EXPECT_EQ(f.Save(TppFormatType::ftASCII), text);
  // A second report of the form reading the same: its objects clash with
  // the first one's and are renamed, their references following.
  auto* second = new TppReport(f.form.get());
  second->SetName("ppReport2");
  // The stream is built by hand because TTestForm::Load only targets the first report.
  cls::TMemoryStream s;
  s.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  s.SetPosition(0);
  second->Template()->LoadFromStream(&s);
  // The clashing memos take the next free numbers, 3 and 4, since 1 and 2 are held by the first
  // report. Their shift link follows the rename: memo3 still shifts relative to memo4.
  auto* memo3 = cls::ObjectAs<TppMemo>(f.form->FindComponent("ppMemo3"));
  auto* memo4 = cls::ObjectAs<TppMemo>(f.form->FindComponent("ppMemo4"));
  ASSERT_NE(memo3, nullptr);
  ASSERT_NE(memo4, nullptr);
  EXPECT_EQ(memo3->ShiftRelativeTo(), memo4);
  EXPECT_EQ(memo3->Band(), memo4->Band());
  EXPECT_EQ(memo3->GetReport(), second);
  EXPECT_EQ(memo1->ShiftRelativeTo(), memo2);
  // The same renumbering reaches bands and labels: the first report holds ppLabel1 and ppLabel2,
  // so the copies become ppLabel3 and ppLabel4.
  EXPECT_NE(f.form->FindComponent("ppHeaderBand2"), nullptr);
  EXPECT_NE(f.form->FindComponent("ppLabel3"), nullptr);
  EXPECT_NE(f.form->FindComponent("ppLabel4"), nullptr);
  EXPECT_EQ(second->Template()->ChangedNames().at("PPMEMO1"), "ppMemo3");
  EXPECT_EQ(f.report->Name(), "ppReport1");
  EXPECT_EQ(f.report->StateFlags() & pstReadingTemplate, 0);
  EXPECT_EQ(f.Save(TppFormatType::ftASCII), text);
}

TEST_F(Templates, ATemplateNamingItsOwnFileLoadsOnce) {
  TTestForm& f = form1();
  // The report is saved as a template whose FileName names itself, then loaded from that same
  // file.
  std::filesystem::create_directories(sysroot::HostPath("C:\\Reports"));
  f.report->SetSaveAsTemplate(true);
  f.report->Template()->SetFileName("C:\\Reports\\self.rtm");
  f.report->Template()->SetFormat(TppFormatType::ftASCII);
  f.report->Template()->SaveToFile();
  // The handler counts OnLoadStart calls. One call shows that reading the file's own FileName and
  // SaveAsTemplate did not start a second load.
  struct Count {
    int loads = 0;
    void Start(cls::TObject*) { ++loads; }
  } count;
  f.report->Template()->OnLoadStart = cls::TNotifyEvent(&count, &Count::Start);
  f.report->Template()->LoadFromFile();
  EXPECT_EQ(count.loads, 1);
  EXPECT_TRUE(f.report->SaveAsTemplate());
  EXPECT_EQ(f.report->BandCount(), 5);
}

// ---- Offsets and the decimal separator ----

TEST_F(Templates, HeaderBeforeTheTemplateIsFoundThroughItsFirstFourBytes) {
  std::string binary = form1().Save(TppFormatType::ftBinary);
  // The header's first byte is 16, its own length, and the other fifteen bytes are zero. The
  // loader must use it to skip to the "TPF0" that follows.
  std::string header(16, '\0');
  header[0] = 16;
  TTestForm form2("Form2");
  int32_t seen = -1;
  struct See {
    int32_t* seen;
    // Offset is read inside OnLoadEnd, while the load is still running; after it returns, Offset
    // is back to 0.
    void End(cls::TObject* sender) { *seen = static_cast<TppTemplate*>(sender)->Offset(); }
  } see{&seen};
  form2.report->Template()->OnLoadEnd = cls::TNotifyEvent(&see, &See::End);
  form2.Load(header + binary);
  EXPECT_EQ(seen, 16);
  EXPECT_EQ(form2.report->Template()->Offset(), 0);
  EXPECT_EQ(form2.report->BandCount(), 5);
}

TEST_F(Templates, SavingAtAnOffsetWritesZerosFirst) {
  // With offset 8 the binary template is written after eight zero bytes, so its signature begins
  // at byte 8.
  form1().report->Template()->SetOffset(8);
  std::string saved = form1().Save(TppFormatType::ftBinary);
  EXPECT_EQ(saved.substr(0, 8), std::string(8, '\0'));
  EXPECT_EQ(saved.substr(8, 4), "TPF0");
  // The caller's header before the position stays.
  cls::TMemoryStream s;
  s.WriteBuffer("HEADER", 6);
  // The save starts at position 2, so the signature lands at 2 + 8 = 10, while the six bytes
  // written before stay as they were.
  s.SetPosition(2);
  form1().report->Template()->SaveToStream(&s);
  EXPECT_EQ(s.DataString().substr(0, 6), "HEADER");
  EXPECT_EQ(s.DataString().substr(10, 4), "TPF0");
}

TEST_F(Templates, FloatsAreWrittenWithAPointWhateverTheSeparator) {
  cls::TFormatSettings saved = cls::FormatSettings();
  // The process-wide separator is set to a comma. The saved text must still say 2.5, the load must
  // read it back, and neither step may change the setting. The old settings are put back at the
  // end.
  cls::FormatSettings().DecimalSeparator = ',';
  form1().report->PrinterSetup()->SetMarginLeft(2.5f);
  std::string text = form1().Save(TppFormatType::ftASCII);
  EXPECT_NE(text.find("PrinterSetup.MarginLeft = 2.5\r\n"), std::string::npos);
  TTestForm form2("Form2");
  form2.Load(text);
  EXPECT_EQ(form2.report->PrinterSetup()->MarginLeft(), 2.5f);
  EXPECT_EQ(cls::FormatSettings().DecimalSeparator, ',');
  cls::FormatSettings() = saved;
}

// ---- Files and a table of templates ----

TEST_F(Templates, FilesReadOnlyMissingAndReplacedWhole) {
  TppReportTemplate* t = form1().report->Template();
  std::filesystem::create_directories(sysroot::HostPath("C:\\Reports"));
  // A missing file raises ETemplateLoadError, whose message repeats the name exactly as given.
  t->SetFileName("C:\\Reports\\none.rtm");
  try {
    t->LoadFromFile();
    ADD_FAILURE() << "loaded a missing file";
  } catch (const ETemplateLoadError& e) {
    EXPECT_EQ(std::string(e.what()), "File not found: C:\\Reports\\none.rtm");
  }
  std::string host = sysroot::HostPath("C:\\Reports\\locked.rtm");
  { std::ofstream(host) << "old"; }
  // Only read bits are set, so the save must raise ETemplateSaveError, and ReadOnly must then
  // report the file as read-only.
  std::filesystem::permissions(host, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  t->SetFileName("C:\\Reports\\locked.rtm");
  try {
    t->SaveToFile();
    ADD_FAILURE() << "saved over a read-only file";
  } catch (const ETemplateSaveError& e) {
    EXPECT_EQ(std::string(e.what()), "File is read-only.");
  }
  EXPECT_TRUE(t->ReadOnly());
}

TEST_F(Templates, AFailedSaveLeavesTheOldFile) {
  TppReportTemplate* t = form1().report->Template();
  std::filesystem::create_directories(sysroot::HostPath("C:\\Reports"));
  std::string host = sysroot::HostPath("C:\\Reports\\orders.rtm");
  { std::ofstream(host) << "old template"; }
  t->SetFileName("C:\\Reports\\orders.rtm");
  // The save runs in a child process, so the file-size limit applies only there. SIGXFSZ is
  // ignored so that going past 512 bytes becomes a write error rather than killing the child.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{512, 512};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The child exits 0 only if the save raised ETemplateSaveError. _exit leaves without running
    // the test framework's exit handlers inside the child.
    int code = 1;
    try {
      t->SaveToFile();
    } catch (const ETemplateSaveError&) {
      code = 0;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The old content is intact, and the folder holds exactly one file, so the failed save left
  // nothing else behind.
  std::ifstream in(host);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "old template");
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(host).parent_path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  // Without the limit the file is replaced.
  t->SaveToFile();
  std::ifstream again(host);
  std::string saved((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved.substr(0, 4), "TPF0");
}

TEST_F(Templates, TableOfTemplatesKeepsOneRecordPerName) {
  TTestForm& f = form1();
  auto* table = new TppListPipeline(f.form.get());
  table->SetName("plTemplates");
  table->AddField("Name");
  TppField* field = table->AddField("Template", dtMemo);
  TppReportTemplate* t = f.report->Template();
  // Two saves under the same name must leave one record, posted twice, so the second save replaces
  // the record instead of adding one.
  t->SetSaveTo(stDatabase);
  t->DatabaseSettings()->SetDataPipeline(table);
  t->DatabaseSettings()->SetNameField("Name");
  t->DatabaseSettings()->SetTemplateField("Template");
  t->DatabaseSettings()->SetName("orders");
  t->Save();
  t->Save();
  EXPECT_EQ(table->RecordCount(), 1);
  EXPECT_EQ(table->PostCount(), 2);
  TTestForm form2("Form2");
  auto* table2 = new TppListPipeline(form2.form.get());
  table2->SetName("plTemplates");
  (void)table2;
  TppReportTemplate* t2 = form2.report->Template();
  t2->DatabaseSettings()->SetDataPipeline(table);
  t2->DatabaseSettings()->SetNameField("Name");
  t2->DatabaseSettings()->SetTemplateField("Template");
  // The name is given in upper case, so finding the record shows that the lookup ignores letter
  // case.
  t2->DatabaseSettings()->SetName("ORDERS");
  t2->LoadFromDatabase();
  EXPECT_EQ(form2.report->BandCount(), 5);
  t2->DatabaseSettings()->SetName("none");
  try {
    t2->LoadFromDatabase();
    ADD_FAILURE() << "loaded a missing record";
  } catch (const ETemplateLoadError& e) {
    EXPECT_EQ(std::string(e.what()), "Record not found: none");
  }
  // A string field cannot hold a template; nothing is written.
  field->SetDataType(dtString);
  t->DatabaseSettings()->SetName("other");
  try {
    t->Save();
    ADD_FAILURE() << "saved into a string field";
  } catch (const ETemplateSaveError& e) {
    EXPECT_EQ(std::string(e.what()), ppLoadStr(53));
  }
  EXPECT_EQ(table->RecordCount(), 1);
  EXPECT_EQ(table->PostCount(), 2);
  // The table going clears the template's link to it.
  table->Free();
  EXPECT_EQ(t->DatabaseSettings()->DataPipeline(), nullptr);
  t2->DatabaseSettings()->SetDataPipeline(nullptr);
}

// ---- On paper: the loaded report printed on "Zolmet" ----

TEST(TemplatesOnPaper, LoadedReportPrintsTextAndAReadableBarCode) {
  // The test is skipped unless both command-line tools are on the path.
  if (std::system("command -v pdftotext > /dev/null 2>&1") != 0 ||
      std::system("command -v zbarimg > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftotext or zbarimg is not installed";
  testing_support::TempRoot root;
  // Printer state is finalized before the demo printer is installed and again at the end, so this
  // test neither sees nor leaves other printers.
  ppPrintrFinalize();
  ASSERT_TRUE(spool::InstallPrinter(spool::DemoReceiptPrinter()));
  ASSERT_TRUE(spool::SetDefaultPrinter("Zolmet"));
  std::string binary;
  {
    TTestForm form1("Form1");
    form1.Build();
    binary = form1.Save(TppFormatType::ftBinary);
  }
  TTestForm form2("Form2");
  form2.Load(binary);
  form2.report->Print();
  std::string folder = sysroot::HostPath("C:\\Zolmet\\Printed\\Zolmet");
  std::string pdf, png;
  // The last PDF found and the first PNG found in the printer's output folder are used.
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().extension() == ".pdf") pdf = e.path().string();
    if (e.path().extension() == ".png" && png.empty()) png = e.path().string();
  }
  ASSERT_FALSE(pdf.empty());
  ASSERT_FALSE(png.empty());
  std::string text = testing_support::Shell("pdftotext -layout '" + pdf + "' -");
  // Each expected string is passed through cp::Big5ToUtf8 before it is searched for in the
  // pdftotext output.
  for (const char* expected : {"訂單 Orders", "臺北", "臺南", "first line", "below", "子報表 child"})
    EXPECT_NE(text.find(cp::Big5ToUtf8(expected)), std::string::npos) << expected << " in:\n" << text;
  // The bar code data has 12 digits and zbarimg reads 13. The EAN-13 check digit uses weights 1
  // and 3 alternating from the left: 2·1 + 1·1 + 1·3 = 6, and (10 − 6) mod 10 = 4.
  EXPECT_EQ(testing_support::Shell("zbarimg --quiet '" + png + "' 2>/dev/null"), "EAN-13:2000001000014\n");
  ppPrintrFinalize();
}

// ---- the template's description and the busy cursor ----

TEST_F(Templates, DescribedByNameAndTheCursorPutBack) {
  TppReportTemplate* t = form1().report->Template();
  // The template is reached by property name through its registered RTTI class. Format reads
  // ftBinary because it was never set in this test.
  const TraRTTI* rtti = raGetRTTIClass(t->ClassType());
  ASSERT_NE(rtti, nullptr);
  EXPECT_EQ(rtti, &TraTppReportTemplateRTTI::Instance());
  std::string text;
  ASSERT_TRUE(raGetPropValueText(t, "FileExtension", text));
  EXPECT_EQ(text, "rtm");
  EXPECT_TRUE(raSetPropValue(t, "FileName", TraValue(std::string("C:\\Reports\\x.rtm"))));
  EXPECT_EQ(t->FileName(), "C:\\Reports\\x.rtm");
  ASSERT_TRUE(raGetPropValueText(t, "Format", text));
  EXPECT_EQ(text, "ftBinary");
  TraValue report;
  ASSERT_TRUE(raGetPropValue(t, "Report", report));
  EXPECT_EQ(std::get<cls::TObject*>(report), form1().report);
  // "New" empties the report and forgets the name.
  EXPECT_TRUE(rtti->CallMethod(t, "New", nullptr));
  EXPECT_EQ(form1().report->BandCount(), 0);
  EXPECT_EQ(t->FileName(), "");
  EXPECT_EQ(form1().form->FindComponent("ppMemo1"), nullptr);

  // A load that fails leaves the cursor as the caller set it, while a completed save leaves it at
  // crDefault.
  ui::Screen().SetCursor(ui::crSQLWait);
  EXPECT_THROW(form1().Load("neither"), EInvalidTemplateError);
  EXPECT_EQ(ui::Screen().Cursor(), ui::crSQLWait);
  form1().Save(TppFormatType::ftBinary);
  EXPECT_EQ(ui::Screen().Cursor(), ui::crDefault);
}
