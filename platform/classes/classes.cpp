/*
 * Runtime support for the object model: free guards that can raise when a guarded object is freed,
 * a registry of classes looked up by case-folded name, component ownership with name and alias
 * indexes and notice passing, and a string list. A component keeps its owned children in a vector
 * that may hold null holes, closed lazily, and each child records its slot in ownedIndex_.
 * Children that take notices sit in the owner's listeners in owned order and receive Notification,
 * and two-way free links live in TNoticeList. A per-thread counter tallies the components that
 * lookups and list upkeep touch.
 */
#include "platform/classes/classes.h"
#include "platform/classes/registered.h"

#include <atomic>
#include <exception>
#include <map>
#include <mutex>

#include "platform/classes/typinfo.h"
#include "platform/sysroot/codepage.h"

namespace cls {

// Dropping the guard here means a later object placed at the same address is not matched by a
// stale entry in the pointer-keyed map.
TObject::~TObject() { UnguardFree(this); }

TClassInfo& TObject::StaticClass() {
  // Function-local static, built on first call and shared by every caller.
  static TClassInfo info{"TObject", nullptr};
  return info;
}

// One screen object for the process, built on first use.
TScreen& Screen() {
  static TScreen screen;
  return screen;
}

// ---- global name space ----

namespace {
// Recursive, so a thread already inside a write can begin a nested one without deadlocking.
std::recursive_mutex& NameSpaceMutex() {
  static std::recursive_mutex m;
  return m;
}
}  // namespace

// Each Begin needs a matching End on the same thread, since a recursive mutex must be unlocked by
// the thread that holds it.
void BeginGlobalNameSpaceWrite() { NameSpaceMutex().lock(); }
void EndGlobalNameSpaceWrite() { NameSpaceMutex().unlock(); }

// ---- threads ----

namespace {
// Only set to true here; nothing in this file sets it back to false.
std::atomic<bool> g_multiThread{false};
}  // namespace

bool IsMultiThread() { return g_multiThread.load(); }
void SetMultiThread() { g_multiThread.store(true); }

// ---- free guards ----

namespace {
// Mirrors the map's size so UnguardFree, IsFreeGuarded and CheckFree can skip the lock when no
// guard exists, which is the path every TObject destructor takes.
std::atomic<int> g_freeGuards{0};
std::mutex g_freeGuardMutex;
std::map<const TObject*, std::function<void()>>& FreeGuards() {
  static std::map<const TObject*, std::function<void()>> m;
  return m;
}
}  // namespace

// A null object or empty callback is ignored; guarding an object again replaces its earlier
// callback.
void GuardFree(const TObject* object, std::function<void()> raise) {
  if (!object || !raise) return;
  std::lock_guard<std::mutex> lock(g_freeGuardMutex);
  FreeGuards()[object] = std::move(raise);
  // Stored under the lock, so after each change the count matches the map.
  g_freeGuards.store(static_cast<int>(FreeGuards().size()));
}

void UnguardFree(const TObject* object) {
  if (g_freeGuards.load() == 0) return;
  std::lock_guard<std::mutex> lock(g_freeGuardMutex);
  FreeGuards().erase(object);
  g_freeGuards.store(static_cast<int>(FreeGuards().size()));
}

bool IsFreeGuarded(const TObject* object) {
  if (g_freeGuards.load() == 0) return false;
  std::lock_guard<std::mutex> lock(g_freeGuardMutex);
  return FreeGuards().count(object) != 0;
}

// The callback is copied out and called after the lock is released, so it may throw or call back
// into these functions without deadlocking on the non-recursive mutex.
void CheckFree(const TObject* object) {
  if (g_freeGuards.load() == 0) return;
  std::function<void()> raise;
  {
    std::lock_guard<std::mutex> lock(g_freeGuardMutex);
    auto it = FreeGuards().find(object);
    if (it == FreeGuards().end()) return;
    if (std::uncaught_exceptions() > 0) {
      // Unwinding: let the object go rather than throw a second time.
      FreeGuards().erase(it);
      g_freeGuards.store(static_cast<int>(FreeGuards().size()));
      return;
    }
    // Copied, not moved: the guard stays, and a later CheckFree on the same object runs it again.
    raise = it->second;
  }
  raise();
}

// ---- class registry ----

namespace {
std::mutex g_registryMutex;
std::vector<TClass>& Registry() {
  static std::vector<TClass> v;
  return v;
}
}  // namespace

// The same class twice is a no-op; a different class whose name matches under SameText throws.
// Registration order is kept, and FindClass returns the first match.
void RegisterClass(TClass c) {
  if (!c) return;
  std::lock_guard<std::mutex> lock(g_registryMutex);
  for (TClass r : Registry())
    if (r == c) return;
  for (TClass r : Registry())
    if (SameText(r->Name, c->Name)) throw EComponentError("Class " + c->Name + " already registered");
  Registry().push_back(c);
}

// Removing a class that was never registered changes nothing.
void UnregisterClass(TClass c) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  auto& v = Registry();
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
}

