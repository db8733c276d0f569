/*
 * Defines the report bands: the common base that holds a band's components, height, units and
 * events, plus the kinds that print at fixed places on a page (header, footer, column header and
 * footer, title, summary, page style), the detail band and the group header and footer. Designer
 * and stream setters turn unit values into thousandths of a millimetre, keep the components
 * fitting inside the band, and call ReportChanged so the report drops its job state. During
 * generation the engine calls BeforeGeneration, PlaceBand, StartGeneration and EndGeneration on
 * each band. Each band saves its resume state per page into a fixed cache record. The detail band
 * hands its generation state to a separate band engine made by a registered creator. The file also
 * registers stream properties, scripting members and designer popup menus for the bands.
 */
#include "report/engine/ppBands.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "report/engine/ppClass.h"
#include "report/engine/ppCustEng.h"
#include "report/engine/ppCustRpt.h"
#include "report/engine/ppDB.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppStrtch.h"
#include "report/model/ppForms.h"
#include "report/model/ppResMgr.h"
#include "report/model/ppUtils.h"
#include "report/output/ppDevice.h"

CLS_IMPLEMENT_CLASS(TppBand)
CLS_IMPLEMENT_CLASS(TppCustomBand)
CLS_IMPLEMENT_CLASS(TppBasicBand)
CLS_IMPLEMENT_CLASS(TppPageBand)
CLS_IMPLEMENT_CLASS(TppReportBand)
CLS_IMPLEMENT_CLASS(TppGroupBand)
CLS_IMPLEMENT_COMPONENT(TppHeaderBand)
CLS_IMPLEMENT_COMPONENT(TppFooterBand)
CLS_IMPLEMENT_COMPONENT(TppTitleBand)
CLS_IMPLEMENT_COMPONENT(TppSummaryBand)
CLS_IMPLEMENT_COMPONENT(TppColumnHeaderBand)
CLS_IMPLEMENT_COMPONENT(TppColumnFooterBand)
CLS_IMPLEMENT_COMPONENT(TppDetailBand)
CLS_IMPLEMENT_COMPONENT(TppPageStyle)
CLS_IMPLEMENT_COMPONENT(TppGroupHeaderBand)
CLS_IMPLEMENT_COMPONENT(TppGroupFooterBand)

namespace {

// Formats a number right-aligned in eight characters, so keys built from values of zero to eight
// digits compare as strings in numeric order: Key(4) is seven spaces then "4", and it sorts before
// Key(12). Values wider than eight characters are not padded and lose this ordering.
std::string Key(int64_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%8lld", static_cast<long long>(value));
  return buf;
}

// 50 screen pixels, the height of a new band.
int32_t DefaultBandHeight() { return ConvertToMMThousandths(50, utScreenPixels, ppVertical); }

// Holds the factory that makes detail band engines. It is atomic so ppSetDetailBandEngineClass and
// ppGetDetailBandEngineClass can run on different threads. While it is null, detail bands have no
// engine and their generation calls do nothing.
std::atomic<TppDetailBandEngineCreator> detailBandEngineClass{nullptr};

}  // namespace

// ---- TppBand ----

TppBand::TppBand(cls::TComponent* owner) : TppCacheable(owner), mmHeight_(DefaultBandHeight()) {}

// Detaches components from the end of the list. SetBand(nullptr) may already take the component
// out of objects_; the explicit Remove makes sure each pass shrinks the list, so the loop always
// ends.
void TppBand::BeforeDestruction() {
  while (objects_.Count() > 0) {
    TppComponent* c = objects_.Last();
    c->SetBand(nullptr);
    objects_.Remove(c);  // in case the component kept it
  }
  if (report_) SetReport(nullptr);
  TppCacheable::BeforeDestruction();
}

// A fixed user name from the band kind wins over the inherited name. The inherited name is used
// only when FixedUserName returns empty.
std::string TppBand::GetUserName() const {
  std::string fixed = FixedUserName();
  return fixed.empty() ? TppCacheable::GetUserName() : fixed;
}

void TppBand::Notify(TppCommunicator* communicator, uint8_t operation) { TppCacheable::Notify(communicator, operation); }

// Every setter that changes layout or print behaviour ends here. Without a report it does nothing.
void TppBand::ReportChanged() {
  if (report_) report_->ResetJobState();
}

// Converts from thousandths of a millimetre to the band's own units, vertically. The report's
// printer is passed when there is one, so printer-based units can be resolved.
float TppBand::ToUnits(int32_t value) const {
  cls::TObject* printer = report_ ? report_->GetPrinter() : nullptr;
  return ConvertFromMMThousandths(value, units_, ppVertical, printer);
}

int32_t TppBand::FromUnits(float value) const {
  cls::TObject* printer = report_ ? report_->GetPrinter() : nullptr;
  return ConvertToMMThousandths(value, units_, ppVertical, printer);
}

void TppBand::SetUnits(TppUnitType units) {
  units_ = units;
  for (TppComponent* c : objects_) c->SetUnits(units);
}

float TppBand::Height() const { return ToUnits(mmHeight_); }
// While a stream is being read, the value is stored as is, with no unit conversion and none of
// SetmmHeight's checks.
void TppBand::SetHeight(float value) {
  if (Reading()) {
    mmHeight_ = static_cast<int32_t>(value);
    return;
  }
  SetmmHeight(FromUnits(value));
}

// Outside reading, a new height can be refused, is clamped at zero, and pushes components upward
// so each one still ends inside the band.
void TppBand::SetmmHeight(int32_t value) {
  if (Reading()) {
    mmHeight_ = value;
    return;
  }
  // A band holding objects keeps at least some height.
  if (value < 1 && objects_.Count() > 0 && report_) return;
  // A static band may not be taller than the report's printable height, for example 300000 against
  // a page of 250000. The check is skipped when the height is unchanged, when the band is dynamic,
  // or when the printable height is not positive.
  if (value != mmHeight_ && printHeight_ == phStatic && report_) {
    int32_t pageHeight = report_->PrintableHeight();
    if (pageHeight > 0 && value > pageHeight) return;
  }
  mmHeight_ = std::max<int32_t>(value, 0);
  // Example: with a band of 5000, a component at top 4000 and height 2000 ends at 6000, so it
  // moves to top 3000. A component of height 6000 cannot fit and goes to top 0.
  for (TppComponent* c : objects_)
    if (c->mmTop() + c->mmHeight() > mmHeight_)
      c->SetmmTop(c->mmHeight() > mmHeight_ ? 0 : mmHeight_ - c->mmHeight());
  ReportChanged();
}

float TppBand::BottomOffset() const { return ToUnits(mmBottomOffset_); }
void TppBand::SetBottomOffset(float value) { SetmmBottomOffset(FromUnits(value)); }
void TppBand::SetmmBottomOffset(int32_t value) {
  mmBottomOffset_ = value;
  ReportChanged();
}

float TppBand::PrintPosition() const { return ToUnits(mmPrintPosition_); }
void TppBand::SetPrintPosition(float value) { SetmmPrintPosition(FromUnits(value)); }
void TppBand::SetmmPrintPosition(int32_t value) {
  mmPrintPosition_ = value;
  ReportChanged();
}

void TppBand::SetPrintCount(int32_t value) {
  // Below 0 counts as 0: the kind's default mode.
  printCount_ = std::max<int32_t>(value, 0);
  // Example: SetPrintCount(3) stores 3 in "times" mode. SetPrintCount(-2) stores 0, which selects
  // the mode returned by GetDefaultPrintMode.
  printCountMode_ = printCount_ == 0 ? GetDefaultPrintMode() : ppPrintCountTimes;
  if (!Reading()) ReportChanged();
}

void TppBand::SetVisible(bool value) {
  visible_ = value;
  if (!Reading()) ReportChanged();
}

void TppBand::SetSave(bool value) {
  save_ = value;
  if (!Reading()) ReportChanged();
}

// A band inside columns of a report with more than one column is as wide as a column; any other
// band is as wide as the printable area. Without a report the width is 0.
int32_t TppBand::mmWidth() const {
  if (!report_) return 0;
  if (report_->Columns() > 1 && const_cast<TppBand*>(this)->IsInsideColumns()) return report_->mmColumnWidth();
  return report_->PrintableWidth();
}

int TppBand::Index() const { return report_ ? report_->IndexOfBand(this) : -1; }

bool TppBand::LastBand() const { return report_ && report_->LastBand() == this; }

// Reads the number back from the first eight characters of the sort key. A header's key gives 2,
// and any group header gives 4 whatever its group. If the text is not an integer, the result is 0.
int32_t TppBand::Rank() {
  int64_t rank = 0;
  return cls::TryStrToInt(cls::Trim(GetSortKey().substr(0, 8)), rank) ? static_cast<int32_t>(rank) : 0;
}

