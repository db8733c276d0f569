// The band generation: one pass after another on the engine's current page
// until the band is done, written over the state accessors and hook slots.
#include <algorithm>

#include "report/engine/ppBands.h"
#include "report/engine/ppClass.h"
#include "report/engine/ppCustEng.h"
#include "report/engine/ppCustRpt.h"
#include "report/engine/ppStrtch.h"
#include "report/model/ppResMgr.h"
#include "report/output/ppDevice.h"

// ---- the never-fits guard ----

void TppNeverFitsGuard::PassEnded(bool stalled, TppCustomReport* report, const std::string& culprit) {
  // A subreport's room on its parent's page is judged with that page.
  if (!stalled || (report && !report->JudgesPageProgress())) {
    // A pass that progressed clears the stall. So does a subreport whose page progress its parent
    // judges.
    stalled_ = false;
    return;
  }
  // Without a report the guard only records a stall. With one, a first stalled pass notes the
  // page, and another stalled pass on the same page changes nothing. A stall on page 3 followed by
  // one on page 4 means the culprit fitted on neither page, so the generation fails.
  int32_t page = report && report->Engine() ? report->Engine()->AbsolutePageNo() : 0;
  if (!stalled_ || !report) {
    stalled_ = true;
    stalledPage_ = page;
    return;
  }
  if (page == stalledPage_) return;
  stalled_ = false;
  report->FailGeneration(culprit + " does not fit on a page.");
}

// ---- helpers ----

TppCustomReport* TppBandGeneration::GenReport() const { return genBand_ ? genBand_->Report() : nullptr; }

TppCustomEngine* TppBandGeneration::GenEngine() const {
  TppCustomReport* r = GenReport();
  return r ? r->Engine() : nullptr;
}

// A dynamic band takes the height its objects use instead of mmHeight.
bool TppBandGeneration::GenDynamic() const { return genBand_->PrintHeight() == phDynamic; }

void TppBandGeneration::ProcessReportMessages() const {
  if (TppCustomReport* r = GenReport()) r->ProcessMessages();
}

// The index of the list with KEY, or -1 when no object needed that list.
int TppBandGeneration::ListIndexOfKey(int key) const {
  for (size_t i = 0; i < printLists_.size(); ++i)
    if (printLists_[i].first == key) return static_cast<int>(i);
  return -1;
}

// ---- run start ----

void TppBandGeneration::BuildPrintLists() {
  printLists_.clear();
  // Z order is each object's index in the band, used later to sort the draw list.
  for (int i = 0; i < genBand_->ObjectCount(); ++i) genBand_->Objects(i)->SetZOrder(i);
  std::vector<TppComponent*> byKey[4];
  for (int i = 0; i < genBand_->ObjectCount(); ++i) {
    TppComponent* c = genBand_->Objects(i);
    auto* s = cls::ObjectAs<TppStretchable>(c);
    if ((s && s->ShiftRelativeTo()) || c->Region()) continue;  // printed by its anchor or region
    int key = 1;
    if (s && s->Stretch()) key = 2;
    else if (c->StretchWithParent()) key = 3;
    else if (c->ShiftWithParent()) key = 4;
    // Checked in order, so a stretching object that also shifts with its parent goes to list 2.
    // Empty lists are skipped, so with only fixed and shift-with-parent objects the keys 1 and 4
    // sit at indexes 0 and 1.
    byKey[key - 1].push_back(c);
  }
  // Lists only where an object needs one, in key order.
  for (int key = 1; key <= 4; ++key)
    if (!byKey[key - 1].empty()) printLists_.emplace_back(key, std::move(byKey[key - 1]));
}

