// User names looked up through the owner's index answer what a walk of the
// owner's components answers, through random changes to objects of every
// registered class: made, named, renamed, moved to another owner, names
// given up and taken back, freed. The unique names made from the index are
// those the rule gives over the whole list, and a report numbers a new
// object after the first number its kind leaves free.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/classes/registered.h"
#include "platform/classes/sysutils.h"
#include "report/components/ppCtrls.h"
#include "report/components/ppRegister.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppReport.h"
#include "report/model/ppComm.h"
#include "report/model/ppUtils.h"

namespace {

// The first communicator of OWNER, in owned order, that answers NAME.
cls::TComponent* Walked(cls::TComponent* owner, const std::string& name) {
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (auto* c = cls::ObjectAs<TppCommunicator>(owner->Components(i)))
      if (cls::SameText(c->GetUserName(), name)) return c;
  return nullptr;
}

// BASE and the first number from 1 that no other of COMPONENT's class in
// OWNER holds after BASE (as TEXT gives it) and whose name TAKEN allows.
std::string Unique(cls::TComponent* owner, const std::string& base, cls::TComponent* component,
                   const std::function<std::string(cls::TComponent*)>& text,
                   const std::function<bool(const std::string&)>& taken) {
  std::set<int64_t> used;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    cls::TComponent* c = owner->Components(i);
    int64_t n = 0;
    if (c != component && c->InheritsFrom(component->ClassType()) && ppNumberAfterBase(base, text(c), n))
      used.insert(n);
  }
  for (int64_t n = 1;; ++n)
    if (!used.count(n) && !taken(base + cls::IntToStr(n))) return base + cls::IntToStr(n);
}

std::vector<TppCommunicator*> Communicators(cls::TComponent* owner) {
  std::vector<TppCommunicator*> out;
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (auto* c = cls::ObjectAs<TppCommunicator>(owner->Components(i))) out.push_back(c);
  return out;
}

}  // namespace