// Null pointers and components already in the band are ignored, so adding twice leaves one entry.
void TppBand::AddObject(TppComponent* c) {
  if (!c || objects_.Contains(c)) return;
  objects_.Add(c);
  // The component is moved to the band's owner so both are streamed and freed together.
  if (Owner() && c->Owner() != Owner()) c->ChangeOwner(Owner());
  // While loading or reading, the component keeps its stored settings; the band's print height and
  // the component's name are not touched.
  bool loading = HasState(cls::csLoading) || Reading();
  if (!loading) {
    auto* s = cls::ObjectAs<TppStretchable>(c);
    // A component that stretches needs room to grow, so a static band becomes dynamic as soon as
    // one is added.
    if (s && s->Stretch() && printHeight_ == phStatic) SetPrintHeight(phDynamic);
    // An unnamed component is named after its class without the prefix, and the report makes that
    // name unique.
    if (c->UserName().empty()) {
      std::string name = ClassNameWithoutPrefix(c);
      if (report_) report_->MakeUniqueUserName(c, name);
      c->SetUserName(name);
    }
  }
}

// The component also leaves the save list, so SaveList never keeps a pointer to a removed
// component.
void TppBand::RemoveObject(TppComponent* c) {
  objects_.Remove(c);
  saveList_.erase(std::remove(saveList_.begin(), saveList_.end(), c), saveList_.end());
}

void TppBand::MoveObject(int from, int to) {
  // An unknown source index is ignored, which covers IndexOf returning -1 for a component outside
  // the band. The target is clamped to the list, so 99 means the last place.
  if (from < 0 || from >= objects_.Count() || objects_.Count() == 0) return;
  if (to >= objects_.Count()) to = objects_.Count() - 1;
  if (to < 0) to = 0;
  objects_.Move(from, to);
  ReportChanged();
}

// The last position is the front of the stacking order and index 0 is the back.
void TppBand::BringObjectToFront(TppComponent* c) { MoveObject(objects_.IndexOf(c), objects_.Count() - 1); }
void TppBand::SendObjectToBack(TppComponent* c) { MoveObject(objects_.IndexOf(c), 0); }

// Each Do method calls the assigned handler first and then tells event listeners with its
// notification code.
void TppBand::DoAfterGenerate() {
  if (AfterGenerate) AfterGenerate(this);
  SendEventNotify(this, ciBandAfterGenerate, nullptr);
}
void TppBand::DoAfterPrint() {
  if (AfterPrint) AfterPrint(this);
  SendEventNotify(this, ciBandAfterPrint, nullptr);
}
void TppBand::DoBeforeGenerate() {
  if (BeforeGenerate) BeforeGenerate(this);
  SendEventNotify(this, ciBandBeforeGenerate, nullptr);
}
void TppBand::DoBeforePrint() {
  if (BeforePrint) BeforePrint(this);
  SendEventNotify(this, ciBandBeforePrint, nullptr);
}

void TppBand::SetCaption(const std::string& text) { caption_ = text; }

// Changes only when the value differs, and during reading the report is not told.
void TppBand::SetPrintHeight(TppPrintHeightType value) {
  if (value == printHeight_) return;
  printHeight_ = value;
  if (!Reading()) ReportChanged();
}

// Moves the band from its old report to the new one; setting the same report does nothing.
void TppBand::SetReport(TppCustomReport* report) {
  if (report == report_) return;
  if (report_) {
    TppCustomReport* old = report_;
    // report_ is cleared before RemoveBand. If RemoveBand calls back into SetReport(nullptr), that
    // call sees no change and returns, instead of recursing.
    report_ = nullptr;
    old->RemoveBand(this);
  }
  report_ = report;
  if (!report_) return;
  report_->AddBand(this);
  // The caption is reloaded from the kind's message index, and the band takes the report's units,
  // which SetUnits also passes to every component.
  captionIndex_ = CaptionMessage();
  SetCaption(ppLoadStr(captionIndex_));
  SetUnits(report_->Units());
  report_->SetModified(true);
}

void TppBand::NotifyObjectsBeforeGeneration() {}

// Works on a copy, so proc may add or remove components without breaking the loop. Only components
// whose parent is this band are passed.
void TppBand::GetChildren(const std::function<void(cls::TComponent*)>& proc, cls::TComponent*) {
  std::vector<TppComponent*> objects(objects_.begin(), objects_.end());
  for (TppComponent* c : objects)
    if (c->GetParent() == this) proc(c);
}

void TppBand::SetParentComponent(cls::TComponent* parent) {
  if (auto* report = cls::ObjectAs<TppCustomReport>(parent)) SetReport(report);
}

namespace {
// Stream integers are 64-bit. Values outside the int32 range raise EReadError instead of being
// truncated.
int32_t ReadInt32(cls::TReader& r) {
  int64_t v = r.ReadInteger();
  if (v < INT32_MIN || v > INT32_MAX) throw cls::EReadError("Invalid property value");
  return static_cast<int32_t>(v);
}
}  // namespace

// Lengths are streamed as thousandths of a millimetre. The bottom offset and print position are
// written only when they are nonzero, while the height is always written.
void TppBand::DefineProperties(cls::TFiler* filer) {
  inherited::DefineProperties(filer);
  filer->DefineProperty(
      "mmBottomOffset", [this](cls::TReader& r) { mmBottomOffset_ = ReadInt32(r); },
      [this](cls::TWriter& w) { w.WriteInteger(mmBottomOffset_); }, mmBottomOffset_ != 0);
  filer->DefineProperty(
      "mmHeight", [this](cls::TReader& r) { mmHeight_ = ReadInt32(r); },
      [this](cls::TWriter& w) { w.WriteInteger(mmHeight_); }, true);
  filer->DefineProperty(
      "mmPrintPosition", [this](cls::TReader& r) { mmPrintPosition_ = ReadInt32(r); },
      [this](cls::TWriter& w) { w.WriteInteger(mmPrintPosition_); }, mmPrintPosition_ != 0);
  // Older definitions'.
  filer->DefineProperty("OnPrint", [this](cls::TReader& r) { oldOnPrint_ = r.ReadIdent(); }, nullptr, false);
  // These older property names are read and thrown away, so older streams still load; nothing is
  // ever written under them.
  for (const char* dropped : {"OnSaveLineEnd", "OnSaveLineStart", "Left", "Top"})
    filer->DefineProperty(dropped, [](cls::TReader& r) { r.SkipValue(); }, nullptr, false);
}

// Brings a band read from an older stream up to date. The version thresholds below are compared as
// given.
void TppBand::Convert(int64_t version) {
  // Older streams named their print handler under OnPrint. It is looked up by name on the owner
  // and becomes BeforePrint.
  if (version < 1270 && !oldOnPrint_.empty())
    BeforePrint = cls::TNotifyEvent::FromMethod(GetMethodByName(Owner(), oldOnPrint_));
  for (TppComponent* c : objects_) c->Convert(version);
  // Heights saved before version 2097 were screen pixels, read raw into mmHeight_, and are
  // converted here.
  if (version < 2097) mmHeight_ = ConvertToMMThousandths(static_cast<float>(mmHeight_), utScreenPixels, ppVertical);
  // For dynamic bands from before version 3000, the empty space below the lowest component becomes
  // the bottom offset. Example: height 20000 with the lowest component ending at 15000 gives an
  // offset of 5000. With no components, or components ending at 0, the offset is left alone.
  if (version < 3000 && printHeight_ == phDynamic) {
    int32_t lowest = 0;
    for (TppComponent* c : objects_) lowest = std::max(lowest, c->mmTop() + c->mmHeight());
    if (lowest != 0) mmBottomOffset_ = std::max<int32_t>(0, mmHeight_ - lowest);
  }
}

void TppBand::ReplaceDataPipeline(TppDataPipeline* pipeline, const std::string& name) {
  for (TppComponent* c : objects_) c->ReplaceDataPipeline(pipeline, name);
}

// Only data-aware components that follow their parent's pipeline are touched. A component that
// names the old pipeline moves to the new one. A component with no pipeline takes the new one if
// it has no field, or if the new pipeline has its field.
void TppBand::RebindDataPipeline(TppDataPipeline* oldPipeline, TppDataPipeline* newPipeline) {
  if (oldPipeline == newPipeline) return;
  for (TppComponent* c : objects_) {
    if (!c->IsDataAware() || !c->ParentDataPipeline()) continue;
    if (c->DataPipeline()) {
      if (c->DataPipeline() == oldPipeline) c->SetDataPipeline(newPipeline);
    } else if (newPipeline && (c->DataField().empty() || newPipeline->IndexOfFieldName(c->DataField()) >= 0)) {
      c->SetDataPipeline(newPipeline);
    }
  }
}