// A new run starts at list 0 and object 0, with no overflow or partial state. The partial
// adjustment is the full band height. Objects that need a reset at start are collected once.
void TppBandGeneration::InitBandGeneration() {
  for (int i = 0; i < genBand_->ObjectCount(); ++i) genBand_->Objects(i)->InitGeneration();
  SetResumeListIndex(0);
  SetResumeObjectIndex(0);
  SetOverFlow(false);
  SetPartialGeneration(false);
  SetPartialAdjustment(genBand_->mmHeight());
  BuildPrintLists();
  resetAtStart_.clear();
  for (int i = 0; i < genBand_->ObjectCount(); ++i)
    if (genBand_->Objects(i)->NeedsResetAtStart()) resetAtStart_.push_back(genBand_->Objects(i));
  neverFits_.Reset();
  InitGenerationDone();
}

// Null unless the main report is printing. Otherwise it is the object at the resume list and
// index, or null when either is out of range.
TppComponent* TppBandGeneration::CurrentObject() {
  TppCustomReport* r = GenReport();
  if (!r || !r->MainReport()->Printing()) return nullptr;
  int li = GetResumeListIndex(), oi = GetResumeObjectIndex();
  if (li < 0 || oi < 0 || static_cast<size_t>(li) >= printLists_.size()) return nullptr;
  const auto& list = printLists_[static_cast<size_t>(li)].second;
  return static_cast<size_t>(oi) < list.size() ? list[static_cast<size_t>(oi)] : nullptr;
}

// ---- one generation ----

bool TppBandGeneration::PassDone() {
  // Passes stop on completion, on a missing or cancelled engine, or when out of space. They also
  // stop at the print-count limit: with ppPrintCountTimes and PrintCount 3, after the third
  // counted pass. Otherwise they stop once the engine's state no longer holds this band's kind.
  TppCustomEngine* engine = GenEngine();
  if (GetGenerationComplete()) return true;
  if (!engine || engine->Cancelled()) return true;
  if (GetOutOfSpace()) return true;
  uint8_t mode = genBand_->PrintCountMode();
  if (mode == ppPrintOnce && GetCount() == 1) return true;
  if (mode == ppPrintCountTimes && GetCount() == genBand_->PrintCount()) return true;
  return !engine->State().Intersects(genBand_->GetKindFlag());
}

