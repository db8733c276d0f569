// Data pipelines over the list pipeline: ranges walked first to last, kept
// bookmarks, record flags and events, master/detail ranges with their
// refusals, fields and the pipeline list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/classes/sysutils.h"
#include "report/engine/ppDB.h"
#include "report/model/ppIntf.h"
#include "report/model/ppRTTI.h"
#include "tests/support/picturefiles.h"
#include "tests/support/ppListPipeline.h"

namespace {

// Keeps the ids of the pipeline events it is sent, with their senders.
class TEventLog : public TppCommunicator {
  CLS_DECLARE_CLASS(TEventLog, TppCommunicator)
 public:
  // Subscribes to every id from ciPipelineRecordPositionChange through ciPipelineClose, and also
  // adds ciPipelineBeforeClose on its own. StepsSendTheirEventsInOrder expects that id in the
  // close sequence.
  TEventLog() : TppCommunicator(nullptr) {
    for (int id = ciPipelineRecordPositionChange; id <= ciPipelineClose; ++id) EventMask().Include(id);
    EventMask().Include(ciPipelineBeforeClose);
  }
  // The base class handles the event first, then the id is appended. This keeps arrival order and
  // repeats, which Count tallies and tests compare as whole sequences.
  void EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) override {
    TppCommunicator::EventNotify(sender, eventId, params);
    ids.push_back(eventId);
  }
  // Number of times id arrived, 0 if it never did.
  int Count(int id) const { return static_cast<int>(std::count(ids.begin(), ids.end(), id)); }
  // Tests clear this between phases so that a check covers only the events of one step.
  std::vector<int> ids;
};
CLS_IMPLEMENT_CLASS(TEventLog)

using TValue = TppListPipeline::TValue;

// Records 1-10 in the integer field "No".
cls::Owned<TppListPipeline> Numbers(int count) {
  // Each record holds i as a 64-bit integer in the dtInteger field "No". The pipeline is opened
  // before it is returned, so callers can traverse at once. Numbers(0) gives an open pipeline with
  // no records.
  cls::Owned<TppListPipeline> p(new TppListPipeline(nullptr));
  p->AddField("No", dtInteger);
  for (int i = 1; i <= count; ++i) p->AddRecord({{"No", TValue(int64_t{i})}});
  p->Open();
  return p;
}

// TraverseFirst, then TraverseNext until EOF: the values of FIELD. A walk
// that does not end fails instead of hanging.
std::vector<std::string> Walk(TppDataPipeline* p, const std::string& field = "No") {
  std::vector<std::string> seen;
  // TraverseFirst starts at the range's begin, so the walk follows RangeBegin, RangeEnd, Step and
  // any kept bookmarks.
  p->TraverseFirst();
  while (!p->Eof()) {
    seen.push_back(p->GetFieldAsString(field));
    // The limit of 100 lies far above every range walked here (at most ten records, or three
    // repeats), so only a walk that never reaches Eof hits it.
    if (seen.size() > 100) {
      ADD_FAILURE() << "the walk does not end";
      break;
    }
    p->TraverseNext();
  }
  return seen;
}

// Decimal strings, to compare directly with GetFieldAsString results.
std::vector<std::string> Texts(std::initializer_list<int> numbers) {
  std::vector<std::string> out;
  for (int n : numbers) out.push_back(std::to_string(n));
  return out;
}

}  // namespace

// ---- ranges ----

