#pragma once
// Small Qt helpers shared by the package's widgets (private to _kor.bpl).
#include <QColor>
#include <QPixmap>

#include "Graphics.h"

namespace KorQt {
// The toolkit's palette (ColorToRGB) as a Qt colour.
QColor ToQColor(TColor c);
// The bitmap's pixels; a null pixmap for an empty or unreadable bitmap.
QPixmap ToPixmap(const TBitmap& b);
}  // namespace KorQt
