#include "Graphics.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>
#include <QPainter>

#include <cstring>
#include <unordered_set>

#include "Sysutils.h"
#include "VclQt.h"

namespace {
struct ColorName {
  const char* name;
  TColor value;
};
// Order matters: ColorType::Write returns the first name whose value matches, so the aliases
// clLtGray and clDkGray must stay after clSilver and clGray. They can be read, but are written
// back under the earlier name.
const ColorName kColors[] = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
    {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
    {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
    {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
    {"clLtGray", clSilver}, {"clDkGray", clGray},
    {"clScrollBar", clSystemColor | 0}, {"clBackground", clSystemColor | 1},
    {"clActiveCaption", clSystemColor | 2}, {"clInactiveCaption", clSystemColor | 3},
    {"clMenu", clSystemColor | 4}, {"clWindow", clWindow}, {"clWindowFrame", clSystemColor | 6},
    {"clMenuText", clSystemColor | 7}, {"clWindowText", clWindowText}, {"clCaptionText", clSystemColor | 9},
    {"clActiveBorder", clSystemColor | 10}, {"clInactiveBorder", clSystemColor | 11},
    {"clAppWorkSpace", clSystemColor | 12}, {"clHighlight", clHighlight},
    {"clHighlightText", clSystemColor | 14}, {"clBtnFace", clBtnFace}, {"clBtnShadow", clSystemColor | 16},
    {"clGrayText", clGrayText}, {"clBtnText", clSystemColor | 18},
    {"clInactiveCaptionText", clSystemColor | 19}, {"clBtnHighlight", clSystemColor | 20},
    {"cl3DDkShadow", clSystemColor | 21}, {"cl3DLight", clSystemColor | 22}, {"clInfoText", clSystemColor | 23},
    {"clInfoBk", clInfoBk}, {"clNone", 0x1FFFFFFF}, {"clDefault", 0x20000000},
};

// The classic desktop palette the screens were drawn for, so a form looks
// the same whatever the Qt style's palette is.
uint32_t SystemRGB(int index) {
  // These values are 0xRRGGBB, the opposite byte order of a TColor, so ColorToRGB returns them
  // without swapping. An index outside the table gets the light gray of the default case.
  switch (index) {
    case 0: return 0xC8C8C8;
    case 1: return 0x000000;
    case 2: return 0x99B4D1;
    case 3: return 0xBFCDDB;
    case 4: return 0xF0F0F0;
    case 5: return 0xFFFFFF;
    case 6: return 0x646464;
    case 7: case 8: case 9: case 18: case 23: return 0x000000;
    case 10: case 11: return 0xB4B4B4;
    case 12: return 0xABABAB;
    case 13: return 0x3399FF;
    case 14: case 20: return 0xFFFFFF;
    case 15: return 0xF0F0F0;
    case 16: return 0xA0A0A0;
    case 17: return 0x6D6D6D;
    case 19: return 0x000000;
    case 21: return 0x696969;
    case 22: return 0xE3E3E3;
    case 24: return 0xFFFFE1;
    default: return 0xF0F0F0;
  }
}

// Little-endian reads without a bounds check: the caller must have made sure that all four bytes
// (two for Le16) lie inside d.
uint32_t Le32(const std::vector<unsigned char>& d, size_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}
uint16_t Le16(const std::vector<unsigned char>& d, size_t at) { return uint16_t(d[at] | d[at + 1] << 8); }
}  // namespace

// On an unknown name out is left untouched, so callers must test the result before using it.
bool IdentToColor(const std::string& ident, TColor& out) {
  for (const auto& c : kColors)
    if (Sysutils::SameText(c.name, ident)) {
      out = c.value;
      return true;
    }
  return false;
}

// A plain TColor holds red in its low byte, so red and blue trade places: 0x0000FF becomes
// 0xFF0000. The system bit must be tested first, because the low byte of such a color is a table
// index and not a red component.
uint32_t ColorToRGB(TColor c) {
  if (c & clSystemColor) return SystemRGB(c & 0xFF);
  return static_cast<uint32_t>((c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

TColor ColorType::Read(const TDefValue& v, TReadContext&, const std::string&) const {
  if (v.kind == TDefValue::Kind::Integer) return static_cast<TColor>(v.i);
  TColor c;
  if (!IdentToColor(v.AsIdent(), c)) throw EReadError("Cor desconhecida: " + v.s, v.line, v.col);
  return c;
}

// A color without a name is written in decimal, which fits the integer branch of Read.
std::string ColorType::Write(int64_t c) const {
  for (const auto& n : kColors)
    if (n.value == c) return n.name;
  return std::to_string(c);
}

namespace {
const struct {
  const char* n;
  int v;
} kCharsets[] = {{"ANSI_CHARSET", 0},        {"DEFAULT_CHARSET", 1},  {"SYMBOL_CHARSET", 2},
                 {"OEM_CHARSET", 255},       {"EASTEUROPE_CHARSET", 238}, {"RUSSIAN_CHARSET", 204},
                 {"GREEK_CHARSET", 161},     {"TURKISH_CHARSET", 162}, {"BALTIC_CHARSET", 186},
                 {"MAC_CHARSET", 77}};
}  // namespace

// A numeric charset is accepted even when the table has no name for it; only an unknown identifier
// raises EReadError.
int CharsetType::Read(const TDefValue& v, TReadContext&, const std::string& prop) const {
  if (v.kind == TDefValue::Kind::Integer) return static_cast<int>(v.i);
  for (const auto& s : kCharsets)
    if (Sysutils::SameText(s.n, v.AsIdent())) return s.v;
  throw EReadError("Valor inválido '" + v.s + "' para " + prop);
}

std::string CharsetType::Write(int64_t c) const {
  for (const auto& s : kCharsets)
    if (s.v == c) return s.n;
  return std::to_string(c);
}

SetType FontStyleType() { return SetType({"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}); }

unsigned FontStyleBits(const TFont& f) {
  return (f.Bold ? 1u << fsBold : 0) | (f.Italic ? 1u << fsItalic : 0) | (f.Underline ? 1u << fsUnderline : 0) |
         (f.StrikeOut ? 1u << fsStrikeOut : 0);
}

// Overwrites all four flags, so a style missing from bits is switched off. The bit positions must
// stay those of FontStyleBits.
void SetFontStyleBits(TFont& f, unsigned bits) {
  f.Bold = bits & (1u << fsBold);
  f.Italic = bits & (1u << fsItalic);
  f.Underline = bits & (1u << fsUnderline);
  f.StrikeOut = bits & (1u << fsStrikeOut);
}

TBitmap BitmapType::Read(const TDefValue& v, TReadContext&, const std::string&) const {
  TBitmap b;
  b.LoadFromBmpData(v.AsBinary());
  return b;
}

// Writes the bytes as LoadFromBmpData kept them, so a length prefix present in the source does not
// come back.
std::string BitmapType::Write(const TBitmap& b) const { return BinaryType().Write(b.Data()); }

namespace {
// The data is known to be a BMP file: a reader left to detect the format
// would first load every image-format plugin to ask each whether it reads
// it, before taking the built-in BMP reader anyway.
QImage ReadBmp(const std::vector<unsigned char>& d) {
  // fromRawData does not copy, so d must stay alive and unchanged until read() has returned its
  // image.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(d.size()));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, "BMP");
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}
}  // namespace

// Everything is checked on a local copy and the members are assigned last, so a rejected input
// leaves the bitmap as it was. Empty input is rejected too.
void TBitmap::LoadFromBmpData(const std::vector<unsigned char>& in) {
  // The definitions' binary form of a bitmap may carry the stream length
  // in front of the file data; both spellings are accepted.
  std::vector<unsigned char> d = in;
  // The prefix is four bytes long and its value is not compared with the data size. The test for
  // 'BM' at the start comes first, so a plain file is never shortened.
  if (d.size() >= 6 && !(d[0] == 'B' && d[1] == 'M') && d[4] == 'B' && d[5] == 'M') d.erase(d.begin(), d.begin() + 4);
  // 26 bytes are the file header plus the smallest info header, which covers every read up to
  // offset 25 below.
  if (d.size() < 14 + 12 || d[0] != 'B' || d[1] != 'M') throw EReadError("Dados de bitmap inválidos: não é um arquivo BMP");
  uint32_t off = Le32(d, 10), hdr = Le32(d, 14);
  int w = 0, h = 0, bpp = 0;
  // The 12-byte header stores 16-bit dimensions; the longer ones store signed 32-bit dimensions
  // and put the color depth at offset 28.
  if (hdr == 12) {
    w = Le16(d, 18);
    h = Le16(d, 20);
    bpp = Le16(d, 24);
  } else if (hdr >= 40 && d.size() >= 14 + 40) {
    w = static_cast<int32_t>(Le32(d, 18));
    h = static_cast<int32_t>(Le32(d, 22));
    bpp = Le16(d, 28);
  } else {
    throw EReadError("Dados de bitmap inválidos: cabeçalho desconhecido");
  }
  // Negative heights are top-down rows; INT_MIN has no positive counterpart.
  if (h < 0 && h != INT32_MIN) h = -h;
  // An INT32_MIN height is still negative here and is refused by this test.
  if (w <= 0 || h <= 0 || w > 32768 || h > 32768) throw EReadError("Dados de bitmap inválidos: dimensões impossíveis");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    throw EReadError("Dados de bitmap inválidos: profundidade de cor " + std::to_string(bpp));
  // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which round up to 4
  // words, or 16 bytes.
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  // The offset is compared first because the unsigned subtraction would wrap around if off
  // exceeded the size.
  if (off > d.size() || d.size() - off < stride * static_cast<size_t>(h))
    throw EReadError("Dados de bitmap inválidos: arquivo truncado");
  // The decoded image only proves that Qt can read the data; it is dropped, and ToQImage decodes
  // the kept bytes again.
  QImage probe = ReadBmp(d);
  if (probe.isNull()) throw EReadError("Dados de bitmap inválidos: a imagem não pôde ser lida");
  data_ = std::move(d);
  width_ = w;
  height_ = h;
  bpp_ = bpp;
}

namespace Vcl {
QColor ToQColor(TColor c) { return QColor::fromRgb(ColorToRGB(c)); }

// A family missing from the table is passed to Qt under its own name.
QString MapFontFamily(const std::string& name) {
  // The screens were laid out for the classic 8-point interface faces; the
  // metric-compatible Liberation faces keep their captions inside the boxes.
  static const struct {
    const char* from;
    const char* to;
  } map[] = {{"MS Sans Serif", "Liberation Sans"}, {"MS Shell Dlg", "Liberation Sans"},
             {"MS Shell Dlg 2", "Liberation Sans"}, {"Tahoma", "Liberation Sans"},
             {"Arial", "Liberation Sans"},         {"Verdana", "Liberation Sans"},
             {"Microsoft Sans Serif", "Liberation Sans"}, {"Courier New", "Liberation Mono"},
             {"Courier", "Liberation Mono"},       {"Times New Roman", "Liberation Serif"},
             {"MS Serif", "Liberation Serif"}};
  for (const auto& m : map)
    if (Sysutils::SameText(m.from, name)) return QString::fromLatin1(m.to);
  return Q(name);
}

// Height -11 gives 11 pixels, 20 gives 16, and 0 falls back to 11.
QFont ToQFont(const TFont& f) {
  QFont q(MapFontFamily(f.Name));
  // Negative heights are the character height in pixels; positive ones the
  // cell height, which includes the internal leading (about a fifth).
  int px = f.Height < 0 ? -f.Height : (f.Height > 0 ? f.Height * 4 / 5 : 11);
  // A Height of 1 scales down to 0, and Qt does not accept a pixel size below 1.
  q.setPixelSize(px < 1 ? 1 : px);
  q.setBold(f.Bold);
  q.setItalic(f.Italic);
  q.setUnderline(f.Underline);
  q.setStrikeOut(f.StrikeOut);
  q.setStyleStrategy(QFont::PreferAntialias);
  return q;
}

QImage ToQImage(const TBitmap& b) {
  if (b.Empty()) return QImage();
  return ReadBmp(b.Data());
}

QPixmap ToQPixmap(const TBitmap& b) { return b.Empty() ? QPixmap() : QPixmap::fromImage(ToQImage(b)); }

// Cuts one picture out of a strip of count equally wide ones: with a width of 32 and a count of 2,
// index 1 takes columns 16 to 31. An index past the end falls back to the first picture.
QPixmap GlyphPixmap(const TBitmap& b, int index, int count) {
  QImage img = ToQImage(b);
  if (img.isNull()) return QPixmap();
  if (count < 1) count = 1;
  int gw = img.width() / count;
  if (index >= count) index = 0;
  // The conversion gives 32-bit pixels with alpha, which the QRgb cast below relies on.
  QImage part = img.copy(index * gw, 0, gw, img.height()).convertToFormat(QImage::Format_ARGB32);
  // The bottom-left pixel of the cut picture, not of the whole strip, names the transparent color.
  // The comparison ignores alpha, and matching pixels are cleared to fully transparent.
  QRgb transparent = part.pixel(0, part.height() - 1);
  for (int y = 0; y < part.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
    for (int x = 0; x < part.width(); ++x)
      if ((line[x] & 0xFFFFFF) == (transparent & 0xFFFFFF)) line[x] = 0;
  }
  return QPixmap::fromImage(part);
}

// "&File" becomes "File" and "A && B" becomes "A & B"; a lone '&' at the end is dropped.
std::string StripAccel(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

namespace {
// Being a function-local static, the set is built on first use. The pointers serve only as keys
// and are not dereferenced through it.
std::unordered_set<const TComponent*>& dying() {
  static std::unordered_set<const TComponent*> d;
  return d;
}
}  // namespace

// A null component counts as blocked. Only the direct owner is examined, so a component two levels
// below a loading or dying one is not blocked by it.
bool EventsBlocked(const TComponent* c) {
  if (!c) return true;
  if (c->Loading() || dying().count(c)) return true;
  const TComponent* o = c->Owner();
  return o && (o->Loading() || dying().count(o));
}
// Marking twice leaves a single entry, so one UnmarkDying undoes it. An entry left behind would
// block events of a later component allocated at the same address.
void MarkDying(const TComponent* c) { dying().insert(c); }
void UnmarkDying(const TComponent* c) { dying().erase(c); }

}  // namespace Vcl
