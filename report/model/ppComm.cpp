/*
 * Gives report objects two kinds of links: two-way notification links that carry operations such
 * as removal and user-name change, and one-way event subscriptions filtered by each receiver's
 * event mask. Link state lives in a Links record allocated on first write; readers of an object
 * without one see a shared empty record. Delivery works from a snapshot holding life tokens,
 * shared flags cleared on destruction, so receivers may unlink or free objects mid-delivery. User
 * names are kept unique among the owner's components through the topmost parent communicator, and
 * renaming and changing owner keep them in step.
 */
#include "report/model/ppComm.h"

#include <algorithm>
#include <unordered_map>

#include "platform/classes/typinfo.h"
#include "report/model/ppUtils.h"

CLS_IMPLEMENT_COMPONENT(TppCommunicator)

std::string ppEventName(int eventId) {
  // Linear search of the event table; an unknown id gives an empty name.
  for (const TppEventRow& row : ppEvents)
    if (row.Id == eventId) return row.Name;
  return {};
}

// Allocated only when something is stored, so objects without links carry no link data.
struct TppCommunicator::Links {
  cls::TObject* reportDesigner = nullptr;
  cls::TPtrList<TppCommunicator> notifyList;
  cls::TPtrList<TppCommunicator> eventList;
  // Publishers whose event list holds this object.
  std::vector<TppCommunicator*> subscribedTo;
  cls::TSet256 eventMask;
  std::string userName;
  // Shared flag set false on destruction; snapshots keep a copy to tell a freed receiver from a
  // live one.
  std::shared_ptr<bool> alive;
  TppNotifyEvent onNotify;
  TppEventNotifyEvent onEventNotify;
};

TppCommunicator::TppCommunicator(cls::TComponent* owner) : cls::TComponent(owner) {}

TppCommunicator::~TppCommunicator() {
  DropAllLinks();
  // Tells every holder of this object's token that it is gone.
  if (links_ && links_->alive) *links_->alive = false;
}

TppCommunicator::Links& TppCommunicator::Own() {
  if (!links_) links_ = std::make_unique<Links>();
  return *links_;
}

// A shared empty record lets Read answer for objects with no links without allocating.
const TppCommunicator::Links& TppCommunicator::None() {
  static const Links none;
  return none;
}

const TppCommunicator::Links& TppCommunicator::Read() const {
  if (links_) return *links_;
  return None();
}

// Created on first request, so an object gets a token only once something snapshots it.
std::shared_ptr<bool> TppCommunicator::LifeToken() {
  Links& l = Own();
  if (!l.alive) l.alive = std::make_shared<bool>(true);
  return l.alive;
}

const std::vector<TppCommunicator*>& TppCommunicator::EventSources() const { return Read().subscribedTo; }
cls::TSet256& TppCommunicator::EventMask() { return Own().eventMask; }
const cls::TSet256& TppCommunicator::EventMask() const { return Read().eventMask; }
cls::TObject* TppCommunicator::ReportDesigner() const { return Read().reportDesigner; }
void TppCommunicator::StoreUserName(const std::string& name) {
  // Allocates only when there is something to store; clearing a name never set costs nothing.
  if (links_ || !name.empty()) Own().userName = name;
  IndexUserName();
}

void TppCommunicator::SetOnNotify(TppNotifyEvent handler) {
  if (links_ || handler) Own().onNotify = handler;
}

void TppCommunicator::SetOnEventNotify(TppEventNotifyEvent handler) {
  if (links_ || handler) Own().onEventNotify = handler;
}

// Marks the object as destroying and tells every linked object it is being removed, then drops
// whatever links remain.
void TppCommunicator::BeforeDestruction() {
  SetStateFlag(cls::csDestroying, true);
  SendNotify(this, ppopRemove);
  DropAllLinks();
  inherited::BeforeDestruction();
}

