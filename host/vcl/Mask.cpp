/*
 * Keeps a masked edit box in step with the QLineEdit that does the masking. ConvertMask turns a
 * definition's mask into Qt's notation plus a map of typed and literal positions; SetEditMask
 * hands the first to the widget, while Text and SetText use the map to leave literals out or to
 * make room for them. The mask is stored as written and converted again at each use. Without a
 * widget the text reads as empty and only the mask is stored.
 */
#include "Mask.h"

#include <QLineEdit>

#include "DefValue.h"
#include "VclQt.h"

using namespace Vcl;

namespace {
// Edit masks of the definitions ("!99/9999;1;_") in Qt's notation.
struct MaskInfo {
  QString qt;
  bool saveLiterals = true;
  QChar blank = '_';
  std::vector<bool> input;  // per displayed position: typed (true) or literal
};

// "!99/9999;1;_" gives the Qt mask "00/0000;_" and input true, true, false, then four times true;
// '!' is dropped and fills no position. An empty first field gives an empty Qt mask, which turns
// masking off.
MaskInfo ConvertMask(const std::string& m) {
  MaskInfo out;
  QString mask = Q(m);
  // Split on the unescaped separators: mask;save;blank.
  std::vector<QString> fields(1);
  for (qsizetype i = 0; i < mask.size(); ++i) {
    // An escaped pair is copied whole, so "\;" does not split the mask and the second pass still
    // finds the backslash.
    if (mask[i] == '\\' && i + 1 < mask.size()) {
      fields.back() += mask[i];
      fields.back() += mask[++i];
    } else if (mask[i] == ';' && fields.size() < 3) {
      fields.emplace_back();
    } else {
      fields.back() += mask[i];
    }
  }
  if (fields.size() >= 2 && !fields[1].isEmpty()) out.saveLiterals = fields[1] != "0";
  if (fields.size() >= 3 && !fields[2].isEmpty()) out.blank = fields[2][0];
  const QString& f = fields[0];
  if (f.isEmpty()) return out;
  static const QString meta = "AaNnXx90Dd#HhBb><!;[]{}\\";
  QString q;
  for (qsizetype i = 0; i < f.size(); ++i) {
    QChar c = f[i];
    auto in = [&](QChar qc) {
      q += qc;
      out.input.push_back(true);
    };
    auto lit = [&](QChar lc) {
      // Qt would take a literal such as 'N' for a mask code. The added backslash is not displayed,
      // so input still gets one entry.
      if (meta.contains(lc)) q += '\\';
      q += lc;
      out.input.push_back(false);
    };
    switch (c.unicode()) {
      case 'L': in('A'); break;
      case 'l': in('a'); break;
      case 'A': in('N'); break;
      case 'a': in('n'); break;
      case 'C': in('X'); break;
      case 'c': in('x'); break;
      // The two digit codes swap meaning: in Qt's notation '9' demands a digit and '0' lets it
      // stay blank.
      case '0': in('9'); break;
      case '9': in('0'); break;
      case '#': in('#'); break;
      case '!': break;
      case '>':
        if (i + 1 < f.size() && f[i + 1] == '<') {
          // Qt's '!' ends case conversion. Like '>' and '<' it fills no position, so input is not
          // extended.
          q += '!';
          ++i;
        } else {
          q += '>';
        }
        break;
      case '<':
        if (i + 1 < f.size() && f[i + 1] == '>') {
          q += '!';
          ++i;
        } else {
          q += '<';
        }
        break;
      case '\\':
        if (i + 1 < f.size()) lit(f[++i]);
        break;
      case '_': lit(' '); break;
      default: lit(c); break;
    }
  }
  out.qt = q + ';' + out.blank;
  return out;
}
}  // namespace

const TClassInfo& TMaskEdit::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TMaskEdit", &TCustomEdit::StaticClassInfo(), [](TComponent* o) { return new TMaskEdit(o); });
    i.Prop<TMaskEdit>("EditMask", &TMaskEdit::EditMask, &TMaskEdit::SetEditMask);
    return i;
  }();
  return info;
}
static Classes::ClassRegistration regMaskEdit(&TMaskEdit::StaticClassInfo());

TMaskEdit::TMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

void TMaskEdit::SetEditMask(const std::string& m) {
  mask_ = m;
  auto* e = static_cast<QLineEdit*>(Handle());
  if (!e) return;
  std::string before = Text();
  MaskInfo info = ConvertMask(m);
  e->setInputMask(info.qt);
  if (Text() != before) Change();
}

std::string TMaskEdit::EditText() const {
  auto* e = static_cast<QLineEdit*>(Handle());
  return e ? S(e->displayText()) : std::string();
}

std::string TMaskEdit::Text() const {
  auto* e = static_cast<QLineEdit*>(Handle());
  if (!e) return {};
  if (mask_.empty()) return S(e->text());
  MaskInfo info = ConvertMask(mask_);
  if (info.input.empty()) return S(e->text());
  QString shown = e->displayText(), out;
  for (qsizetype i = 0; i < shown.size() && static_cast<size_t>(i) < info.input.size(); ++i) {
    // With 12 typed under "99/9999;1;_" the box shows "12/____" and this yields "12/" and four
    // spaces; with ";0;" the slash is left out as well.
    if (info.input[static_cast<size_t>(i)]) out += shown[i] == info.blank ? QChar(' ') : shown[i];
    else if (info.saveLiterals) out += shown[i];
  }
  return S(out);
}

void TMaskEdit::SetText(const std::string& t) {
  auto* e = static_cast<QLineEdit*>(Handle());
  if (!e) return;
  std::string before = Text();
  if (mask_.empty()) {
    e->setText(Q(t));
  } else {
    MaskInfo info = ConvertMask(mask_);
    QString in = Q(t);
    // Text without its literals is laid into the typed positions only.
    if (!info.saveLiterals) {
      QString laid;
      qsizetype k = 0;
      for (bool typed : info.input) {
        // Under "99/9999;0;_" the text "122024" becomes "12 2024". Short text is padded with
        // spaces and surplus characters are dropped.
        if (typed) laid += k < in.size() ? in[k++] : QChar(' ');
        else laid += QChar(' ');
      }
      in = laid;
    }
    e->setText(in);
  }
  // Compared through Text() and not with t, because the widget may refuse characters under the
  // mask.
  if (Text() != before) Change();
}