TClass FindClass(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  for (TClass r : Registry())
    if (SameText(r->Name, name)) return r;
  return nullptr;
}

std::vector<TClass> RegisteredClasses() {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  // Returns a copy taken under the lock, so the caller can walk it while other threads register.
  return Registry();
}

// Unlike FindClass, a missing name throws EClassNotFound instead of returning null.
TClass GetClass(const std::string& name) {
  TClass c = FindClass(name);
  if (!c) throw EClassNotFound("Class " + name + " not found");
  return c;
}

// ---- TPersistent ----

CLS_IMPLEMENT_CLASS(TPersistent)

void TPersistent::Assign(TPersistent* source) {
  // The source's AssignTo decides how it copies into this object; a null source throws.
  if (source) {
    source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a nil to a " + ClassName());
}

// Reached when no override along the chain handled this pair of classes.
void TPersistent::AssignTo(TPersistent* dest) {
  std::string from = ClassName();
  throw EConvertError("Cannot assign a " + from + " to a " + dest->ClassName());
}

// ---- TNoticeList ----

namespace {
// Below this many entries items_ is scanned linearly; reaching it builds the hash index.
constexpr size_t kIndexedNotices = 16;

// The fewest bits of an index that holds N entries at most a quarter full.
unsigned IndexBits(size_t n) {
  // Starts at 6 bits (64 slots). For 16 entries 4*16=64 keeps 6 bits; for 20, 80 needs 7 bits (128
  // slots).
  unsigned bits = 6;
  while ((size_t{1} << bits) < 4 * n) ++bits;
  return bits;
}
}  // namespace

size_t TNoticeList::Home(const TComponent* c) const {
  const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(c));
  // The multiply spreads the pointer's bits and the shift keeps the top bits_ bits of the product,
  // so the slot is below 2^bits_.
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
}

// Linear probing over index_, which holds 1-based positions in items_ (0 means empty); stops at
// c's slot or the first empty one, where c would go. Ends because the table is kept at most half
// full.
size_t TNoticeList::Probe(const TComponent* c) const {
  const size_t mask = index_.size() - 1;
  size_t i = Home(c);
  while (index_[i] && items_[index_[i] - 1] != c) i = (i + 1) & mask;
  return i;
}

// Backward-shift deletion: each later entry in the run moves into the freed slot unless its home
// lies cyclically after the freed slot, so no probe meets an empty slot before its entry.
void TNoticeList::Unindex(size_t i) {
  const size_t mask = index_.size() - 1;
  for (size_t j = (i + 1) & mask; index_[j]; j = (j + 1) & mask) {
    // Slot j stays where its probe began after the freed slot.
    const size_t home = Home(items_[index_[j] - 1]);
    if (((j - home) & mask) < ((j - i) & mask)) continue;
    index_[i] = index_[j];
    i = j;
  }
  index_[i] = 0;
  --indexed_;
}

// Positions in items_ are kept and null gaps skipped, so the rebuilt index points at the same
// entries.
void TNoticeList::Reindex(unsigned bits) {
  index_.assign(size_t{1} << bits, 0);
  bits_ = bits;
  indexed_ = 0;
  for (size_t at = 0; at < items_.size(); ++at) {
    if (!items_[at]) continue;
    index_[Probe(items_[at])] = static_cast<uint32_t>(at + 1);
    ++indexed_;
  }
}