void TppCommunicator::DropAllLinks() {
  // Links made while the notices went out, or kept by receivers that did
  // not let go, are dropped on both sides without further notices.
  if (!links_) return;
  // Each drop removes entries on both sides, so each loop's list shrinks until it is empty.
  Links& l = *links_;
  while (l.notifyList.Count() > 0) DropNotifyLink(l.notifyList.Last());
  // Leave every event list this object is in, and forget the subscribers.
  while (!l.subscribedTo.empty()) l.subscribedTo.back()->DropSubscriber(this);
  while (l.eventList.Count() > 0) DropSubscriber(l.eventList.Last());
}

// ---- notification links ----

void TppCommunicator::AddNotify(TppCommunicator* other) {
  // Links are symmetric: the recursive call adds the reverse entry and stops at the Contains
  // check, so each side lists the other once.
  if (!other || other == this || Read().notifyList.Contains(other)) return;
  Own().notifyList.Add(other);
  other->AddNotify(this);
}

void TppCommunicator::RemoveNotify(TppCommunicator* other) {
  if (other && Read().notifyList.Contains(other)) {
    links_->notifyList.Remove(other);
    other->RemoveNotify(this);
  }
}

// Unlinks both sides without sending any notice, unlike RemoveNotify.
void TppCommunicator::DropNotifyLink(TppCommunicator* other) {
  if (links_) links_->notifyList.Remove(other);
  if (other->links_) other->links_->notifyList.Remove(this);
}

void TppCommunicator::SendNotify(TppCommunicator* communicator, uint8_t operation) {
  if (Read().notifyList.Count() == 0) return;
  // Last linked first. Receivers may unlink themselves or others (or free
  // them) meanwhile: each one is told once, and only while still linked.
  // An object made where a freed one was is not the one in the snapshot.
  std::vector<std::pair<TppCommunicator*, std::shared_ptr<bool>>> snapshot;
  // Taking tokens also creates them, so every receiver in the snapshot can be checked after any
  // receiver has run.
  for (TppCommunicator* c : links_->notifyList) snapshot.emplace_back(c, c->LifeToken());
  std::shared_ptr<bool> alive = LifeToken();
  // Walks backward, so the most recently linked receiver hears first.
  for (size_t i = snapshot.size(); i-- > 0;) {
    if (!*alive || links_->notifyList.Count() == 0) break;  // freed by a receiver, or no links left
    auto& [c, token] = snapshot[i];
    if (!*token || !links_->notifyList.Contains(c)) continue;
    c->Notify(communicator, operation);
  }
}

TppCommunicator* TppCommunicator::GetNotify(int index) const {
  const auto& list = Read().notifyList;
  if (index < 0 || index >= list.Count()) return nullptr;
  return list[index];
}

int TppCommunicator::NotifyCount() const { return Read().notifyList.Count(); }

// Calls the handler first; then, when another object is removed, unlinks it here. The freed
// object's own list is emptied by its DropAllLinks.
void TppCommunicator::Notify(TppCommunicator* communicator, uint8_t operation) {
  if (!links_) return;
  if (TppNotifyEvent handler = links_->onNotify) handler(this, communicator, operation);
  if (operation == ppopRemove && communicator) {
    // The freed side empties its own list itself.
    links_->notifyList.Remove(communicator);
    if (links_->eventList.Contains(communicator)) DropSubscriber(communicator);
  }
}

// ---- events ----

