#pragma once
// Printing a laid-out report, the same for every way to print (the screens'
// print, the preview's, a headless run): the pages become one PDF document
// that goes to the spooler as one job, or to a PDF file. A print has
// happened only when the spooler accepted the job.
#include <optional>
#include <string>

#include "QrPaint.h"
#include "QrSpool.h"

class QWidget;

namespace Qrprint {

struct TPrintRequest {
  std::string destination;  // the spooler's queue ("QUEUE" or "QUEUE/INSTANCE")
  std::string pdfFile;      // instead of a queue: this file
  int from = 1, to = 0;     // pages, 1-based and both included; to 0: the last
  Qrspool::TJobOptions job;
};

// The print dialog over the spooler's queues, starting on the default one
// and on the report's pages and orientation; none when the user cancels.
std::optional<TPrintRequest> AskPrint(const Qrreport::TLayout& layout, const std::string& title, QWidget* parent);

// A print without a dialog: a name ending in ".pdf" is that file, anything
// else a queue of the spooler, in the report's orientation.
TPrintRequest RequestFor(const std::string& target, const Qrreport::TLayout& layout, const std::string& title);

// Writes the file, or sends the job and announces it (Qrddlgs'
// TPrintedScope, or a message to the user).
void Print(const Qrreport::TLayout& layout, const TPrintRequest& request, const Qrpaint::PageHook& hook = nullptr);

}  // namespace Qrprint
