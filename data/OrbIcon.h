// The application icon, built into the program so that the window shows it
// also when it runs from the build folder.
#pragma once

#include <QIcon>

namespace orb {

// The OrbCalc icon: the drawing at every size, with the 48×48 picture for
// that size. The desktop's icon theme, where it has "orbcalc", comes first.
QIcon ApplicationIcon();

}  // namespace orb
