#include "KorQt.h"

namespace KorQt {

QColor ToQColor(TColor c) { return QColor::fromRgb(ColorToRGB(c)); }

QPixmap ToPixmap(const TBitmap& b) {
  // A bitmap holds the BMP file itself: LoadFromBmpData has taken off any
  // length the definition carried in front of it.
  QPixmap p;
  if (!b.Empty()) p.loadFromData(b.Data().data(), static_cast<uint>(b.Data().size()), "BMP");
  return p;
}

}  // namespace KorQt
