/*
 * Generates report pages. Bands are sorted into per-kind lists, and each page walks those lists
 * from a saved list position and index, letting each band generate until one runs out of space;
 * the page (or, in top-to-bottom columns mode, the column) then ends. Data stepping moves the
 * master pipeline and an optional detail pipeline through records, queuing traversal notices that
 * detail band engines later send or take back. At each page start the engine state and pipeline
 * positions can be stored as fixed-size cache records, so a later request can resume there. The
 * page setting (all, range, list, single, first, last) picks which pages are made and when the run
 * is done.
 */
#include "report/engine/ppEngine.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/process/clock.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppClass.h"
#include "report/engine/ppCustRpt.h"
#include "report/engine/ppDB.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppHorizontalBandEngine.h"
#include "report/engine/ppReport.h"
#include "report/engine/ppVerticalBandEngine.h"
#include "report/model/ppForms.h"
#include "report/model/ppResMgr.h"
#include "report/output/ppDrwCmd.h"

CLS_IMPLEMENT_CLASS(TppEngine)

namespace {

// Each entry is one single-bit value, and its array index picks the cache record byte that stores
// it: byte 16 + index for flags, 22 + index for band states. The order here therefore fixes the
// record layout.
constexpr uint16_t kFlagBits[] = {1, 8, 32, 16, 64, 128};
constexpr uint16_t kStateBits[] = {1, 4, 16, 64, 256, 128, 32, 8, 2};

// Copies in native byte order, so the record needs no alignment.
void PutInt(uint8_t* at, int32_t v) { std::memcpy(at, &v, sizeof v); }
int32_t GetInt(const uint8_t* at) {
  int32_t v = 0;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Position layout: four flag bytes at 0 to 3, the traversal count at 4, Bookmark at 8 and
// CurrentBookmark at 16. The two positions in a record start at 36 and 60.
void PutPosition(uint8_t* at, const TppPipelinePosition& p) {
  at[0] = p.NoRecords;
  at[1] = p.LastRecord;
  at[2] = p.FirstRecord;
  at[3] = p.BookmarkHeld;
  PutInt(at + 4, p.TraversalCount);
  std::memcpy(at + 8, &p.Bookmark, sizeof p.Bookmark);
  std::memcpy(at + 16, &p.CurrentBookmark, sizeof p.CurrentBookmark);
}

TppPipelinePosition GetPosition(const uint8_t* at) {
  TppPipelinePosition p;
  // Any nonzero byte reads as true.
  p.NoRecords = at[0] != 0;
  p.LastRecord = at[1] != 0;
  p.FirstRecord = at[2] != 0;
  p.BookmarkHeld = at[3] != 0;
  p.TraversalCount = GetInt(at + 4);
  std::memcpy(&p.Bookmark, at + 8, sizeof p.Bookmark);
  std::memcpy(&p.CurrentBookmark, at + 16, sizeof p.CurrentBookmark);
  return p;
}

bool IsGroupHeader(TppCustomBand* band) { return cls::ObjectIs<TppGroupHeaderBand>(band); }

}  // namespace

// ---- life ----

TppEngine::TppEngine(TppCustomReport* report) : TppCustomEngine(report) {
  SetCacheRecordSize(ppEngineRecordSize);
  // Pipeline close events reach EventNotify, which frees the kept bookmark.
  EventMask().Include(ciPipelineClose);
  IncludeFlags(TppEngineFlag::efInitialised);
  // ResetState does nothing while a run is generating.
  ResetState();
}

void TppEngine::BeforeDestruction() {
  if (noDataText_) {
    noDataText_->Free();
    noDataText_ = nullptr;
  }
  // Bookmarks are freed while the pipeline pointers are still set, because FreePosition ignores a
  // null pipeline; ReleasePipelines nulls them afterwards.
  FreePosition(masterPipeline_, startPositions_[0]);
  FreePosition(detailPipeline_, startPositions_[1]);
  FreePagePositions();
  FreeKeptBookmark();
  ReleasePipelines();
  for (auto& list : bandLists_) list.clear();
  TppCustomEngine::BeforeDestruction();
}

bool TppEngine::Nested() const {
  TppCustomReport* r = Report();
  // A child report, or any report whose main report is another one, counts as nested.
  return r && (cls::ObjectIs<TppChildReport>(r) || r->MainReport() != r);
}

TppCustomEngine* TppEngine::MainEngine() const {
  TppCustomReport* main = Report() ? Report()->MainReport() : nullptr;
  TppCustomEngine* e = main ? main->Engine() : nullptr;
  // Without a main report engine, this engine serves as its own main engine.
  return e ? e : const_cast<TppEngine*>(this);
}

bool TppEngine::TwoPass() const {
  TppCustomReport* main = Report() ? Report()->MainReport() : nullptr;
  // The pass setting comes from the main report, so nested reports follow it.
  return main && main->PassSetting() == TppPassSettingType::psTwoPass;
}

TppPageDef* TppEngine::PageDef() const {
  // The page's own definition wins over the printer setup's.
  if (TppPageDef* def = Page()->PageDef()) return def;
  return Report() ? Report()->PrinterSetup()->PageDef() : nullptr;
}

TppDetailBand* TppEngine::DetailBand() const {
  return Report() ? cls::ObjectAs<TppDetailBand>(Report()->GetBand(TppBandType::btDetail, 0)) : nullptr;
}

// ---- cache ----

void TppEngine::ResetCache(int32_t pageIndex) {
  FreePagePositions();
  // Negative indexes start at page 0. The records are not rewritten, only their bookmarks are
  // freed.
  FreeRecordBookmarks(std::max(pageIndex, 0), nullptr, false);
}

void TppEngine::FreeRecordBookmarks(int32_t pageIndex, TppDataPipeline* pipeline, bool writeBack) {
  if (!CacheStream()) return;
  constexpr int kBookmarkAt[2] = {44, 68};
  TppDataPipeline* owners[2] = {masterPipeline_, detailPipeline_};
  // Up to the last record in the stream (gaps before a record read as 0).
  for (int32_t page = pageIndex;; ++page) {
    uint8_t record[ppEngineRecordSize];
    // Pre-filled with 0xFF so a page with no record shows up as byte 0 still at 0xFF. A stored
    // record's byte 0 holds OuterBreakDone, which is 0 or 1.
    std::memset(record, 0xFF, sizeof record);
    ReadCacheRecord(page, record);
    if (record[0] == 0xFF) break;
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
      // A null pipeline argument means both owners. Otherwise only the matching owner's bookmarks
      // go.
      if (!owners[i] || (pipeline && owners[i] != pipeline)) continue;
      TppBookmark b = 0;
      // The offsets are position start plus 8: 36 + 8 = 44 for the master and 60 + 8 = 68 for the
      // detail.
      std::memcpy(&b, record + kBookmarkAt[i], sizeof b);
      if (!b) continue;
      owners[i]->FreeBookmark(b);
      std::memset(record + kBookmarkAt[i], 0, sizeof b);
      // 44 - 5 = 39 = 36 + 3 is the BookmarkHeld byte of the same position.
      record[kBookmarkAt[i] - 5] = 0;  // bookmark held
      changed = true;
    }
    if (changed && writeBack) WriteCacheRecord(page, record);
  }
}

void TppEngine::SaveToCache(int32_t pageIndex) {
  // Bytes 3, 34, 35 and any byte not written below stay zero.
  uint8_t record[ppEngineRecordSize] = {};
  record[0] = OuterBreakDone();
  record[1] = columnHeadersDone_;
  record[2] = DataExhausted();
  PutInt(record + 4, listIndex_);
  PutInt(record + 8, listPosition_);
  PutInt(record + 12, ReportBandCount());
  for (size_t i = 0; i < std::size(kFlagBits); ++i)
    record[16 + i] = Flags().Contains(TppEngineFlags::FromBits(kFlagBits[i]));
  for (size_t i = 0; i < std::size(kStateBits); ++i)
    record[22 + i] = State().Contains(TppBandKinds::FromBits(kStateBits[i]));
  record[31] = masterNoticePending_;
  record[32] = detailNoticePending_;
  record[33] = TraversalNoticePending();
  TppPipelinePosition master, detail;
  // Owned page positions move into the record. The record now owns their bookmarks, so they are
  // cleared here without being freed.
  if (pagePositionsHeld_ && pagePositionsOwned_) {
    master = pagePositions_[0];
    detail = pagePositions_[1];
    pagePositions_[0] = pagePositions_[1] = TppPipelinePosition();
    pagePositionsHeld_ = pagePositionsOwned_ = false;
  } else {
    // Positions restored from another record stay that record's.
    master = CurrentPosition(masterPipeline_);
    detail = CurrentPosition(detailPipeline_);
  }
  PutPosition(record + 36, master);
  PutPosition(record + 60, detail);
  // A record written over gives up its bookmarks.
  uint8_t old[ppEngineRecordSize];
  std::memset(old, 0xFF, sizeof old);
  ReadCacheRecord(pageIndex, old);
  // Only an existing record gives up its bookmarks; a page never saved has nothing to free.
  if (old[0] != 0xFF) {
    TppPipelinePosition was[2] = {GetPosition(old + 36), GetPosition(old + 60)};
    FreePosition(masterPipeline_, was[0]);
    FreePosition(detailPipeline_, was[1]);
  }
  WriteCacheRecord(pageIndex, record);
}

