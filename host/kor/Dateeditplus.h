#pragma once
// TDateEditPlus: a date field on the masked edit box.
//
// ShowDia False takes month and year only, mask "99/9999" ("mm/aaaa"); ShowDia
// True takes day, month and year, mask "99/99/9999". Text() is the masked
// text as TMaskEdit gives it (literals and blanks included).
//
// Date() follows the text, never an older value: for a text that forms a
// valid date it is that date (the first of the month while ShowDia is False),
// and for an empty, half-typed or impossible text it is 0, the null date
// (30/12/1899, whose month NomeMes calls "Dezembro"). SetDate(d) shows d and
// keeps d itself as Date() while the text still shows it (the day and, with
// SaveTime, the time of day survive in month mode); with SaveTime False the
// time of day is dropped.
//
// Valid means: every position typed, month 01 to 12, year 0001 to 9999 and,
// with ShowDia, a day that the month has.
#include <string>

#include "Mask.h"

enum TDateEditStyle { desNormal, desButton, desUpDown };

class TDateEditPlus : public TMaskEdit {
  DECLARE_CLASSINFO(TDateEditPlus)
public:
  explicit TDateEditPlus(TComponent* AOwner);
  ~TDateEditPlus() override;

  TDateTime Date() const { return GetDate(); }
  TDateTime GetDate() const;
  void SetDate(TDateTime d);

  bool IsDateValid() const;
  // Returns for an empty field or a valid date. Otherwise moves the focus back
  // to the field (when it can take it) and reports through
  // Consiste::MensErro(..., True), which ends the running handler.
  void CheckValidDate();

  // First day of the month of Date(), and the last day of that month at
  // 00:00 (a report that wants the whole last day compares with "<" the next
  // day or truncates its timestamps). For the null date: 01/12/1899 and
  // 31/12/1899.
  TDateTime GetPrimDia() const;
  TDateTime GetUltDia() const;

  bool ShowDia() const { return showDia_; }
  void SetShowDia(bool b);
  bool SaveTime() const { return saveTime_; }
  void SetSaveTime(bool b);
  TDateEditStyle EditStyle() const { return editStyle_; }
  void SetEditStyle(TDateEditStyle s);
  // Colour of the text while it forms a valid date; otherwise the font's.
  TColor ValidDateColor() const { return validDateColor_; }
  void SetValidDateColor(TColor c);
  void SetColor(TColor c) override;
  // Weekday names, Sunday first; the hint of a full date names its weekday.
  const TStringList& NomeSemana() const { return nomeSemana_; }
  void SetNomeSemana(const TStringList& l);
  // Image of the button shown with EditStyle desButton (BMP data).
  const TBitmap& ButtonBitmap() const { return buttonBitmap_; }
  void SetButtonBitmap(const TBitmap& b);

  // One month (ShowDia False) or one day (ShowDia True) forward or back, across
  // years; an empty field starts from today. An invalid text does not move.
  // Up/Down keys and the small arrows of desUpDown do this.
  void Step(int delta);

  void Loaded() override;

protected:
  void Change() override;

private:
  class Adapter;
  bool Parse(int& y, int& m, int& d) const;
  std::string Render(TDateTime d) const;
  void ApplyMask();
  void UpdateLook();

  bool showDia_ = true, saveTime_ = true;
  TDateEditStyle editStyle_ = desNormal;
  TColor validDateColor_ = clWindowText;
  TStringList nomeSemana_{"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
  TBitmap buttonBitmap_;
  // The value SetDate gave and the text it produced; Date() returns value_
  // while the text is still shownText_.
  TDateTime value_ = 0;
  std::string shownText_;
  Adapter* adapter_ = nullptr;
};
