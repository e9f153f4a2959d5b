// The library's one save-and-restore guard: whatever a scope changes for its
// own length (a depth count, a borrowed stack, a current parameter array) is
// put back however the scope ends, by its value or by an exception.
#pragma once

#include <utility>

namespace orb {

// Runs Undo when the scope ends. Not copied or moved: it belongs to its scope.
template <class F>
class TScopeExit {
public:
    explicit TScopeExit(F Undo) : FUndo(std::move(Undo)) {}
    ~TScopeExit() { FUndo(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F FUndo;
};

// Sets Variable to Value for the scope and gives back the guard that puts
// the old value back: auto restore = Exchanged(FDepth, FDepth + 1);
template <class T, class U>
[[nodiscard]] auto Exchanged(T& Variable, U&& Value) {
    return TScopeExit([&Variable, Saved = std::exchange(Variable, std::forward<U>(Value))]() mutable {
        Variable = std::move(Saved);
    });
}

}  // namespace orb