void TppEngine::RestoreFromCache(int32_t pageIndex) {
  uint8_t record[ppEngineRecordSize];
  std::memset(record, 0xFF, sizeof record);
  ReadCacheRecord(pageIndex, record);
  // A page with no record leaves all engine state as it is.
  if (record[0] == 0xFF) return;  // no record of that page
  FreePagePositions();
  SetOuterBreakDone(record[0] != 0);
  columnHeadersDone_ = record[1] != 0;
  SetDataExhausted(record[2] != 0);
  listIndex_ = GetInt(record + 4);
  // Keeps the list position a valid band list index; for example, a stored 99 becomes blListCount
  // - 1.
  listPosition_ = std::clamp(GetInt(record + 8), 0, blListCount - 1);
  SetReportBandCount(GetInt(record + 12));
  for (size_t i = 0; i < std::size(kFlagBits); ++i) {
    TppEngineFlags f = TppEngineFlags::FromBits(kFlagBits[i]);
    // Only the flags in kFlagBits are set or cleared; other flags keep their current values. Band
    // states, by contrast, are cleared first and rebuilt.
    if (record[16 + i]) IncludeFlags(f);
    else ExcludeFlags(f);
  }
  ClearState();
  for (size_t i = 0; i < std::size(kStateBits); ++i)
    if (record[22 + i]) IncludeState(TppBandKinds::FromBits(kStateBits[i]));
  masterNoticePending_ = record[31] != 0;
  detailNoticePending_ = record[32] != 0;
  SetTraversalNoticePending(record[33] != 0);
  pagePositions_[0] = GetPosition(record + 36);
  pagePositions_[1] = GetPosition(record + 60);
  // Held but not owned: the record keeps the bookmarks. restoredPositions_ makes the next
  // GeneratePage move the pipelines back to them.
  pagePositionsHeld_ = true;
  pagePositionsOwned_ = false;
  restoredPositions_ = true;
}

void TppEngine::FreePagePositions() {
  // Borrowed positions from a cache record are not freed, because the record still refers to their
  // bookmarks.
  if (pagePositionsOwned_) {
    FreePosition(masterPipeline_, pagePositions_[0]);
    FreePosition(detailPipeline_, pagePositions_[1]);
  }
  pagePositions_[0] = pagePositions_[1] = TppPipelinePosition();
  pagePositionsHeld_ = pagePositionsOwned_ = false;
  restoredPositions_ = false;
}

void TppEngine::FreePosition(TppDataPipeline* pipeline, TppPipelinePosition& position) {
  if (pipeline && position.Bookmark) pipeline->FreeBookmark(position.Bookmark);
  // Only the bookmark fields reset; record flags and counts stay as they were.
  position.Bookmark = 0;
  position.BookmarkHeld = false;
}

void TppEngine::FreeKeptBookmark() {
  if (!keptBookmark_) return;
  TppBookmark b = keptBookmark_;
  // Cleared before freeing, so a re-entrant call finds nothing left to free.
  keptBookmark_ = 0;
  if (masterPipeline_) {
    // The pipeline drops its current record bookmark if it is the one being freed.
    if (masterPipeline_->CurrentRecordBookmark() == b) masterPipeline_->SetCurrentRecordBookmark(0);
    masterPipeline_->FreeBookmark(b);
  }
}

// ---- simple operations ----

bool TppEngine::IsOnePastAvailable() { return AvailablePage() + 1 == AbsolutePageNo(); }

bool TppEngine::GetColumnEnded(int column) {
  // An out-of-range column reads as false; the setters below ignore such columns.
  return column >= 0 && static_cast<size_t>(column) < columnEndedList_.size() && columnEndedList_[column];
}
bool TppEngine::GetColumnBegun(int column) {
  return column >= 0 && static_cast<size_t>(column) < columnBegunList_.size() && columnBegunList_[column];
}
void TppEngine::SetColumnEnded(int column, bool value) {
  if (column >= 0 && static_cast<size_t>(column) < columnEndedList_.size()) columnEndedList_[column] = value;
}
void TppEngine::SetColumnBegun(int column, bool value) {
  if (column >= 0 && static_cast<size_t>(column) < columnBegunList_.size()) columnBegunList_[column] = value;
}

int32_t TppEngine::GetPageBottom() {
  // Throws without a report, since PageDef and the band list both need one.
  if (!Report()) throw EPrintError("TppEngine.GetPageBottom: No Report assigned to this engine.");
  TppPageDef* def = PageDef();
  // Example: height 279400, bottom margin 12700 and one visible 10000-high footer give a bottom of
  // 256700.
  int32_t bottom = def->mmHeight() - def->mmMarginBottom();
  for (int i = 0; i < Report()->BandCount(); ++i) {
    TppBand* b = Report()->Bands(i);
    TppBandType t = b->BandType();
    if ((t == TppBandType::btColumnFooter || t == TppBandType::btFooter) && b->Visible()) bottom -= b->mmHeight();
  }
  return bottom;
}


bool TppEngine::PageNotGenerated() {
  // DoPageRequest runs first so AvailablePage is current. Page 0 always counts as not generated.
  DoPageRequest();
  return AbsolutePageNo() == 0 || AbsolutePageNo() > AvailablePage();
}

void TppEngine::ClosePipelines() {
  FreePagePositions();
  FreeKeptBookmark();
  // Pipelines are copied out before ReleasePipelines empties the lists; the others close in the
  // reverse of their opening order.
  std::vector<TppDataPipeline*> others(otherPipelines_.rbegin(), otherPipelines_.rend());
  TppDataPipeline* master = masterPipeline_;
  TppDataPipeline* detail = detailPipeline_;
  ReleasePipelines();
  if (master) master->Close();
  if (detail) detail->Close();
  for (TppDataPipeline* p : others) p->Close();
}

void TppEngine::ReleasePipelines() {
  // Only master and detail get event notification (see InitPipelines), so only they have it
  // removed.
  for (TppDataPipeline* p : {masterPipeline_, detailPipeline_}) {
    if (!p) continue;
    p->RemoveEventNotify(this);
    RemoveNotify(p);
  }
  for (TppDataPipeline* p : otherPipelines_)
    if (p != masterPipeline_ && p != detailPipeline_) RemoveNotify(p);
  masterPipeline_ = detailPipeline_ = nullptr;
  otherPipelines_.clear();
  masterDetail_ = false;
}

void TppEngine::Stop() {
  // Marks the data as ended without moving any pipeline, giving the same states RecordStep sets at
  // the master's end.
  SetDataExhausted(true);
  IncludeState(TppBandKind::bkSummary | TppBandKind::bkGroupFooter);
}

void TppEngine::PageLimitReached() {
  Stop();
  SetReportFinished(true);
}

void TppEngine::ResetState() {
  // Returns during a run, so state in use is not cleared.
  if (Generating()) return;
  Page()->Clear();
  SetAbsolutePageNo(0);
  SetAbsolutePageCount(0);
  ClearFlags();
  ClearState();
  prepared_ = false;
  SetCountKnown(false);
  firstPassEnded_ = false;
  secondPassStarted_ = false;
  if (Report() && !Nested()) Report()->NotifyReportEngineReset();
}

void TppEngine::Reset(int32_t pageCount) {
  // A count of 0 resets page numbers, flags and states. Any other count only sets the page count
  // and keeps the current page number.
  if (pageCount == 0) {
    SetAbsolutePageNo(0);
    SetAbsolutePageCount(0);
    ClearFlags();
    ClearState();
  } else {
    SetAbsolutePageCount(pageCount);
  }
  Page()->Clear();
  SetCountKnown(false);
  firstPassEnded_ = false;
  secondPassStarted_ = false;
}

void TppEngine::RestorePagePosition() {
  if (!restoredPositions_) return;
  // Put back where the record says; the record keeps its bookmarks.
  PutBackPosition(masterPipeline_, pagePositions_[0]);
  PutBackPosition(detailPipeline_, pagePositions_[1]);
  // Cleared so each restored record is applied once.
  restoredPositions_ = false;
}

// ---- data stepping ----