bool TNoticeList::Contains(TComponent* c) const {
  if (!index_.empty()) return index_[Probe(c)] != 0;
  return std::find(items_.begin(), items_.end(), c) != items_.end();
}

// Unindexed, duplicates are caught by a scan. Indexed, the table doubles when an insert would
// leave more than half the slots used: with 64 slots and 32 indexed, 2*33=66>64 rebuilds at 7
// bits, which indexes the new entry too, hence the return.
void TNoticeList::Add(TComponent* c) {
  if (index_.empty()) {
    if (std::find(items_.begin(), items_.end(), c) != items_.end()) return;
    items_.push_back(c);
    if (items_.size() >= kIndexedNotices) Reindex(IndexBits(items_.size()));
    return;
  }
  const size_t i = Probe(c);
  if (index_[i]) return;
  items_.push_back(c);
  if (2 * (indexed_ + 1) > index_.size()) {
    Reindex(bits_ + 1);
    return;
  }
  index_[i] = static_cast<uint32_t>(items_.size());
  ++indexed_;
}

// Removal leaves a null gap so the other entries' 1-based positions in index_ stay valid; Trim
// then drops trailing gaps.
void TNoticeList::Remove(TComponent* c) {
  if (index_.empty()) {
    items_.erase(std::remove(items_.begin(), items_.end(), c), items_.end());
    return;
  }
  const size_t i = Probe(c);
  if (!index_[i]) return;
  const size_t at = index_[i] - 1;
  Unindex(i);
  items_[at] = nullptr;
  Trim();
  // Closed up once the gaps outnumber the entries; the index shrinks with it.
  if (items_.size() <= 2 * indexed_) return;
  items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end());
  Reindex(IndexBits(items_.size()));
}

TComponent* TNoticeList::PopBack() {
  // The list must not be empty. Trim keeps the last place non-null, so back() is an entry.
  TComponent* c = items_.back();
  if (!index_.empty()) {
    const size_t i = Probe(c);
    if (index_[i]) Unindex(i);
  }
  items_.pop_back();
  Trim();
  return c;
}

void TNoticeList::Clear() {
  items_.clear();
  // Swapping with an empty vector frees the index's memory and returns the list to linear mode.
  std::vector<uint32_t>().swap(index_);
  bits_ = 0;
  indexed_ = 0;
}

void TNoticeList::Trim() {
  while (!items_.empty() && !items_.back()) items_.pop_back();
}

// ---- TComponent ----

CLS_IMPLEMENT_COMPONENT(TComponent)

TComponent::TComponent(TComponent* owner) {
  // Joining goes through InsertComponent, so the owner's Notification hears opInsert.
  if (owner) owner->InsertComponent(this);
}

const std::vector<TComponent*>& TComponent::NoComponents() {
  static const std::vector<TComponent*> none;
  return none;
}

const std::string& TComponent::NoName() {
  static const std::string none;
  return none;
}

// Only c's list loses this; the caller removes the other direction.
void TComponent::DropFreeNotify(TComponent* c) {
  if (c->extra_) c->extra_->freeNotifies.Remove(this);
}

TComponent::~TComponent() {
  // Not freed through Free() (a stack object): let go of every link without
  // notices or virtual calls, which belong in BeforeDestruction.
  if (tornDown_) return;
  tornDown_ = true;
  if (!extra_) {
    // RemoveOwned, not RemoveComponent: the owner's Notification is not called from the
    // destructor.
    if (owner_) owner_->RemoveOwned(this);
    return;
  }
  extra_->freeNotifies.ForEach([this](TComponent* c) { DropFreeNotify(c); });
  extra_->freeNotifies.Clear();
  // The last owned component is taken each time, so RemoveOwned pops it without leaving a hole.
  while (!extra_->components.empty()) {
    TComponent* c = extra_->components.back();
    RemoveOwned(c);
    c->Free();
  }
  if (owner_) owner_->RemoveOwned(this);
}

void TComponent::BeforeDestruction() { Teardown(); }