void TppBandGeneration::GenerateBand() {
  TppCustomEngine* engine = GenEngine();
  SetGenerating(true);
  SetGenerationComplete(false);
  SetOutOfSpace(false);
  SetCount(0);
  BeforeGeneration();
  SetSpaceUsed(0);
  // Each pass resets its bookkeeping and places the band. If the band fits, the pass counts it,
  // generates its objects and moves the page rect down. Objects that used space are drawn in Z
  // order, and the never-fits guard hears how the pass went.
  while (!PassDone()) {
    SetAllObjectsPrinted(true);
    SetMaxStretchable(nullptr);
    firstObjectFound_ = resumeListFound_ = overflowPending_ = false;
    firstUnfinished_ = nullptr;
    drawList_.clear();
    SetSpaceUsed(0);
    // Only a pass that continues no overflow or partial band turns every object's drawing back on.
    // Continuations keep the flags set by UpdateDrawComponent.
    bool fresh = !GetOverFlow() && !GetPartialGeneration();
    if (fresh)
      for (int i = 0; i < genBand_->ObjectCount(); ++i) genBand_->Objects(i)->SetDrawComponent(true);
    bool pageHeldBody = engine->GetNewPageRequested();
    bool continuation = GetOverFlow();
    bool objectsRan = false;

    BeforePrintObjects();
    PlaceBand();
    // A break forced to reach PrintPosition says nothing about fitting.
    bool forcedBreak = GetPrintPositionBreak();
    if (genBand_->Visible()) {
      if (!GetOutOfSpace()) {
        // The report band count rises once per band, not on continuation passes. The page band
        // count and the pass count rise on every pass that fits.
        if (!GetOverFlow() && !GetPartialGeneration()) engine->SetReportBandCount(engine->ReportBandCount() + 1);
        engine->SetPageBandCount(engine->PageBandCount() + 1);
        SetCount(GetCount() + 1);
        StartGeneration();
        objectsRan = true;
        GenerateObjects();
        AfterGeneration();
        AdvancePage();
      }
      if (genBand_->DrawPage()) {
        DrawObjects();
        // stable_sort keeps generation order among objects with equal Z order.
        std::stable_sort(drawList_.begin(), drawList_.end(),
                         [](TppComponent* a, TppComponent* b) { return a->ZOrder() < b->ZOrder(); });
        for (TppComponent* c : drawList_) {
          c->PrintToPage(engine->Page());
          ProcessReportMessages();
        }
      }
    }
    // An invisible band is complete after one pass. A visible one ends through the other
    // conditions in PassDone.
    SetGenerationComplete(!genBand_->Visible());
    AfterObjects();
    ProcessReportMessages();

    // Objects reprinted on a continuation page are no progress, nor is a
    // region that only reprinted what it holds.
    bool progressed = std::any_of(drawList_.begin(), drawList_.end(),
                                  [&](TppComponent* c) { return c->PrintedNewContent(continuation); });
    // A pass is stalled when it is out of space and drew nothing new, no new page was requested as
    // it began, and the engine was not cancelled.
    bool stalled = GetOutOfSpace() && !progressed && !pageHeldBody && !engine->Cancelled();
    // An object known by no name is named by its band, a band without one
    // (a group band made in code) by its class.
    auto named = [](TppCommunicator* c) { return !c->UserName().empty() ? c->UserName() : c->Name(); };
    std::string culprit = objectsRan && firstUnfinished_ ? named(firstUnfinished_) : std::string();
    if (culprit.empty()) culprit = named(genBand_);
    if (culprit.empty()) culprit = ClassNameWithoutPrefix(genBand_);
    // Passes broken only to reach PrintPosition are not shown to the guard, so they neither start
    // nor clear a stall.
    if (!forcedBreak) neverFits_.PassEnded(stalled, GenReport(), culprit);
  }
  EndGeneration();
  SetGenerating(false);
}

// ---- placing ----

void TppBandGeneration::PlaceBand() {
  TppCustomEngine* engine = GenEngine();
  // The usable bottom is the engine's page bottom less the band's bottom offset.
  SetPageBottom(engine->GetPageBottom() - genBand_->mmBottomOffset());
  SetStartingPosition(engine->PageRect().Top);
  CheckPrintPosition();
  // A static band must fit whole. With start 250000, height 30000 and bottom 270000 it is out of
  // space. A dynamic band is out of space only when its start is already past the bottom.
  int32_t needed = GenDynamic() ? 0 : genBand_->mmHeight();
  if (genBand_->Visible() && GetStartingPosition() + needed > GetPageBottom()) {
    SetOutOfSpace(true);
    return;
  }
  const TppRect& page = engine->PageRect();
  int32_t top = GetStartingPosition();
  // A dynamic band's rect reaches the page bottom, and its objects decide how much of it is used.
  SetPrintRect(MakeRect(page.Left, top, page.Right, GenDynamic() ? GetPageBottom() : top + genBand_->mmHeight()));
  SetCurrentPosition(top);
  lowestStretchBottom_ = 0;
  workingAdjustment_ = GetPartialAdjustment();
}

// Zero means no fixed position, and a position at or past the bottom fails the report. A position
// ahead on this page where the band fits moves the start there. Otherwise the first miss forces a
// break with PrintPositionBreak set. The next miss clears the flag and lets the band print where
// it stands.
void TppBandGeneration::CheckPrintPosition() {
  int32_t position = genBand_->mmPrintPosition();
  if (position == 0) return;
  if (position >= GetPageBottom()) {
    if (TppCustomReport* r = GenReport()) r->FailGeneration(ppLoadStr(415) + ".");
    return;
  }
  if (position >= GetStartingPosition() && (GenDynamic() || position + genBand_->mmHeight() <= GetPageBottom())) {
    SetStartingPosition(position);
    SetPrintPositionBreak(false);
  } else if (!GetPrintPositionBreak()) {
    SetOutOfSpace(true);
    SetPrintPositionBreak(true);
  } else {
    SetPrintPositionBreak(false);
  }
}