void TppEngine::RecordStep() {
  SetRecordStepActive(true);
  // A record step leaves header states and enters detail state.
  ExcludeState(TppBandKind::bkHeader | TppBandKind::bkColumnHeader | TppBandKind::bkGroupHeader);
  IncludeState(TppBandKind::bkDetail);
  // Once the data has ended, further steps change nothing but state.
  if (DataExhausted()) return;
  AdvanceRecord();
  if (MasterAtEnd()) {
    SetDataExhausted(true);
    IncludeState(TppBandKind::bkSummary | TppBandKind::bkGroupFooter);
    // TraverseLast brings the master back from Eof onto its last record.
    if (masterPipeline_) masterPipeline_->TraverseLast();
  } else if (State().Contains(TppBandKind::bkGroupFooter)) {
    // A step that entered group footer state is undone, so the record after the break stays
    // unprinted for now.
    StepBack();
  } else {
    // Otherwise the new record's notices wait for the next deferred break step.
    SetTraversalNoticePending(true);
  }
}

void TppEngine::DeferredBreakStep() { DeferredStep(true); }

void TppEngine::DeferredBreakAdvance() { DeferredStep(false); }

void TppEngine::DeferredStep(bool notify) {
  // Nothing is due unless a break was passed or notices are pending.
  if (!OuterBreakDone() && !TraversalNoticePending()) return;
  SetRecordStepActive(false);
  if (OuterBreakDone()) {
    // The record after the break is advanced but not printed yet: a page
    // or column that ends before it prints steps back over it.
    SetOuterBreakDone(false);
    AdvanceRecord();
    SetTraversalNoticePending(true);
    // Group footer state stays once the summary is due.
    if (!State().Contains(TppBandKind::bkSummary)) ExcludeState(TppBandKind::bkGroupFooter);
    IncludeState(TppBandKind::bkGroupHeader | TppBandKind::bkDetail);
  }
  // DeferredBreakAdvance passes false: it moves past the break but leaves the pending flag, so the
  // notices go out later.
  if (notify) {
    SetTraversalNoticePending(false);
    SendTraversalNotices();
  }
  ResetGroupBreakValues();
}

void TppEngine::SendTraversalNotices() {
  // The pending flags become the sent flags, so TakeBackTraversal knows which pipelines to
  // retract.
  bool master = masterNoticePending_;
  bool detail = detailNoticePending_;
  masterNoticePending_ = detailNoticePending_ = false;
  masterNoticeSent_ = master;
  detailNoticeSent_ = detail;
  // Starts a new round. TppDetailBandEngine::StartGeneration compares rounds before and after
  // DeferredBreakStep to learn that notices went out.
  NextTraversalRound();
  if (master && masterPipeline_) masterPipeline_->DoTraversal();
  if (detail && detailPipeline_) detailPipeline_->DoTraversal();
  SendEventNotify(this, ciEngineTraversal, nullptr);
}

void TppEngine::TakeBackTraversal() {
  if (masterNoticeSent_ && masterPipeline_)
    masterPipeline_->SendEventNotify(masterPipeline_, ciEngineTraversalTakenBack, nullptr);
  if (detailNoticeSent_ && detailPipeline_)
    detailPipeline_->SendEventNotify(detailPipeline_, ciEngineTraversalTakenBack, nullptr);
  SendEventNotify(this, ciEngineTraversalTakenBack, nullptr);
  // The sent notices become pending again, so the next deferred break step resends the same ones.
  masterNoticePending_ = masterNoticeSent_;
  detailNoticePending_ = detailNoticeSent_;
  masterNoticeSent_ = detailNoticeSent_ = false;
  SetTraversalNoticePending(true);
}

// ---- pipelines ----

void TppEngine::OpenPipeline(TppDataPipeline* pipeline) {
  pipeline->Open();
  // A pipeline that stays inactive after Open cancels the job, with its user name in the message.
  if (pipeline->Active()) return;
  Report()->CancelJob(std::make_exception_ptr(EPrintError(ppLoadStr(40) + ": " + pipeline->UserName())));
}

void TppEngine::InitPipelines() {
  TppCustomReport* r = Report();
  // The page records' bookmarks go back to the pipelines that made them.
  TppDetailBand* detailBand = DetailBand();
  // Stored bookmarks are freed and written back only when the band's pipeline changed since the
  // last run.
  if (masterPipeline_ && masterPipeline_ != r->DataPipeline()) FreeRecordBookmarks(0, masterPipeline_, true);
  if (detailPipeline_ && detailPipeline_ != (detailBand ? detailBand->DataPipeline() : nullptr))
    FreeRecordBookmarks(0, detailPipeline_, true);
  FreePagePositions();
  FreeKeptBookmark();
  ReleasePipelines();
  if (TppDataPipeline* master = r->DataPipeline()) {
    masterPipeline_ = master;
    AddNotify(master);
    master->AddEventNotify(this);
    OpenPipeline(master);
    // Only a top-level report keeps a bookmark at the master's starting record and makes it the
    // current record bookmark.
    if (!Nested()) {
      keptBookmark_ = master->GetBookmark();
      master->SetCurrentRecordBookmark(keptBookmark_);
    }
    master->TraverseFirst();
    masterNoticePending_ = true;
  }
  TppDataPipeline* dp = detailBand ? detailBand->DataPipeline() : nullptr;
  // A detail band on the master's own pipeline has no separate detail pipeline, so the run is not
  // master-detail.
  if (dp && dp != masterPipeline_) {
    detailPipeline_ = dp;
    AddNotify(dp);
    dp->AddEventNotify(this);
    OpenPipeline(dp);
    dp->TraverseFirst();
    detailNoticePending_ = true;
  }
  // efNoData follows HasData for the freshly opened master.
  if (HasData()) ExcludeFlags(TppEngineFlag::efNoData);
  else IncludeFlags(TppEngineFlag::efNoData);
  // Pipelines of data-aware components are collected once each. They are opened and watched for
  // removal but get no event notification.
  for (int i = 0; i < r->BandCount(); ++i) {
    TppBand* band = r->Bands(i);
    for (int j = 0; j < band->ObjectCount(); ++j) {
      TppComponent* c = band->Objects(j);
      TppDataPipeline* p = c->IsDataAware() ? c->DataPipeline() : nullptr;
      if (!p || p == masterPipeline_ || p == detailPipeline_) continue;
      if (std::find(otherPipelines_.begin(), otherPipelines_.end(), p) != otherPipelines_.end()) continue;
      OpenPipeline(p);
      AddNotify(p);
      otherPipelines_.push_back(p);
    }
  }
}

TppPipelinePosition TppEngine::CurrentPosition(TppDataPipeline* pipeline) {
  TppPipelinePosition p;
  // A null pipeline gives a default position with no bookmark.
  if (!pipeline) return p;
  p.NoRecords = pipeline->NoRecords();
  p.LastRecord = pipeline->LastRecord();
  p.FirstRecord = pipeline->FirstRecord();
  // A new bookmark is taken only from an active pipeline; the caller then owns it and releases it
  // with FreePosition.
  p.Bookmark = pipeline->Active() ? pipeline->GetBookmark() : 0;
  p.BookmarkHeld = p.Bookmark != 0;
  p.TraversalCount = pipeline->TraversalCount();
  p.CurrentBookmark = pipeline->CurrentRecordBookmark();
  return p;
}

void TppEngine::PutBackPosition(TppDataPipeline* pipeline, const TppPipelinePosition& position) {
  if (!pipeline || !pipeline->Active()) return;
  // A pipeline that had no place (closed, or without records) keeps the
  // one it has; only its emptiness is put back.
  if (!position.BookmarkHeld) {
    if (position.NoRecords) pipeline->SetRecordFlags(ppNoRecords);
    return;
  }
  // The three record flags travel with the bookmark so the pipeline's first/last/empty state is
  // restored exactly.
  uint8_t flags = (position.FirstRecord ? ppFirstRecord : 0) | (position.LastRecord ? ppLastRecord : 0) |
                  (position.NoRecords ? ppNoRecords : 0);
  pipeline->RestoreTraversal(position.Bookmark, position.TraversalCount, flags);
}

bool TppEngine::HasData() {
  // A cancelled run counts as having no data.
  if (Cancelled()) return false;
  // A report without a master pipeline still prints its bands once.
  if (!masterPipeline_) return true;
  if (masterPipeline_->NoRecords()) return false;
  // An inactive master without the no-records flag counts as having data.
  if (!masterPipeline_->Active()) return true;
  return !masterPipeline_->Eof();
}

// ---- record stepping ----