// The report's pipeline; the detail band overrides this with its own pipeline when it has one.
TppDataPipeline* TppBand::GetDataPipeline() { return report_ ? report_->DataPipeline() : nullptr; }

void TppBand::InitGeneration() {
  for (TppComponent* c : objects_) c->InitGeneration();
}

void TppBand::LanguageChanged() {
  if (captionIndex_) SetCaption(ppLoadStr(captionIndex_));
}

// ---- TppCustomBand ----

TppCustomBand::TppCustomBand(cls::TComponent* owner) : TppBand(owner), TppBandGeneration(this) {
  // Every generating band keeps one cache record per page; the detail band enlarges its record in
  // its own constructor.
  SetCacheRecordSize(ppBandRecordSize);
}

void TppCustomBand::InitGeneration() { InitBandGeneration(); }

namespace {
// Integers go in and out through memcpy in the machine's byte order, which avoids unaligned access
// into the byte buffer.
void PutInt(uint8_t* at, int32_t v) { std::memcpy(at, &v, sizeof v); }
int32_t GetInt(const uint8_t* at) {
  int32_t v = 0;
  std::memcpy(&v, at, sizeof v);
  return v;
}
// Record layout: bytes 0–3 resume object index, 4–7 resume list index, 8–11 partial adjustment,
// 12–15 the four flags, and 16–23 kind-specific state.
constexpr size_t ppMaxBandRecord = 24;
}  // namespace

// Saves the band's resume state for a page so generation can restart from that page later. Bytes
// not written stay 0.
void TppCustomBand::SaveToCache(int32_t pageIndex) {
  uint8_t record[ppMaxBandRecord] = {};
  PutInt(record, GetResumeObjectIndex());
  PutInt(record + 4, GetResumeListIndex());
  PutInt(record + 8, GetPartialAdjustment());
  record[12] = GetOverFlow();
  record[13] = GetPartialGeneration();
  record[14] = GetPrintPositionBreak();
  record[15] = GetPrintingSection();
  // Kind-specific state goes after the shared fields. The detail band uses bytes 4–7 of this area
  // and the group header uses bytes 1 and 2.
  WriteKindState(record + 16);
  WriteCacheRecord(pageIndex, record);
}

void TppCustomBand::RestoreFromCache(int32_t pageIndex) {
  uint8_t record[ppMaxBandRecord];
  // The buffer is filled with 0xFF first, so if nothing is read, byte 12 keeps a value that a
  // saved flag never has.
  std::memset(record, 0xFF, sizeof record);
  ReadCacheRecord(pageIndex, record);
  if (record[12] == 0xFF) return;  // no record of that page (flags are 0 or 1)
  // The shared fields are restored in the same order and at the same offsets SaveToCache wrote
  // them; any flag byte other than 0 reads as true.
  SetResumeObjectIndex(GetInt(record));
  SetResumeListIndex(GetInt(record + 4));
  SetPartialAdjustment(GetInt(record + 8));
  SetOverFlow(record[12] != 0);
  SetPartialGeneration(record[13] != 0);
  SetPrintPositionBreak(record[14] != 0);
  SetPrintingSection(record[15] != 0);
  ReadKindState(record + 16);
}

// ---- page bands ----

void TppPageBand::SetPrintOnFirstPage(bool v) {
  // Without a report the value is not stored at all. Setting the value it already has does
  // nothing.
  if (!Report() || v == printOnFirstPage_) return;
  printOnFirstPage_ = v;
  ReportChanged();
}

void TppPageBand::SetPrintOnLastPage(bool v) {
  if (!Report() || v == printOnLastPage_) return;
  printOnLastPage_ = v;
  ReportChanged();
}

// Marks the band complete, so it is skipped on this page, when it must not print here. With no
// engine it never prints.
void TppPageBand::BeforeGeneration() {
  TppCustomEngine* engine = Report() ? Report()->Engine() : nullptr;
  if (!engine) {
    SetGenerationComplete(true);
    return;
  }
  // Page 1 is skipped when PrintOnFirstPage is off.
  if (!printOnFirstPage_ && engine->AbsolutePageNo() == 1) SetGenerationComplete(true);
  // On the first pass the page count is not yet known, so the last page is the one where the data
  // has run out or the summary is printing. On the second pass the page number is compared with
  // the known count.
  if (!printOnLastPage_) {
    if (engine->Flags().Contains(TppEngineFlag::efFirstPass)) {
      if (engine->DataExhausted() || engine->Flags().Contains(TppEngineFlag::efSummary)) SetGenerationComplete(true);
    } else if (engine->Flags().Contains(TppEngineFlag::efSecondPass)) {
      if (engine->AbsolutePageNo() == engine->AbsolutePageCount()) SetGenerationComplete(true);
    }
  }
}

TppHeaderBand::TppHeaderBand(cls::TComponent* owner) : TppPageBand(owner) { IndexUserName(); }
// Sort keys order the kinds: title 1, header 2, column header 3, group headers 4, detail 5, group
// footers 6, column footer 7, footer 8, summary 9, and the page style 0 or 10.
std::string TppHeaderBand::GetSortKey() { return Key(2); }

TppFooterBand::TppFooterBand(cls::TComponent* owner) : TppPageBand(owner) { IndexUserName(); }
std::string TppFooterBand::GetSortKey() { return Key(8); }

// Pins the footer to the bottom of the page. Example: a page def height of 279400 with a bottom
// margin of 12700 gives a bottom of 266700, and a footer of 10000 starts at 256700. Without a page
// def the engine's page bottom is used.
void TppFooterBand::PlaceBand() {
  TppCustomEngine* engine = Report()->Engine();
  TppPageDef* def = engine->Page()->PageDef();
  int32_t bottom = def ? def->mmHeight() - def->mmMarginBottom() : engine->GetPageBottom();
  SetPageBottom(bottom);
  int32_t start = bottom - mmHeight();
  SetStartingPosition(start);
  const TppRect& page = engine->PageRect();
  SetPrintRect(MakeRect(page.Left, start, page.Right, start + mmHeight()));
  SetCurrentPosition(start);
}

// ---- report bands ----

void TppReportBand::SetNewPage(bool v) {
  if (!Report() || v == newPage_) return;
  newPage_ = v;
  ReportChanged();
}

// Clears the printed mark so each new generation can print a NewPage title or summary again.
void TppReportBand::InitGeneration() {
  TppBasicBand::InitGeneration();
  printed_ = false;
}

TppTitleBand::TppTitleBand(cls::TComponent* owner) : TppReportBand(owner) { IndexUserName(); }
std::string TppTitleBand::GetSortKey() { return Key(1); }

// A NewPage title that has already printed is skipped and the title flag is cleared. Otherwise the
// flag stays set while the title generates.
void TppTitleBand::BeforeGeneration() {
  TppCustomEngine* engine = Report() ? Report()->Engine() : nullptr;
  if (!engine) return;
  if (NewPage() && Printed()) {
    SetGenerationComplete(true);
    engine->ExcludeFlags(TppEngineFlag::efTitle);
  } else {
    engine->IncludeFlags(TppEngineFlag::efTitle);
  }
}

void TppTitleBand::EndGeneration() {
  TppCustomEngine* engine = Report() ? Report()->Engine() : nullptr;
  if (!engine) return;
  // The first time a NewPage title ends, it is marked printed and, if visible, flagged out of
  // space, and the title flag is kept. In every other case the flag is cleared.
  if (NewPage() && !Printed()) {
    SetPrinted(true);
    if (Visible()) SetOutOfSpace(true);
  } else {
    engine->ExcludeFlags(TppEngineFlag::efTitle);
  }
}

TppSummaryBand::TppSummaryBand(cls::TComponent* owner) : TppReportBand(owner) { IndexUserName(); }
std::string TppSummaryBand::GetSortKey() { return Key(9); }

// The summary flag lets page bands and group bands see that the summary is generating; EndPage
// clears it.
void TppSummaryBand::BeforeGeneration() {
  if (TppCustomEngine* engine = Report() ? Report()->Engine() : nullptr)
    engine->IncludeFlags(TppEngineFlag::efSummary);
}

void TppSummaryBand::PlaceBand() {
  TppCustomEngine* engine = Report()->Engine();
  // A NewPage summary asks for space once before it first places. If it is not visible, it places
  // straight away.
  if (NewPage() && !Printed()) {
    SetPrinted(true);
    if (Visible()) {
      SetOutOfSpace(true);
      return;
    }
  }
  // In a report with more than one column, the summary needs the full width. With left-to-right
  // traversal the engine resets the column left. Otherwise a page rectangle that does not start at
  // the left margin means a later column, so the band reports out of space.
  if (Report()->Columns() != 1) {
    TppPageDef* def = engine->Page()->PageDef();
    int32_t leftMargin = def ? def->mmMarginLeft() : 0;
    auto* detail = cls::ObjectAs<TppDetailBand>(Report()->GetBand(TppBandType::btDetail, 0));
    if (detail && detail->ColumnTraversal() == ctLeftToRight) {
      engine->ResetColumnLeft();
    } else if (engine->PageRect().Left != leftMargin) {
      SetOutOfSpace(true);
      return;
    }
  }
  TppBasicBand::PlaceBand();
}