void TppBandGeneration::AdvancePage() {
  TppCustomEngine* engine = GenEngine();
  // The used height is the objects' space for a dynamic band, or the fixed height, plus the bottom
  // offset. Top 50000, height 20000 and offset 1000 give a new top of 71000, and the engine's rect
  // closes to that line.
  int32_t used = (GenDynamic() ? GetSpaceUsed() : genBand_->mmHeight()) + genBand_->mmBottomOffset();
  SetSpaceUsed(used);
  TppRect rect = GetPrintRect();
  int32_t newTop = rect.Top + used;
  engine->SetPageRect(rect.Left, newTop, rect.Right, newTop);
  engine->SetUsedHeight(engine->UsedHeight() + used);
}

// ---- pass steps ----

void TppBandGeneration::BeforePrintObjects() {
  if (NeedsEngineStep())
    if (TppCustomEngine* engine = GenEngine()) engine->DeferredBreakAdvance();
  for (int i = 0; i < genBand_->ObjectCount(); ++i) genBand_->Objects(i)->ClearPrintState();
  FireBeforePrint();
}

void TppBandGeneration::StartGeneration() { FireBeforeGenerate(); }
void TppBandGeneration::AfterGeneration() { FireAfterGenerate(); }

void TppBandGeneration::AfterObjects() {
  for (int i = 0; i < genBand_->ObjectCount(); ++i) genBand_->Objects(i)->UpdateDrawComponent();
  if (!(GetOutOfSpace() && !GetOverFlow())) FireAfterPrint();
}

void TppBandGeneration::FireBeforePrint() { genBand_->DoBeforePrint(); }
void TppBandGeneration::FireAfterPrint() { genBand_->DoAfterPrint(); }
void TppBandGeneration::FireBeforeGenerate() { genBand_->DoBeforeGenerate(); }
void TppBandGeneration::FireAfterGenerate() { genBand_->DoAfterGenerate(); }

// ---- objects ----

void TppBandGeneration::GenerateObjects() {
  // The pass resumes at the list and object where the last one stopped. On an overflow that
  // resumes in a later list outside a section, the fixed objects of list 1 print again first.
  size_t from = static_cast<size_t>(std::max(0, GetResumeListIndex()));
  size_t index = static_cast<size_t>(std::max(0, GetResumeObjectIndex()));
  int first = ListIndexOfKey(1);
  if (GetOverFlow() && first >= 0 && !GetPrintingSection() && from != 0 && !GetPartialGeneration())
    PrintObjectList(static_cast<size_t>(first), 0);
  for (size_t li = from; li < printLists_.size(); ++li) {
    PrintObjectList(li, li == from ? index : 0);
    // The first list with an unfinished object becomes the resume list, but later lists may still
    // print in this pass.
    if (!GetAllObjectsPrinted() && !resumeListFound_) {
      resumeListFound_ = true;
      SetResumeListIndex(static_cast<int32_t>(li));
    }
    if (GetPrintingSection()) break;
    // Once the stretching list leaves the band with no space used, no later list prints in this
    // pass.
    if (printLists_[li].first == 2 && GetSpaceUsed() == 0) break;
    ProcessReportMessages();
  }
  // Overflow needs an unfinished stretching object and something drawn; any other unfinished pass
  // is partial. A partial band resumes at workingAdjustment_, or 0 when nothing was drawn.
  // Otherwise it resumes at the full height. Both overflow and partial leave the pass out of
  // space.
  SetOverFlow(overflowPending_ && !drawList_.empty());
  SetPartialGeneration(!GetAllObjectsPrinted() && !GetOverFlow());
  if (GetPartialGeneration()) SetPartialAdjustment(drawList_.empty() ? 0 : workingAdjustment_);
  else SetPartialAdjustment(genBand_->mmHeight());
  if (GetAllObjectsPrinted()) {
    SetResumeListIndex(0);
    SetResumeObjectIndex(0);
  }
  if (GetPartialGeneration() || GetOverFlow()) SetOutOfSpace(true);
}