void TppEngine::AdvanceRecord() {
  // Without master-detail, each step moves the master, and the detail (if any) also gets a notice.
  if (!masterDetail_) {
    if (!masterPipeline_) return;
    masterPipeline_->TraverseNext();
    masterNoticePending_ = true;
    detailNoticePending_ = detailPipeline_ != nullptr;
    FindGroupBreaks(masterPipeline_);
    return;
  }
  // Example: master A with details a1 and a2. From a1 the step goes to a2; from a2 it moves the
  // master to B and restarts the detail at its first record.
  bool detailLeft = !detailPipeline_->LastRecord() && !detailPipeline_->NoRecords();
  if (detailLeft) {
    detailPipeline_->TraverseNext();
    detailNoticePending_ = true;
    // A detail step that ran past its end falls through to advance the master.
    if (!detailPipeline_->Eof()) {
      FindGroupBreaks(detailPipeline_);
      return;
    }
  } else if (masterPipeline_->LastRecord() || masterPipeline_->NoRecords()) {
    // Neither has records left: the master reaches its end, so the groups
    // break and the data end (standing still would repeat the last record).
    masterPipeline_->TraverseNext();
    masterNoticePending_ = true;
    FindGroupBreaks(masterPipeline_);
    return;
  }
  masterPipeline_->TraverseNext();
  masterNoticePending_ = detailNoticePending_ = true;
  detailPipeline_->TraverseFirst();
  FindGroupBreaks(masterPipeline_);
}

void TppEngine::StepPipelineBack(TppDataPipeline* pipeline) {
  // From Eof the step lands on the last record, since stepping prior from past the end would skip
  // it.
  if (pipeline->Eof()) pipeline->TraverseLast();
  else pipeline->TraversePrior();
}

bool TppEngine::StepBack() {
  // Inside master-detail, the detail steps back first. Only at its first record does the master
  // step back, and the detail then goes to its last record so the pair matches the record before.
  if (masterDetail_ && !detailPipeline_->FirstRecord() && !detailPipeline_->NoRecords()) {
    StepPipelineBack(detailPipeline_);
  } else if (masterPipeline_ && !masterPipeline_->FirstRecord() && !masterPipeline_->NoRecords()) {
    StepPipelineBack(masterPipeline_);
    if (masterDetail_) detailPipeline_->TraverseLast();
  } else {
    // False at the very first record: nothing moved.
    return false;
  }
  return true;
}

bool TppEngine::MasterAtEnd() { return masterPipeline_ && masterPipeline_->Eof(); }

// ---- notices ----

void TppEngine::Notify(TppCommunicator* communicator, uint8_t operation) {
  TppCustomEngine::Notify(communicator, operation);
  // Only removals of a communicator are handled here.
  if (operation != ppopRemove || !communicator) return;
  auto* pipeline = cls::ObjectAs<TppDataPipeline>(communicator);
  if (!pipeline) return;
  int which = pipeline == masterPipeline_ ? 0 : pipeline == detailPipeline_ ? 1 : -1;
  if (which >= 0) {
    // Its bookmarks go while it can still free them.
    FreeRecordBookmarks(0, pipeline, true);
    FreePosition(pipeline, startPositions_[which]);
    // Page positions free their bookmarks only if owned; they are cleared in any case.
    if (pagePositionsOwned_) FreePosition(pipeline, pagePositions_[which]);
    pagePositions_[which] = TppPipelinePosition();
    if (which == 0) {
      FreeKeptBookmark();
      masterPipeline_ = nullptr;
    } else {
      detailPipeline_ = nullptr;
    }
    // Losing either pipeline ends master-detail stepping.
    masterDetail_ = false;
  }
  // Other pipelines are dropped from the list whichever pipeline went.
  otherPipelines_.erase(std::remove(otherPipelines_.begin(), otherPipelines_.end(), pipeline), otherPipelines_.end());
}

void TppEngine::EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) {
  TppCustomEngine::EventNotify(sender, eventId, params);
  // Closing the master frees the kept bookmark while the master can still release it.
  if (eventId == ciPipelineClose && sender && sender == masterPipeline_) FreeKeptBookmark();
}

// ---- band lists ----

void TppEngine::SortBands() {
  for (auto& list : bandLists_) list.clear();
  lastBand_ = nullptr;
  TppCustomReport* r = Report();
  // A report with no bands gets its default bands before sorting.
  if (r->BandCount() == 0) r->CreateDefaultBands();
  r->SortBands();
  for (int i = 0; i < r->BandCount(); ++i) {
    auto* band = cls::ObjectAs<TppCustomBand>(r->Bands(i));
    if (!band) continue;
    TppBandKinds k = band->GetKindFlag();
    int list = -1;
    // A band whose kind set holds several kinds lands in the first list tested in this order.
    // Header bands split into page style and page band lists by class.
    if (k.Contains(TppBandKind::bkTitle)) list = blTitle;
    else if (k.Contains(TppBandKind::bkGroupHeader)) list = blGroupHeader;
    else if (k.Contains(TppBandKind::bkHeader) && cls::ObjectIs<TppPageStyle>(band)) list = blPageStyle;
    else if (k.Contains(TppBandKind::bkHeader) && cls::ObjectIs<TppPageBand>(band)) list = blHeader;
    else if (k.Contains(TppBandKind::bkColumnHeader)) list = blColumnHeader;
    else if (k.Contains(TppBandKind::bkDetail)) list = blDetail;
    else if (k.Contains(TppBandKind::bkGroupFooter)) list = blGroupFooter;
    else if (k.Contains(TppBandKind::bkColumnFooter)) list = blColumnFooter;
    else if (k.Contains(TppBandKind::bkFooter)) list = blFooter;
    else if (k.Contains(TppBandKind::bkSummary)) list = blSummary;
    if (list >= 0) bandLists_[list].push_back(band);
  }
  // lastBand_ is how GenerateBandList notices that the final band printed after the data ended.
  lastBand_ = cls::ObjectAs<TppCustomBand>(r->LastBand());
}

// ---- a run ----

void TppEngine::Generate(TppPageRequest* request) {
  // A call during a run is ignored.
  if (Generating()) return;
  SetRunUnderWay(true);
  // Clears the run flags on every exit, including exceptions from generation.
  struct RunEnd {
    TppEngine* e;
    ~RunEnd() {
      e->restoredPositions_ = false;
      e->SetRunUnderWay(false);
    }
  } runEnd{this};
  if (request) pageRequest_.Assign(request);
  else pageRequest_.Clear();
  // Earlier start positions are freed before the pipelines' current places are taken. They are put
  // back at the end, so a run leaves the pipelines where it found them.
  FreePosition(Report()->DataPipeline(), startPositions_[0]);
  FreePosition(DetailBand() ? DetailBand()->DataPipeline() : nullptr, startPositions_[1]);
  startPositions_[0] = CurrentPosition(Report()->DataPipeline());
  TppDetailBand* detail = DetailBand();
  startPositions_[1] = CurrentPosition(detail ? detail->DataPipeline() : nullptr);
  ResumeNestedPositions();

  // A two-pass main report without a known page count first makes every page to count them, then
  // makes the requested pages. Example: a request for page 5 first generates all pages, then page
  // 5.
  bool twoPassFirst = TwoPass() && !cls::ObjectIs<TppChildReport>(Report()) &&
                      (!Flags().Contains(TppEngineFlag::efInitialised) || !CountKnown());
  if (twoPassFirst) {
    TppPageSettingType setting = pageRequest_.PageSetting();
    pageRequest_.SetPageSetting(TppPageSettingType::psAll);
    GeneratePages();
    pageRequest_.SetPageSetting(setting);
    // The second run is skipped if the first one was cancelled.
    if (!Cancelled()) GeneratePages();
  } else {
    GeneratePages();
  }
  KeepNestedPositions();
  PutBackPosition(Report()->DataPipeline(), startPositions_[0]);
  PutBackPosition(detail ? detail->DataPipeline() : nullptr, startPositions_[1]);
  FreePosition(Report()->DataPipeline(), startPositions_[0]);
  FreePosition(detail ? detail->DataPipeline() : nullptr, startPositions_[1]);
}

// A report printed inside a subreport makes its pages one request at a
// time: each request goes on from where the last page left the data.
void TppEngine::ResumeNestedPositions() {
  // Positions from a cache record win over the kept ones.
  if (!Nested() || !pagePositionsHeld_ || restoredPositions_) return;
  PutBackPosition(masterPipeline_, pagePositions_[0]);
  PutBackPosition(detailPipeline_, pagePositions_[1]);
  FreePagePositions();
}

void TppEngine::KeepNestedPositions() {
  // Positions already held are not replaced, so the first kept place survives until resumed.
  if (!Nested() || pagePositionsHeld_) return;
  pagePositions_[0] = CurrentPosition(masterPipeline_);
  pagePositions_[1] = CurrentPosition(detailPipeline_);
  pagePositionsHeld_ = pagePositionsOwned_ = true;
}