TEST(PipelineRange, EachRangeSettingWalksItsRecords) {
  auto p = Numbers(10);
  EXPECT_EQ(Walk(p.get()), Texts({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // After the walk has stepped past the end, LastRecord still reports true and TraversalCount
  // counts all ten records visited.
  EXPECT_TRUE(p->LastRecord());
  EXPECT_EQ(p->TraversalCount(), 10);

  // A reversed range: it begins at the last record, ends at the first, and step -1 walks downward.
  p->SetRangeBegin(rbLastRecord);
  p->SetRangeEnd(reFirstRecord);
  p->SetStep(-1);
  EXPECT_EQ(Walk(p.get()), Texts({10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));

  p->SetRangeBegin(rbFirstRecord);
  // reCount ends the range after RangeEndCount records, so 3 gives 1, 2, 3.
  p->SetRangeEnd(reCount);
  p->SetRangeEndCount(3);
  p->SetStep(1);
  EXPECT_EQ(Walk(p.get()), Texts({1, 2, 3}));
  // TraverseLast runs to the range's end, so TraversalCount equals the records in the range: 3
  // here.
  p->TraverseLast();
  EXPECT_EQ(p->TraversalCount(), 3);
  EXPECT_TRUE(p->LastRecord());
  // A negative count used to step forever; it ends the range at once.
  p->SetRangeEndCount(-1);
  p->TraverseLast();
  EXPECT_EQ(p->TraversalCount(), 0);
  EXPECT_TRUE(Walk(p.get()).empty());
  // A count past the data ends with the data.
  p->SetRangeEndCount(50);
  p->TraverseLast();
  EXPECT_EQ(p->TraversalCount(), 10);
}

TEST(PipelineRange, CurrentRecordBookmarkBoundsTheRange) {
  auto p = Numbers(10);
  p->TraverseFirst();
  for (int i = 0; i < 3; ++i) p->TraverseNext();
  // From record 1, three TraverseNext calls land on 4, so the bookmark marks record 4.
  TppBookmark four = p->GetBookmark();
  // rbCurrentRecord and reCurrentRecord both refer to this bookmark.
  p->SetCurrentRecordBookmark(four);

  p->SetRangeBegin(rbCurrentRecord);
  EXPECT_EQ(Walk(p.get()), Texts({4, 5, 6, 7, 8, 9, 10}));
  p->SetRangeBegin(rbFirstRecord);
  p->SetRangeEnd(reCurrentRecord);
  EXPECT_EQ(Walk(p.get()), Texts({1, 2, 3, 4}));
  // Begin and end both at the current record make a one-record range.
  p->SetRangeBegin(rbCurrentRecord);
  EXPECT_EQ(Walk(p.get()), Texts({4}));
  // Backwards from the last record down to the current one.
  p->SetRangeBegin(rbLastRecord);
  p->SetStep(-1);
  EXPECT_EQ(Walk(p.get()), Texts({10, 9, 8, 7, 6, 5, 4}));
  // A bookmark from GetBookmark stays counted as out until it is freed.
  p->FreeBookmark(four);
  EXPECT_EQ(p->BookmarksOut(), 0);
}

TEST(PipelineRange, StepZeroEndsAfterOneStep) {
  auto p = Numbers(5);
  // With step 0 the cursor never moves. First, last and current ends stop after one record, while
  // reCount with 3 yields record 1 three times.
  p->SetStep(0);
  for (TppRangeEndType end : {reFirstRecord, reLastRecord, reCurrentRecord}) {
    p->SetRangeEnd(end);
    EXPECT_EQ(Walk(p.get()).size(), 1u) << static_cast<int>(end);
  }
  p->SetRangeEnd(reCount);
  p->SetRangeEndCount(3);
  EXPECT_EQ(Walk(p.get()), Texts({1, 1, 1}));
}

TEST(PipelineRange, KeptBookmarksAreWalkedInTheirOrderAndFreed) {
  auto p = Numbers(10);
  std::vector<TppBookmark> marks;
  // Each mark is taken n-1 steps after the first record, so the marks hold records 7, 2 and 9, in
  // that order.
  for (int n : {7, 2, 9}) {
    p->TraverseFirst();
    for (int i = 1; i < n; ++i) p->TraverseNext();
    marks.push_back(p->GetBookmark());
  }
  // Once bookmarks are added, the walk follows the list's order rather than record order.
  for (TppBookmark b : marks) p->AddBookmark(b);
  EXPECT_EQ(Walk(p.get()), Texts({7, 2, 9}));
  // TraverseLast and TraversePrior also move through the bookmark list. Last is 9, the prior one
  // is 2, and one more prior runs off the front into Bof.
  p->TraverseLast();
  EXPECT_EQ(p->GetFieldAsString("No"), "9");
  p->TraversePrior();
  EXPECT_EQ(p->GetFieldAsString("No"), "2");
  p->TraversePrior();
  EXPECT_TRUE(p->Bof());
  // The three kept marks stay out until ClearBookmarkList. After that, the walk covers all ten
  // records again.
  EXPECT_EQ(p->BookmarksOut(), 3);
  p->ClearBookmarkList();
  EXPECT_EQ(p->BookmarksOut(), 0);
  EXPECT_EQ(Walk(p.get()).size(), 10u);
}

TEST(PipelineRange, PriorStepsBackToTheFirstRecordAndNoFurther) {
  auto p = Numbers(3);
  p->TraverseFirst();
  EXPECT_TRUE(p->FirstRecord());
  p->TraverseNext();
  p->TraverseNext();
  p->TraversePrior();
  EXPECT_EQ(p->GetFieldAsString("No"), "2");
  EXPECT_FALSE(p->FirstRecord());
  // From record 2 the first prior reaches record 1. The second stops there with Bof set, and the
  // cursor stays on record 1.
  p->TraversePrior();
  p->TraversePrior();
  EXPECT_TRUE(p->Bof());
  EXPECT_TRUE(p->FirstRecord());
  EXPECT_EQ(p->GetFieldAsString("No"), "1");
}

// ---- flags and events ----

// The base pipeline, which has no data of its own, opens on no records as
// an empty list does.
TEST(PipelineEvents, AnEmptyPipelineAndTheBareBaseHaveNoRecordsAndStillSendFirst) {
  auto empty = Numbers(0);
  // The bare base pipeline has no data of its own. Opened, it shows NoRecords just as Numbers(0)
  // does.
  cls::Owned<TppDataPipeline> bare(new TppDataPipeline(nullptr));
  bare->Open();
  for (TppDataPipeline* p : {static_cast<TppDataPipeline*>(empty.get()), bare.get()}) {
    SCOPED_TRACE(p->ClassName());
    EXPECT_TRUE(p->Active());
    EXPECT_TRUE(p->NoRecords());
    TEventLog log;
    p->AddEventNotify(&log);
    // Even with no records, TraverseFirst and TraverseNext each send their event once.
    p->TraverseFirst();
    EXPECT_TRUE(p->NoRecords());
    EXPECT_TRUE(p->Eof());
    EXPECT_EQ(log.Count(ciPipelineFirst), 1);
    p->TraverseNext();
    EXPECT_TRUE(p->NoRecords());
    EXPECT_EQ(log.Count(ciPipelineNext), 1);
    EXPECT_TRUE(Walk(p).empty());
    p->RemoveEventNotify(&log);
    // Closing clears NoRecords along with Active.
    p->Close();
    EXPECT_FALSE(p->Active());
    EXPECT_FALSE(p->NoRecords());
  }
}

TEST(PipelineEvents, StepsSendTheirEventsInOrder) {
  auto p = Numbers(2);
  TEventLog log;
  p->AddEventNotify(&log);
  int positions = 0;
  // Bound as the OnRecordPositionChange handler; each call bumps positions.
  struct Count {
    int* n;
    void Hit(cls::TObject*) { ++*n; }
  } counter{&positions};
  p->OnRecordPositionChange = cls::TNotifyEvent(&counter, &Count::Hit);
  p->TraverseFirst();
  p->TraverseNext();
  p->TraverseNext();  // steps past the last record
  p->TraverseNext();  // at the end: no step
  p->TraverseLast();
  p->TraversePrior();
  // Each step sends 37 and then its own id, except the TraverseNext already at the end, which
  // sends only its own id. The five 37s match the five handler calls counted in positions.
  EXPECT_EQ(log.ids, (std::vector<int>{37, 42, 37, 43, 37, 43, 43, 37, 45, 37, 44}));
  EXPECT_EQ(positions, 5);
  log.ids.clear();
  // Close sends before-close, data change and close in that order, and leaves no record flags set.
  p->Close();
  EXPECT_EQ(log.ids, (std::vector<int>{ciPipelineBeforeClose, ciPipelineDataChange, ciPipelineClose}));
  EXPECT_EQ(p->RecordFlags(), 0);
  log.ids.clear();
  p->Open();
  EXPECT_EQ(log.ids, (std::vector<int>{ciPipelineOpen}));
  // Unbinds the handler, which points at the local counter, before that counter goes out of scope.
  p->OnRecordPositionChange = cls::TNotifyEvent();
}

TEST(PipelineEvents, TheTableInterfaceWalksTheRange) {
  auto p = Numbers(3);
  // Closed first, so the interface's Open is what activates the pipeline.
  p->Close();
  IppDataTable* table = p.get();
  EXPECT_FALSE(table->Active());
  table->Open();
  std::vector<std::string> seen;
  // The lower-case "no" finds the field "No".
  for (table->First(); !table->Eof(); table->Next()) seen.push_back(table->GetFieldAsString("no"));
  EXPECT_EQ(seen, Texts({1, 2, 3}));
}

// ---- master and detail ----

namespace {

struct MasterDetail : ::testing::Test {
  void SetUp() override {
    master.reset(new TppListPipeline(nullptr));
    master->AddField("Id", dtInteger);
    for (int i = 1; i <= 4; ++i) master->AddRecord({{"Id", TValue(int64_t{i})}});
    detail.reset(new TppListPipeline(nullptr));
    detail->AddField("MasterId", dtInteger);
    detail->AddField("Item");
    // The detail rows are out of master order, so the range must gather matching records rather
    // than a contiguous run. Master 2 has no detail rows at all.
    for (auto [id, item] : std::vector<std::pair<int, std::string>>{{4, "d"}, {1, "a"}, {3, "c"}, {1, "b"}, {4, "e"}})
      detail->AddRecord({{"MasterId", TValue(int64_t{id})}, {"Item", TValue(item)}});
    // The link joins master "Id" to detail "MasterId". SetParent attaches it to the detail
    // pipeline.
    link = new TppMasterFieldLink(nullptr);
    link->SetMasterFieldName("Id");
    link->SetDetailFieldName("MasterId");
    link->SetParent(detail.get());
    // Setting the master registers the detail for the master's events, which
    // MasterSendsItsEventsToTheDetail checks.
    detail->SetMasterDataPipeline(master.get());
    master->Open();
    detail->Open();
  }
  // (master detail...) for every master record of the walk.
  std::string Run() {
    std::string out;
    master->TraverseFirst();
    // guard caps the master walk at 20 steps, so a walk that does not end cannot hang the test.
    for (int guard = 0; !master->Eof() && guard < 20; ++guard) {
      out += "(" + master->GetFieldAsString("Id");
      // Walk restarts the detail's range, which holds the records linked to the current master
      // record.
      for (const std::string& item : Walk(detail.get(), "Item")) out += " " + item;
      out += ")";
      master->TraverseNext();
    }
    return out;
  }
  cls::Owned<TppListPipeline> master, detail;
  TppMasterFieldLink* link = nullptr;
};

}  // namespace

TEST_F(MasterDetail, DetailRangeFollowsTheMasterRecord) {
  // The detail's data order is d, a, c, b, e.
  EXPECT_EQ(Run(), "(1 a b)(3 c)(4 d e)");
  // By default master 2, which has no detail records, is skipped in the master walk. Turning this
  // off keeps it with an empty list.
  detail->SetSkipWhenNoRecords(false);
  EXPECT_EQ(Run(), "(1 a b)(2)(3 c)(4 d e)");
  // The link range holds the detail's bookmarks; a close gives them back.
  master->TraverseFirst();
  // Master 1 links the two detail records a and b, so two bookmarks are held.
  EXPECT_EQ(detail->LinkRange().size(), 2u);
  detail->Close();
  EXPECT_EQ(detail->BookmarksOut(), 0);
}

TEST_F(MasterDetail, MasterSendsItsEventsToTheDetail) {
  // The master's only notify entry is the detail, added by SetMasterDataPipeline.
  ASSERT_EQ(master->EventNotifyCount(), 1);
  EXPECT_EQ(master->GetEventNotify(0), detail.get());
  ASSERT_EQ(master->DetailCount(), 1);
  TEventLog log;
  detail->AddEventNotify(&log);
  master->TraverseFirst();
  // The detail's range is rebuilt (38), and its record moved (37).
  EXPECT_EQ(log.ids, (std::vector<int>{ciPipelineMasterRecordPositionChange, ciPipelineRecordPositionChange}));
  // Master 2 has no detail record: NoRecords, never all the data.
  detail->SetSkipWhenNoRecords(false);
  // Master 2 matches none of the detail keys 4, 1, 3, 1, 4.
  master->TraverseNext();
  EXPECT_EQ(master->GetFieldAsString("Id"), "2");
  EXPECT_TRUE(detail->NoRecords());
  EXPECT_TRUE(Walk(detail.get(), "Item").empty());
}

TEST_F(MasterDetail, LinksIgnoreCaseUnlessCaseSensitive) {
  // The fixture's pipelines are closed, and its link is moved onto a new pair of pipelines keyed
  // by text.
  master->Close();
  detail->Close();
  cls::Owned<TppListPipeline> m(new TppListPipeline(nullptr));
  m->AddField("Code");
  m->AddRecord({{"Code", TValue(std::string("ab"))}});
  m->AddRecord({{"Code", TValue()}});
  cls::Owned<TppListPipeline> d(new TppListPipeline(nullptr));
  d->AddField("Code");
  d->AddField("Item");
  d->AddRecord({{"Code", TValue(std::string("AB"))}, {"Item", TValue(std::string("x"))}});
  d->AddRecord({{"Code", TValue()}, {"Item", TValue(std::string("null"))}});
  link->SetMasterFieldName("Code");
  link->SetDetailFieldName("Code");
  link->SetParent(d.get());
  d->SetMasterDataPipeline(m.get());
  d->SetSkipWhenNoRecords(false);
  m->Open();
  d->Open();
  m->TraverseFirst();
  // Master "ab" matches detail "AB" because case is ignored by default. The null-key detail row is
  // not matched.
  EXPECT_EQ(Walk(d.get(), "Item"), std::vector<std::string>{"x"});
  // A null key links no record.
  m->TraverseNext();
  EXPECT_TRUE(d->NoRecords());
  // With case sensitivity on, "ab" no longer matches "AB", so the detail has no records.
  link->SetIsCaseSensitive(true);
  m->TraverseFirst();
  EXPECT_TRUE(d->NoRecords());
  d->SetMasterDataPipeline(nullptr);
}

TEST_F(MasterDetail, MasterThatIsADetailAtAnyDepthIsRefused) {
  cls::Owned<TppListPipeline> grandDetail(new TppListPipeline(nullptr));
  // grandDetail's master is detail, whose master is master, making a chain of three.
  grandDetail->SetMasterDataPipeline(detail.get());
  // Making master a detail of its own grand-detail would close a loop, so its master stays unset.
  master->SetMasterDataPipeline(grandDetail.get());
  EXPECT_EQ(master->MasterDataPipeline(), nullptr);
  master->SetMasterDataPipeline(master.get());
  EXPECT_EQ(master->MasterDataPipeline(), nullptr);
  // detail keeps master, because grandDetail is already a detail of detail.
  detail->SetMasterDataPipeline(grandDetail.get());
  EXPECT_EQ(detail->MasterDataPipeline(), master.get());
  grandDetail->SetMasterDataPipeline(nullptr);
}

TEST_F(MasterDetail, FreedMasterClearsTheDetails) {
  // Freeing the master clears the detail's master pointer, so the pointer does not dangle.
  master.reset();
  EXPECT_EQ(detail->MasterDataPipeline(), nullptr);
  // Without a master the detail walks all its data.
  EXPECT_EQ(Walk(detail.get(), "Item").size(), 5u);
  EXPECT_EQ(detail->BookmarksOut(), 0);
}

TEST_F(MasterDetail, StreamedMasterNameIsResolvedFromTheList) {
  master->SetName("Orders");
  detail->SetMasterDataPipeline(nullptr);
  cls::Owned<TppListPipeline> loaded(new TppListPipeline(nullptr));
  loaded->SetName("Items");
  TppDataPipelineList list;
  list.AddPipeline(master.get());
  list.AddPipeline(loaded.get());
  // Lookup by name ignores case, and an unknown name gives nullptr.
  EXPECT_EQ(list.FindPipelineByName("oRDERS"), master.get());
  EXPECT_EQ(list.FindPipelineByName("none"), nullptr);
  // Indexes count from 0 in the order pipelines were added. Index 2 is past the end and gives
  // nullptr.
  EXPECT_EQ(list.GetPipeline(1), loaded.get());
  EXPECT_EQ(list.GetPipeline(2), nullptr);
  detail->SetMasterDataPipeline(master.get());
  // The detail reports its master by the master's Name.
  EXPECT_EQ(detail->MasterDataPipelineName(), "Orders");
}

// ---- fields ----

TEST(PipelineFields, TypedValuesAreTextByTheirTypeAndNullsAreEmpty) {
  cls::Owned<TppListPipeline> p(new TppListPipeline(nullptr));
  p->AddField("Count", dtInteger);
  p->AddField("Price", dtDouble);
  p->AddField("Paid", dtBoolean);
  // The alias changes only what GetFieldDisplayName returns. Lookups still use "Day".
  p->AddField("Day", dtDate)->SetFieldAlias("Date of sale");
  p->AddField("Note");
  p->AddRecord({{"Count", TValue(int64_t{12})},
                {"Price", TValue(12.5)},
                {"Paid", TValue(true)},
                {"Day", TValue(46000.0)},
                {"Note", TValue()}});
  p->Open();
  p->TraverseFirst();
  // Field names match regardless of case.
  EXPECT_EQ(p->GetFieldAsString("count"), "12");
  EXPECT_EQ(p->GetFieldAsString("Price"), "12.5");
  EXPECT_EQ(p->GetFieldAsString("Paid"), "True");
  EXPECT_EQ(p->GetFieldAsString("Day"), "2025/12/9");
  // A null string field reads as empty text, and only IsNull tells it apart.
  EXPECT_EQ(p->GetFieldAsString("Note"), "");
  EXPECT_TRUE(p->GetFieldForName("note")->IsNull());
  EXPECT_FALSE(p->GetFieldForName("Price")->IsNull());
  EXPECT_DOUBLE_EQ(p->GetFieldForName("Price")->AsDouble(), 12.5);
  EXPECT_EQ(p->GetFieldDataType("DAY"), dtDate);
  EXPECT_EQ(p->GetFieldDataType("Missing"), dtNotKnown);
  EXPECT_EQ(p->GetFieldDisplayName("Day"), "Date of sale");
  EXPECT_EQ(p->GetFieldDisplayName("Note"), "Note");
  // Indexes follow AddField order from 0: Count, Price, Paid.
  EXPECT_EQ(p->IndexOfFieldName("PAID"), 2);
  EXPECT_EQ(p->IndexOfFieldName("Missing"), -1);
  EXPECT_FALSE(p->CheckFieldName("Missing"));
  // A missing field and a closed pipeline give nothing.
  EXPECT_EQ(p->GetFieldAsString("Missing"), "");
  p->Close();
  // A closed pipeline gives empty text even for a field it has.
  EXPECT_EQ(p->GetFieldAsString("Count"), "");
}

TEST(PipelineFields, DataTypeThePipelineCannotKeepIsRefused) {
  cls::Owned<TppListPipeline> p(new TppListPipeline(nullptr));
  // dtString is accepted. dtGraphic is refused by the list pipeline with EInvalidPropertyError,
  // and the field keeps dtString.
  TppField* f = p->AddField("Picture", dtString);
  try {
    f->SetDataType(dtGraphic);
    FAIL() << "no error";
  } catch (const EInvalidPropertyError& e) {
    EXPECT_EQ(e.Message(), "DataType not supported by TppListPipeline");
  }
  EXPECT_EQ(f->DataType(), dtString);
  // A field of no pipeline takes any type.
  cls::Owned<TppField> loose(new TppField(nullptr));
  loose->SetDataType(dtGraphic);
  EXPECT_EQ(loose->DataType(), dtGraphic);
}

// ---- scripting ----

TEST(PipelineScripting, PipelineEventsAndFieldValuesByName) {
  // The list pipeline resolves to the data pipeline's RTTI class.
  const TraRTTI* rtti = raGetRTTIClass(&TppListPipeline::StaticClass());
  ASSERT_NE(rtti, nullptr);
  EXPECT_EQ(rtti->ClassType()->Name, "TraTppDataPipelineRTTI");
  cls::TStringList events;
  rtti->GetEventList(&events);
  // Every pipeline event from record position change to close has a property record carrying its
  // id and also appears in the event list.
  for (int id = ciPipelineRecordPositionChange; id <= ciPipelineClose; ++id) {
    TraPropRec rec;
    ASSERT_TRUE(rtti->GetPropRec(ppEventName(id), rec)) << id;
    EXPECT_EQ(rec.EventId, id);
    EXPECT_GE(events.IndexOf(ppEventName(id)), 0) << id;
  }

  cls::Owned<TppListPipeline> p(new TppListPipeline(nullptr));
  // Price is dtCurrency yet fed the double 12.5. AsString and Value still give 12.5.
  TppField* price = p->AddField("Price", dtCurrency);
  TppField* day = p->AddField("Day", dtDate);
  p->AddRecord({{"Price", TValue(12.5)}, {"Day", TValue()}});
  p->Open();
  p->TraverseFirst();
  TraValue v;
  // Property names match regardless of case, so "asstring" finds AsString.
  ASSERT_TRUE(raGetPropValue(price, "asstring", v));
  EXPECT_EQ(std::get<std::string>(v), "12.5");
  ASSERT_TRUE(raGetPropValue(price, "Value", v));
  EXPECT_DOUBLE_EQ(std::get<cls::Variant>(v).AsDouble(), 12.5);
  ASSERT_TRUE(raGetPropValue(day, "IsNull", v));
  EXPECT_TRUE(std::get<bool>(v));
  ASSERT_TRUE(raGetPropValue(day, "Value", v));
  EXPECT_TRUE(std::get<cls::Variant>(v).IsNull());
  ASSERT_TRUE(raGetPropValue(day, "DataPipeline", v));
  EXPECT_EQ(std::get<cls::TObject*>(v), p.get());
  // Read-only values refuse a write; published ones take it.
  EXPECT_FALSE(raSetPropValue(price, "AsString", TraValue(std::string("1"))));
  EXPECT_TRUE(raSetPropValue(price, "FieldAlias", TraValue(std::string("Amount"))));
  EXPECT_EQ(p->GetFieldDisplayName("Price"), "Amount");

  // A graphic field's picture: a bitmap, an icon, and none for bytes that
  // are no picture, a null value or a field of another type.
  struct TPictures : TppListPipeline {
    TPictures() : TppListPipeline(nullptr) {}
    bool IsDataTypeSupported(TppDataType) override { return true; }
  };
  cls::Owned<TPictures> pictures(new TPictures);
  TppField* logo = pictures->AddField("Logo", dtGraphic);
  TppField* name = pictures->AddField("Name");
  testing_support::IconImage icon{2, 2, 32, {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000}, {}, {}};
  // Three records carry the same bytes in both fields: a 3-by-2 bitmap, a 2-by-2 icon, and text
  // beginning "BM" that is no picture. A fourth record has a null Logo.
  for (const std::string& bytes : {testing_support::BmpFile(3, 2, 24, std::vector<uint32_t>(6, 0x336699)),
                                   testing_support::IcoFile({icon}), std::string("BMno picture")})
    pictures->AddRecord({{"Logo", TValue(bytes)}, {"Name", TValue(bytes)}});
  pictures->AddRecord({{"Name", TValue(std::string("BM"))}});
  pictures->Open();
  pictures->TraverseFirst();
  std::vector<std::pair<int, int>> sizes;
  while (!pictures->Eof()) {
    // Each record of the graphic field yields a picture object. Bytes that are no picture and the
    // null value give an empty 0-by-0 picture.
    ASSERT_TRUE(raGetPropValue(logo, "AsPicture", v));
    auto* picture = cls::ObjectAs<gdi::TPicture>(std::get<cls::TObject*>(v));
    ASSERT_NE(picture, nullptr);
    sizes.emplace_back(picture->Width(), picture->Height());
    // Name holds the same bytes yet gives an empty picture, because only a graphic field is read
    // as one.
    EXPECT_TRUE(name->AsPicture()->Empty());
    pictures->TraverseNext();
  }
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{3, 2}, {2, 2}, {0, 0}, {0, 0}}));
  // Scripting cannot write AsPicture.
  EXPECT_FALSE(raSetPropValue(logo, "AsPicture", v));
}
