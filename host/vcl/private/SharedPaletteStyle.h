#pragma once

#include <QProxyStyle>
#include <QString>

namespace Vcl {
// A Qt style that draws every widget with a palette shared by all the
// widgets of the same colours, so that what the style caches for one window
// is found again by the next with those colours. Takes the base style.
QStyle* NewSharedPaletteStyle(QStyle* base);
QStyle* NewSharedPaletteStyle(const QString& baseName);
}  // namespace Vcl