void TppEngine::InitGeneration() {
  // An already initialised engine only checks for no data.
  if (Flags().Contains(TppEngineFlag::efInitialised)) {
    if (!HasData()) StartNoData();
    return;
  }
  TppCustomReport* r = Report();
  bool nested = Nested();
  // Prepare notifications and band preparation run once until prepared_ is cleared, for instance
  // by StartNoData.
  if (!nested && !prepared_) r->NotifyReportPrepare();
  InitPipelines();
  // A cancelled run marks the master as empty so HasData reports no data.
  if (Cancelled() && masterPipeline_) masterPipeline_->SetRecordFlags(ppNoRecords);
  if (!nested && !prepared_) {
    r->PrepareBandsAndGroups();
    prepared_ = true;
  }
  r->FinishBandsAndGroups();
  ClearState();
  ClearFlags();
  DoStartGeneration();
  firstPassStarted_ = firstPassEnded_ = secondPassStarted_ = secondPassEnded_ = false;
  SetCountKnown(false);
  SetUsedHeight(0);
  SetDataExhausted(false);
  masterNoticePending_ = detailNoticePending_ = false;
  SetOuterBreakDone(false);
  SetTraversalNoticePending(false);
  columnHeadersDone_ = false;
  // Master-detail stepping needs both pipelines.
  masterDetail_ = masterPipeline_ && detailPipeline_;
  if (noDataText_) {
    noDataText_->Free();
    noDataText_ = nullptr;
  }
  if (!HasData()) StartNoData();
  // The first record's notices are pending from the start, one for each open pipeline.
  SetTraversalNoticePending(true);
  masterNoticePending_ = masterPipeline_ != nullptr;
  detailNoticePending_ = detailPipeline_ != nullptr;
  SetNewPageRequested(false);
  ResetGroups();
  ChooseGroups();
  SortBands();
  for (int i = 0; i < r->BandCount(); ++i) r->Bands(i)->InitGeneration();
  IncludeState(TppBandKind::bkGroupHeader);
  TppCustomReport* main = r->MainReport();
  // A nested report takes its main engine's print time, so all its pages show one time.
  if (nested && main && main->Engine() && main->Engine() != this)
    SetPrintDateTime(main->Engine()->PrintDateTime());
  else
    SetPrintDateTime(win::Now());
  IncludeFlags(TppEngineFlag::efInitialised | TppEngineFlag::efFirstPass);
  SetReportBandCount(0);
  SetPageBandCount(0);
  SetAbsolutePageNo(0);
  SetAbsolutePageCount(0);
  TppDetailBand* detail = DetailBand();
  // Columns mode means two or more columns filled top to bottom; left-to-right columns use the
  // horizontal band engine instead.
  columnsMode_ = ppColumnCount(r) >= 2 && detail && detail->ColumnTraversal() == ctTopToBottom;
  IncludeState(TppBandKind::bkTitle);
  listPosition_ = blTitle;
  listIndex_ = 0;
  // Stores the start position of page 1.
  SavePagePosition();
  lastGeneratedPage_ = 0;
  columnBegunList_.assign(static_cast<size_t>(r->Columns()), false);
  columnEndedList_.assign(static_cast<size_t>(r->Columns()), false);
}

void TppEngine::GeneratePages() {
  SetDone(false);
  SetCancelled(false);
  SetReportFinished(false);
  InitGeneration();
  Report()->NotifyGenerationStart();
  SetInitialPage();
  while (!Done() && !Cancelled()) {
    SetUsedHeight(0);
    // The pass flag is chosen anew for each page: second pass once a two-pass run knows its page
    // count, first pass otherwise.
    ExcludeFlags(TppEngineFlag::efFirstPass | TppEngineFlag::efSecondPass);
    if (TwoPass() && CountKnown()) IncludeFlags(TppEngineFlag::efSecondPass);
    else IncludeFlags(TppEngineFlag::efFirstPass);
    if (Flags().Contains(TppEngineFlag::efFirstPass) && !firstPassStarted_) {
      firstPassStarted_ = true;
      Report()->DoOnStartFirstPass();
    }
    if (Flags().Contains(TppEngineFlag::efSecondPass) && !secondPassStarted_) {
      secondPassStarted_ = true;
      Report()->DoOnStartSecondPass();
    }
    GeneratePage();
    // The end-of-pass events fire once, on the last page of each pass.
    if (CountKnown() && AbsolutePageNo() == AbsolutePageCount()) {
      if (Flags().Contains(TppEngineFlag::efFirstPass) && !firstPassEnded_) {
        firstPassEnded_ = true;
        Report()->DoOnEndFirstPass();
        ExcludeFlags(TppEngineFlag::efFirstPass);
      } else if (Flags().Contains(TppEngineFlag::efSecondPass) && !secondPassEnded_) {
        secondPassEnded_ = true;
        Report()->DoOnEndSecondPass();
        ExcludeFlags(TppEngineFlag::efSecondPass);
      }
    }
    NextPage();
    Report()->ProcessMessages();
  }
}

// ---- which pages ----

bool TppEngine::NextListedPage(int32_t& page) {
  cls::TStringList* list = pageRequest_.PageList();
  // Entries that are not numbers, lie outside 1 to INT32_MAX, or exceed a known page count are
  // skipped.
  while (listCursor_ < list->Count()) {
    int64_t value = 0;
    bool number = cls::TryStrToInt(cls::Trim(list->Strings(listCursor_)), value);
    bool valid = number && value >= 1 && value <= INT32_MAX && (!CountKnown() || value <= AbsolutePageCount());
    if (!valid) {
      ++listCursor_;
      continue;
    }
    pageRequest_.SetPageRequested(static_cast<int32_t>(value));
    // A page beyond the next one is read again once the pages before it exist.
    if (value <= static_cast<int64_t>(AbsolutePageCount()) + 1) ++listCursor_;
    page = static_cast<int32_t>(value);
    return true;
  }
  return false;
}

void TppEngine::SetInitialPage() {
  DoPageRequest();
  int32_t available = AvailablePage();
  int32_t page = 1;
  using enum TppPageSettingType;
  switch (pageRequest_.PageSetting()) {
    case psAll:
    case psFirstPage:
    case psPageRange:
      page = 1;
      break;
    case psPageList:
      listCursor_ = 0;
      if (!NextListedPage(page)) {
        SetDone(true);
        return;
      }
      break;
    case psSinglePage:
      if (CountKnown() && pageRequest_.PageRequested() > AbsolutePageCount())
        pageRequest_.SetPageRequested(AbsolutePageCount());
      if (pageRequest_.PageRequested() < 1) pageRequest_.SetPageRequested(1);
      page = pageRequest_.PageRequested();
      break;
    case psLastPage:
      page = CountKnown() ? AbsolutePageCount() : available + 1;
      break;
  }
  // The start page is kept within 1 and one past the last made page. Example: a single-page
  // request for 9 with 6 pages known gives 6; the last page with an unknown count and 4 available
  // gives 5.
  SetAbsolutePageNo(std::max(1, std::min(page, available + 1)));
}

void TppEngine::NextPage() {
  if (Done()) return;
  DoPageRequest();
  int32_t available = AvailablePage();
  int32_t page = AbsolutePageNo();
  using enum TppPageSettingType;
  switch (pageRequest_.PageSetting()) {
    case psAll:
    case psPageRange:
      // All and range stop only when the report has finished.
      if (ReportFinished()) SetDone(true);
      else ++page;
      break;
    case psPageList:
      if (!NextListedPage(page)) SetDone(true);
      break;
    case psSinglePage:
      // A single page is done once the requested page is reached and complete; otherwise the run
      // keeps making pages toward it.
      if (pageRequest_.PageRequested() <= page) SetDone(PageComplete());
      if (!Done()) {
        if (CountKnown() && pageRequest_.PageRequested() > AbsolutePageCount())
          pageRequest_.SetPageRequested(AbsolutePageCount());
        if (pageRequest_.PageRequested() < 1) pageRequest_.SetPageRequested(1);
        page = pageRequest_.PageRequested();
      }
      break;
    case psFirstPage:
      if (page >= 1) SetDone(true);
      break;
    case psLastPage:
      // The last page is done only when the report finished on a complete page.
      if (ReportFinished()) SetDone(PageComplete());
      else ++page;
      break;
  }
  if (Done()) return;
  // Example: with 3 pages available, page 7 becomes 4 while the count is unknown, or 3 once it is
  // known.
  if (available + 1 < page) page = CountKnown() ? available : available + 1;
  SetAbsolutePageNo(std::max(1, page));
}

