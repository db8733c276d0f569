/*
 * Implements data pipelines and their fields: each TppField reads its values by name through the
 * pipeline that is its parent, and the pipeline walks a record range set by RangeBegin, RangeEnd,
 * RangeEndCount and its step, or a walk list when Walking() holds. recordFlags_, traversalCount_
 * and dataTraversed_ are the traversal state that Bof, Eof and the Traverse methods share. A
 * detail pipeline joins its master's notifications; each master position change rebuilds the
 * detail's linkRange_ of matching records, and SkipEmptyMasterRecords moves the master past
 * records whose details are all empty. The end of the file publishes the streamed properties,
 * scripting members and classes.
 */
#include "report/engine/ppDB.h"

#include <utility>

#include "platform/classes/datamodule.h"
#include "platform/classes/filer.h"
#include "platform/classes/sysutils.h"
#include "platform/classes/typinfo.h"
#include "report/model/ppUtils.h"

CLS_IMPLEMENT_COMPONENT(TppField)
CLS_IMPLEMENT_COMPONENT(TppMasterFieldLink)
CLS_IMPLEMENT_COMPONENT(TppDataPipeline)
CLS_IMPLEMENT_CLASS(TppDataPipelineList)

// ---------------------------------------------------------------- TppField

TppField::TppField(cls::TComponent* owner) : TppRelative(owner) {}

// The parent must be a TppDataPipeline; otherwise this is null and each accessor below gives an
// empty string, 0, an empty picture, true for IsNull or a null Variant.
TppDataPipeline* TppField::DataPipeline() const { return cls::ObjectAs<TppDataPipeline>(Parent()); }

// With no pipeline any type is taken; with one, a refused type raises before dataType_ changes.
void TppField::SetDataType(TppDataType type) {
  TppDataPipeline* pipeline = DataPipeline();
  if (pipeline && !pipeline->IsDataTypeSupported(type))
    throw EInvalidPropertyError("DataType not supported by " + pipeline->ClassType()->Name);
  dataType_ = type;
}

std::string TppField::AsString() const {
  TppDataPipeline* p = DataPipeline();
  return p ? p->GetFieldAsString(fieldName_) : std::string();
}

double TppField::AsDouble() const {
  TppDataPipeline* p = DataPipeline();
  return p ? p->GetFieldAsDouble(fieldName_) : 0.0;
}

// The same owned picture is handed out on every call and is emptied first, so a null field, a type
// other than blob or graphic, or unknown bytes give an empty picture rather than the previous
// record's.
gdi::TPicture* TppField::AsPicture() {
  if (!picture_) picture_.reset(new gdi::TPicture);
  picture_->Adopt(nullptr);
  TppDataPipeline* p = DataPipeline();
  if (!p || p->GetFieldIsNull(fieldName_)) return picture_.get();
  TppDataType type = p->GetFieldDataType(fieldName_);
  if (type != dtBLOB && type != dtGraphic) return picture_.get();
  // The pipeline gives a blob's bytes as its text.
  std::string bytes = p->GetFieldAsString(fieldName_);
  cls::Owned<gdi::TGraphic> graphic;
  // The graphic class is chosen by the leading bytes: "BM" picks a bitmap and the four-byte header
  // shown picks an icon; any other content leaves graphic null and the picture empty.
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') graphic.reset(new gdi::TBitmap);
  else if (bytes.size() >= 4 && bytes.compare(0, 4, std::string("\0\0\1\0", 4)) == 0) graphic.reset(new gdi::TIcon);
  // ppPictureFromBlob's result is not checked: bytes that fail to load also leave the picture
  // empty.
  if (graphic) ppPictureFromBlob(picture_.get(), std::move(graphic), bytes);
  return picture_.get();
}

bool TppField::IsNull() const {
  TppDataPipeline* p = DataPipeline();
  return !p || p->GetFieldIsNull(fieldName_);
}

cls::Variant TppField::Value() const {
  TppDataPipeline* p = DataPipeline();
  return p ? p->GetFieldValue(fieldName_) : cls::Variant::Null();
}

// ---------------------------------------------------------------- TppMasterFieldLink

TppMasterFieldLink::TppMasterFieldLink(cls::TComponent* owner) : TppRelative(owner) {}

// ---------------------------------------------------------------- TppDataPipeline

TppDataPipeline::TppDataPipeline(cls::TComponent* owner) : TppRelative(owner) {
  // Record position change joins the event mask from construction; EventNotify below acts on that
  // event when its master sends it.
  EventMask().Include(ciPipelineRecordPositionChange);
}

