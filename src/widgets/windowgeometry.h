#pragma once
// Where top-level and MDI windows go: pure rectangle arithmetic, so the rules are tested
// without a display of the right shape.
#include <QList>
#include <QRect>
#include <QSize>

namespace widgets {

// Places a window at its saved geometry if its title bar can still be reached on one of the
// screens (`screens` are their available areas, the primary one first); a window that has no
// saved position, or whose screen is gone, is centred on the primary screen. A window larger
// than the screen it lands on is shrunk to fit it, so its frame is never out of reach.
QRect placeOnScreens(QRect saved, bool hasPosition, const QList<QRect> &screens);

// Cascade of `count` windows over `area`: each one `step` right and down from the one before,
// and every window keeps a usable size (at least `minimum`, and never larger than the area)
// even when the steps would leave no room.
QList<QRect> cascadeRects(const QRect &area, int count, int step, const QSize &minimum);

// How wide the tree of a tree|list pair is in a window of `total` width: it keeps the width
// the user gave it while the window is wide, and shrinks with the window in the share it had
// when it was set, so a narrow window still shows its list.
int proportionalPaneWidth(int total, int chosenWidth, double chosenShare);

} // namespace widgets