void TppCommunicator::DropSubscriber(TppCommunicator* subscriber) {
  if (links_) links_->eventList.Remove(subscriber);
  if (!subscriber->links_) return;
  auto& back = subscriber->links_->subscribedTo;
  back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

// Null and duplicates are ignored. An empty sort key appends; otherwise the list is rebuilt in key
// order. The notify link added last lets this publisher hear when the subscriber is freed, and
// Notify then drops it from eventList.
void TppCommunicator::AddEventNotify(TppCommunicator* subscriber) {
  if (!subscriber || Read().eventList.Contains(subscriber)) return;
  std::string key;
  subscriber->GetEventNotifySortKey(key);
  if (key.empty())
    Own().eventList.Add(subscriber);
  else
    InsertEventNotifySorted(subscriber);
  subscriber->Own().subscribedTo.push_back(this);
  AddNotify(subscriber);
}

// Rebuilds the whole list sorted by each subscriber's key, the newcomer included.
void TppCommunicator::InsertEventNotifySorted(TppCommunicator* subscriber) {
  cls::TStringList keys;
  auto& list = Own().eventList;
  for (TppCommunicator* s : list) {
    std::string k;
    s->GetEventNotifySortKey(k);
    keys.AddObject(k, s);
  }
  std::string k;
  subscriber->GetEventNotifySortKey(k);
  keys.AddObject(k, subscriber);
  keys.Sort();
  list.Clear();
  for (int i = 0; i < keys.Count(); ++i) list.Add(static_cast<TppCommunicator*>(keys.Objects(i)));
}

// Drops both the subscription and the notify link that AddEventNotify made.
void TppCommunicator::RemoveEventNotify(TppCommunicator* subscriber) {
  if (!subscriber || !Read().eventList.Contains(subscriber)) return;
  DropSubscriber(subscriber);
  RemoveNotify(subscriber);
}

// Checks the masks of notify-linked objects; ids outside 0 to 255 fit no mask.
bool TppCommunicator::HasEventNotify(int eventId) const {
  if (eventId < 0 || eventId >= 256) return false;
  for (TppCommunicator* c : Read().notifyList)
    if (c->Read().eventMask.Contains(eventId)) return true;
  return false;
}

int TppCommunicator::EventNotifyCount() const { return Read().eventList.Count(); }

TppCommunicator* TppCommunicator::GetEventNotify(int index) const {
  const auto& list = Read().eventList;
  if (index < 0 || index >= list.Count()) return nullptr;
  return list[index];
}

void TppCommunicator::SendEventNotify(TppCommunicator* sender, int eventId, TraParamList* params) {
  if (Read().eventList.Count() == 0 || eventId < 0 || eventId >= 256) return;
  // Delivery in list order to the subscribers present when it began. A
  // subscriber may remove or add others while it receives: nobody gets the
  // event twice, nobody who left gets it, newcomers wait for the next one.
  // Each subscriber is known by its life token too: an object made where a
  // freed one was is a newcomer.
  std::unordered_map<TppCommunicator*, std::shared_ptr<bool>> pending;
  // Each pending entry keeps the token taken now; a match later proves the same object is still in
  // the list.
  for (TppCommunicator* c : links_->eventList) pending.emplace(c, c->LifeToken());
  std::shared_ptr<bool> alive = LifeToken();
  int pos = 0;
  while (*alive && !pending.empty()) {
    TppCommunicator* next = nullptr;
    // Pass 0 searches from the last delivered position onward and pass 1 from the start, for
    // subscribers now earlier in the list. If neither finds a pending match, every remaining entry
    // has left and delivery ends.
    for (int pass = 0; pass < 2 && !next; ++pass) {
      int start = pass == 0 ? pos : 0;
      for (int j = start; j < links_->eventList.Count(); ++j) {
        TppCommunicator* c = links_->eventList[j];
        auto it = pending.find(c);
        if (it != pending.end() && it->second == c->Read().alive) {
          next = c;
          pos = j;
          break;
        }
      }
    }
    if (!next) break;
    // Removed from pending before the call so it is never chosen twice; the mask is read at
    // delivery time.
    pending.erase(next);
    if (next->Read().eventMask.Contains(eventId)) next->EventNotify(sender, eventId, params);
  }
}

void TppCommunicator::EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) {
  if (!links_) return;
  if (TppEventNotifyEvent handler = links_->onEventNotify) handler(this, sender, eventId, params);
}

// Empty by default, which makes AddEventNotify append.
void TppCommunicator::GetEventNotifySortKey(std::string& key) { key.clear(); }

// ---- names ----

std::string TppCommunicator::GetUserName() const { return Read().userName; }