// Kept bookmarks and the link range are freed before the relative part is torn down, then the link
// to the master is undone and each detail drops this pipeline as its master.
void TppDataPipeline::BeforeDestruction() {
  ClearBookmarkList();
  FreeLinkRange();
  SetMasterDataPipeline(nullptr);
  while (details_.Count() > 0) details_[details_.Count() - 1]->SetMasterDataPipeline(nullptr);
  TppRelative::BeforeDestruction();
}

// The Delphi-style handler runs first, then subscribers get EVENTID with no parameters.
void TppDataPipeline::Fire(const cls::TNotifyEvent& handler, int eventId) {
  if (handler) handler(this);
  SendEventNotify(this, eventId, nullptr);
}

// ---- opening ----

void TppDataPipeline::Open() {
  // Once the dataset is active the link range is marked stale and, with a master, rebuilt at once;
  // flags become ppNoRecords for an empty range, else 0. OnOpen fires whether or not the dataset
  // became active.
  OpenDataSet();
  if (GetActive()) {
    linkRangeValid_ = false;
    if (master_) BuildLinkRange();
    recordFlags_ = RangeEmpty() ? ppNoRecords : 0;
  }
  Fire(OnOpen, ciPipelineOpen);
}

void TppDataPipeline::Close() {
  // Listeners hear of the close while the dataset can still be read, before CloseDataSet.
  SendEventNotify(this, ciPipelineBeforeClose, nullptr);
  CloseDataSet();
  recordFlags_ = 0;
  FreeLinkRange();
  // After closing, flags and link bookmarks are cleared and the data change is announced.
  DataChange();
  Fire(OnClose, ciPipelineClose);
}

void TppDataPipeline::DataChange() {
  // The moves this class makes itself set moving_, so repositioning during traversal or link
  // building raises no data change notices.
  if (HasState(cls::csLoading) || HasState(cls::csReading) || HasState(cls::csDestroying) || moving_) return;
  SendNotify(this, ppopDataChange);
  SendEventNotify(this, ciPipelineDataChange, nullptr);
  if (OnDataChange) OnDataChange(this);
}

// ---- range tests ----

bool TppDataPipeline::PassedCurrent(int sign) {
  // True once the position has gone past currentRecordBookmark_ in the travel direction; a
  // negative step flips SIGN. Example: step_ -1 and sign 1 give direction -1, so a position
  // comparing below the bookmark counts as passed. No kept bookmark or no position gives false.
  if (!currentRecordBookmark_) return false;
  TppBookmark here = GetBookmark();
  if (!here) return false;
  int c = CompareBookmarks(here, currentRecordBookmark_);
  // The bookmark taken for the comparison is freed at once.
  FreeBookmark(here);
  int direction = step_ < 0 ? -sign : sign;
  return direction > 0 ? c > 0 : c < 0;
}

bool TppDataPipeline::Bof() {
  // An inactive pipeline is at both its begin and its end.
  if (!GetActive()) return true;
  if (Walking()) return Walk().empty() || traversalCount_ <= 0;
  switch (rangeBegin_) {
    case rbFirstRecord: return DataBof();
    // A range that begins at the last record starts from the data end.
    case rbLastRecord: return DataEof();
    case rbCurrentRecord:
      // Before the first step a current-record range is at its begin when it is a single record or
      // the data is at its start.
      if (!dataTraversed_) return rangeEnd_ == reCurrentRecord || DataBof();
      return PassedCurrent(-1);
  }
  return true;
}

bool TppDataPipeline::Eof() {
  if (!GetActive()) return true;
  // A walk of size 3 has records at counts 0 to 2; Eof holds from count 3.
  if (Walking()) return Walk().empty() || traversalCount_ >= static_cast<int32_t>(Walk().size());
  // A step of 0 never reaches a data end: the range ends after one step.
  if (step_ == 0 && rangeEnd_ != reCount) return dataTraversed_;
  // dataEnd is the data end in the direction of travel.
  bool dataEnd = step_ > 0 ? DataEof() : DataBof();
  switch (rangeEnd_) {
    case reFirstRecord: return DataBof();
    case reLastRecord: return DataEof();
    case reCurrentRecord:
      // Before any step a single-record range ends only when the data is empty.
      if (!dataTraversed_) return DataBof() && DataEof();
      // A range that begins and ends at the current record holds one record, so one step ends it.
      if (rangeBegin_ == rbCurrentRecord) return true;
      return dataEnd || PassedCurrent(1);
    case reCount:
      // With rangeEndCount_ 5, Eof holds once five steps have been counted; a zero step reaches
      // its end only through the count.
      if (traversalCount_ >= rangeEndCount_) return true;
      return step_ != 0 && dataEnd;
  }
  return true;
}

// Empty when the dataset has no rows (at start and end together) or the range ends at once.
bool TppDataPipeline::RangeEmpty() {
  if (!GetActive()) return true;
  if (Walking()) return Walk().empty();
  return (DataBof() && DataEof()) || Eof();
}

