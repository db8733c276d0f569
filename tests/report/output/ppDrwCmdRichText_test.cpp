// The rich-text command: fitting ranges, its stream values, and drawing on
// the printer device and a screen.
#include <gtest/gtest.h>

#include "platform/classes/sysutils.h"
#include "report/output/ppPrnDev.h"
#include "tests/report/output/ppDrwCmdRichText_support.h"
#include "tests/report/output/ppPrintr_fixture.h"

namespace {

// Gives each test a rich edit from CreateRichEdit, plus a 10x10 bitmap whose canvas handle serves
// as the device context for range fitting.
class RichTextRanges : public Printers {
 protected:
  void SetUp() override {
    Printers::SetUp();
    edit.reset(CreateRichEdit(nullptr));
    bitmap.SetSize(10, 10);
    // dc belongs to the bitmap's canvas and is valid only while the bitmap lives.
    dc = bitmap.Canvas().Handle();
  }
  void TearDown() override {
    // The edit is released before ppRichEditFinalize runs, and the base teardown comes last.
    edit.reset();
    ppRichEditFinalize();
    Printers::TearDown();
  }
  // The text's rectangle: 3 px of left inset come off at 96 ppi.
  win::RECT Rect(int w, int h) const { return {0, 0, w + 3, h}; }
  bool Fit(const std::string& text, int w, int h, int& lastFitting, int& used) {
    edit->Lines()->SetText(text);
    // The range runs from character 0 to the last index, which is -1 for empty text.
    return TppRTFEngine::FitRange(edit.get(), dc, lastFitting, used, Rect(w, h), 0, edit->GetTextLen() - 1);
  }
  cls::Owned<ui::TRichEdit> edit;
  gdi::TBitmap bitmap;
  win::HDC dc = nullptr;
};

}  // namespace

TEST_F(RichTextRanges, FitRangeCountsTrailingEndsAndALastCharacterAlone) {
  ASSERT_EQ(cls::ObjectAs<TppRichEdit>(edit.get()), edit.get());
  // The pixel figures below assume 96 ppi.
  EXPECT_EQ(win::GetDeviceCaps(dc, win::LOGPIXELSY), 96);
  // last starts at -7 to show whether a fit writes it.
  int last = -7, used = 0;
  // 16 px lines; an empty last paragraph that does not fit still counts
  // as fitting, and its height is not counted.
  EXPECT_TRUE(Fit("aaa\rbbb\r\r", 80, 32, last, used));
  EXPECT_EQ(used, 32);
  // When everything fits, lastFitting is left as it was.
  EXPECT_EQ(last, -7);
  EXPECT_TRUE(Fit("aaa\rbbb", 80, 100, last, used));
  EXPECT_EQ(used, 32);
  // 8 px letters: "aaaa" fills 32 px and the fifth stands alone below.
  EXPECT_FALSE(Fit("aaaaa", 32, 16, last, used));
  // Four 8 px letters fill 32 px, so index 3 is the last one that fits.
  EXPECT_EQ(last, 3);
  EXPECT_EQ(used, 16);
  // Nothing fits a rectangle below one line.
  EXPECT_FALSE(Fit("aaa", 80, 15, last, used));
  // When no character fits, lastFitting is -1, and used is expected to equal the rectangle's
  // height.
  EXPECT_EQ(last, -1);
  EXPECT_EQ(used, 15);
  // An empty text fits and uses nothing.
  EXPECT_TRUE(Fit("", 80, 15, last, used));
  EXPECT_EQ(used, 0);
}

TEST_F(RichTextRanges, SelectionBackColourIsSwappedAndReported) {
  edit->Lines()->SetText("find me");
  edit->SetSelStart(5);
  edit->SetSelLength(2);
  bool changed = false;
  // Returns the previous background (clNone when there was none) and sets changed.
  EXPECT_EQ(TppRTFEngine::SetSelBackColor(edit.get(), gdi::clBlue, changed), gdi::clNone);
  EXPECT_TRUE(changed);
  // clBlue is stored as RGB(0, 0, 255).
  EXPECT_EQ(edit->Document().FormatAt(5).back, win::RGB(0, 0, 255));
  // Setting clNone returns blue and removes the background entirely.
  EXPECT_EQ(TppRTFEngine::SetSelBackColor(edit.get(), gdi::clNone, changed), gdi::clBlue);
  EXPECT_FALSE(edit->Document().FormatAt(6).back.has_value());
}