// Invalid identifiers are ignored. A taken name gets the first numeric suffix that is free or held
// by this object: a taken Label becomes Label1, Label2 and so on. A taken name already ending in 1
// to 9 changes nothing.
void TppCommunicator::SetUserName(const std::string& name) {
  if (!cls::IsValidIdent(name)) return;
  std::string taken = name;
  if (!IsValidUserName(name)) {
    char last = name.back();
    if (last >= '1' && last <= '9') return;
    for (int64_t n = 1;; ++n) {
      std::string candidate = name + cls::IntToStr(n);
      TppCommunicator* found = FindUserName(candidate);
      if (!found || found == this) {
        taken = candidate;
        break;
      }
    }
  }
  // Same name: nothing is stored and no notice goes out.
  if (taken == Read().userName) return;
  StoreUserName(taken);
  SendNotify(this, ppopUserNameChange);
}

// Clears both names and returns them for TakeBackNames; user name storage is touched only if one
// was set.
TppCommunicator::TNames TppCommunicator::GiveUpNames() {
  TNames names{Name(), Read().userName};
  ChangeName(std::string());
  if (!names.UserName.empty()) StoreUserName(std::string());
  return names;
}

void TppCommunicator::TakeBackNames(const TNames& names) {
  ChangeName(names.Name);
  if (names.UserName != Read().userName) StoreUserName(names.UserName);
}

bool TppCommunicator::IsValidUserName(const std::string& name) {
  if (!cls::IsValidIdent(name)) return false;
  TppCommunicator* found = FindUserName(name);
  return !found || found == this;
}

// Searches from the topmost parent communicator. A non-empty name is looked up as an alias of the
// owner; an empty name finds the first owned communicator without a user name.
TppCommunicator* TppCommunicator::FindUserName(const std::string& name) {
  if (TppCommunicator* parent = GetParentCommunicator()) return parent->FindUserName(name);
  cls::TComponent* owner = Owner();
  if (!owner) return nullptr;
  if (!name.empty()) return cls::ObjectAs<TppCommunicator>(owner->FindAlias(name));
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (auto* c = cls::ObjectAs<TppCommunicator>(owner->Components(i)))
      if (c->GetUserName().empty()) return c;
  return nullptr;
}

std::string TppCommunicator::GetDefaultUserName() {
  const std::string& n = Name();
  const std::string& cn = ClassName();
  std::string def = n;
  // Strips the first two characters of Name when they equal ClassName's second and third: Name
  // ppLabel1 with class TppLabel gives Label1.
  if (n.size() >= 2 && cn.size() >= 3 && n.compare(0, 2, cn, 1, 2) == 0) def = n.substr(2);
  if (!IsValidUserName(def)) MakeUniqueUserName(this, def);
  return def;
}

void TppCommunicator::MakeUniqueUserName(cls::TComponent* component, std::string& name) {
  // Delegates to the topmost parent; the base is ClassName without its first three characters.
  if (TppCommunicator* parent = GetParentCommunicator()) {
    parent->MakeUniqueUserName(component, name);
    return;
  }
  const std::string& cn = component->ClassName();
  std::string base = cn.size() > 3 ? cn.substr(3) : std::string();
  cls::TComponent* owner = component->Owner() ? component->Owner() : Owner();
  name = ppGetUniqueUserName(owner, base, component, this);
}

void TppCommunicator::MakeUniqueName(cls::TComponent* component, std::string& name) {
  const std::string& cn = component->ClassName();
  // The base is ClassName without its first character; uniqueness is within the owner, or within
  // this object when it has none.
  std::string base = cn.size() > 1 ? cn.substr(1) : cn;
  name = GetUniqueName(Owner() ? Owner() : this, base, component);
}