void TppDataPipeline::UpdateRecordFlags() {
  // ppNoRecords stays until Open, TraverseFirst, TraverseLast or BuildLinkRange sets flags anew.
  if (!GetActive() || HasState(cls::csDestroying) || (recordFlags_ & ppNoRecords)) return;
  uint8_t flags = 0;
  // A one-record range gets ppFirstRecord and ppLastRecord together.
  if (Bof()) flags |= ppFirstRecord;
  if (Eof()) flags |= ppLastRecord;
  recordFlags_ = flags;
}

void TppDataPipeline::RecordPositionChange() {
  Fire(OnRecordPositionChange, ciPipelineRecordPositionChange);
}

// ---- traversal ----

void TppDataPipeline::TraverseFirst() {
  // Counters are reset even when inactive, so Bof and Eof start over; a stale link range is
  // rebuilt before moving.
  dataTraversed_ = false;
  traversalCount_ = 0;
  if (GetActive()) {
    if (master_ && !linkRangeValid_) BuildLinkRange();
    moving_ = true;
    if (Walking()) {
      if (!Walk().empty()) DataGotoBookmark(Walk().front());
    } else if (rangeBegin_ == rbFirstRecord) {
      DataFirst();
    } else if (rangeBegin_ == rbLastRecord) {
      DataLast();
    } else if (currentRecordBookmark_) {
      DataGotoBookmark(currentRecordBookmark_);
    }
    moving_ = false;
    // Flags are set outright here, the position is announced, then master records with empty
    // details are skipped forward.
    recordFlags_ = RangeEmpty() ? ppNoRecords : ppFirstRecord;
    RecordPositionChange();
    SkipEmptyMasterRecords(1);
  }
  Fire(OnFirst, ciPipelineFirst);
}

// Answers whether the dataset moved; the count changes either way. In a walk, a target below 0
// changes nothing and a target equal to the size counts past the end without moving. Otherwise
// DataMoveBy(sign * step_) runs unless at the range end, a fixed range or a zero step, yet the
// count still grows, which lets a zero-step reCount range reach its count.
bool TppDataPipeline::StepOnce(int sign) {
  bool moved = false;
  moving_ = true;
  if (Walking()) {
    int32_t target = traversalCount_ + sign;
    int32_t size = static_cast<int32_t>(Walk().size());
    if (target >= 0) {
      traversalCount_ = target;
      if (target < size) {
        DataGotoBookmark(Walk()[static_cast<size_t>(target)]);
        moved = true;
      }
    }
  } else {
    bool atEnd = sign > 0 ? Eof() : Bof();
    if (!atEnd && !RangeFixed() && step_ != 0) {
      DataMoveBy(sign * step_);
      moved = true;
    }
    traversalCount_ += sign;
  }
  moving_ = false;
  // Set even without a move: current-record ranges judge Bof and Eof by it.
  dataTraversed_ = true;
  return moved;
}

void TppDataPipeline::TraverseNext() {
  if (GetActive()) {
    bool moved = StepOnce(1);
    // Flags are recomputed before any notice; only a real move announces the position and skips
    // empty masters.
    UpdateRecordFlags();
    if (moved) {
      RecordPositionChange();
      SkipEmptyMasterRecords(1);
    }
  }
  Fire(OnNext, ciPipelineNext);
}

void TppDataPipeline::TraversePrior() {
  if (GetActive()) {
    bool moved = StepOnce(-1);
    UpdateRecordFlags();
    if (moved) {
      RecordPositionChange();
      SkipEmptyMasterRecords(-1);
    }
  }
  Fire(OnPrior, ciPipelinePrior);
}

void TppDataPipeline::TraverseLast() {
  if (GetActive()) {
    if (master_ && !linkRangeValid_) BuildLinkRange();
    // A counted range has no fixed last record, so it is found by stepping from the first: with
    // rangeEndCount_ 3 that is at most three TraverseNext calls, each firing OnNext.
    if (!Walking() && rangeEnd_ == reCount) {
      TraverseFirst();
      // Only while the count is not reached and the range goes on: a
      // negative count or a short range ends the walk.
      while (traversalCount_ < rangeEndCount_ && !Eof()) TraverseNext();
    } else {
      moving_ = true;
      if (Walking()) {
        if (!Walk().empty()) {
          // The count lands on the walk's last index, so Eof stays false there.
          traversalCount_ = static_cast<int32_t>(Walk().size()) - 1;
          DataGotoBookmark(Walk().back());
        }
      } else if (rangeEnd_ == reFirstRecord) {
        DataFirst();
      } else if (rangeEnd_ == reLastRecord) {
        DataLast();
      } else if (currentRecordBookmark_) {
        DataGotoBookmark(currentRecordBookmark_);
      }
      moving_ = false;
      dataTraversed_ = true;
      RecordPositionChange();
    }
    // ppNoRecords is kept or set for empty data; otherwise only ppLastRecord is set, without
    // testing Bof.
    bool empty = (recordFlags_ & ppNoRecords) || (Walking() ? Walk().empty() : DataBof() && DataEof());
    recordFlags_ = empty ? ppNoRecords : ppLastRecord;
    SkipEmptyMasterRecords(-1);
  }
  Fire(OnLast, ciPipelineLast);
}

