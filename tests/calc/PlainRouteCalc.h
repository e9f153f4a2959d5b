// Test support: a calculator sent by the plain route by its one switch, so
// that tables run beside the calculator's fast ways check them.
#pragma once

#include <typeinfo>

#include "orbcalc/calc/OrbCalcEx.h"

namespace orb::test {

class TPlainRouteCalc : public TOrbCalcExpression {
public:
    explicit TPlainRouteCalc(TComponent* AOwner) : TOrbCalcExpression(AOwner) { PlainRoute = true; }

protected:
    // Opted in to the direct ways, so that the switch alone sends it by the plain route.
    const std::type_info& DirectStepsClass() const override { return typeid(TPlainRouteCalc); }
};

}  // namespace orb::test
