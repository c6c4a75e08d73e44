#pragma once
// Small Qt helpers shared by the package's widgets (private to _kor.bpl).
#include <QColor>
#include <QPixmap>

#include "DefValue.h"
#include "Graphics.h"

namespace KorQt {
// A plain colour as itself; a system colour as the application palette has it.
QColor ToQColor(TColor c);
// A colour property written as an identifier ("clBlue") or a number.
TColor ColorValue(const TDefValue& v);
// The bitmap's pixels; a null pixmap for an empty or unreadable bitmap.
QPixmap ToPixmap(const TBitmap& b);
}  // namespace KorQt