// An inactive pipeline or null bookmark moves nothing, but OnGotoBookmark still fires.
void TppDataPipeline::GotoBookmark(TppBookmark bookmark) {
  if (GetActive() && bookmark) {
    moving_ = true;
    DataGotoBookmark(bookmark);
    moving_ = false;
    RecordPositionChange();
  }
  Fire(OnGotoBookmark, ciPipelineGotoBookmark);
}

// Puts back a saved position; GotoBookmark fires its events before the count and flags are
// overwritten, and a count of 0 counts as not yet stepped.
void TppDataPipeline::RestoreTraversal(TppBookmark bookmark, int32_t traversalCount, uint8_t recordFlags) {
  if (bookmark) GotoBookmark(bookmark);
  traversalCount_ = traversalCount;
  dataTraversed_ = traversalCount != 0;
  recordFlags_ = recordFlags;
}

void TppDataPipeline::DoTraversal() {
  // The reverse of Fire's order: subscribers first, then the handler.
  SendEventNotify(this, ciPipelineTraversal, nullptr);
  if (OnTraversal) OnTraversal(this);
}

// ---- master records without detail records ----

bool TppDataPipeline::DetailsEmpty() const {
  // True only when every detail skips empty masters, at least one is active and each active one
  // has no records. Example: one inactive detail and one active empty detail give true; no active
  // detail gives false.
  bool any = false;
  for (TppDataPipeline* d : details_) {
    // One detail that keeps its empty masters keeps them all.
    if (!d->skipWhenNoRecords_) return false;
    if (!d->GetActive()) continue;
    any = true;
    if (!d->NoRecords()) return false;
  }
  return any;
}

void TppDataPipeline::SkipEmptyMasterRecords(int sign) {
  if (details_.Count() == 0) return;
  // After each step RecordPositionChange lets every detail rebuild its link range through
  // EventNotify, so DetailsEmpty is judged against the new master record.
  while (!(recordFlags_ & ppNoRecords) && DetailsEmpty()) {
    // The loop ends at the range end in the travel direction or when a step cannot move.
    if (sign > 0 ? Eof() : Bof()) break;
    if (!StepOnce(sign)) {
      UpdateRecordFlags();
      break;
    }
    UpdateRecordFlags();
    RecordPositionChange();
  }
}

// ---- kept bookmarks ----

void TppDataPipeline::ClearBookmarkList() {
  // The member is emptied before any bookmark is freed.
  std::vector<TppBookmark> list;
  list.swap(bookmarkList_);
  for (TppBookmark b : list) FreeBookmark(b);
}

// ---- master and details ----

void TppDataPipeline::SetMasterDataPipeline(TppDataPipeline* master) {
  // Linking the same master again does nothing, and a master whose chain of masters reaches this
  // pipeline (this one included) is refused without error: with A master of B, setting A's master
  // to B is ignored.
  if (master == master_) return;
  for (TppDataPipeline* p = master; p; p = p->master_)
    if (p == this) return;
  if (master_) {
    // The old link is undone in all three directions: detail list, event subscription and
    // notification link.
    TppDataPipeline* old = master_;
    master_ = nullptr;
    old->RemoveDetail(this);
    old->RemoveEventNotify(this);
    RemoveNotify(old);
  }
  FreeLinkRange();
  master_ = master;
  if (master_) {
    // The name is kept so it can be streamed and the master found again by name.
    masterName_ = master_->Name();
    AddNotify(master_);
    master_->AddEventNotify(this);
    master_->AddDetail(this);
  } else {
    masterName_.clear();
  }
}

void TppDataPipeline::AddDetail(TppDataPipeline* detail) {
  if (!details_.Contains(detail)) details_.Add(detail);
}

void TppDataPipeline::RemoveDetail(TppDataPipeline* detail) { details_.Remove(detail); }

// Runs only when no master is linked and a name was read; a name not in LIST leaves the pipeline
// unlinked.
void TppDataPipeline::ResolveMasterDataPipeline(const TppDataPipelineList& list) {
  if (master_ || masterName_.empty()) return;
  if (TppDataPipeline* p = list.FindPipelineByName(masterName_)) SetMasterDataPipeline(p);
}

