// A component whose only content is one script string list, so that a list
// of lines can be placed on a form or data module and stored with it.
#pragma once

#include "orbcalc/text/OrbTools.h"

namespace orb {

class TOrbCmStringList : public TComponent {
public:
    explicit TOrbCmStringList(TComponent* AOwner) : TComponent(AOwner) {}
    // The owned list; never replaced.
    TOrbStringList& List() { return FList; }
    const TOrbStringList& List() const { return FList; }
    // Copies the lines (and their objects) of Value into the owned list.
    void SetList(const TStrings& Value) { FList.Assign(Value); }

private:
    TOrbStringList FList;
};

}  // namespace orb