void TppSummaryBand::EndPage() {
  if (TppCustomEngine* engine = Report() ? Report()->Engine() : nullptr)
    engine->ExcludeFlags(TppEngineFlag::efSummary);
}

// ---- column bands ----

TppColumnHeaderBand::TppColumnHeaderBand(cls::TComponent* owner) : TppBasicBand(owner) {
  // Column headers and footers start with no height.
  StoreHeight(0);
  IndexUserName();
}
std::string TppColumnHeaderBand::GetSortKey() { return Key(3); }

TppColumnFooterBand::TppColumnFooterBand(cls::TComponent* owner) : TppBasicBand(owner) {
  StoreHeight(0);
  IndexUserName();
}
std::string TppColumnFooterBand::GetSortKey() { return Key(7); }

// Unlike the page footer, the column footer starts at the engine's current page bottom instead of
// its own height above the page def bottom, while PageBottom still comes from the page def.
void TppColumnFooterBand::PlaceBand() {
  TppCustomEngine* engine = Report()->Engine();
  TppPageDef* def = engine->Page()->PageDef();
  SetPageBottom(def ? def->mmHeight() - def->mmMarginBottom() : engine->GetPageBottom());
  int32_t start = engine->GetPageBottom();
  SetStartingPosition(start);
  const TppRect& page = engine->PageRect();
  SetPrintRect(MakeRect(page.Left, start, page.Right, start + mmHeight()));
  SetCurrentPosition(start);
}

// ---- detail band ----

TppDetailBand::TppDetailBand(cls::TComponent* owner) : TppBasicBand(owner) {
  SetPrintCount(0);  // the detail band's own default mode
  // Four extra bytes hold the record counter at kind-state offset 4.
  SetCacheRecordSize(ppBandRecordSize + 4);
  IndexUserName();
}

int32_t TppDetailBand::GetRecordCounter() { return bandEngine_ ? bandEngine_->GetRecordCounter() : 0; }
void TppDetailBand::SetRecordCounter(int32_t v) {
  if (bandEngine_) bandEngine_->SetRecordCounter(v);
}
// The record counter is saved with the page, so restoring a page brings back the detail engine's
// count. Without an engine it saves 0 and restoring does nothing.
void TppDetailBand::WriteKindState(uint8_t* kindBytes) { PutInt(kindBytes + 4, GetRecordCounter()); }
void TppDetailBand::ReadKindState(const uint8_t* kindBytes) { SetRecordCounter(GetInt(kindBytes + 4)); }

void TppDetailBand::BeforeDestruction() {
  FreeBandEngine();
  if (dataPipeline_) RemoveNotify(dataPipeline_);
  dataPipeline_ = nullptr;
  TppBasicBand::BeforeDestruction();
}

// The raw interface pointer is cleared before the owning object is released, so nothing keeps a
// pointer to the freed engine.
void TppDetailBand::FreeBandEngine() {
  bandEngine_ = nullptr;
  bandEngineObject_.reset();
}

// Values below 1 are stored as 1.
void TppDetailBand::SetBandsPerRecord(int32_t v) {
  bandsPerRecord_ = std::max<int32_t>(v, 1);
  ReportChanged();
}

// Left-to-right traversal forces a static height. StorePrintHeight is used because this class's
// SetPrintHeight refuses dynamic height, and the switch must go through regardless.
void TppDetailBand::SetColumnTraversal(TppColumnTraversalType v) {
  columnTraversal_ = v;
  if (PrintHeight() == phDynamic && v == ctLeftToRight) StorePrintHeight(phStatic);
  ReportChanged();
}

// Dynamic height is refused while columns run left to right; the request is dropped without error.
void TppDetailBand::SetPrintHeight(TppPrintHeightType value) {
  if (value == phDynamic && columnTraversal_ == ctLeftToRight) return;
  TppBasicBand::SetPrintHeight(value);
}

void TppDetailBand::SetDataPipeline(TppDataPipeline* pipeline) {
  // Setting the report's own pipeline, or the pipeline already held, changes nothing.
  if (Report() && pipeline == Report()->DataPipeline()) return;
  if (pipeline == dataPipeline_) return;
  // The pipeline the components actually used, taken before the change, so RebindDataPipeline can
  // move the components that followed it.
  TppDataPipeline* old = GetDataPipeline();
  if (dataPipeline_) RemoveNotify(dataPipeline_);
  dataPipeline_ = pipeline;
  if (dataPipeline_) AddNotify(dataPipeline_);
  // During loading or reading the saved name is kept even when no pipeline is set, so
  // ResolveDataPipeline can still find the pipeline by name; components are rebound only outside
  // loading.
  if (dataPipeline_) dataPipelineName_ = dataPipeline_->Name();
  else if (!HasState(cls::csLoading) && !HasState(cls::csReading)) dataPipelineName_.clear();
  if (!HasState(cls::csLoading) && !HasState(cls::csReading)) RebindDataPipeline(old, GetDataPipeline());
  ReportChanged();
}

void TppDetailBand::DefineProperties(cls::TFiler* filer) {
  TppBasicBand::DefineProperties(filer);
  ppDefinePipelineName(filer, dataPipeline_, dataPipelineName_);
  filer->DefineProperty("DataSource", [this](cls::TReader& r) { dataPipelineName_ = r.ReadIdent(); }, nullptr, false);
  for (const char* dropped : {"NoRecordsAction", "SkipWhenNoRecords"})
    filer->DefineProperty(dropped, [](cls::TReader& r) { r.SkipValue(); }, nullptr, false);
}

void TppDetailBand::Convert(int64_t version) {
  TppBasicBand::Convert(version);
  // Row spacing from streams before version 3000 becomes the detail band's bottom offset,
  // converted from the report's units.
  if (version < 3000 && Report() && Report()->OldRowSpacing() != 0)
    SetmmBottomOffset(ConvertToMMThousandths(Report()->OldRowSpacing(), Report()->Units(), ppVertical));
}

void TppDetailBand::ResolveDataPipeline(const TppPipelineList& list) {
  if (dataPipeline_) return;
  // Taken as it was saved, even when it is the report's pipeline too.
  if (TppDataPipeline* p = ppPipelineNamed(list, dataPipelineName_)) {
    dataPipeline_ = p;
    AddNotify(p);
  }
}

// Falls back to the report's pipeline when the band has none of its own.
TppDataPipeline* TppDetailBand::GetDataPipeline() { return dataPipeline_ ? dataPipeline_ : TppBasicBand::GetDataPipeline(); }

void TppDetailBand::Notify(TppCommunicator* communicator, uint8_t operation) {
  TppBasicBand::Notify(communicator, operation);
  // When its own pipeline is being removed, the band drops it and the report clears its caches.
  if (operation == ppopRemove && communicator && communicator == dataPipeline_) {
    if (Report()) Report()->ResetCaches();
    dataPipeline_ = nullptr;
  }
}

// Each generation starts with a fresh engine from the registered creator; the band owns the engine
// object and keeps a pointer to its generation interface.
void TppDetailBand::InitGeneration() {
  FreeBandEngine();
  if (TppDetailBandEngineCreator create = ppGetDetailBandEngineClass()) {
    TppBandEngineRef made = create(this);
    bandEngineObject_.reset(made.Object);
    bandEngine_ = made.Generation;
  }
  if (bandEngine_) bandEngine_->InitBandGeneration();
}

void TppDetailBand::Generate() {
  if (bandEngine_) bandEngine_->GenerateBand();
}

void TppDetailBand::EndPage() {
  if (bandEngine_) bandEngine_->EndOfPage();
}

// Chooses how a state value is passed to a setter: TppRect by const reference and every other type
// by value.
template <class T>
struct ppParam {
  using type = T;
};
template <>
struct ppParam<TppRect> {
  using type = const TppRect&;
};
#define PP_PARAM(Type) typename ppParam<Type>::type
// PP_DETAIL_GET and PP_DETAIL_SET forward a state accessor to the band engine. Without an engine a
// getter returns its default and a setter does nothing.
#define PP_DETAIL_GET(Type, Name, Default) \
  Type TppDetailBand::Get##Name() { return bandEngine_ ? bandEngine_->Get##Name() : Default; }
#define PP_DETAIL_SET(Type, Name) \
  void TppDetailBand::Set##Name(PP_PARAM(Type) v) {      \
    if (bandEngine_) bandEngine_->Set##Name(v);          \
  }
