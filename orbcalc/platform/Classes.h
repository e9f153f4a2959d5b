// Component base and string lists: the object model that every OrbCalc
// component is built on (owner, name, owned components, loading state).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orb {

// Root of the class tree; lets owners and lists hold any object.
class TObject {
public:
    virtual ~TObject() = default;
};

enum TComponentStateFlag : uint8_t { csLoading = 1, csDesigning = 2, csDestroying = 4 };
enum TOperation { opInsert, opRemove };

// A component has an owner that frees it, a name, and the components it owns.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    // Owned components in the order they were created.
    TComponent* Components(int Index) const;
    // The owned component with this name, compared ignoring case; nullptr if none.
    TComponent* FindComponent(const std::string& AName) const;

    bool IsLoading() const { return FState & csLoading; }
    bool IsDesigning() const { return FState & csDesigning; }
    bool IsDestroying() const { return FState & csDestroying; }
    // Enter the loading state, as a form does while it sets stored properties.
    void BeginLoading() { FState |= csLoading; }
    void SetDesigning(bool Value);
    // Called once the stored properties are set; clears the loading state.
    virtual void Loaded();

    // Ask to be told (through Notification) when AComponent is destroyed.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

protected:
    // Frees the owned components now (last created first). A descendant whose
    // own teardown must follow that of its children calls it in its destructor.
    void DestroyComponents();
    // Gives up the owned components without freeing them: for a program that
    // ends with them still in use (each still names this as its owner).
    std::vector<TComponent*> ReleaseComponents() noexcept { return std::exchange(FComponents, {}); }
    // Told when an owned component is added or removed, and when a component
    // this one asked about with FreeNotification goes away.
    virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    uint8_t FState = 0;
};

// An ordered list of lines, each with an optional attached object (not owned).
class TStrings : public TObject {
public:
    TStrings() = default;
    TStrings(const TStrings&) = default;
    // An assignment is a change of the lines like any other: the count goes
    // on from this list's own rather than taking the source's, so that a
    // reader keyed on it never mistakes the new lines for the old.
    TStrings& operator=(const TStrings& Other) {
        if (&Other != this) FItems = Other.FItems;
        ++FChanges;
        return *this;
    }
    int Count() const { return static_cast<int>(FItems.size()); }
    // Reading or replacing a line outside 0..Count-1 raises Exception
    // "List index out of bounds (i)".
    const std::string& operator[](int Index) const { return At(Index).Text; }
    const std::string& Strings(int Index) const { return At(Index).Text; }
    void Put(int Index, const std::string& S);
    TObject* Objects(int Index) const { return At(Index).Object; }

    int Add(const std::string& S);
    int AddObject(const std::string& S, TObject* AObject);
    void Insert(int Index, const std::string& S);
    void Delete(int Index);
    void Clear();
    // Copies the lines and their objects of Source.
    void Assign(const TStrings& Source);
    // Index of the first line equal to S ignoring case; -1 if none.
    int IndexOf(const std::string& S) const;

    // Every line followed by CR LF.
    std::string Text() const;
    // Replaces the lines by those of S, split at CR LF, CR or LF.
    void SetText(const std::string& S);

    // Index of the first line "name=value" whose name equals Name ignoring case.
    int IndexOfName(const std::string& Name) const;
    // The value of the first line whose name equals Name ignoring case; "" if none.
    std::string Values(const std::string& Name) const;

    // Grows with every change of the lines, so that a reader can tell whether
    // what it derived from them is still current.
    uint64_t ChangeCount() const { return FChanges; }

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    struct Item {
        std::string Text;
        TObject* Object = nullptr;
    };

private:
    const Item& At(int Index) const;

    std::vector<Item> FItems;
    uint64_t FChanges = 0;
};

// The platform's string list; unsorted, duplicates kept.
class TStringList : public TStrings {};

}  // namespace orb
