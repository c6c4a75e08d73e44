#pragma once
// The preview window of a rendered report.
#include <memory>
#include <string>

#include "Qrreport.h"

class QDialog;
class QWidget;

namespace Qrpreview {
// Opens a non-modal preview window that owns the pages and frees itself
// when closed; returned for tests.
QDialog* Show(std::shared_ptr<const Qrreport::TLayout> layout, const std::string& title, QWidget* parent = nullptr);
}  // namespace Qrpreview