void TComponent::Teardown() {
  if (tornDown_) return;
  tornDown_ = true;
  // Set first, so partners notified below can see this component is going.
  SetStateFlag(csDestroying, true);
  // Free notices: each side forgets the other.
  while (extra_ && !extra_->freeNotifies.Empty()) {
    // Taken one at a time, since a partner's Notification may change this list.
    TComponent* c = extra_->freeNotifies.PopBack();
    DropFreeNotify(c);
    c->Notification(this, opRemove);
  }
  DestroyComponents();
  // Leaves the owner last, through RemoveComponent, so the owner and its listeners hear opRemove.
  if (owner_) owner_->RemoveComponent(this);
}

namespace {
// Per-thread count of components touched by lookups and list upkeep, read through
// ComponentsVisited.
thread_local int64_t visited = 0;
}  // namespace

int64_t ComponentsVisited() { return visited; }

TComponent* TComponent::Components(int i) const {
  // Out-of-range indexes throw EListError, negative ones included.
  if (i < 0 || i >= ComponentCount()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  ++visited;
  return Owned()[static_cast<size_t>(i)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  owner_->Owned();  // the gaps closed: the index is the place
  return ownedIndex_;
}

namespace {

// NAME with its letters folded as SameText compares them (a double-byte
// character's trail byte kept).
std::string NameKey(const std::string& name) {
  // For example "ppLabel1" gives "PPLABEL1"; after a Big5 lead byte the next byte is skipped, so a
  // trail byte in 'a'..'z' is not folded.
  std::string key = name;
  for (size_t i = 0; i < key.size(); ++i) {
    if (cp::IsBig5Lead(static_cast<unsigned char>(key[i])) && i + 1 < key.size()) ++i;
    else if (key[i] >= 'a' && key[i] <= 'z') key[i] = static_cast<char>(key[i] - 'a' + 'A');
  }
  return key;
}

}  // namespace

namespace {

template <class Index>
void IndexKey(Index& index, const std::string& name, TComponent* c, bool add) {
  if (name.empty()) return;
  const std::string key = NameKey(name);
  if (add) {
    index[key].insert(c);
    return;
  }
  auto it = index.find(key);
  if (it == index.end()) return;
  it->second.erase(c);
  if (it->second.empty()) index.erase(it);
}

}  // namespace

void TComponent::IndexName(TComponent* c, bool add) {
  // Both indexes live on the owner (this), keyed by the child's name and alias.
  if (!c->Name().empty()) IndexKey(OwnExtra().byName, c->Name(), c, add);
  if (!c->Alias().empty()) IndexKey(OwnExtra().byAlias, c->Alias(), c, add);
}

void TComponent::ChangeName(const std::string& name) {
  // Out of the index under the old name, then back in under the new, so the keys follow the
  // rename. Extra is only allocated when a non-empty name must be stored.
  if (owner_) owner_->IndexName(this, false);
  if (extra_ || !name.empty()) OwnExtra().name = name;
  if (owner_) owner_->IndexName(this, true);
}

void TComponent::SetAlias(const std::string& alias) {
  if (alias == Alias()) return;
  if (owner_) owner_->IndexName(this, false);
  OwnExtra().alias = alias;
  if (owner_) owner_->IndexName(this, true);
}

// The first in owned order of those under NAME's key that ACCEPT takes.
TComponent* TComponent::FirstOf(const Extra::Index& index, const std::string& name,
                                const TComponentFilter* accept) {
  if (name.empty()) return nullptr;
  auto it = index.find(NameKey(name));
  if (it == index.end()) return nullptr;
  TComponent* first = nullptr;
  visited += static_cast<int64_t>(it->second.size());
  for (TComponent* c : it->second)
    if ((!first || c->ownedIndex_ < first->ownedIndex_) && (!accept || (*accept)(c))) first = c;
  return first;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  return extra_ ? FirstOf(extra_->byName, name, nullptr) : nullptr;
}

TComponent* TComponent::FindAlias(const std::string& name) const {
  return extra_ ? FirstOf(extra_->byAlias, name, nullptr) : nullptr;
}

TComponent* TComponent::FindComponentIf(const std::string& name, const TComponentFilter& accept) const {
  return extra_ ? FirstOf(extra_->byName, name, &accept) : nullptr;
}

TComponent* TComponent::FindAliasIf(const std::string& name, const TComponentFilter& accept) const {
  return extra_ ? FirstOf(extra_->byAlias, name, &accept) : nullptr;
}

void TComponent::SetName(const std::string& name) {
  // An exact compare: a change of case alone still goes through. Validation runs before
  // ChangeName, so a throw leaves the old name.
  if (Name() == name) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError("'" + name + "' is not a valid component name");
  if (owner_)
    owner_->ValidateRename(this, Name(), name);
  else
    ValidateRename(nullptr, Name(), name);
  ChangeName(name);
}

void TComponent::ValidateRename(TComponent* c, const std::string& curName, const std::string& newName) {
  // A rename differing only in case passes, as does one to the component's own name; an empty new
  // name is never checked.
  if (c && !SameText(curName, newName) && !newName.empty()) {
    TComponent* other = FindComponent(newName);
    if (other && other != c) throw EComponentError("A component named " + newName + " already exists");
  }
}

void TComponent::SetDesigning(bool on) {
  SetStateFlag(csDesigning, on);
  // Applied down the whole ownership tree.
  for (size_t i = 0; i < Owned().size(); ++i) Owned()[i]->SetDesigning(on);
}

// Flags go on together; EndReading clears only csReading, and FinishLoading clears both and then
// calls the virtual Loaded.
void TComponent::BeginLoading() {
  SetStateFlag(csLoading, true);
  SetStateFlag(csReading, true);
}
void TComponent::EndReading() { SetStateFlag(csReading, false); }
void TComponent::FinishLoading() {
  SetStateFlag(csReading, false);
  SetStateFlag(csLoading, false);
  Loaded();
}
void TComponent::Loaded() { SetStateFlag(csLoading, false); }

// Shifts the live entries down, renumbers ownedIndex_ to match and drops the holes.
void TComponent::CloseGaps() const {
  auto& components = extra_->components;
  visited += static_cast<int64_t>(components.size());
  size_t kept = 0;
  for (TComponent* c : components)
    if (c) {
      c->ownedIndex_ = static_cast<int32_t>(kept);
      components[kept++] = c;
    }
  components.resize(kept);
  extra_->holes = 0;
}

void TComponent::InsertOwned(TComponent* c, int index) {
  Extra& extra = OwnExtra();
  auto& components = extra.components;
  // Appended past any holes: only an insertion within closes them.
  if (index < 0 || index > static_cast<int>(components.size() - extra.holes)) {
    c->ownedIndex_ = static_cast<int32_t>(components.size());
    components.push_back(c);
  } else {
    if (extra.holes) CloseGaps();
    components.insert(components.begin() + index, c);
    visited += static_cast<int64_t>(components.size()) - index;
    for (size_t i = static_cast<size_t>(index); i < components.size(); ++i)
      components[i]->ownedIndex_ = static_cast<int32_t>(i);
  }
  c->owner_ = this;
  IndexName(c, true);
  // Components that take notices join listeners in owned order; kNotSorted ones wait in unsorted
  // until SortUnsorted decides.
  if (c->notices_ == kTakesNotices) AddListener(c);
  else if (c->notices_ == kNotSorted) extra.unsorted.push_back(c);
}

void TComponent::RemoveOwned(TComponent* c) {
  if (extra_) {
    auto& components = extra_->components;
    size_t at = static_cast<size_t>(c->ownedIndex_);
    // ownedIndex_ is tried first and a search is the fallback when it is stale or unset.
    if (c->ownedIndex_ < 0 || at >= components.size() || components[at] != c) {
      at = static_cast<size_t>(std::find(components.begin(), components.end(), c) - components.begin());
      visited += static_cast<int64_t>(at);
    }
    // Removing the last place also pops any holes before it; a middle place becomes a hole.
    if (at + 1 == components.size()) {
      components.pop_back();
      while (!components.empty() && !components.back()) {
        components.pop_back();
        --extra_->holes;
      }
    } else if (at < components.size()) {
      components[at] = nullptr;
      ++extra_->holes;
    }
    if (c->notices_ != kNoNotices) {
      auto& from = c->notices_ == kTakesNotices ? extra_->listeners : extra_->unsorted;
      // Searched from the back, where recent arrivals sit.
      auto it = std::find(from.rbegin(), from.rend(), c);
      visited += it - from.rbegin();
      if (it != from.rend()) from.erase(std::next(it).base());
    }
  }
  if (c->owner_ == this) IndexName(c, false);
  c->owner_ = nullptr;
  c->ownedIndex_ = -1;
}

void TComponent::TakeNotices() {
  if (notices_ == kTakesNotices) return;
  // A deferred component leaves the owner's unsorted list before joining its listeners.
  if (owner_ && notices_ == kNotSorted) {
    auto& unsorted = owner_->extra_->unsorted;
    auto it = std::find(unsorted.rbegin(), unsorted.rend(), this);
    if (it != unsorted.rend()) unsorted.erase(std::next(it).base());
  }
  notices_ = kTakesNotices;
  if (owner_) owner_->AddListener(this);
}

void TComponent::AddListener(TComponent* c) {
  auto& listeners = OwnExtra().listeners;
  // In owned order: places only grow along the list, gaps or not.
  auto at = std::upper_bound(listeners.begin(), listeners.end(), c->ownedIndex_,
                             [](int32_t index, const TComponent* l) { return index < l->ownedIndex_; });
  listeners.insert(at, c);
  // The owner in turn takes notices from its own owner, so notices pass down the chain to c.
  TakeNotices();
}

bool TComponent::HasOwnNotification() const {
#if defined(__GNUC__) && !defined(__clang__)
  // The function a call would reach, against the one of this class.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  using Fn = void (*)(TComponent*, TComponent*, TOperation);
  // GCC extension: resolves the member pointer through this object's vtable and compares with the
  // base function.
  Fn reached = (Fn)(const_cast<TComponent*>(this)->*(&TComponent::Notification));
  Fn own = (Fn)(&TComponent::Notification);
#pragma GCC diagnostic pop
  return reached != own;
#else
  return true;  // not known: every one is visited
#endif
}

// Deferred children that hear notices or have listeners of their own become listeners; the rest
// drop to kNoNotices. EXCEPT, the one being removed, stays deferred.
void TComponent::SortUnsorted(const TComponent* except) {
  if (!extra_ || extra_->unsorted.empty()) return;
  std::vector<TComponent*> unsorted;
  unsorted.swap(extra_->unsorted);
  for (TComponent* c : unsorted) {
    if (c == except) {
      extra_->unsorted.push_back(c);
    } else if (c->HearsOwnersNotices() || (c->extra_ && !c->extra_->listeners.empty())) {
      c->notices_ = kNoNotices;  // not among the unsorted any more
      c->TakeNotices();
    } else {
      c->notices_ = kNoNotices;
    }
  }
}

void TComponent::InsertComponent(TComponent* c) {
  // A name clash throws before c leaves its old owner, so a failed move leaves it where it was.
  if (!c || c->owner_ == this) return;
  ValidateRename(c, "", c->Name());
  if (c->owner_) c->owner_->RemoveComponent(c);
  InsertOwned(c);
  Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  if (!c || c->owner_ != this) return;
  // Told before removal, so listeners see c still owned.
  Notification(c, opRemove);
  RemoveOwned(c);
}

void TComponent::DestroyComponents() {
  while (!Owned().empty()) {
    TComponent* c = Owned().back();
    RemoveOwned(c);
    c->Free();
  }
}

void TComponent::FreeNotification(TComponent* c) {
  // Null or self is ignored; the link goes both ways and both sides then take notices from their
  // owners.
  if (!c || c == this) return;
  OwnExtra().freeNotifies.Add(c);
  c->OwnExtra().freeNotifies.Add(this);
  TakeNotices();
  c->TakeNotices();
}

void TComponent::RemoveFreeNotification(TComponent* c) {
  if (!c) return;
  c->DropFreeNotify(this);
  DropFreeNotify(c);
}

void TComponent::Notification(TComponent* c, TOperation op) {
  // Forgetting the free link first stops a later notice from reaching a component that has gone.
  if (op == opRemove && c) RemoveFreeNotification(c);
  // Pass the notice on to the owned components that take notices; the
  // list may change.
  if (!extra_) return;
  // Sorted when a removal is told: then they have long been made (an
  // insertion is told while the newcomer, and maybe the one making it, is
  // still being made).
  if (op == opRemove) SortUnsorted(c);
  for (size_t i = extra_->listeners.size(); i-- > 0;) {
    // A listener's Notification may shrink the list, so each index is checked again before use.
    if (i >= extra_->listeners.size()) continue;
    TComponent* own = extra_->listeners[i];
    if (own != c) own->Notification(c, op);
  }
}

void TComponent::GetChildren(const std::function<void(TComponent*)>&, TComponent*) {}

// ---- TStringList ----

CLS_IMPLEMENT_CLASS(TStringList)

void TStringList::Check(int i) const {
  // Throws EStringListError for any index outside 0..Count()-1.
  if (i < 0 || i >= Count()) throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
}

const std::string& TStringList::Strings(int i) const {
  Check(i);
  return items_[i].s;
}

void TStringList::Put(int i, const std::string& s) {
  // A sorted list refuses direct writes, since they could break its order.
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  Check(i);
  ++changes_;
  items_[i].s = s;
}

TStringList::~TStringList() { Clear(); }

TObject* TStringList::Objects(int i) const {
  Check(i);
  return items_[i].o;
}

void TStringList::PutObject(int i, TObject* o) {
  Check(i);
  TObject* old = items_[i].o;
  ++changes_;
  items_[i].o = o;
  // An owning list frees the replaced object, unless the same object is put back.
  if (ownsObjects_ && old && old != o) old->Free();
}

void TStringList::Clear() {
  ++changes_;
  std::vector<Item> gone;
  // Swapped out first, so objects freed below see this list already empty.
  gone.swap(items_);
  if (!ownsObjects_) return;
  for (Item& it : gone)
    if (it.o) it.o->Free();
}

int TStringList::CompareStrings(const std::string& a, const std::string& b) const {
  // Case-sensitive compares are normalised to -1, 0 or 1; otherwise AnsiCompareText decides.
  if (caseSensitive_) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  return AnsiCompareText(a, b);
}

// Binary search giving the insertion point. With dupAccept it keeps going left, ending on the
// first equal string: ["a","b","c"] for "b" ends at 1. Otherwise it stops at the first match met.
bool TStringList::Find(const std::string& s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareStrings(items_[mid].s, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (duplicates_ != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

int TStringList::AddObject(const std::string& s, TObject* o) {
  int index = Count();
  if (sorted_) {
    // With dupAccept an equal string goes in before the existing ones; an unsorted list always
    // appends.
    if (Find(s, index)) {
      if (duplicates_ == dupIgnore) return index;
      if (duplicates_ == dupError) throw EStringListError("String list does not allow duplicates");
    }
  }
  ++changes_;
  items_.insert(items_.begin() + index, Item{s, o});
  return index;
}

void TStringList::InsertObject(int i, const std::string& s, TObject* o) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  if (i < 0 || i > Count()) throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
  ++changes_;
  items_.insert(items_.begin() + i, Item{s, o});
}

void TStringList::Delete(int i) {
  Check(i);
  TObject* o = items_[i].o;
  ++changes_;
  items_.erase(items_.begin() + i);
  if (ownsObjects_ && o) o->Free();
}

void TStringList::Exchange(int a, int b) {
  Check(a);
  Check(b);
  ++changes_;
  std::swap(items_[a], items_[b]);
}

// Both indexes must name existing items; the item is removed, then inserted at TO in the shortened
// list.
void TStringList::Move(int from, int to) {
  Check(from);
  Check(to);
  Item it = items_[from];
  ++changes_;
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, it);
}

int TStringList::IndexOf(const std::string& s) const {
  if (sorted_) {
    // Binary search on a sorted list, a scan otherwise, both using the list's case rule.
    int i;
    return Find(s, i) ? i : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[i].s, s) == 0) return i;
  return -1;
}

int TStringList::IndexOfObject(const TObject* o) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].o == o) return i;
  return -1;
}