std::vector<TppMasterFieldLink*> TppDataPipeline::MasterFieldLinks() const {
  std::vector<TppMasterFieldLink*> links;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* l = cls::ObjectAs<TppMasterFieldLink>(GetChild(i))) links.push_back(l);
  return links;
}

void TppDataPipeline::FreeLinkRange() {
  std::vector<TppBookmark> range;
  range.swap(linkRange_);
  // Marked stale so the next traversal or Open rebuilds it.
  linkRangeValid_ = false;
  for (TppBookmark b : range) FreeBookmark(b);
}

// Every link must match the master's current record; a null on either side fails the record, and
// text is compared ignoring case unless the link is case-sensitive. With no links every record
// matches.
bool TppDataPipeline::LinkFieldsMatch(const std::vector<TppMasterFieldLink*>& links) {
  for (TppMasterFieldLink* l : links) {
    if (master_->GetFieldIsNull(l->MasterFieldName()) || GetFieldIsNull(l->DetailFieldName())) return false;
    std::string m = master_->GetFieldAsString(l->MasterFieldName());
    std::string d = GetFieldAsString(l->DetailFieldName());
    if (l->IsCaseSensitive() ? m != d : !SameTextNoCase(m, d)) return false;
  }
  return true;
}

// Scans the whole dataset from its first record and keeps a bookmark per matching record. The
// range counts as valid before the master checks, so an inactive or empty master gives a valid
// empty range with the flags untouched.
void TppDataPipeline::BuildLinkRange() {
  FreeLinkRange();
  if (!master_ || !GetActive()) return;
  linkRangeValid_ = true;
  if (!master_->GetActive() || master_->NoRecords()) return;
  std::vector<TppMasterFieldLink*> links = MasterFieldLinks();
  moving_ = true;
  DataFirst();
  while (!DataEof()) {
    if (LinkFieldsMatch(links)) linkRange_.push_back(GetBookmark());
    DataMoveBy(1);
  }
  // The pipeline is left on the first match; with none it stays at the data end.
  if (!linkRange_.empty()) DataGotoBookmark(linkRange_.front());
  moving_ = false;
  // Each new master record starts the detail's traversal over.
  traversalCount_ = 0;
  dataTraversed_ = false;
  recordFlags_ = linkRange_.empty() ? ppNoRecords : ppFirstRecord;
}

// ---- fields ----

int TppDataPipeline::FieldCount() const {
  // Only TppField children count, so field indexes are positions among fields, not among all
  // children.
  int n = 0;
  for (int i = 0; i < ChildCount(); ++i)
    if (cls::ObjectIs<TppField>(GetChild(i))) ++n;
  return n;
}

TppField* TppDataPipeline::Fields(int index) const {
  int n = 0;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* f = cls::ObjectAs<TppField>(GetChild(i)))
      if (n++ == index) return f;
  return nullptr;
}

// Names compare ignoring case; the first match wins and -1 means not found.
int TppDataPipeline::IndexOfFieldName(const std::string& fieldName) const {
  int n = 0;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* f = cls::ObjectAs<TppField>(GetChild(i))) {
      if (SameTextNoCase(f->FieldName(), fieldName)) return n;
      ++n;
    }
  return -1;
}

TppField* TppDataPipeline::GetFieldForName(const std::string& fieldName) const {
  int i = IndexOfFieldName(fieldName);
  return i < 0 ? nullptr : Fields(i);
}

std::vector<std::string> TppDataPipeline::FieldNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* f = cls::ObjectAs<TppField>(GetChild(i))) names.push_back(f->FieldName());
  return names;
}

bool TppDataPipeline::GetActive() const { return open_; }

TppDataType TppDataPipeline::GetFieldDataType(const std::string& fieldName) {
  TppField* f = GetFieldForName(fieldName);
  return f ? f->DataType() : dtNotKnown;
}

std::string TppDataPipeline::GetFieldDisplayName(const std::string& fieldName) {
  TppField* f = GetFieldForName(fieldName);
  // The alias when it is set, else the name as given.
  return f && !f->FieldAlias().empty() ? f->FieldAlias() : fieldName;
}

// A pipeline with no fields defined accepts any name.
bool TppDataPipeline::CheckFieldName(const std::string& fieldName) {
  return FieldCount() == 0 || IndexOfFieldName(fieldName) >= 0;
}

// The base pipeline has no data: each field reads as empty text and as null.
std::string TppDataPipeline::GetFieldAsString(const std::string&) { return std::string(); }

double TppDataPipeline::GetFieldAsDouble(const std::string& fieldName) {
  double v = 0;
  // "12.5" gives 12.5; text that is no number gives 0.
  return cls::TryStrToFloat(GetFieldAsString(fieldName), v) ? v : 0.0;
}

bool TppDataPipeline::GetFieldIsNull(const std::string&) { return true; }