TEST(UserNames, TheOwnersIndexAnswersAsAWalkOfItsComponentsThroughRandomChanges) {
  ppRegisterComponents();
  std::vector<cls::TClass> classes;
  // Those made into the owner they are given (a parameter is made loose).
  cls::TComponent probe(nullptr);
  for (cls::TClass c : cls::RegisteredClasses())
    if (c->Create && c->InheritsFrom(&TppCommunicator::StaticClass())) {
      cls::TComponent* made = c->Create(&probe);
      if (made->Owner() == &probe) classes.push_back(c);
      made->Free();
    }
  ASSERT_GT(classes.size(), 20u);
  // Names in several letter cases, with leading zeros, and the fixed ones
  // reports and bands answer.
  const std::vector<std::string> pool = {"Label1",  "label1",  "LABEL2", "Label01", "Report", "Detail",
                                         "Header",  "ppLabel1", "ppLabel001", "SubReport1", "Memo",
                                         "DBText2", "Variable1", "ppReport1"};
  cls::TComponent* owners[2] = {new cls::TComponent(nullptr), new cls::TComponent(nullptr)};
  std::mt19937 rng(59);
  std::vector<std::pair<TppCommunicator*, TppCommunicator::TNames>> givenUp;
  auto any = [&](int side) -> TppCommunicator* {
    auto list = Communicators(owners[side]);
    return list.empty() ? nullptr : list[rng() % list.size()];
  };
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int side = static_cast<int>(rng() % 2);
    const std::string name = pool[rng() % pool.size()];
    switch (rng() % 8) {
      case 0:
      case 1: classes[rng() % classes.size()]->Create(owners[side]); break;
      case 2:
        if (TppCommunicator* c = any(side)) c->SetUserName(name);
        break;
      case 3:
        if (TppCommunicator* c = any(side)) try {
            c->SetName(name);
          } catch (const cls::EComponentError&) {
          }
        break;
      case 4:
        if (TppCommunicator* c = any(side)) try {
            c->ChangeOwner(owners[1 - side]);
          } catch (const cls::EComponentError&) {
          }
        break;
      case 5:
        if (TppCommunicator* c = any(side)) givenUp.emplace_back(c, c->GiveUpNames());
        break;
      case 6:
        if (!givenUp.empty()) {
          auto [c, names] = givenUp.back();
          givenUp.pop_back();
          // Taken back only by one still held (none freed since).
          if (c->Owner() && c->Owner()->FindComponent(names.Name) == nullptr) c->TakeBackNames(names);
        }
        break;
      case 7:
        if (TppCommunicator* c = any(side)) {
          c->Free();
          givenUp.clear();
        }
        break;
    }
    for (cls::TComponent* owner : owners) {
      std::vector<std::string> names = pool;
      for (TppCommunicator* c : Communicators(owner)) names.push_back(c->GetUserName());
      for (const std::string& n : names) {
        if (n.empty()) continue;
        ASSERT_EQ(owner->FindAlias(n), Walked(owner, n)) << n;
      }
    }
    if (step % 10) continue;
    for (cls::TComponent* owner : owners)
      for (TppCommunicator* c : Communicators(owner)) {
        for (const std::string& base : {std::string("Label"), ClassNameWithoutT(c), ClassNameWithoutPrefix(c)}) {
          EXPECT_EQ(GetUniqueName(owner, base, c),
                    Unique(owner, base, c, [](cls::TComponent* o) { return o->Name(); },
                           [&](const std::string& n) {
                             cls::TComponent* other = owner->FindComponent(n);
                             return other && other != c;
                           }))
              << base << " for " << c->Name();
          EXPECT_EQ(ppGetUniqueUserName(owner, base, c, nullptr),
                    Unique(owner, base, c,
                           [](cls::TComponent* o) {
                             auto* comm = cls::ObjectAs<TppCommunicator>(o);
                             return comm ? comm->GetUserName() : std::string();
                           },
                           [&](const std::string& n) {
                             for (TppCommunicator* o : Communicators(owner))
                               if (o != c && cls::SameText(o->GetUserName(), n)) return true;
                             return false;
                           }))
              << base << " for " << c->Name();
        }
      }
  }
  for (cls::TComponent* owner : owners) owner->Free();
}

TEST(UserNames, AReportNumbersAnObjectWithTheFirstNumberItsClassLeavesFree) {
  ppRegisterComponents();
  auto* form = new cls::TComponent(nullptr);
  auto* report = new TppReport(form);
  auto* detail = new TppDetailBand(form);
  detail->SetReport(report);
  std::mt19937 rng(5959);
  std::vector<TppCustomText*> labels;
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int op = static_cast<int>(rng() % 4);
    if (op < 2 || labels.empty()) {
      // Shapes named like labels hold no label's number.
      TppComponent* made = rng() % 4 ? static_cast<TppComponent*>(new TppLabel(form)) : new TppShape(form);
      made->SetBand(detail);
      made->SetUserName((rng() % 2 ? "Label" : "Label0") + std::to_string(1 + rng() % 20));
      if (auto* label = cls::ObjectAs<TppLabel>(made)) labels.push_back(label);
    } else if (op == 2) {
      const size_t at = rng() % labels.size();
      labels[at]->Free();
      labels.erase(labels.begin() + static_cast<std::ptrdiff_t>(at));
      continue;
    }
    if (labels.empty()) continue;
    TppCustomText* probe = labels[rng() % labels.size()];
    std::set<int64_t> used;
    for (int i = 0; i < detail->ObjectCount(); ++i) {
      int64_t n = 0;
      TppComponent* o = detail->Objects(i);
      if (o != probe && cls::ObjectIs<TppLabel>(o) && ppNumberAfterBase("Label", o->UserName(), n)) used.insert(n);
    }
    int64_t first = 1;
    while (used.count(first)) ++first;
    std::string name;
    report->MakeUniqueUserName(probe, name);
    EXPECT_EQ(name, "Label" + std::to_string(first));
  }
  form->Free();
}