void TppEngine::CheckDone() {
  int32_t page = AbsolutePageNo();
  using enum TppPageSettingType;
  switch (pageRequest_.PageSetting()) {
    case psAll:
    case psPageRange:
    case psLastPage:
      // Checked after each page is sent: the run ends on the final complete page.
      if (ReportFinished() && PageComplete() && page == AbsolutePageCount()) SetDone(true);
      break;
    case psPageList: {
      cls::TStringList* list = pageRequest_.PageList();
      bool valid = false;
      if (listCursor_ < list->Count()) {
        int64_t value = 0;
        valid = cls::TryStrToInt(cls::Trim(list->Strings(listCursor_)), value) && value >= 1 && value <= INT32_MAX &&
                (!CountKnown() || value <= AbsolutePageCount());
      }
      // A list is done when the cursor's entry is missing or invalid.
      if (!valid) SetDone(true);
      break;
    }
    case psSinglePage:
      if (pageRequest_.PageRequested() <= page && PageComplete()) SetDone(true);
      break;
    case psFirstPage:
      if (page >= 1 && PageComplete()) SetDone(true);
      break;
  }
}

// ---- one page ----

void TppEngine::GeneratePage() {
  DoStartPage();
  RestorePagePosition();
  // A page inside a section goes on from the saved list position without page headers or titles.
  if (Flags().Intersects(TppEngineFlag::efSectionPending | TppEngineFlag::efSectionGenerating)) {
    ResetPage();
    SetNewPageRequested(false);
    GenerateBands(listPosition_, listIndex_);
    return;
  }
  StartPage();
  // Except when continuing group footers, the page starts by moving past any pending break without
  // sending notices.
  if (listPosition_ != blGroupFooter) {
    DeferredBreakAdvance();
    ResetGroupBreakValues();
  }
  switch (listPosition_) {
    case blHeader:
    case blTitle:
    case blColumnHeader:
    case blDetail:
    case blGroupHeader:
      // Positions before the group footers restart at the group headers, so the headers reprint on
      // the new page.
      listPosition_ = blGroupHeader;
      listIndex_ = 0;
      break;
    case blGroupFooter:
      // In columns mode, group footers are continued when the column starts, in GenerateBands.
      if (!columnsMode_) ContinueGroupFooters();
      break;
    default:
      break;
  }
  GenerateBands(listPosition_, listIndex_);
}

void TppEngine::StartPage() {
  SetNewPageRequested(false);
  // The header bands below move the list position; it is restored afterwards.
  int savedPosition = listPosition_, savedIndex = listIndex_;
  ResetPage();
  if (!pageEnded_) {
    IncludeState(TppBandKind::bkHeader);
    GenerateBandList(blPageStyle, 0, false);
    ExcludeState(TppBandKind::bkHeader);
  }
  if (State().Contains(TppBandKind::bkTitle)) {
    listPosition_ = blTitle;
    GenerateBandList(blTitle, 0, true);
    // Title state stays while the title has not fitted on this page.
    if (!pageEnded_) ExcludeState(TppBandKind::bkTitle);
  }
  if (!pageEnded_) {
    IncludeState(TppBandKind::bkHeader);
    listPosition_ = blHeader;
    GenerateBandList(blHeader, 0, true);
  }
  listPosition_ = savedPosition;
  listIndex_ = savedIndex;
  std::fill(columnBegunList_.begin(), columnBegunList_.end(), false);
  std::fill(columnEndedList_.begin(), columnEndedList_.end(), false);
}

void TppEngine::ResetPage() {
  TppCustomReport* r = Report();
  // The detail band's count restarts on each page.
  if (TppDetailBand* detail = DetailBand()) detail->SetCount(0);
  bool firstPage = AbsolutePageNo() == 1;
  if (firstPage) SendEventNotify(this, ciEngineReportStart, nullptr);
  r->DoOnStartPage();
  if (firstPage) IncludeState(TppBandKind::bkDetail);
  TppPageDef* def = PageDef();
  // The page rect starts with zero height at the top margin.
  SetPageRect(def->mmMarginLeft(), def->mmMarginTop(), def->GetPrintableWidth(), def->mmMarginTop());
  SetFirstDetail(false);
  columnHeadersDone_ = false;
  columnCounter_ = 0;
  columnTop_ = 0;
  pageEnded_ = false;
  SetPageBandCount(1);
  // While the count is unknown, it grows with the page number, and group page numbers follow it.
  if (!CountKnown() && AbsolutePageNo() > AbsolutePageCount()) {
    SetAbsolutePageCount(AbsolutePageNo());
    UpdateGroupPageNumbers();
  }
  Page()->Clear();
  SetPageComplete(false);
  pageBreakNo_ = PageNoGroup() ? PageNoGroup()->BreakNo() : 0;
  DescribePage();
  SetPageComplete(PageCompleteRule());
  // Bands draw only on complete pages; other pages are made for calculation.
  for (int i = 0; i < r->BandCount(); ++i) r->Bands(i)->SetDrawPage(PageComplete());
}

bool TppEngine::PageCompleteRule() {
  TppCustomReport* main = Report()->MainReport();
  TppCustomEngine* mainEngine = MainEngine();
  bool twoPass = TwoPass();
  int32_t page = AbsolutePageNo();
  bool complete = false;
  // In the first pass a page is complete in a single-pass run or when it is the requested page. In
  // the second pass it is complete whenever the run is two-pass.
  if (mainEngine->Flags().Contains(TppEngineFlag::efFirstPass))
    complete = !twoPass || pageRequest_.PageRequested() == page;
  else if (mainEngine->Flags().Contains(TppEngineFlag::efSecondPass))
    complete = twoPass;
  // A main report whose publisher caches pages takes every complete page.
  if (complete && main && main->Publisher()->CachePages()) return true;
  using enum TppPageSettingType;
  switch (pageRequest_.PageSetting()) {
    case psPageList:
    case psSinglePage:
      return pageRequest_.PageRequested() == page;
    case psFirstPage:
      return page == 1;
    case psLastPage:
      return CountKnown() && page == AbsolutePageCount();
    case psAll:
    case psPageRange:
      return complete;
  }
  return complete;
}

void TppEngine::GenerateBands(int position, int index) {
  listPosition_ = position;
  listIndex_ = index;
  bool firstTurn = true;
  while (listPosition_ <= blGroupFooter && !pageEnded_ && !Cancelled() &&
         (firstTurn || !Flags().Contains(TppEngineFlag::efSectionPending))) {
    firstTurn = false;
    // At a column's start, StartColumn places the column. Then continued group footers, or
    // reprinted group headers before details, run first.
    if (columnsMode_ && (columnEnded_ || columnCounter_ == 0)) {
      columnEnded_ = false;
      int savedPosition = listPosition_, savedIndex = listIndex_;
      StartColumn();
      listPosition_ = savedPosition;
      listIndex_ = savedIndex;
      if (listPosition_ == blGroupFooter) {
        ContinueGroupFooters();
      } else if (listPosition_ == blGroupHeader || listPosition_ == blDetail) {
        GenerateBandList(blGroupHeader, 0, true);
        listPosition_ = blDetail;
        listIndex_ = 0;
      }
    }
    if (!(columnsMode_ && columnEnded_) && !pageEnded_ && listPosition_ <= blGroupFooter) {
      GenerateBandList(listPosition_, listIndex_, true);
      // In columns mode a column end stops the step, otherwise a page end does.
      bool goOn = columnsMode_ ? !columnEnded_ : !pageEnded_;
      if (goOn) {
        // After the group footers the walk returns to the group headers, or goes on to the summary
        // once the data has ended.
        if (listPosition_ == blGroupFooter) listPosition_ = DataExhausted() ? blSummary : blGroupHeader;
        else ++listPosition_;
        listIndex_ = 0;
      }
    }
    Report()->ProcessMessages();
  }
  // The summary runs on this page only if it was not ended.
  if (!pageEnded_ && !Cancelled() && DataExhausted()) {
    listPosition_ = blSummary;
    GenerateBandList(blSummary, 0, true);
  }
  if (!pageEnded_ && !Cancelled()) {
    if (columnsMode_) EndColumn();
    else EndPage();
  }
}