// One list of the detail band's generation state with each default; applying it to a macro
// produces one getter or one setter per entry. GenerationComplete defaults to true, so a detail
// band without an engine reads as done.
#define PP_DETAIL_STATE(X)                                       \
  X(bool, AllObjectsPrinted, false)                              \
  X(int32_t, Count, 0)                                           \
  X(int32_t, CurrentPosition, 0)                                 \
  X(int32_t, CumulativeCurrentPosition, 0)                       \
  X(bool, Generating, false)                                     \
  X(bool, GenerationComplete, true)                              \
  X(TppStretchable*, MaxStretchable, nullptr)                    \
  X(int32_t, ResumeListIndex, -1)                                \
  X(int32_t, ResumeObjectIndex, -1)                              \
  X(bool, OutOfSpace, false)                                     \
  X(bool, OverFlow, false)                                       \
  X(int32_t, PageBottom, 0)                                      \
  X(bool, PartialGeneration, false)                              \
  X(int32_t, PartialAdjustment, 0)                               \
  X(bool, PrintingSection, false)                                \
  X(bool, PrintPositionBreak, false)                             \
  X(TppRect, PrintRect, TppRect())                               \
  X(int32_t, SpaceUsed, 0)                                       \
  X(int32_t, StartingPosition, 0)
#define PP_DETAIL_ACCESSORS(Type, Name, Default) PP_DETAIL_GET(Type, Name, Default)
PP_DETAIL_STATE(PP_DETAIL_ACCESSORS)
#undef PP_DETAIL_ACCESSORS
#define PP_DETAIL_SETTERS(Type, Name, Default) PP_DETAIL_SET(Type, Name)
PP_DETAIL_STATE(PP_DETAIL_SETTERS)
#undef PP_DETAIL_SETTERS

std::string TppDetailBand::GetSortKey() { return Key(5); }

// Registers the factory that detail bands use in InitGeneration. Null leaves detail bands with no
// engine.
void ppSetDetailBandEngineClass(TppDetailBandEngineCreator creator) { detailBandEngineClass.store(creator); }
TppDetailBandEngineCreator ppGetDetailBandEngineClass() { return detailBandEngineClass.load(); }

// ---- page style ----

TppPageStyle::TppPageStyle(cls::TComponent* owner) : TppBasicBand(owner) { IndexUserName(); }

// Asks the main report, so a page style in a subreport follows the printing state of the whole
// job.
bool TppPageStyle::PrintingReport() const { return Report() && Report()->MainReport()->Printing(); }

// While printing, the page style sorts before every other band (key 0); otherwise it sorts after
// the summary (key 10).
std::string TppPageStyle::GetSortKey() { return Key(PrintingReport() ? 0 : 10); }

// Page style settings cannot change while the main report prints; the setters ignore the change
// then.
void TppPageStyle::SetPageSetting(TppPageSettingType v) {
  if (PrintingReport() || v == pageSetting_) return;
  pageSetting_ = v;
  ReportChanged();
}
void TppPageStyle::SetStartPage(int32_t v) {
  if (PrintingReport() || v == startPage_) return;
  startPage_ = v;
  ReportChanged();
}
void TppPageStyle::SetEndPage(int32_t v) {
  if (PrintingReport() || v == endPage_) return;
  endPage_ = v;
  ReportChanged();
}
void TppPageStyle::SetSinglePage(int32_t v) {
  if (PrintingReport() || v == singlePage_) return;
  singlePage_ = v;
  ReportChanged();
}
void TppPageStyle::SetPageList(const cls::TStringList& list) {
  if (PrintingReport()) return;
  // The list is copied into the band's own list. Unlike SetValidPages, this does not change the
  // page setting.
  pageList_.Assign(const_cast<cls::TStringList*>(&list));
  ReportChanged();
}
// The text is parsed into the page list and the setting switches to psPageList, so the text takes
// effect at once.
void TppPageStyle::SetValidPages(const std::string& text) {
  if (PrintingReport() || text == validPages_) return;
  validPages_ = text;
  ParsePageList(text, &pageList_, true);
  pageSetting_ = TppPageSettingType::psPageList;
  ReportChanged();
}

// Tells whether the style prints on page n. With psAll it follows Visible; with psPageList it
// tests the listed numbers.
bool TppPageStyle::ShowsOnPage(int32_t n, bool countKnown, int32_t count) {
  switch (pageSetting_) {
    case TppPageSettingType::psAll:
      return Visible();
    case TppPageSettingType::psPageList:
      // ValidPages lists plain numbers, a list set in code may hold keys
      // ("%8d"): the numbers are compared.
      for (int i = 0; i < pageList_.Count(); ++i) {
        int64_t listed = 0;
        if (cls::TryStrToInt(cls::Trim(pageList_.Strings(i)), listed) && listed == n) return true;
      }
      return false;
    case TppPageSettingType::psSinglePage:
      return n == singlePage_;
    case TppPageSettingType::psFirstPage:
      return n == 1;
    case TppPageSettingType::psLastPage:
      // The last page is known only once the page count is known; before that this setting never
      // shows.
      return countKnown && n == count;
    case TppPageSettingType::psPageRange:
      // An end page of 0 means no upper bound. Example: start 3 and end 0 shows pages 3 onward,
      // while end 5 shows pages 3 to 5.
      return n >= startPage_ && (endPage_ == 0 || n <= endPage_);
  }
  return false;
}

// Page numbers come from the main report's engine, so a page style keeps to absolute pages across
// subreports.
void TppPageStyle::BeforeGeneration() {
  TppCustomReport* main = Report() ? Report()->MainReport() : nullptr;
  TppCustomEngine* engine = main ? main->Engine() : nullptr;
  if (!engine) return;
  bool shown = ShowsOnPage(engine->AbsolutePageNo(), engine->CountKnown(), engine->AbsolutePageCount());
  // With psAll the band's own Visible stands.
  if (pageSetting_ != TppPageSettingType::psAll) StoreVisible(shown);
}

void TppPageStyle::PlaceBand() {
  TppCustomEngine* engine = Report()->Engine();
  // Saves the page rectangle before the page style takes its place at the top margin, so
  // AdvancePage can give the body its area back.
  savedRect_ = engine->PageRect();
  TppPageDef* def = engine->Page()->PageDef();
  int32_t top = def ? def->mmMarginTop() : 0;
  SetPageBottom(def ? def->mmHeight() - def->mmMarginBottom() : engine->GetPageBottom());
  SetStartingPosition(top);
  SetPrintRect(MakeRect(savedRect_.Left, top, savedRect_.Right, top + mmHeight()));
  SetCurrentPosition(top);
}

// Ends the page style at once, without moving the body down by its height.
void TppPageStyle::AdvancePage() {
  TppCustomEngine* engine = Report()->Engine();
  SetGenerationComplete(true);
  // The body starts where it would have without the page style.
  engine->SetPageRect(savedRect_.Left, savedRect_.Top, savedRect_.Right, GetPrintRect().Bottom);
}

// ---- group bands ----

TppGroupBand::TppGroupBand(cls::TComponent* owner) : TppCustomBand(owner) { StoreHeight(0); }

// Leaving the group first clears the group's pointer back to this band.
void TppGroupBand::BeforeDestruction() {
  if (group_) SetGroup(nullptr);
  TppCustomBand::BeforeDestruction();
}

// Moves the band between groups and takes its report from the group.
void TppGroupBand::SetGroup(TppGroup* group) {
  if (group == group_) return;
  // A stream holds one band of each kind in a group.
  if (group && HasState(cls::csReading))
    if (TppGroupBand* other = KindBandOf(group); other && other != this)
      throw cls::EReadError("A group holds one " + std::string(ClassName()));
  // Detaches only if the old group still points at this band, so a band that was replaced does not
  // clear its successor.
  if (group_ && KindBandOf(group_) == this) AttachToGroup(group_, false);
  group_ = group;
  if (group_) {
    AttachToGroup(group_, true);
    // Joining a group also joins the group's report; leaving every group also leaves the report.
    SetReport(group_->Report());
  } else {
    SetReport(nullptr);
  }
  RefreshCaption();
}

// The group's number, or -1 without a group.
int TppGroupBand::GroupIndex() const { return group_ ? group_->GroupNo() : -1; }

void TppGroupBand::SetParentComponent(cls::TComponent* parent) {
  if (auto* group = cls::ObjectAs<TppGroup>(parent)) SetGroup(group);
}

// Builds a caption such as "<kind caption>[0]: <break text>" from the loaded kind caption, the
// group number and the group's break text.
void TppGroupBand::RefreshCaption() {
  std::string caption = ppLoadStr(CaptionMessage());
  if (group_) caption += "[" + cls::IntToStr(GroupIndex()) + "]: " + group_->BreakText();
  SetCaption(caption);
}

