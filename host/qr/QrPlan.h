#pragma once
// How a report's columns share the page: widths, which text columns may take
// two lines, the orientation, the font size and the text rendering's grid,
// chosen from what the columns print and nothing else. No Qt and no state,
// so that every choice can be tried as a table (tests/qr).
#include <vector>

namespace Qrplan {

constexpr double kMarginX = 15;

// What a text needs: its advance in millimetres as the font sets it at the
// report's own size (0 where no font can be asked, and the grid alone
// decides), and its characters on the text rendering's grid.
struct TNeed {
  double mm = 0;
  int chars = 0;
};

struct TColumnNeed {
  double preferred = 0;  // the definition's Width; 0 shares what is left
  TNeed line;            // the widest of its caption, values and totals
  bool wrappable = false;
  TNeed wrapped;  // the same with every text cut in two lines
  bool totalled = false;
};

// A subtotal's or the grand total's caption, set bold at the left margin
// plus its indent, left of the first totalled column.
struct TCaptionNeed {
  TNeed text;
  double indent = 0;
};

struct TPlanInput {
  std::vector<TColumnNeed> columns;
  std::vector<TCaptionNeed> captions;
  bool landscape = false;  // the definition's orientation, tried first
  double pt = 8;           // the definition's font size
  bool measured = true;    // the TNeed::mm are known
};

struct TPlan {
  bool fits = false;  // false: not even the smallest font holds the columns
  bool landscape = false;
  double pageWidth = 210, pageHeight = 297, usable = 180;
  double pt = 8;
  double charMm = 2;  // the text rendering's grid
  std::vector<double> x, w;  // millimetres from the page's left edge
  std::vector<bool> wrap;    // may break onto a second line
  bool captionsInline = false;  // every caption fits left of the totals
  double Right() const { return x.empty() ? kMarginX + usable : x.back() + w.back(); }
};

// The millimetres a text takes at font size pt with one character of room
// beside it; scale is pt over the definition's size.
double Width(const TNeed& n, double scale, bool measured);
// Whether a text fits width w on the page and on the text grid.
bool Holds(const TNeed& n, double w, double scale, double charMm, bool measured);

// In the order a reader gives things up: the definition's widths, then the
// widths the columns need with the rest of the page shared out, then text
// columns on two lines (taking every millimetre left), each first on the
// definition's orientation, then on landscape; a plan whose totals captions
// stay on the line of their figures first, wherever one exists; last a
// smaller font on landscape.
TPlan Plan(const TPlanInput& in);

}  // namespace Qrplan