void TppEngine::GenerateBandList(int position, int first, bool keepPosition) {
  const std::vector<TppCustomBand*> bands = bandLists_[position];
  int index = std::max(0, first);
  bool ranOut = false;
  while (static_cast<size_t>(index) < bands.size() && !ranOut && !Cancelled()) {
    TppCustomBand* band = bands[static_cast<size_t>(index)];
    currentBand_ = band;
    // From the second column on, a detail band is measured from used height 0. Used height then
    // keeps its earlier value unless the band's bottom rose above the previous bottom. Example: u0
    // 8000, b0 5000, b1 6000 leaves 8000.
    bool columnsCase = columnsMode_ && band->BandType() == TppBandType::btDetail && columnCounter_ >= 2;
    int32_t b0 = PageRect().Bottom, u0 = UsedHeight();
    if (columnsCase) SetUsedHeight(0);
    band->Generate();
    if (Cancelled()) break;
    int32_t spaceUsed = band->GetSpaceUsed();
    if (GetNewPageRequested()) {
      SetNewPageRequested(true);
    } else if (IsGroupHeader(band)) {
      auto* header = static_cast<TppGroupHeaderBand*>(band);
      if (header->Group() && !header->Group()->ReprintOnSubsequentPage() && spaceUsed >= 1)
        SetNewPageRequested(true);
    } else if ((position < blHeader || position > blColumnHeader) && spaceUsed >= 1) {
      SetNewPageRequested(true);
    }
    if (columnsCase) {
      int32_t b1 = PageRect().Bottom;
      SetUsedHeight(b1 >= b0 ? u0 : u0 + b0 - b1);
    } else if (PageRect().Bottom > UsedHeight()) {
      SetUsedHeight(PageRect().Bottom);
    }
    if (band->GetOutOfSpace()) {
      // The index stays on the band that ran out, so the next page resumes with it.
      ranOut = true;
      KeepGroupTogether(band);
    } else {
      // The report is finished when the last band has printed after the data ended.
      if (DataExhausted() && band == lastBand_) SetReportFinished(true);
      ++index;
    }
    Report()->ProcessMessages();
  }
  if (Cancelled()) return;  // the current band stays set
  // Header states end once all group headers fitted.
  if (position == blGroupHeader && !ranOut)
    ExcludeState(TppBandKind::bkTitle | TppBandKind::bkHeader | TppBandKind::bkColumnHeader);
  // An empty list stores index 0.
  if (keepPosition) listIndex_ = ranOut ? index : std::max(0, static_cast<int>(bands.size()) - 1);
  // EndPage sets footer state before generating footers, so a footer running out of space does not
  // end the page again.
  if (ranOut && !State().Contains(TppBandKind::bkFooter)) {
    if (columnsMode_) EndColumn();
    else EndPage();
  }
  currentBand_ = nullptr;
}

void TppEngine::GenerateColumnBands(int position) {
  // The current band is saved and restored around the nested list.
  TppCustomBand* current = currentBand_;
  GenerateBandList(position, 0, false);
  currentBand_ = current;
}

// ---- page end ----

void TppEngine::EndPage() {
  // Set first, so the GenerateBands loop stops after this.
  pageEnded_ = true;
  // In columns mode, EndColumn saves the position instead.
  if (!columnsMode_) SavePagePosition();
  lastGeneratedPage_ = AbsolutePageNo();
  // A pending notice means a record was advanced but not printed; stepping back lets the next page
  // take it again.
  if (!columnsMode_ && TraversalNoticePending()) StepBack();
  EndPageBands();
  // Footers are skipped inside sections and while footer state is already on.
  if (!State().Contains(TppBandKind::bkFooter) &&
      !Flags().Intersects(TppEngineFlag::efSectionGenerating | TppEngineFlag::efSectionFinished)) {
    IncludeState(TppBandKind::bkFooter);
    GenerateBandList(blFooter, 0, false);
  }
  DoEndPage();
  if (!Nested()) UpdateOutline();
  // The first pass ends with the data ended and the report finished; the page count is then known.
  if (Flags().Contains(TppEngineFlag::efFirstPass) && DataExhausted() && ReportFinished()) {
    SetCountKnown(true);
    SendEventNotify(this, ciEngineReportEnd, nullptr);
    if (!Nested() && prepared_) Report()->NotifyBandsBeforeGeneration();
  }
  // The last page of a known count, once complete, drops headers and footers not meant for it.
  if (CountKnown() && AbsolutePageNo() == AbsolutePageCount() && PageComplete()) AdjustLastPage();
  if (!HasData() && UsedHeight() != 0) {
    HandleNoData();
    if (noDataText_) {
      noDataText_->SetPage(Page());
      // The no-data text is handed to the page and no longer referenced here.
      noDataText_ = nullptr;
    }
  }
  DoBeforeSendPage();
  DescribePage();
  DoSendPage();
  // Done is decided after the page was sent.
  CheckDone();
  DoAfterSendPage();
  ExcludeState(TppBandKind::bkFooter);
}

void TppEngine::UpdateOutline() {
  if (TppCustomReport* r = Report()) r->UpdateOutline();
}

void TppEngine::EndPageBands() {
  TppCustomReport* r = Report();
  for (int i = 0; i < r->BandCount(); ++i) r->Bands(i)->EndPage();
}

void TppEngine::SavePagePosition() {
  // A top-level report stops saving once either engine knows the count.
  if (!Nested() && (CountKnown() || MainEngine()->CountKnown())) return;
  // The previous owned positions free their bookmarks before being replaced.
  if (pagePositionsOwned_) {
    FreePosition(masterPipeline_, pagePositions_[0]);
    FreePosition(detailPipeline_, pagePositions_[1]);
  }
  pagePositions_[0] = CurrentPosition(masterPipeline_);
  pagePositions_[1] = CurrentPosition(detailPipeline_);
  pagePositionsHeld_ = pagePositionsOwned_ = true;
  if (MainEngine()->PageNotGenerated()) DoPagePositionSaved();
}

void TppEngine::AdjustLastPage() {
  TppPage* page = Page();
  auto bandOf = [](TppDrawCommand* c) { return cls::ObjectAs<TppBand>(c->Band()); };
  int32_t tallest = 0;
  // For each header not printed on the last page, its draw commands are removed. All other
  // commands except titles, footers and column footers move up by the tallest header space seen so
  // far in the list.
  for (TppCustomBand* header : bandLists_[blHeader]) {
    tallest = std::max(tallest, header->GetSpaceUsed());
    auto* pageBand = cls::ObjectAs<TppPageBand>(header);
    if (!pageBand || pageBand->PrintOnLastPage()) continue;
    std::vector<TppDrawCommand*> removed;
    for (int i = 0; i < page->GetDrawCommandCount(); ++i) {
      TppDrawCommand* c = page->GetDrawCommand(i);
      TppBand* b = bandOf(c);
      if (b == header) {
        removed.push_back(c);
      } else if (!b || (b->BandType() != TppBandType::btTitle && b->BandType() != TppBandType::btFooter &&
                        b->BandType() != TppBandType::btColumnFooter)) {
        c->SetTop(c->Top() - tallest);
      }
    }
    for (TppDrawCommand* c : removed) {
      page->RemoveDrawCommand(c);
      c->Free();
    }
  }
  int32_t amount = 0;
  for (TppCustomBand* footer : bandLists_[blFooter]) {
    // Each footer sets the amount to its used space if that exceeds the current amount, otherwise
    // to its height. Column footers then move down by that amount when a footer is dropped.
    amount = footer->GetSpaceUsed() > amount ? footer->GetSpaceUsed() : footer->mmHeight();
    auto* pageBand = cls::ObjectAs<TppPageBand>(footer);
    if (!pageBand || pageBand->PrintOnLastPage()) continue;
    std::vector<TppDrawCommand*> removed;
    for (int i = 0; i < page->GetDrawCommandCount(); ++i) {
      TppDrawCommand* c = page->GetDrawCommand(i);
      TppBand* b = bandOf(c);
      if (b == footer) removed.push_back(c);
      else if (b && b->BandType() == TppBandType::btColumnFooter) c->SetTop(c->Top() + amount);
    }
    for (TppDrawCommand* c : removed) {
      page->RemoveDrawCommand(c);
      c->Free();
    }
  }
}

void TppEngine::DescribePage() {
  TppCustomReport* r = Report();
  TppPage* page = Page();
  int32_t no = AbsolutePageNo();
  page->SetAbsolutePageNo(no);
  page->SetAbsolutePageCount(AbsolutePageCount());
  page->SetControlGroupBreakNo(pageBreakNo_);
  page->SetDocumentName(r->PrinterSetup()->DocumentName());
  page->SetFirstPage(no == 1);
  page->SetLanguageIndex(r->LanguageIndex());
  page->SetLastPage(ReportFinished() && no == AbsolutePageCount());
  page->SetPassSetting(r->PassSetting());
  // Page number and count are set only outside sections.
  if (!Flags().Intersects(TppEngineFlag::efSectionPending | TppEngineFlag::efSectionGenerating |
                          TppEngineFlag::efSectionFinished)) {
    page->SetPageNo(GetPageNo());
    page->SetPageCount(GetPageCount());
  }
  page->SetPrintDateTime(PrintDateTime());
  bool twoPass = TwoPass();
  // A page is final in the first pass of a single-pass run, or when complete in the second pass of
  // a two-pass run.
  page->SetFinal((!twoPass && Flags().Contains(TppEngineFlag::efFirstPass)) ||
                 (twoPass && Flags().Contains(TppEngineFlag::efSecondPass) && PageComplete()));
  page->SetCalculation(!PageComplete());
}

