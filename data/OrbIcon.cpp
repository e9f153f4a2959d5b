#include "data/OrbIcon.h"

// The resources of a static library are registered by hand: nothing else
// refers to them, so the linker would leave them out.
static void RegisterIconResource() { Q_INIT_RESOURCE(orbcalc); }

namespace orb {

QIcon ApplicationIcon() {
    RegisterIconResource();
    QIcon icon(QStringLiteral(":/orbcalc/orbcalc.svg"));
    icon.addFile(QStringLiteral(":/orbcalc/orbcalc.png"), QSize(48, 48));
    return QIcon::fromTheme(QStringLiteral("orbcalc"), icon);
}

}  // namespace orb
