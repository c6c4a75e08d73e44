#pragma once
// The preview window of a rendered report.
#include <functional>
#include <memory>
#include <string>

#include "Qrreport.h"

class QDialog;
class QWidget;

namespace Qrpreview {
// Opens a non-modal preview window that owns the pages and frees itself
// when closed; returned for tests. exportSheet, when given, writes the
// report's table to the XLSX or CSV file named ("Exportar planilha...").
using TSheetWriter = std::function<void(const std::string& file)>;
QDialog* Show(std::shared_ptr<const Qrreport::TLayout> layout, const std::string& title, QWidget* parent = nullptr,
              TSheetWriter exportSheet = nullptr);
}  // namespace Qrpreview