// Null comes first; dates and times come from the double, integer types are truncated toward zero
// (3.9 gives 3), and an unknown type, such as a name with no field, is read as text.
cls::Variant TppDataPipeline::GetFieldValue(const std::string& fieldName) {
  if (GetFieldIsNull(fieldName)) return cls::Variant::Null();
  switch (GetFieldDataType(fieldName)) {
    case dtBoolean: return cls::Variant(GetFieldAsDouble(fieldName) != 0);
    case dtDate:
    case dtTime:
    case dtDateTime: return cls::Variant::DateTime(GetFieldAsDouble(fieldName));
    case dtInteger:
    case dtLongint:
    case dtLargeInt: return cls::Variant(static_cast<long long>(GetFieldAsDouble(fieldName)));
    case dtSingle:
    case dtDouble:
    case dtExtended:
    case dtCurrency: return cls::Variant(GetFieldAsDouble(fieldName));
    default: return cls::Variant(GetFieldAsString(fieldName));
  }
}
bool TppDataPipeline::IsDataTypeSupported(TppDataType) { return true; }
// The base pipeline has no positions: its bookmark is 0, which PassedCurrent treats as none.
TppBookmark TppDataPipeline::GetBookmark() { return 0; }
void TppDataPipeline::FreeBookmark(TppBookmark) {}
int TppDataPipeline::CompareBookmarks(TppBookmark a, TppBookmark b) { return a < b ? -1 : a > b ? 1 : 0; }
int32_t TppDataPipeline::GetRecordCount() { return 0; }

// ---- notices ----

void TppDataPipeline::Notify(TppCommunicator* communicator, uint8_t operation) {
  // Only removal notices matter. The master's name in masterName_ is kept, so it can still be
  // streamed and ResolveMasterDataPipeline can link a pipeline of that name again.
  inherited::Notify(communicator, operation);
  if (operation != ppopRemove || !communicator) return;
  if (communicator == master_) {
    // The master's own teardown unlinks it; drop what belongs to it.
    master_->RemoveDetail(this);
    master_->RemoveEventNotify(this);
    master_ = nullptr;
    FreeLinkRange();
  }
  // Any communicator may be linked (a variable counting its records).
  if (auto* detail = cls::ObjectAs<TppDataPipeline>(communicator)) details_.Remove(detail);
}

void TppDataPipeline::EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) {
  inherited::EventNotify(sender, eventId, params);
  // Only the master's position changes count. An inactive detail only drops its range; otherwise
  // the range is rebuilt, and both the master change and this pipeline's own position change are
  // announced.
  if (eventId != ciPipelineRecordPositionChange || !master_ || sender != master_) return;
  if (!GetActive()) {
    FreeLinkRange();
    return;
  }
  BuildLinkRange();
  Fire(OnMasterRecordPositionChange, ciPipelineMasterRecordPositionChange);
  RecordPositionChange();
}

void TppDataPipeline::DefineProperties(cls::TFiler* filer) {
  inherited::DefineProperties(filer);
  // Written only while a master is linked; reading fills masterName_ for
  // ResolveMasterDataPipeline.
  filer->DefineProperty(
      "MasterDataPipelineName", [this](cls::TReader& r) { masterName_ = r.ReadString(); },
      [this](cls::TWriter& w) { w.WriteString(master_ ? master_->Name() : masterName_); }, master_ != nullptr);
}

// ---------------------------------------------------------------- TppDataPipelineList

void TppDataPipelineList::AddPipeline(TppDataPipeline* pipeline) {
  // Null and an already listed pipeline are ignored; the entry takes the pipeline's name at the
  // time it is added.
  if (pipeline && IndexOfObject(pipeline) < 0) AddObject(pipeline->Name(), pipeline);
}

// The first case-insensitive match wins; entries that are not pipelines are passed over.
TppDataPipeline* TppDataPipelineList::FindPipelineByName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    TppDataPipeline* p = GetPipeline(i);
    if (p && SameTextNoCase(p->Name(), name)) return p;
  }
  return nullptr;
}

TppDataPipeline* TppDataPipelineList::GetPipeline(int index) const {
  // An index out of range or an object that is no pipeline gives null.
  return index >= 0 && index < Count() ? cls::ObjectAs<TppDataPipeline>(Objects(index)) : nullptr;
}

// ---------------------------------------------------------------- registration

