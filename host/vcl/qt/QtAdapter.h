#pragma once
// The toolkit's colours and bitmaps as Qt's, for the host packages whose
// widgets are Qt's (the toolkit itself, the shared components): one
// conversion of each, in _vcl.bpl. Not a public header: a package that needs
// it names this folder itself, and screens never see Qt.
#include <QColor>
#include <QImage>
#include <QPixmap>

#include "Graphics.h"

namespace Vcl {
// The toolkit's palette (ColorToRGB) as a Qt colour.
QColor ToQColor(TColor c);
// The bitmap's pixels; a null image or pixmap for an empty bitmap.
QImage ToQImage(const TBitmap& b);
QPixmap ToQPixmap(const TBitmap& b);
}  // namespace Vcl
