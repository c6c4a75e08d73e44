#pragma once
// The toolkit's own bridge to Qt: conversions and the bookkeeping between
// controls and their widgets. Only the toolkit's sources include it.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "Classes.h"
#include "DefValue.h"
#include "Graphics.h"
#include "QtAdapter.h"

class TControl;
class QWidget;
class QMdiArea;

namespace Vcl {
inline QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string S(const QString& s) {
  QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QFont ToQFont(const TFont& f);
// The style's palette with the classic colours of a control that sets none
// (face, text, edit background); the application's palette, so that such
// controls share it and the pixmaps the style caches for it.
QPalette ClassicPalette();
// Sets the colours (in every group) on w's palette, giving w a palette of its
// own only when one of them differs from the one it shows already.
void SetPaletteColors(QWidget* w, std::initializer_list<std::pair<QPalette::ColorRole, QColor>> colors);
// The installed family that stands for a font name of the definitions.
QString MapFontFamily(const std::string& name);
// Image index of a glyph strip of count images; the colour of the bottom-left
// pixel becomes transparent, as the glyphs are drawn on any background.
QPixmap GlyphPixmap(const TBitmap& b, int index, int count);

// "&Cliente" shows "Cliente" (the accelerator mark is not part of the name).
std::string StripAccel(const std::string& s);

// Events are not raised for a component that is being read or destroyed,
// nor for one whose owner is.
bool EventsBlocked(const TComponent* c);
void MarkDying(const TComponent* c);
void UnmarkDying(const TComponent* c);

// The MDI area of the frame (creating the frame on first use).
QMdiArea* MdiArea();
}  // namespace Vcl

class TCustomForm;
namespace Vcl {
// The control whose own widget w is (no walking up), or nullptr.
TControl* ControlOfWidget(const QWidget* w);
// Makes the form's window the active one (the MDI sub-window for a child).
void ActivateFormWindow(TCustomForm* f);
// Pop-up menus alive now: controls refer to theirs by pointer.
bool PopupAlive(const TComponent* m);
void PopupMenuAt(TComponent* m, int x, int y);
}  // namespace Vcl
