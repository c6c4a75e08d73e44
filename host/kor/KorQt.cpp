#include "KorQt.h"


namespace KorQt {

QColor ToQColor(TColor c) { return QColor::fromRgb(ColorToRGB(c)); }

QPixmap ToPixmap(const TBitmap& b) {
  QPixmap p;
  if (b.Empty()) return p;
  const auto& d = b.Data();
  if (!p.loadFromData(d.data(), static_cast<uint>(d.size()), "BMP") && d.size() > 4)
    // Definitions may carry the image behind a four-byte length.
    p.loadFromData(d.data() + 4, static_cast<uint>(d.size() - 4), "BMP");
  return p;
}

}  // namespace KorQt
