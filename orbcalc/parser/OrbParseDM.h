// The data module that carries the base rule set of the script language.
#pragma once

#include "orbcalc/text/OrbCmStList.h"

namespace orb {

class TDMParse : public TComponent {
public:
    // Creates BaseRuleList filled with the base rules.
    explicit TDMParse(TComponent* AOwner);
    // The base rules: comment lines on the notation, then the rules.
    TOrbCmStringList* BaseRuleList;
};

}  // namespace orb
