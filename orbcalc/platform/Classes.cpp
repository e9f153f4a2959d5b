/*
 * Keeps a tree of components, where each owner frees what it owns, and two-way free-notification
 * links between any two components, plus a list of lines with attached objects. Destroying a
 * component runs in a fixed order: it marks itself destroying, unlinks and tells every linked
 * component, frees its owned components last created first, and only then leaves its owner's list.
 * The line list counts every change, so a reader can tell whether what it derived is still
 * current.
 */
#include "orbcalc/platform/Classes.h"

#include <algorithm>

#include "orbcalc/platform/SysUtils.h"

namespace orb {

namespace {

// The one failure of the lists: an index outside the list.
[[noreturn]] void ListIndexError(int Index) { throw Exception("List index out of bounds (" + IntToStr(Index) + ")"); }

}  // namespace

TComponent::TComponent(TComponent* AOwner) {
    // The owner's Notification(opInsert) runs before any descendant constructor of the new
    // component has run.
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    FState |= csDestroying;
    // Tell everyone who asked; they drop their references to us.
    while (!FFreeNotifies.empty()) {
        // Each link is dropped from both lists before the other side is told, so its handler no
        // longer finds this one. The loop re-reads the list on each turn because a handler may
        // remove further links.
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        std::erase(other->FFreeNotifies, this);
        other->Notification(this, opRemove);
    }
    // Children are freed before this component leaves its owner; csDestroying keeps
    // RemoveComponent from calling Notification for each of them.
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
    // Set here as well for a descendant that calls this from its own destructor, so that its
    // children's removals stay silent.
    FState |= csDestroying;
    // Last created first; each one unlinks itself from this list.
    while (!FComponents.empty()) delete FComponents.back();
}

TComponent* TComponent::Components(int Index) const {
    if (Index < 0 || Index >= ComponentCount()) ListIndexError(Index);
    return FComponents[Index];
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
    // With an empty name the search returns nullptr at once, so unnamed components are never
    // matched.
    if (AName.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->Name, AName)) return c;
    return nullptr;
}

void TComponent::SetDesigning(bool Value) {
    if (Value) FState |= csDesigning;
    else FState &= ~csDesigning;
}

void TComponent::Loaded() { FState &= ~csLoading; }

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    // Only this side is searched, because both sides are always added and removed together.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
        FFreeNotifies.push_back(AComponent);
        AComponent->FFreeNotifies.push_back(this);
    }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent) return;
    std::erase(FFreeNotifies, AComponent);
    std::erase(AComponent->FFreeNotifies, this);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::InsertComponent(TComponent* AComponent) {
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    std::erase(FComponents, AComponent);
    AComponent->FOwner = nullptr;
    if (!(FState & csDestroying)) Notification(AComponent, opRemove);
}

// ---- TStrings ----

const TStrings::Item& TStrings::At(int Index) const {
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
    return FItems[Index];
}

void TStrings::Put(int Index, const std::string& S) {
    // Called only for its bounds check, which throws before the line is touched.
    At(Index);
    FItems[Index].Text = S;
    ++FChanges;
}

int TStrings::Add(const std::string& S) { return AddObject(S, nullptr); }

int TStrings::AddObject(const std::string& S, TObject* AObject) {
    FItems.push_back({S, AObject});
    ++FChanges;
    return Count() - 1;
}

void TStrings::Insert(int Index, const std::string& S) {
    if (Index < 0 || Index > Count()) ListIndexError(Index);
    FItems.insert(FItems.begin() + Index, Item{S, nullptr});
    ++FChanges;
}

void TStrings::Delete(int Index) {
    At(Index);
    FItems.erase(FItems.begin() + Index);
    ++FChanges;
}

void TStrings::Clear() {
    FItems.clear();
    ++FChanges;
}

void TStrings::Assign(const TStrings& Source) {
    if (&Source != this) FItems = Source.FItems;
    ++FChanges;
}

int TStrings::IndexOf(const std::string& S) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(FItems[i].Text, S)) return i;
    return -1;
}

std::string TStrings::Text() const {
    size_t size = 0;
    for (const Item& item : FItems) size += item.Text.size() + 2;
    std::string result;
    result.reserve(size);
    for (const Item& item : FItems) {
        result += item.Text;
        result += "\r\n";
    }
    return result;
}

void TStrings::SetText(const std::string& S) {
    FItems.clear();
    ++FChanges;
    size_t start = 0;
    const size_t n = S.size();
    while (start < n) {
        size_t stop = S.find_first_of("\r\n", start);
        if (stop == std::string::npos) stop = n;
        FItems.push_back({S.substr(start, stop - start), nullptr});
        // A CR directly followed by LF counts as one break. "a\r\n\nb" gives "a", "", "b", and a
        // trailing break adds no empty line.
        if (stop < n && S[stop] == '\r' && stop + 1 < n && S[stop + 1] == '\n') ++stop;
        start = stop + 1;
    }
}

int TStrings::IndexOfName(const std::string& Name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = FItems[i].Text;
        size_t eq = line.find('=');
        // The text is split only at the first "=". An empty Name matches a line that begins with
        // "=".
        if (eq != std::string::npos && eq == Name.size() && SameText(std::string_view(line).substr(0, eq), Name))
            return i;
    }
    return -1;
}

std::string TStrings::Values(const std::string& Name) const {
    int i = IndexOfName(Name);
    if (i < 0) return {};
    const std::string& line = FItems[i].Text;
    // Everything after the first "=", so "a=b=c" gives "b=c".
    return line.substr(line.find('=') + 1);
}

}  // namespace orb