std::string TStringList::Names(int i) const {
  const std::string& s = Strings(i);
  // A string without '=' has an empty name.
  size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

int TStringList::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    size_t eq = items_[i].s.find('=');
    if (eq != std::string::npos && CompareStrings(items_[i].s.substr(0, eq), name) == 0) return i;
  }
  return -1;
}

std::string TStringList::Values(const std::string& name) const {
  int i = IndexOfName(name);
  // The value is everything after the first '='.
  return i < 0 ? std::string() : items_[i].s.substr(items_[i].s.find('=') + 1);
}

void TStringList::SetValue(const std::string& name, const std::string& value) {
  int i = IndexOfName(name);
  // An empty value deletes the name's entry instead of storing "name=".
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  if (i < 0) {
    Add(name + "=" + value);
  } else if (sorted_) {
    // A sorted list re-adds the entry so it lands in order under its new text.
    TObject* o = items_[i].o;
    ++changes_;
    items_.erase(items_.begin() + i);  // the object moves with its string
    AddObject(name + "=" + value, o);
  } else {
    ++changes_;
    items_[i].s = name + "=" + value;
  }
}

void TStringList::AddStrings(const TStringList& other) {
  // Room made once: a copy is as long as its lines. A list added to itself
  // adds what it held, read from a copy: a sorted list moves its lines as
  // it adds.
  std::vector<Item> held;
  if (&other == this) held = items_;
  const std::vector<Item>& from = &other == this ? held : other.items_;
  const size_t needed = items_.size() + from.size();
  // Growth at least doubles, so repeated AddStrings calls do not reallocate each time.
  if (needed > items_.capacity()) items_.reserve(std::max(needed, 2 * items_.size()));
  for (const Item& item : from) AddObject(item.s, item.o);
}