void TppBandGeneration::PrintObjectList(size_t listIndex, size_t from) {
  const std::vector<TppComponent*> objects = printLists_[listIndex].second;
  bool dynamic = GenDynamic();
  // Taken before the loop: the pass is partial and every earlier list finished.
  bool partialWithoutUnfinished = GetPartialGeneration() && GetAllObjectsPrinted();
  SetCumulativeCurrentPosition(GetCurrentPosition());
  for (size_t i = from; i < objects.size() && !GetGenerationComplete(); ++i) {
    TppComponent* c = objects[i];
    auto* s = cls::ObjectAs<TppStretchable>(c);
    c->Generate();
    if (c->SpaceUsed() > 0) drawList_.push_back(c);
    // Only the first unfinished object sets the resume index, and it overflows only if it
    // stretches. Every unfinished object lowers workingAdjustment_ to its top, starting from the
    // band height.
    if (!c->GenerationComplete()) {
      if (!firstObjectFound_) {
        firstObjectFound_ = true;
        firstUnfinished_ = c;
        SetResumeObjectIndex(static_cast<int32_t>(i));
        overflowPending_ = s && s->Stretch();
      }
      SetAllObjectsPrinted(false);
      if (workingAdjustment_ == 0) workingAdjustment_ = genBand_->mmHeight();
      if (c->mmTop() < workingAdjustment_) workingAdjustment_ = c->mmTop();
    }
    if (!GetPrintingSection()) {
      // In a dynamic band the lowest object bottom sets the cumulative position, so objects ending
      // at 40000 and 55000 leave it at 55000. The lowest stretchable becomes MaxStretchable, or
      // the first stretchable seen when none used space.
      if (dynamic) {
        if (s && !GetMaxStretchable()) SetMaxStretchable(s);
        if (c->SpaceUsed() != 0) {
          int32_t bottom = c->PrintRect().Top + c->SpaceUsed();
          if (bottom > GetCumulativeCurrentPosition()) SetCumulativeCurrentPosition(bottom);
          if (s && bottom > lowestStretchBottom_) {
            lowestStretchBottom_ = bottom;
            SetMaxStretchable(s);
          }
        }
      }
    } else if (c->GenerationComplete()) {
      // The section is done: the band takes the rest of the page.
      int32_t bottom = GetPageBottom();
      TppRect rect = GetPrintRect();
      SetCurrentPosition(bottom);
      SetCumulativeCurrentPosition(bottom);
      SetSpaceUsed(bottom - rect.Top);
      rect.Top = rect.Bottom = bottom;
      SetPrintRect(rect);
      SetPrintingSection(false);
      SetPartialGeneration(false);
      if (dynamic) SetPartialAdjustment(-1);
    } else {
      // An unfinished object in a section ends the band's generation.
      SetGenerationComplete(true);
    }
  }
  // The band grows to the lowest object bottom, and its used space is measured from the print rect
  // top.
  if (GetCumulativeCurrentPosition() != GetCurrentPosition()) {
    SetCurrentPosition(GetCumulativeCurrentPosition());
    SetSpaceUsed(GetCurrentPosition() - GetPrintRect().Top);
  }
  // When earlier lists finished and this one left an object unfinished, that object's top replaces
  // the minimum kept across lists.
  if (partialWithoutUnfinished && !GetAllObjectsPrinted()) {
    size_t at = static_cast<size_t>(std::max(0, GetResumeObjectIndex()));
    if (at >= from && at < objects.size()) workingAdjustment_ = objects[at]->mmTop();
  }
}