void TppGroupBand::LanguageChanged() { RefreshCaption(); }

std::string TppGroupHeaderBand::GetSortKey() { return Key(4) + Key(GroupIndex()); }

// A group header that reprints on later pages also counts as a page header; one that reprints in
// later columns counts as a column header, but only when the report really has at least two
// columns.
TppBandKinds TppGroupHeaderBand::GetKindFlag() {
  TppBandKinds kinds = TppBandKind::bkGroupHeader;
  if (TppGroup* g = Group()) {
    if (g->ReprintOnSubsequentPage()) kinds.Include(TppBandKind::bkHeader);
    if (ppColumnCount(Report()) >= 2 && g->ReprintOnSubsequentColumn())
      kinds.Include(TppBandKind::bkColumnHeader);
  }
  return kinds;
}

// Group header flags are stored as bytes 1 and 2 of the kind state, after whatever the base
// writes.
void TppGroupHeaderBand::WriteKindState(uint8_t* kindBytes) {
  TppGroupBand::WriteKindState(kindBytes);
  kindBytes[1] = alreadyPageBreak_;
  kindBytes[2] = newColumnTaken_;
}

void TppGroupHeaderBand::ReadKindState(const uint8_t* kindBytes) {
  TppGroupBand::ReadKindState(kindBytes);
  alreadyPageBreak_ = kindBytes[1] != 0;
  newColumnTaken_ = kindBytes[2] != 0;
}

// Each group points at one header band; attaching replaces that pointer and detaching clears it.
void TppGroupHeaderBand::AttachToGroup(TppGroup* group, bool attach) {
  group->headerBand_ = attach ? this : nullptr;
}

TppGroupBand* TppGroupHeaderBand::KindBandOf(TppGroup* group) { return group->headerBand_; }

namespace {
TppCustomEngine* EngineOf(TppBand* band) { return band->Report() ? band->Report()->Engine() : nullptr; }
}  // namespace

// Counts as one column unless the report has at least two columns with a positive column width.
int ppColumnCount(TppCustomReport* report) {
  if (!report || report->Columns() < 2 || report->mmColumnWidth() <= 0) return 1;
  return report->Columns();
}

void TppGroupHeaderBand::InitGeneration() {
  TppGroupBand::InitGeneration();
  SetGeneration(true);
  SetSaveGeneration(true);
  // Both break flags start true, so no column or page break is forced for the header's first
  // print. The page flag is false only when the engine has asked for a new page.
  newColumnTaken_ = true;
  TppCustomEngine* engine = EngineOf(this);
  alreadyPageBreak_ = !(engine && engine->GetNewPageRequested());
}

void TppGroupHeaderBand::BeforeGeneration() {
  TppCustomEngine* engine = EngineOf(this);
  TppGroup* group = Group();
  if (!engine || !group) return;
  bool pending = Generation();
  bool overflow = GetOverFlow();
  bool columns = ppColumnCount(Report()) >= 2;
  bool complete = false;
  // Chooses whether to skip the header on this pass. A pending break prints it and starts
  // keep-together. In the page-header pass it is skipped on pages before the group's first page.
  // In the column-header pass it is skipped until a later column or page than where the group
  // began. While the title or summary generates it is skipped. Otherwise it prints only to finish
  // an overflow.
  if (pending) {
    group->StartKeepTogether();
  } else if (engine->State().Contains(TppBandKind::bkHeader) && group->ReprintOnSubsequentPage()) {
    complete = engine->AbsolutePageNo() < group->FirstPageNo();
  } else if (engine->State().Contains(TppBandKind::bkColumnHeader) && group->ReprintOnSubsequentColumn()) {
    bool later = engine->AbsolutePageNo() > group->FirstPageNo() ||
                 (engine->AbsolutePageNo() == group->FirstPageNo() && engine->CurrentColumn() > group->FirstColumn());
    complete = !later;
  } else if (engine->Flags().Intersects(TppEngineFlag::efTitle | TppEngineFlag::efSummary)) {
    complete = true;
  } else {
    complete = !overflow;
  }
  if (complete) {
    SetGenerationComplete(true);
    return;
  }
  // Placed only to learn the room left; fitting is the pass's own test.
  PlaceBand();
  SetOutOfSpace(false);
  // Example: a page bottom of 250000 with a start at 240000 leaves 10000. With a new-page
  // threshold of 20000, the header asks for a new page.
  int32_t spaceLeft = GetPageBottom() - GetStartingPosition();
  bool outOfSpace = false;
  // At most one break is requested for each header, and only if none was taken already. An
  // explicit NewColumn or NewPage on a pending break comes first, then the column threshold, then
  // the page threshold.
  if (!alreadyPageBreak_ && !(columns && newColumnTaken_)) {
    if (columns && pending && group->NewColumn()) {
      newColumnTaken_ = outOfSpace = true;
    } else if (pending && group->NewPage()) {
      alreadyPageBreak_ = outOfSpace = true;
    } else if (columns && spaceLeft < group->mmNewColumnThreshold()) {
      newColumnTaken_ = outOfSpace = true;
    } else if (spaceLeft < group->mmNewPageThreshold()) {
      alreadyPageBreak_ = outOfSpace = true;
    }
  }
  if (outOfSpace) {
    SetOutOfSpace(true);
    return;
  }
  // Records where the group begins, which the reprint tests above compare against. The engine then
  // completes any break it deferred.
  if ((pending || engine->State().Contains(TppBandKind::bkTitle)) && !overflow) {
    group->SetFirstPageNo(engine->AbsolutePageNo());
    group->SetFirstColumn(engine->CurrentColumn());
    engine->DeferredBreakAdvance();
  }
}

void TppGroupHeaderBand::StartGeneration() {
  // Group events fire only for a fresh start, not when continuing an overflow or a partial
  // generation; the group break event fires only for a pending break.
  if (TppGroup* group = Group(); group && !GetOverFlow() && !GetPartialGeneration()) {
    if (Generation()) group->DoBeforeGroupBreak();
    group->DoBeforeHeader();
  }
  TppGroupBand::StartGeneration();
}

void TppGroupHeaderBand::EndGeneration() {
  // Finishes only a pending break that printed in full on this page.
  if (!Generation() || GetOutOfSpace() || GetOverFlow()) return;
  SetGeneration(false);
  TppGroup* group = Group();
  // The group starts with its data, whether or not its header shows.
  if (group && !Visible()) group->DoBeforeGroupBreak();
  // Clears the group's breaking mark and both break flags, so the next break can request a page or
  // column again.
  if (group) group->breaking_ = false;
  alreadyPageBreak_ = newColumnTaken_ = false;
}

// Footers generate only when a break is pending, so a new generation starts with none.
void TppGroupFooterBand::InitGeneration() {
  TppGroupBand::InitGeneration();
  SetGeneration(false);
}

void TppGroupFooterBand::BeforeGeneration() {
  TppCustomEngine* engine = EngineOf(this);
  if (!engine || Generation()) return;
  // Without a pending break, the footer is skipped unless the summary is generating or it is
  // continuing an overflow.
  if (!engine->State().Contains(TppBandKind::bkSummary) && !GetOverFlow()) SetGenerationComplete(true);
}

void TppGroupFooterBand::StartGeneration() {
  if (TppGroup* group = Group(); group && !GetOverFlow() && !GetPartialGeneration()) group->DoBeforeFooter();
  TppGroupBand::StartGeneration();
}

void TppGroupFooterBand::EndGeneration() {
  TppGroup* group = Group();
  // The after-break event fires only once the footer has printed in full.
  if (group && Generation() && !GetOutOfSpace() && !GetOverFlow()) {
    SetGeneration(false);
    group->DoAfterGroupBreak();
  }
  TppCustomEngine* engine = EngineOf(this);
  // The outermost footer done: the next deferred step moves the data on.
  if (engine && GroupIndex() == 0 && !GetOutOfSpace() && !engine->DataExhausted() &&
      engine->State().Contains(TppBandKind::bkGroupFooter))
    engine->SetOuterBreakDone(true);
}

// Footers of inner groups sort before outer ones. Example: group 0 gets 99999998 and group 1 gets
// 99999997, so group 1's footer comes first.
std::string TppGroupFooterBand::GetSortKey() { return Key(6) + Key(99999999 - (GroupIndex() + 1)); }

void TppGroupFooterBand::AttachToGroup(TppGroup* group, bool attach) {
  group->footerBand_ = attach ? this : nullptr;
}

TppGroupBand* TppGroupFooterBand::KindBandOf(TppGroup* group) { return group->footerBand_; }

// ---- classes ----