void TStringList::Assign(TPersistent* source) {
  // Object pointers are copied as pointers, so both lists refer to the same objects.
  if (auto* other = ObjectAs<TStringList>(source)) {
    if (other == this) return;
    Clear();
    AddStrings(*other);
    return;
  }
  TPersistent::Assign(source);
}

void TStringList::SetSorted(bool v) {
  // Sorted before the flag is set, so Find only ever runs on ordered items.
  if (v && !sorted_) Sort();
  sorted_ = v;
}

void TStringList::Sort() {
  ++changes_;
  // Stable: equal strings keep their relative order.
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return CompareStrings(a.s, b.s) < 0; });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
  // Sort an index table with the caller's compare, then rearrange.
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // The compare gets the list and original indexes; items do not move until the sort ends.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  for (int i : order) sorted.push_back(items_[i]);
  ++changes_;
  items_.swap(sorted);
}

void TStringList::SetCaseSensitive(bool v) {
  if (v == caseSensitive_) return;
  caseSensitive_ = v;
  // The order depends on the case rule, so a sorted list is sorted again.
  if (sorted_) Sort();
}

std::string TStringList::Text() const {
  std::string out;
  // Every line, the last included, ends with CRLF; an empty list gives "".
  for (const Item& it : items_) out += it.s + "\r\n";
  return out;
}

