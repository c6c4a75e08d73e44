#include "KorQt.h"

#include <QApplication>
#include <QPalette>

namespace KorQt {

QColor ToQColor(TColor c) {
  if ((static_cast<uint32_t>(c) & 0xFF000000u) == static_cast<uint32_t>(clSystemColor)) {
    QPalette p = QApplication::palette();
    switch (c) {
      case clWindowText: return p.color(QPalette::WindowText);
      case clWindow: return p.color(QPalette::Base);
      case clBtnFace: return p.color(QPalette::Button);
      case clInfoBk: return QColor(0xFF, 0xFF, 0xE1);  // the usual pale tooltip yellow
      case clGrayText: return p.color(QPalette::Disabled, QPalette::Text);
      case clHighlight: return p.color(QPalette::Highlight);
      default: return p.color(QPalette::Window);
    }
  }
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TColor ColorValue(const TDefValue& v) {
  if (v.kind == TDefValue::Kind::Ident) {
    TColor c = 0;
    if (!IdentToColor(v.AsIdent(), c)) throw EReadError("Cor desconhecida '" + v.AsIdent() + "'");
    return c;
  }
  return static_cast<TColor>(v.AsInteger());
}

QPixmap ToPixmap(const TBitmap& b) {
  // A bitmap holds the BMP file itself: LoadFromBmpData has taken off any
  // length the definition carried in front of it.
  QPixmap p;
  if (!b.Empty()) p.loadFromData(b.Data().data(), static_cast<uint>(b.Data().size()), "BMP");
  return p;
}

}  // namespace KorQt