cls::TClass ppBandClassOfType(TppBandType type) {
  // Maps each band type to its class; an unlisted value gives null.
  switch (type) {
    case TppBandType::btHeader: return &TppHeaderBand::StaticClass();
    case TppBandType::btTitle: return &TppTitleBand::StaticClass();
    case TppBandType::btColumnHeader: return &TppColumnHeaderBand::StaticClass();
    case TppBandType::btGroupHeader: return &TppGroupHeaderBand::StaticClass();
    case TppBandType::btDetail: return &TppDetailBand::StaticClass();
    case TppBandType::btGroupFooter: return &TppGroupFooterBand::StaticClass();
    case TppBandType::btColumnFooter: return &TppColumnFooterBand::StaticClass();
    case TppBandType::btSummary: return &TppSummaryBand::StaticClass();
    case TppBandType::btFooter: return &TppFooterBand::StaticClass();
    case TppBandType::btPageStyle: return &TppPageStyle::StaticClass();
  }
  return nullptr;
}

// Registers the band class for each type index below ppBandTypeCount, then publishes stream
// properties with their defaults.
void ppRegisterBands() {
  for (int t = 0; t < ppBandTypeCount; ++t) cls::RegisterClass(ppBandClassOfType(static_cast<TppBandType>(t)));
  using B = TppBand;
  auto& band = B::StaticClass();
  // The four band events are published as method properties, so handlers are streamed by name.
  for (auto [name, field] : std::initializer_list<std::pair<const char*, cls::TNotifyEvent B::*>>{
           {"AfterGenerate", &B::AfterGenerate}, {"AfterPrint", &B::AfterPrint},
           {"BeforeGenerate", &B::BeforeGenerate}, {"BeforePrint", &B::BeforePrint}})
    cls::PublishProperty(band, cls::MethodProperty<B>(name, field));
  cls::TPropInfo printHeight = cls::OrdProperty<B, TppPrintHeightType>(
      "PrintHeight", cls::EnumTypeInfo<TppPrintHeightType>(), &B::PrintHeight, &B::SetPrintHeight);
  printHeight.HasDefault = true;
  printHeight.Default = phStatic;
  cls::PublishProperty(band, printHeight);
  cls::TPropInfo visible = cls::OrdProperty<B, bool>("Visible", cls::TypeInfoBoolean(), &B::Visible, &B::SetVisible);
  visible.HasDefault = true;
  visible.Default = 1;
  cls::PublishProperty(band, visible);
  // Heights and offsets stream as their mm values.
  auto notStored = [](cls::TObject*) { return false; };
  // Not stored: the unit value is derived from the mm value, which DefineProperties writes.
  cls::PublishProperty(band, cls::FloatProperty<B>("Height", &B::Height, &B::SetHeight)).Stored = notStored;
  cls::PublishProperty(band, cls::FloatProperty<B>("BottomOffset", &B::BottomOffset, &B::SetBottomOffset)).Stored =
      notStored;
  cls::PublishProperty(band, cls::FloatProperty<B>("PrintPosition", &B::PrintPosition, &B::SetPrintPosition))
      .Stored = notStored;
  // Publishes a property with a default value.
  auto withDefault = [](cls::TClassInfo& c, cls::TPropInfo p, int64_t def) {
    p.HasDefault = true;
    p.Default = def;
    cls::PublishProperty(c, std::move(p));
  };
  withDefault(band, cls::OrdProperty<B, bool>("Save", cls::TypeInfoBoolean(), &B::Save, &B::SetSave), 0);
  {
    using P = TppPageBand;
    withDefault(P::StaticClass(),
                cls::OrdProperty<P, bool>("PrintOnFirstPage", cls::TypeInfoBoolean(), &P::PrintOnFirstPage,
                                          &P::SetPrintOnFirstPage),
                1);
    withDefault(P::StaticClass(),
                cls::OrdProperty<P, bool>("PrintOnLastPage", cls::TypeInfoBoolean(), &P::PrintOnLastPage,
                                          &P::SetPrintOnLastPage),
                1);
  }
  {
    using R = TppReportBand;
    withDefault(R::StaticClass(),
                cls::OrdProperty<R, bool>("NewPage", cls::TypeInfoBoolean(), &R::NewPage, &R::SetNewPage), 0);
  }
  {
    using D = TppDetailBand;
    auto& detail = D::StaticClass();
    withDefault(detail,
                cls::OrdProperty<D, int32_t>("BandsPerRecord", cls::TypeInfoInteger(), &D::BandsPerRecord,
                                             &D::SetBandsPerRecord),
                1);
    withDefault(detail,
                cls::OrdProperty<D, TppColumnTraversalType>("ColumnTraversal",
                                                            cls::EnumTypeInfo<TppColumnTraversalType>(),
                                                            &D::ColumnTraversal, &D::SetColumnTraversal),
                ctTopToBottom);
    cls::PublishProperty(detail, ppDataPipelineProperty<D>(&D::DataPipeline, &D::SetDataPipeline));
    // PrintCount belongs to every band but is published only on the detail band.
    withDefault(detail,
                cls::OrdProperty<B, int32_t>("PrintCount", cls::TypeInfoInteger(), &B::PrintCount, &B::SetPrintCount),
                0);
  }
  {
    using S = TppPageStyle;
    auto& style = S::StaticClass();
    withDefault(style,
                cls::OrdProperty<S, TppPageSettingType>("PageSetting", cls::EnumTypeInfo<TppPageSettingType>(),
                                                        &S::PageSetting, &S::SetPageSetting),
                static_cast<int64_t>(TppPageSettingType::psAll));
    // PageList is built by hand as an object property. The getter hands out the band's own list,
    // and the setter copies from any TStringList, ignoring other objects.
    cls::TPropInfo list;
    list.Name = "PageList";
    list.Type = cls::MakeClassTypeInfo("TStringList", &cls::TStringList::StaticClass());
    list.GetObj = [](cls::TObject* o) -> cls::TObject* {
      return const_cast<cls::TStringList*>(&static_cast<S*>(o)->PageList());
    };
    list.SetObj = [](cls::TObject* o, cls::TObject* v) {
      if (auto* l = cls::ObjectAs<cls::TStringList>(v)) static_cast<S*>(o)->SetPageList(*l);
    };
    cls::PublishProperty(style, std::move(list));
    // Start, end and single page are published as integers with default 0. EndPage's getter is
    // EndPage_.
    for (auto [name, get, set] :
         std::initializer_list<std::tuple<const char*, int32_t (S::*)() const, void (S::*)(int32_t)>>{
             {"StartPage", &S::StartPage, &S::SetStartPage},
             {"EndPage", &S::EndPage_, &S::SetEndPage},
             {"SinglePage", &S::SinglePage, &S::SetSinglePage}})
      withDefault(style, cls::OrdProperty<S, int32_t>(name, cls::TypeInfoInteger(), get, set), 0);
    cls::PublishProperty(style, cls::StrProperty<S>("ValidPages", &S::ValidPages, &S::SetValidPages));
  }
  // Registers the column traversal enum type by name.
  RegisterEnumType("TppColumnTraversalType", ppEnumTypeInfo<TppColumnTraversalType>());
}

// ---- scripting ----

namespace {

// The band's variables: its objects of the class registered as "TppVariable".
std::vector<TppComponent*> BandVariables(const TppBand* band) {
  // Returns an empty list if no class named "TppVariable" is registered. The list is rebuilt on
  // every call, including each indexed access below.
  std::vector<TppComponent*> out;
  cls::TClass variable = cls::FindClass("TppVariable");
  if (!variable) return out;
  for (int i = 0; i < band->ObjectCount(); ++i)
    if (band->Objects(i)->InheritsFrom(variable)) out.push_back(band->Objects(i));
  return out;
}

// The top of the band's print rectangle while it generates.
int32_t BandPrintTop(TppBand* band) {
  // Bands that are not custom bands have no print rectangle and report 0.
  auto* custom = cls::ObjectAs<TppCustomBand>(band);
  return custom ? custom->GetPrintRect().Top : 0;
}

// Converts thousandths of a millimetre to screen pixels in the given direction.
int32_t ScreenPixels(int32_t mm, TppDirection direction) {
  return ConvertToScreenPixels(static_cast<float>(mm), utMMThousandths, direction);
}

}  // namespace

RA_IMPLEMENT_RTTI(TraTppBandRTTI)