namespace {

template <class C>
cls::TPropInfo BoolProp(const char* name, bool (C::*get)() const, void (C::*set)(bool)) {
  return cls::OrdProperty<C, bool>(name, cls::TypeInfoBoolean(), get, set);
}
template <class C>
cls::TPropInfo IntProp(const char* name, int32_t (C::*get)() const, void (C::*set)(int32_t)) {
  return cls::OrdProperty<C, int32_t>(name, cls::TypeInfoInteger(), get, set);
}
template <class C>
cls::TPropInfo StrProp(const char* name, const std::string& (C::*get)() const, void (C::*set)(const std::string&)) {
  return cls::StrProperty<C>(name, get, set);
}
template <class C, class E>
cls::TPropInfo EnumProp(const char* name, E (C::*get)() const, void (C::*set)(E)) {
  return cls::OrdProperty<C, E>(name, cls::EnumTypeInfo<E>(), get, set);
}
// Marks the property as having a default and records VALUE.
cls::TPropInfo WithDefault(cls::TPropInfo p, int64_t value) {
  p.HasDefault = true;
  p.Default = value;
  return p;
}

// Publishes the field's properties in the order listed, most with their defaults.
void PublishField() {
  using F = TppField;
  cls::TClassInfo& c = F::StaticClass();
  for (cls::TPropInfo p : {
           WithDefault(EnumProp<F>("Alignment", &F::Alignment, &F::SetAlignment), cls::taLeftJustify),
           WithDefault(EnumProp<F>("DataType", &F::DataType, &F::SetDataType), dtString),
           StrProp<F>("DisplayFormat", &F::DisplayFormat, &F::SetDisplayFormat),
           IntProp<F>("DisplayWidth", &F::DisplayWidth, &F::SetDisplayWidth),
           StrProp<F>("FieldAlias", &F::FieldAlias, &F::SetFieldAlias),
           IntProp<F>("FieldLength", &F::FieldLength, &F::SetFieldLength),
           StrProp<F>("FieldName", &F::FieldName, &F::SetFieldName),
           WithDefault(IntProp<F>("GroupOrder", &F::GroupOrder, &F::SetGroupOrder), -1),
           WithDefault(BoolProp<F>("IsDetail", &F::IsDetail, &F::SetIsDetail), 0),
           WithDefault(BoolProp<F>("Linkable", &F::Linkable, &F::SetLinkable), 1),
           WithDefault(BoolProp<F>("Mandatory", &F::Mandatory, &F::SetMandatory), 0),
           WithDefault(IntProp<F>("Position", &F::FieldPosition, &F::SetFieldPosition), -1),
           WithDefault(BoolProp<F>("Searchable", &F::Searchable, &F::SetSearchable), 1),
           WithDefault(BoolProp<F>("Search", &F::Search, &F::SetSearch), 0),
           StrProp<F>("SearchExpression", &F::SearchExpression, &F::SetSearchExpression),
           WithDefault(IntProp<F>("SearchOrder", &F::SearchOrder, &F::SetSearchOrder), -1),
           WithDefault(BoolProp<F>("Selectable", &F::Selectable, &F::SetSelectable), 1),
           WithDefault(IntProp<F>("SelectOrder", &F::SelectOrder, &F::SetSelectOrder), -1),
           WithDefault(BoolProp<F>("ShowAllValues", &F::ShowAllValues, &F::SetShowAllValues), 0),
           WithDefault(BoolProp<F>("Sortable", &F::Sortable, &F::SetSortable), 1),
           WithDefault(BoolProp<F>("Sort", &F::Sort, &F::SetSort), 0),
           StrProp<F>("SortExpression", &F::SortExpression, &F::SetSortExpression),
           WithDefault(IntProp<F>("SortOrder", &F::SortOrder, &F::SetSortOrder), -1),
           WithDefault(EnumProp<F>("SortType", &F::SortType, &F::SetSortType), 0),
           StrProp<F>("TableAlias", &F::TableAlias, &F::SetTableAlias),
           StrProp<F>("TableName", &F::TableName, &F::SetTableName),
       })
    cls::PublishProperty(c, std::move(p));
}

void PublishMasterFieldLink() {
  using L = TppMasterFieldLink;
  cls::TClassInfo& c = L::StaticClass();
  cls::PublishProperty(c, StrProp<L>("MasterFieldName", &L::MasterFieldName, &L::SetMasterFieldName));
  cls::PublishProperty(c, StrProp<L>("DetailFieldName", &L::DetailFieldName, &L::SetDetailFieldName));
  cls::PublishProperty(c, EnumProp<L>("DetailSortOrder", &L::DetailSortOrder, &L::SetDetailSortOrder));
  cls::PublishProperty(c,
                       WithDefault(BoolProp<L>("IsCaseSensitive", &L::IsCaseSensitive, &L::SetIsCaseSensitive), 0));
  cls::PublishProperty(c, WithDefault(EnumProp<L>("CollationType", &L::CollationType, &L::SetCollationType), 0));
}

void PublishPipeline() {
  using P = TppDataPipeline;
  cls::TClassInfo& c = P::StaticClass();
  // A new pipeline's defaults: the range from first to last record, count 0, empty masters
  // skipped, visible.
  cls::PublishProperty(c, WithDefault(EnumProp<P>("RangeBegin", &P::RangeBegin, &P::SetRangeBegin), rbFirstRecord));
  cls::PublishProperty(c, WithDefault(EnumProp<P>("RangeEnd", &P::RangeEnd, &P::SetRangeEnd), reLastRecord));
  cls::PublishProperty(c, WithDefault(IntProp<P>("RangeEndCount", &P::RangeEndCount, &P::SetRangeEndCount), 0));
  cls::PublishProperty(
      c, WithDefault(BoolProp<P>("SkipWhenNoRecords", &P::SkipWhenNoRecords, &P::SetSkipWhenNoRecords), 1));
  cls::PublishProperty(c, WithDefault(BoolProp<P>("Visible", &P::Visible, &P::SetVisible), 1));
}

}  // namespace