void TppCommunicator::SetName(const std::string& name) {
  std::string old = Name();
  const std::string& user = Read().userName;
  // Decided before renaming: the user name follows when it is empty, equals the old name, or
  // equals the old name without its first two characters.
  bool follow = user.empty() || user == old || (old.size() >= 2 && user == old.substr(2));
  inherited::SetName(name);
  // While loading or reading, the user name is left alone unless pstRenameWhileReading is set, and
  // no event goes out.
  if ((HasState(cls::csLoading) || HasState(cls::csReading)) && !(stateFlags_ & pstRenameWhileReading)) return;
  if (follow) SetUserName(GetDefaultUserName());
  SendEventNotify(this, ciNameChanged, nullptr);
}

void TppCommunicator::Loaded() {
  inherited::Loaded();
  // Fills an empty user name after loading, only for classes that publish a UserName property.
  if (cls::GetPropInfo(ClassType(), "UserName") && Read().userName.empty()) SetUserName(GetDefaultUserName());
}

void TppCommunicator::ChangeOwner(cls::TComponent* newOwner) {
  cls::TComponent* old = Owner();
  if (old == newOwner) return;
  // The clash is checked before leaving the old owner, so a throw leaves ownership as it was.
  if (newOwner && !Name().empty()) {
    cls::TComponent* clash = newOwner->FindComponent(Name());
    if (clash && clash != this) throw cls::EComponentError("A component named " + Name() + " already exists");
  }
  if (old) old->RemoveComponent(this);
  if (newOwner) {
    // A user name already used as an alias in the new owner is replaced by a unique one before
    // insertion.
    if (!Read().userName.empty() && newOwner->FindAlias(Read().userName)) {
      std::string unique;
      if (GetParentCommunicator()) {
        MakeUniqueUserName(this, unique);
      } else {
        const std::string& cn = ClassName();
        unique = ppGetUniqueUserName(newOwner, cn.size() > 3 ? cn.substr(3) : std::string(), this, nullptr);
      }
      StoreUserName(unique);
    }
    newOwner->InsertComponent(this);
  }
}

// ---- state, designer ----

void TppCommunicator::SetReportDesigner(cls::TObject* designer) {
  if (links_ || designer) Own().reportDesigner = designer;
}

// The nearest object up the parent chain that has a designer decides; a designer without the
// designer interface gives nullptr.
cls::TComponent* TppCommunicator::GetDesignTarget() const {
  for (const TppCommunicator* c = this; c; c = c->GetParentCommunicator())
    if (cls::TObject* designer = c->Read().reportDesigner) {
      auto* d = dynamic_cast<IppReportDesigner*>(designer);
      return d ? d->DesignTarget() : nullptr;
    }
  return nullptr;
}

TppCommunicator* TppCommunicator::GetParentCommunicator() const {
  if (!HasParent()) return nullptr;
  return cls::ObjectAs<TppCommunicator>(GetParentComponent());
}

void TppCommunicator::StateChanged(uint16_t) {}
void TppCommunicator::InvalidateDesign() {}

void TppCommunicator::SetStateFlags(uint16_t flags) {
  // StateChanged fires only when some bit actually changes, and receives the requested flags
  // rather than just the changed ones.
  uint16_t before = stateFlags_;
  stateFlags_ |= flags;
  if (stateFlags_ != before) StateChanged(flags);
}

void TppCommunicator::ClearStateFlags(uint16_t flags) {
  uint16_t before = stateFlags_;
  stateFlags_ &= static_cast<uint16_t>(~flags);
  if (stateFlags_ != before) StateChanged(flags);
}

// Supports no interfaces: clears the out pointer and fails.
int32_t TppCommunicator::QueryInterface(const std::string&, void** obj) {
  if (obj) *obj = nullptr;
  return E_NOINTERFACE_CODE;
}

// ---- scripting ----

RA_IMPLEMENT_RTTI(TraTppCommunicatorRTTI)

const TraMembers* TraTppCommunicatorRTTI::Members() const {
  using C = TppCommunicator;
  // Built once; UserName is readable and writable, with writes going through SetUserName's checks.
  static const TraMembers members(inherited::Members(),
                                  {raProperty<C, daString>("UserName", &C::GetUserName, &C::SetUserName)});
  return &members;
}