const TraMembers* TraTppBandRTTI::Members() const {
  using C = TppBand;
  // The member table is a function-local static, built on the first call and shared afterward; it
  // extends the inherited members.
  cls::TClass component = &TppComponent::StaticClass();
  static const TraMembers members(
      inherited::Members(),
      {raEvent("AfterPrint", ciBandAfterPrint), raEvent("BeforePrint", ciBandBeforePrint),
       raEvent("AfterGenerate", ciBandAfterGenerate), raEvent("BeforeGenerate", ciBandBeforeGenerate),
       raProperty<C, daString>("Caption", &C::Caption, &C::SetCaption),
       raProperty<C, daInteger>("CaptionIndex", &C::CaptionIndex),
       raProperty<C, daBoolean>("DrawPage", &C::DrawPage),
       raProperty<C, daSingle>("Height", &C::Height, &C::SetHeight),
       raProperty<C, daInteger>("Index", &C::Index),
       raProperty<C, daBoolean>("LastBand", &C::LastBand),
       raProperty<C, daInteger>("mmBottomOffset", &C::mmBottomOffset, &C::SetmmBottomOffset),
       raProperty<C, daInteger>("mmHeight", &C::mmHeight, &C::SetmmHeight),
       raProperty<C, daInteger>("mmPrintPosition", &C::mmPrintPosition, &C::SetmmPrintPosition),
       raProperty<C, daInteger>("mmTop", &BandPrintTop), raProperty<C, daInteger>("mmWidth", &C::mmWidth),
       raProperty<C, daInteger>("ObjectCount", &C::ObjectCount),
       raIndexed(
           "Objects", daObject, component, [](cls::TObject* o) { return static_cast<C*>(o)->ObjectCount(); },
           [](cls::TObject* o, int i) { return TraValue(static_cast<cls::TObject*>(static_cast<C*>(o)->Objects(i))); }),
       raEnumProperty<C, TppPrintHeightType>("PrintHeight", &C::PrintHeight, &C::SetPrintHeight),
       raProperty<C, daInteger>("Rank", &C::Rank),
       raObjectProperty<C, TppCustomReport>("Report", &C::Report),
       raProperty<C, daBoolean>("Save", &C::Save, &C::SetSave),
       raProperty<C, daInteger>("SaveCount", [](C* b) { return static_cast<int32_t>(b->SaveList().size()); }),
       raIndexed(
           "Saves", daObject, component,
           [](cls::TObject* o) { return static_cast<int>(static_cast<C*>(o)->SaveList().size()); },
           [](cls::TObject* o, int i) {
             return TraValue(static_cast<cls::TObject*>(static_cast<C*>(o)->SaveList()[static_cast<size_t>(i)]));
           }),
       raProperty<C, daInteger>("spHeight", [](C* b) { return ScreenPixels(b->mmHeight(), ppVertical); }),
       raProperty<C, daInteger>("spTop", [](C* b) { return ScreenPixels(BandPrintTop(b), ppVertical); }),
       raProperty<C, daInteger>("spWidth", [](C* b) { return ScreenPixels(b->mmWidth(), ppHorizontal); }),
       raEnumProperty<C, TppUnitType>("Units", &C::Units, &C::SetUnits),
       raProperty<C, daInteger>("VariableCount", [](C* b) { return static_cast<int32_t>(BandVariables(b).size()); }),
       raIndexed(
           "Variables", daObject, component,
           [](cls::TObject* o) { return static_cast<int>(BandVariables(static_cast<C*>(o)).size()); },
           [](cls::TObject* o, int i) {
             return TraValue(static_cast<cls::TObject*>(BandVariables(static_cast<C*>(o))[static_cast<size_t>(i)]));
           }),
       raProperty<C, daBoolean>("Visible", &C::Visible, &C::SetVisible)});
  return &members;
}

RA_IMPLEMENT_RTTI(TraTppPageBandRTTI)
RA_IMPLEMENT_RTTI(TraTppReportBandRTTI)
RA_IMPLEMENT_RTTI(TraTppDetailBandRTTI)
RA_IMPLEMENT_RTTI(TraTppPageStyleRTTI)

const TraMembers* TraTppPageBandRTTI::Members() const { return inherited::Members(); }
// These kinds add no scripting members of their own.
const TraMembers* TraTppReportBandRTTI::Members() const { return inherited::Members(); }
const TraMembers* TraTppDetailBandRTTI::Members() const { return inherited::Members(); }
const TraMembers* TraTppPageStyleRTTI::Members() const { return inherited::Members(); }

// ---- design popup menus ----

namespace {

// Language 0 is used when the band has no report.
int BandLanguageIndex(TppBand& band) { return band.Report() ? band.Report()->LanguageIndex() : 0; }

}  // namespace

// Creates the menu if none is passed and adds the shared band items; derived bands add theirs
// after this, from item 7 up.
void TppBand::CreatePopupMenu(TppPopupMenu*& menu) {
  if (!menu) menu = new TppPopupMenu(nullptr);
  // The two height items set the print height directly; UpdatePopupMenu checks the one in effect.
  menu->AddAction<TppBand>(1, "DynamicHeight", 0, [](TppBand& b) { b.SetPrintHeight(phDynamic); });
  menu->AddAction<TppBand>(2, "StaticHeight", 0, [](TppBand& b) { b.SetPrintHeight(phStatic); });
  // A separator line between the height items and the dialog items.
  menu->AddItem(3, "mniLine1", 0, "-");
  menu->AddAction<TppBand>(4, "CalcOrder", 0, [](TppBand& b) {
    ppShowDesignDialog(&TppCustomCalcOrderDialog::StaticClass(), BandLanguageIndex(b), b.Report());
  });
  menu->AddAction<TppBand>(5, "Position", 0, [](TppBand& b) {
    ppShowDesignDialog(&TppCustomBandPositionDialog::StaticClass(), BandLanguageIndex(b), b.Report());
  });
  menu->AddAction<TppBand>(6, "Visible", 0);
}

// Sets the language and checks, then marks the height item that matches the band's print height.
void TppBand::UpdatePopupMenu(TppPopupMenu* menu) {
  if (!menu) return;
  menu->LanguageIndex = BandLanguageIndex(*this);
  menu->UpdateChecks(this);
  if (ui::TMenuItem* i = menu->FindItem("DynamicHeight")) i->Checked = printHeight_ == phDynamic;
  if (ui::TMenuItem* i = menu->FindItem("StaticHeight")) i->Checked = printHeight_ == phStatic;
}

void TppPageBand::CreatePopupMenu(TppPopupMenu*& menu) {
  TppBasicBand::CreatePopupMenu(menu);
  // Each item toggles its setting, which changes only while the band has a report.
  menu->AddAction<TppPageBand>(7, "PrintOnFirstPage", 0,
                               [](TppPageBand& b) { b.SetPrintOnFirstPage(!b.PrintOnFirstPage()); });
  menu->AddAction<TppPageBand>(8, "PrintOnLastPage", 0,
                               [](TppPageBand& b) { b.SetPrintOnLastPage(!b.PrintOnLastPage()); });
}

void TppPageBand::UpdatePopupMenu(TppPopupMenu* menu) {
  TppBasicBand::UpdatePopupMenu(menu);
  // The base already returns on a null menu; this check covers the lookups here.
  if (!menu) return;
  if (ui::TMenuItem* i = menu->FindItem("PrintOnFirstPage")) i->Checked = PrintOnFirstPage();
  if (ui::TMenuItem* i = menu->FindItem("PrintOnLastPage")) i->Checked = PrintOnLastPage();
}

// Adds a NewPage toggle for the title and summary.
void TppReportBand::CreatePopupMenu(TppPopupMenu*& menu) {
  TppBasicBand::CreatePopupMenu(menu);
  menu->AddAction<TppReportBand>(7, "NewPage", 0, [](TppReportBand& b) { b.SetNewPage(!b.NewPage()); });
}

void TppReportBand::UpdatePopupMenu(TppPopupMenu* menu) {
  TppBasicBand::UpdatePopupMenu(menu);
  // FindItem is called only when a menu was passed.
  if (ui::TMenuItem* i = menu ? menu->FindItem("NewPage") : nullptr) i->Checked = NewPage();
}

void TppGroupBand::CreatePopupMenu(TppPopupMenu*& menu) {
  TppCustomBand::CreatePopupMenu(menu);
  // The Groups item does nothing unless the report's designer is a control. Otherwise it sends the
  // designer a message that carries this band.
  menu->AddAction<TppGroupBand>(7, "Groups", 0, [](TppGroupBand& b) {
    if (auto* designer = dynamic_cast<ui::TControl*>(b.Report() ? b.Report()->ReportDesigner() : nullptr))
      designer->Perform(1130, 5050, reinterpret_cast<intptr_t>(static_cast<cls::TObject*>(&b)));
  });
}

// Adds an item that opens the page setting dialog for the report.
void TppPageStyle::CreatePopupMenu(TppPopupMenu*& menu) {
  TppBasicBand::CreatePopupMenu(menu);
  menu->AddAction<TppPageStyle>(7, "PageSetting", 0, [](TppPageStyle& b) {
    ppShowDesignDialog(&TppCustomPageSettingDialog::StaticClass(), BandLanguageIndex(b), b.Report());
  });
}