// ---------------------------------------------------------------- scripting

RA_IMPLEMENT_RTTI(TraTppDataPipelineRTTI)

const TraMembers* TraTppDataPipelineRTTI::Members() const {
  // Built once: every id from ciPipelineRecordPositionChange to ciPipelineClose, both included,
  // becomes a script event named by ppEventName.
  static const TraMembers members(inherited::Members(), [] {
    std::vector<TraMember> events;
    for (int id = ciPipelineRecordPositionChange; id <= ciPipelineClose; ++id)
      events.push_back(raEvent(ppEventName(id), id));
    return events;
  }());
  return &members;
}

RA_IMPLEMENT_RTTI(TraTppFieldRTTI)

const TraMembers* TraTppFieldRTTI::Members() const {
  using F = TppField;
  // Each of these members is given only a getter: AsPicture, DataPipeline and the value readers.
  static const TraMembers members(inherited::Members(),
                                  {raProperty<F, daDouble>("AsDouble", &F::AsDouble),
                                   raObjectProperty<F, gdi::TPicture>("AsPicture", &F::AsPicture),
                                   raProperty<F, daString>("AsString", &F::AsString),
                                   raProperty<F, daBoolean>("IsNull", &F::IsNull),
                                   raObjectProperty<F, TppDataPipeline>("DataPipeline", &F::DataPipeline),
                                   raProperty<F, daVariant>("Value", &F::Value)});
  return &members;
}

// The bytes are copied into a memory stream and read from its start; a load failure frees the
// graphic and gives false, and on success the picture takes ownership.
bool ppPictureFromBlob(gdi::TPicture* picture, cls::Owned<gdi::TGraphic> graphic, const std::string& bytes) {
  try {
    cls::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    graphic->LoadFromStream(stream);
  } catch (const cls::Exception&) {
    return false;  // bytes that are no picture give none
  }
  picture->Adopt(graphic.release());
  return true;
}

// The owner is searched first, then each global component other than the owner.
TppPipelineList TppPipelineList::OwnedBy(cls::TComponent* owner) {
  TppPipelineList list;
  list.byHolder_ = true;
  if (owner) list.holders_.push_back(owner);
  for (cls::TComponent* module : cls::GlobalComponents())
    if (module != owner) list.holders_.push_back(module);
  return list;
}

TppDataPipeline* TppPipelineList::Named(const std::string& name) const {
  // An empty name finds nothing; the first holder owning a pipeline of that name wins, and in list
  // mode the first name matching ignoring case.
  if (name.empty()) return nullptr;
  if (byHolder_) {
    for (cls::TComponent* holder : holders_)
      if (auto* p = cls::ObjectAs<TppDataPipeline>(holder->FindComponent(name))) return p;
    return nullptr;
  }
  for (TppDataPipeline* p : list_)
    if (p && cls::SameText(p->Name(), name)) return p;
  return nullptr;
}

// CURRENT is captured by reference, so the writer uses the pipeline set at write time; the
// property is written only when there is a pipeline or a kept name.
void ppDefinePipelineName(cls::TFiler* filer, TppDataPipeline* const& current, std::string& name) {
  filer->DefineProperty(
      "DataPipelineName", [&name](cls::TReader& r) { name = r.ReadString(); },
      [&current, &name](cls::TWriter& w) { w.WriteString(current ? current->Name() : name); },
      current || !name.empty());
}

// RTTI first, then the published properties, then the classes streams can create.
void ppRegisterDBUnit() {
  raRegisterRTTI(TraTppDataPipelineRTTI::Instance());
  raRegisterRTTI(TraTppFieldRTTI::Instance());
  PublishField();
  PublishMasterFieldLink();
  PublishPipeline();
  cls::RegisterClass(&TppDataPipeline::StaticClass());
  cls::RegisterClass(&TppField::StaticClass());
  cls::RegisterClass(&TppMasterFieldLink::StaticClass());
}
