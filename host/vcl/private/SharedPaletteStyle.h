#pragma once

#include <QProxyStyle>
#include <QString>

namespace Vcl {
// The named Qt style, drawing every widget with a palette shared by all the
// widgets of the same colours, so that what the style caches is found again
// by the next window with those colours.
QStyle* NewSharedPaletteStyle(const QString& base);
}  // namespace Vcl