TEST_F(RichTextRanges, ControlsOfTheSetClassBoundToTheUtilities) {
  // ppSetRichEditClass picks the class that CreateHiddenRichEdit makes; passing nullptr restores
  // TppRichEdit.
  ppSetRichEditClass(&ui::TRichEdit::StaticClass());
  cls::Owned<ui::TRichEdit> plain(CreateHiddenRichEdit(nullptr));
  EXPECT_EQ(plain->ClassType(), &ui::TRichEdit::StaticClass());
  EXPECT_FALSE(plain->Visible());
  // The hidden edit sits off-screen at left -1500 and is not visible.
  EXPECT_EQ(plain->Left(), -1500);
  EXPECT_TRUE(plain->OnProtectChange.Assigned());
  EXPECT_TRUE(plain->ProtectChange(0, 1));
  ppSetRichEditClass(nullptr);
  EXPECT_EQ(ppRichEditClass(), &TppRichEdit::StaticClass());
}

// ---- the command's values ----

TEST(RichTextCommand, StreamValuesReadBackTheSameCommand) {
  ppRegisterRichTextCommand();
  cls::Owned<TppPage> page(new TppPage(nullptr)), copy(new TppPage(nullptr));
  auto* c = new TppDrawRichText(nullptr);
  c->SetPage(page.get());
  EXPECT_EQ(c->DataType(), dtBLOB);
  SetRtf(c, "{\\rtf1 {\\b 收據}\\par two}");
  c->SetStartCharPos(3);
  c->SetEndCharPos(5);
  c->SetColor(gdi::clBlue);
  c->SetTransparent(true);
  Bounds(c, 1000, 2000, 30000, 4000);
  auto* r = new TppDrawRichText(nullptr);
  r->SetPage(copy.get());
  // Copies every ordinal property that has both a getter and a setter from c to r, so the filer
  // only needs to carry the binary values.
  for (const cls::TPropInfo* p : cls::GetPropList(c->ClassType()))
    if (p->GetOrd && p->SetOrd) p->SetOrd(r, p->GetOrd(c));
  TBinaryFiler filer;
  filer.Write(c);
  // The rich text must be among the recorded binary values.
  ASSERT_EQ(filer.values.count("RTFStream"), 1u);
  filer.Read(r);
  EXPECT_TRUE(r->IsSameAs(c));
  EXPECT_EQ(r->RichText(), c->RichText());
  // Same lines from other bytes of one size are the same; other text is not.
  SetRtf(r, "{\\rtf1 {\\i 收據}\\par two}");
  EXPECT_TRUE(r->IsSameAs(c));
  SetRtf(r, "{\\rtf1 {\\i 收據}\\par twa}");
  EXPECT_FALSE(r->IsSameAs(c));
  cls::Owned<TppDrawRichText> assigned(new TppDrawRichText(nullptr));
  assigned->Assign(c);
  EXPECT_TRUE(assigned->IsSameAs(c));
  EXPECT_TRUE(assigned->Transparent());
}

TEST(RichTextCommand, RtfStreamLengthsBeyondTheDataAreReadErrors) {
  cls::Owned<TppDrawRichText> c(new TppDrawRichText(nullptr));
  TBinaryFiler filer;
  // A negative length and a length beyond the 10 data bytes both throw EReadError and leave the
  // text empty, not "old".
  for (int32_t length : {-1, 1000000}) {
    SetRtf(c.get(), "old");
    filer.values["RTFStream"] = RtfStreamValue(length, "0123456789");
    EXPECT_THROW(filer.Read(c.get()), cls::EReadError) << length;
    EXPECT_EQ(c->RichText(), "");
  }
  // A length of zero reads an empty text.
  filer.values["RTFStream"] = RtfStreamValue(0, "");
  filer.Read(c.get());
  EXPECT_EQ(c->RichText(), "");
  // A length shorter than the data takes only the first 3 bytes.
  filer.values["RTFStream"] = RtfStreamValue(3, "abcdef");
  filer.Read(c.get());
  EXPECT_EQ(c->RichText(), "abc");
}

// ---- drawing ----