void TStringList::SetText(const std::string& text) {
  Clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    // CR, LF and CRLF each end a line, and a trailing line break adds no empty line: "a\r\n\r\nb"
    // gives "a", "", "b".
    Add(text.substr(start, i - start));
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
}

std::string TStringList::CommaText() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = items_[i].s;
    bool quote = s.empty();
    for (size_t k = 0; k < s.size(); ++k) {
      unsigned char c = static_cast<unsigned char>(s[k]);
      if (cp::IsBig5Lead(c) && k + 1 < s.size()) {
        ++k;
        continue;
      }
      // Quoted when the string is empty or holds a space, control byte, comma or quote; a Big5
      // trail byte is skipped here. ["a b","x",""] gives "a b" quoted, x, and a pair of quotes.
      if (c <= ' ' || c == ',' || c == '"') quote = true;
    }
    if (i > 0) out += ',';
    if (quote) {
      out += '"';
      for (char c : s) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    } else {
      out += s;
    }
  }
  return out;
}

void TStringList::SetCommaText(const std::string& text) {
  Clear();
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  };
  skipSpace();
  while (i < text.size()) {
    std::string item;
    // Inside quotes a doubled quote is one quote character; an unclosed quote runs to the end.
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      // An unquoted item ends at a comma or any byte up to space, so "a b" reads as two items.
      while (i < text.size() && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ') {
        if (cp::IsBig5Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) item += text[i++];
        item += text[i++];
      }
    }
    Add(item);
    skipSpace();
    if (i < text.size() && text[i] == ',') {
      ++i;
      skipSpace();
      // A trailing comma adds a final empty item: "a," gives "a" and "".
      if (i >= text.size()) Add("");
    }
  }
}

}  // namespace cls
