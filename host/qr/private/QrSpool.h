#pragma once
// The print spooler (CUPS) as the reports meet it: what a queue's state lets
// it do, a job sent as a PDF document, and the job followed to its end. Every
// failure raises Exception with a message a person can act on; nothing here
// reports a job the spooler did not accept.
#include <chrono>
#include <optional>
#include <string>

namespace Qrspool {

// What a job asks of the queue beyond its document.
struct TJobOptions {
  std::string title;  // the job's name, as lpstat lists it
  int copies = 1;     // copies the spooler makes; the document holds one
  bool collate = true;
  bool landscape = false;
  enum class TSides { Default, OneSided, LongEdge, ShortEdge } sides = TSides::Default;
};

// The default destination (the user's, then the spooler's); empty when
// there is none. A spooler that does not answer raises.
std::string DefaultDestination();

// Raises unless the destination ("QUEUE" or "QUEUE/INSTANCE") exists,
// accepts jobs and is not stopped, each case with its own message.
void CheckDestination(const std::string& destination);

// Sends the PDF document as one job and returns the spooler's job id. The
// destination is checked first; a job the spooler created but could not
// take the document for is cancelled before this raises.
int SubmitPdf(const std::string& destination, const std::string& pdf, const TJobOptions& options);

struct TJobEnd {
  bool completed = false;
  std::string state;   // in words: "concluído", "abortado", "pendente"...
  std::string reason;  // what the spooler or its backend said, if anything
  bool timedOut = false;
};
// Follows the job until it is completed, fails (aborted, cancelled, stopped,
// or pending on a queue that stopped), or the time given runs out (none:
// until it ends).
TJobEnd WaitForJob(const std::string& destination, int jobId, std::optional<std::chrono::milliseconds> limit);

// "Fila-12": how the spooler's own tools name a job.
std::string JobName(const std::string& destination, int jobId);

}  // namespace Qrspool