namespace {

class RichTextOnPrinter : public Printers {
 protected:
  void SetUp() override {
    Printers::SetUp();
    // Installs the recording printer; the recorded jobs are read back in Print.
    Install(RecordingZolmet(), true);
    ZolmetPaper(setup_);
    page_.reset(new TppPage(nullptr));
    page_->SetPrinterSetup(&setup_);
    page_->SetFinal(true);
    page_->SetAbsolutePageNo(1);
    device_.reset(new TppPrinterDevice(nullptr));
  }
  void TearDown() override {
    device_.reset();
    page_.reset();
    ppRichEditFinalize();
    Printers::TearDown();
  }
  // Runs one job for the page, then returns the operations recorded for the first page of the last
  // job, or nothing if no page was recorded.
  std::vector<gdi::Op> Print() {
    device_->Printer()->SetPrinterSetup(&setup_);
    device_->StartJob();
    device_->ReceivePage(page_.get());
    device_->EndJob();
    auto jobs = gdi::RecordedJobs();
    if (jobs.empty() || jobs.back().pages.empty()) return {};
    return jobs.back().pages[0].ops;
  }
  TppPrinterSetup setup_{nullptr};
  cls::Owned<TppPage> page_;
  cls::Owned<TppPrinterDevice> device_;
};

}  // namespace

TEST_F(RichTextOnPrinter, RangeDrawnInTheDeviceRectangleAndEmptyStreamsOnlyFill) {
  auto* c = new TppDrawRichText(nullptr);
  Bounds(c, 5000, 10000, 72000, 20000);
  c->SetColor(gdi::clBlue);
  SetRtf(c, "{\\rtf1 skip\\par keep}");
  // In "skip\par keep", characters 0 to 3 are "skip", 4 is the paragraph end and 5 to 8 are
  // "keep", so only "keep" is drawn.
  c->SetStartCharPos(5);
  c->SetEndCharPos(8);
  c->SetPage(page_.get());
  // This command has no rich text and a 0 to 0 range; it is expected to produce only its
  // background fill.
  auto* empty = new TppDrawRichText(nullptr);
  Bounds(empty, 5000, 40000, 72000, 10000);
  empty->SetColor(gdi::clRed);
  empty->SetStartCharPos(0);
  empty->SetEndCharPos(0);
  empty->SetPage(page_.get());
  std::vector<gdi::Op> ops = Print();
  std::vector<std::string> texts;
  std::vector<win::RECT> fills;
  for (const gdi::Op& op : ops) {
    if (auto* t = op.As<gdi::TextOp>()) {
      texts.push_back(t->text);
      // 5 mm at 203 dpi, 45 twips in: 40 + 6 px.
      EXPECT_EQ(t->origin.x, 46);
      // 10 mm at 203 dpi is 79.9, which rounds to 80 px.
      EXPECT_EQ(t->origin.y, 80);
      ASSERT_TRUE(op.clip.has_value());
      EXPECT_EQ(op.clip->left, 46);
    }
    if (auto* f = op.As<gdi::FillOp>()) fills.push_back(f->rect);
  }
  EXPECT_EQ(texts, std::vector<std::string>{"keep"});
  ASSERT_EQ(fills.size(), 2u);
  // 40 mm at 203 dpi is 319.7, so the empty command's fill starts at 320 px.
  EXPECT_EQ(fills[1].top, 320);
}

// Installed fonts: rendering glyphs measures them too, so the font caches
// are given back at exit.
TEST(RichTextOnScreen, RenderedThroughAMetafileOntoTheScreensBitmap) {
  testing_support::TempRoot root;
  cls::Owned<TppDrawRichText> c(new TppDrawRichText(nullptr));
  SetRtf(c.get(), "{\\rtf1 WWWW}");
  // The command is one inch by half an inch; at 96 ppi that is 96 by 48 px, and the checks at x 90
  // and x 150 fall on either side of its right edge.
  Bounds(c.get(), 0, 0, 25400, 12700);
  c->SetStartCharPos(0);
  c->SetEndCharPos(3);
  c->SetColor(gdi::clRed);
  TBitmapScreen screen(200, 100);
  // Drawing with no device returns false.
  EXPECT_TRUE(c->Draw(nullptr) == false);
  ASSERT_TRUE(c->DrawToScreen(&screen));
  std::vector<std::uint32_t> px = screen.bitmap.Pixels();
  // Pixels are stored row by row, 200 per row, and the mask drops the top byte.
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 200 + x] & 0xFFFFFF; };
  EXPECT_EQ(at(90, 40), 0xFF0000u);   // the background, in 0xRRGGBB
  EXPECT_EQ(at(150, 40), 0xFFFFFFu);  // outside the command
  int dark = 0;
  // Counts pixels in the top-left 40x16 whose red channel is below 0x80. On the red background
  // those are glyph pixels, so more than 20 means the text was drawn.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 40; ++x) dark += (at(x, y) >> 16) < 0x80;
  EXPECT_GT(dark, 20);
  // Releases the rich-edit state this test created.
  ppRichEditFinalize();
}
