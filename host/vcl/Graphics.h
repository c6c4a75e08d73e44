#pragma once
// Colours, fonts and bitmaps.
#include <cstdint>
#include <string>
#include <vector>

#include "Classes.h"

// 0x00BBGGRR for plain colours; negative-looking system colours have the
// high byte 0x80 and the system colour index in the low byte.
using TColor = int32_t;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clWindowText = clSystemColor | 8, clWindow = clSystemColor | 5,
                 clBtnFace = clSystemColor | 15, clInfoBk = clSystemColor | 24,
                 clGrayText = clSystemColor | 17, clHighlight = clSystemColor | 13;
// Looks a colour name up ("clBlue", "clInfoBk"); false if unknown.
bool IdentToColor(const std::string& ident, TColor& out);
// The colour as 0xRRGGBB; a system colour as the classic desktop palette the
// screens were drawn for has it, whatever the Qt style's palette is. Every
// package paints through this one palette.
uint32_t ColorToRGB(TColor c);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
constexpr int DEFAULT_CHARSET = 1, ANSI_CHARSET = 0;

class TFont {
public:
  std::string Name = "MS Sans Serif";
  int Height = -11;  // negative: character height in pixels at 96 dpi
  int Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  bool operator==(const TFont&) const = default;
};

// A bitmap read from BMP file data; a glyph strip holds NumGlyphs images of
// equal width side by side.
class TBitmap {
public:
  TBitmap() = default;
  // Raises EReadError for data that is not a readable BMP.
  void LoadFromBmpData(const std::vector<unsigned char>& data);
  bool Empty() const { return data_.empty(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bpp_; }
  const std::vector<unsigned char>& Data() const { return data_; }

private:
  std::vector<unsigned char> data_;
  int width_ = 0, height_ = 0, bpp_ = 0;
};

// Property types of the toolkit (Properties.h).

// A colour written as its name ("clBlue", "clWindow") or as a number.
struct ColorType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  TColor Read(const TDefValue& v, TReadContext&, const std::string& prop) const;
  std::string Write(int64_t c) const;
};

// A font's character set: a number or a charset name ("ANSI_CHARSET").
struct CharsetType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  int Read(const TDefValue& v, TReadContext&, const std::string& prop) const;
  std::string Write(int64_t c) const;
};

// A font's style set, "[fsBold, fsItalic]", as TFontStyle bits.
SetType FontStyleType();
unsigned FontStyleBits(const TFont& f);
void SetFontStyleBits(TFont& f, unsigned bits);

// A bitmap in the definitions' binary form; EReadError for data that is not
// a readable BMP.
struct BitmapType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  TBitmap Read(const TDefValue& v, TReadContext&, const std::string& prop) const;
  std::string Write(const TBitmap& b) const;
};