// ---- columns down the page ----

void TppEngine::ColumnPositionMissing(int columnNo) {
  std::string text = ppLoadStr(43);
  std::string::size_type at = text.find("<columnno>");
  // 10 is the length of the placeholder being replaced.
  if (at != std::string::npos) text.replace(at, 10, cls::IntToStr(columnNo));
  // Cancels the job; the caller carries on with its current values.
  Report()->CancelJob(std::make_exception_ptr(EPrintError(text + ".")));
}

void TppEngine::StartColumn() {
  // Title and summary pages have no columns.
  if (Flags().Intersects(TppEngineFlag::efTitle | TppEngineFlag::efSummary)) return;
  // The first column fixes the top that every column of the page starts from.
  if (columnCounter_ == 0) columnTop_ = PageRect().Top;
  if (Report()->Columns() <= columnCounter_) return;
  // The counter is 1-based; the current column is 0-based.
  ++columnCounter_;
  SetCurrentColumn(columnCounter_ - 1);
  // Column headers print only in a column that fits, and stop once the last column has begun.
  if (PlaceColumn() && !columnHeadersDone_) {
    Report()->DoOnStartColumn();
    IncludeState(TppBandKind::bkColumnHeader);
    listPosition_ = blColumnHeader;
    SetNewPageRequested(false);
    GenerateBandList(blColumnHeader, 0, true);
  }
  if (columnCounter_ >= Report()->Columns()) columnHeadersDone_ = true;
}

bool TppEngine::PlaceColumn() {
  TppCustomReport* r = Report();
  TppPageDef* def = PageDef();
  int column = columnCounter_;
  int32_t width = r->mmColumnWidth();
  const cls::TStringList& positions = r->StoredColumnPositions();
  bool hasPositions = positions.Count() > 0;
  int32_t left = 0;
  if (!hasPositions) {
    // Example: margin 6350, width 60000, column 3 gives 6350 + 2 × 60000 = 126350.
    left = def->mmMarginLeft() + (column - 1) * width;
  } else if (positions.Count() < column) {
    // A missing or unreadable stored position cancels the job and leaves left at 0.
    ColumnPositionMissing(column);
  } else {
    int64_t value = 0;
    if (cls::TryStrToInt(cls::Trim(positions[column - 1]), value)) left = static_cast<int32_t>(value);
    else ColumnPositionMissing(column);
  }
  int32_t right = def->mmWidth() - def->mmMarginRight();
  // Computed columns must fit their whole width; stored positions need only a left edge inside the
  // right margin.
  bool fits = (!hasPositions || left <= right) && (hasPositions || left + width <= right);
  if (fits) SetPageRect(left, columnTop_, right, columnTop_);
  return fits;
}

void TppEngine::EndColumn() {
  columnEnded_ = true;
  TppDetailBand* detail = DetailBand();
  bool titleOrSummaryAlone = Flags().Intersects(TppEngineFlag::efTitle | TppEngineFlag::efSummary) &&
                             (!detail || detail->GetCount() == 0);
  bool forcePageEnd = titleOrSummaryAlone || GroupForcesPageEnd();
  int positionCount = Report()->StoredColumnPositions().Count();
  bool nextFits = false;
  // When the current column is the last stored position there is no trial, so the next column does
  // not fit.
  if (!(columnCounter_ >= 1 && columnCounter_ == positionCount)) {
    // A trial placement of the next column, after which the rect and counter are restored.
    TppRect saved = PageRect();
    ++columnCounter_;
    nextFits = columnCounter_ <= Report()->Columns() && PlaceColumn();
    --columnCounter_;
    SetPageRect(saved.Left, saved.Top, saved.Right, saved.Bottom);
  }
  // The page ends after the last column, after the summary, when no column follows, when a group
  // forces it, or when a section is pending.
  bool pageEndDue = columnCounter_ >= Report()->Columns() || (DataExhausted() && listPosition_ > blGroupFooter) ||
                    !nextFits || forcePageEnd || Flags().Contains(TppEngineFlag::efSectionPending);
  if (pageEndDue) SavePagePosition();
  // A record that has not printed is taken again in the next column; the
  // first record, which no step moved to, simply stays due.
  if (TraversalNoticePending() && StepBack()) SetOuterBreakDone(nextFits);
  // A title or summary without details gets no column footers.
  if (!titleOrSummaryAlone) {
    IncludeState(TppBandKind::bkColumnFooter);
    GenerateBandList(blColumnFooter, 0, false);
    Report()->DoOnEndColumn();
    ExcludeState(TppBandKind::bkColumnFooter);
  }
  if (pageEndDue) {
    TppPageDef* def = PageDef();
    // The full printable width is restored before the page's own footers.
    SetPageRect(def->mmMarginLeft(), PageRect().Top, def->GetPrintableWidth(), PageRect().Bottom);
    EndPage();
  }
}

// ---- no data ----

bool TppEngine::ShowNoDataDialog() {
  cls::TClass c = FindFormClass(&TppCustomNoDataDialog::StaticClass());
  // Also false once the second pass started, so a two-pass run shows the dialog at most once.
  return c != nullptr && !secondPassStarted_;
}

void TppEngine::RunNoDataDialog() {
  TppCustomReport* r = Report();
  cls::TClass c = FindFormClass(&TppCustomNoDataDialog::StaticClass());
  auto* dialog = c ? cls::ObjectAs<TppForm>(ui::NewFormOfClass(c, nullptr)) : nullptr;
  if (!dialog) return;
  dialog->SetReport(r);
  dialog->SetLanguageIndex(r->LanguageIndex());
  dialog->ShowModal();
  dialog->Free();
}

void TppEngine::StartNoData() {
  TppCustomReport* r = Report();
  // Only the blank-page behavior ends the run here; the others act at page end in HandleNoData.
  if (!r->NoDataBehaviors().Contains(ndBlankPage)) return;
  SetDone(true);
  SetReportFinished(true);
  // Cleared so a later run prepares the bands again.
  prepared_ = false;
  bool show = r->NoDataBehaviors().Contains(ndMessageDialog) && ShowNoDataDialog();
  bool addText = false;
  r->DoOnNoData(nullptr, show, nullptr, addText);
  if (show) RunNoDataDialog();
  // Marking the second pass started keeps the dialog from showing again.
  if (TwoPass()) secondPassStarted_ = true;
}

void TppEngine::HandleNoData() {
  TppCustomReport* r = Report();
  if (!r->NoDataBehaviors().Contains(ndBlankReport)) return;
  if (noDataText_) {
    noDataText_->Free();
    noDataText_ = nullptr;
  }
  bool addText = false;
  // The text is only made for message-on-page. The event can turn addText off, and the text is
  // then freed below.
  if (r->NoDataBehaviors().Contains(ndMessageOnPage)) {
    CreateNoDataText();
    addText = true;
  }
  bool show = r->NoDataBehaviors().Contains(ndMessageDialog) && ShowNoDataDialog();
  r->DoOnNoData(nullptr, show, noDataText_, addText);
  if (show) RunNoDataDialog();
  if (!addText && noDataText_) {
    noDataText_->Free();
    noDataText_ = nullptr;
  }
}

void TppEngine::CreateNoDataText() {
  auto* text = new TppDrawText(nullptr);
  text->Font()->SetName("Arial");
  text->Font()->SetSize(12);
  text->Font()->SetColor(gdi::clBlack);
  text->SetText(ppLoadStr(1034));
  int32_t width = ConvertToMMThousandths(110, utScreenPixels, ppHorizontal);
  int32_t height = ConvertToMMThousandths(18, utScreenPixels, ppVertical);
  TppPageDef* def = PageDef();
  // The text is centred on the printable width and on the used height, 110 × 18 screen pixels in
  // size.
  text->SetLeft((def->GetPrintableWidth() - width) / 2);
  text->SetTop((UsedHeight() - height) / 2);
  text->SetWidth(width);
  text->SetHeight(height);
  noDataText_ = text;
}

// ---- registration ----

namespace {

TppBandEngineRef MakeDetailBandEngine(TppDetailBand* band) {
  TppCustomReport* r = band->Report();
  TppDetailBandEngine* engine = nullptr;
  // Two or more left-to-right columns get the horizontal engine; every other detail band gets the
  // vertical one.
  if (ppColumnCount(r) >= 2 && band->ColumnTraversal() == ctLeftToRight)
    engine = new TppHorizontalBandEngine(band);
  else
    engine = new TppVerticalBandEngine(band);
  return {engine, engine};
}

}  // namespace

void ppRegisterEngineUnit() {
  // Installs the factories the report uses to make its engine and detail band engines.
  ppSetEngineClass(&TppEngine::Make);
  ppSetDetailBandEngineClass(&MakeDetailBandEngine);
}
