/*
 * Talks to the CUPS spooler: finds the default destination, checks a printer, submits a PDF and
 * follows a job to its end. Each of these calls opens its own connection and closes it on return,
 * so nothing is shared between them but the destination string and the job id. SubmitPdf checks
 * the printer before creating a job, then streams the document; WaitForJob polls with that id.
 * Failures of the service surface as Exception with a message for the user.
 */
#include "QrSpool.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "CupsApi.h"
#include "System.h"

namespace Qrspool {

namespace {

// "QUEUE/INSTANCE": an instance is the user's saved options for a queue;
// the spooler knows only the queue.
struct TName {
  std::string queue, instance;
};
// Cuts at the first slash: "laser/draft" gives queue "laser" and instance "draft". Without a slash
// the instance is empty.
TName Split(const std::string& destination) {
  const size_t slash = destination.find('/');
  if (slash == std::string::npos) return {destination, {}};
  return {destination.substr(0, slash), destination.substr(slash + 1)};
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Why a spooler on a local socket does not answer: the client library
// keeps no reason of its own ("Host is down" for all of them).
std::string LocalReason(const std::string& path) {
  sockaddr_un addr{};
  // A path that fills sun_path exactly is refused too, since the copy below takes the terminating
  // zero along.
  if (path.size() >= sizeof addr.sun_path) return "caminho longo demais";
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::strerror(errno);
  const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  // Saved before close, which may set errno itself.
  const int err = errno;
  ::close(fd);
  // The socket accepts connections now, so the failure came later than the connect.
  if (rc == 0) return "a conexão não se completou";
  switch (err) {
    case ENOENT: return "não há soquete nesse caminho";
    case ECONNREFUSED: return "conexão recusada (o spooler não está rodando)";
    case EACCES: return "sem permissão para o soquete";
  }
  return std::strerror(err);
}

class THttp {
public:
  THttp() {
    const std::string server = cupsServer();
    // Blocking, with 30 seconds to connect, so a dead server cannot hold the caller forever.
    h_ = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!h_)
      throw Exception("O serviço de impressão (CUPS) não responde em " + Quote(server) + ": " +
                      (!server.empty() && server[0] == '/' ? LocalReason(server) : std::string(cupsLastErrorString())));
  }
  ~THttp() { httpClose(h_); }
  // A copy would close the same connection twice.
  THttp(const THttp&) = delete;
  THttp& operator=(const THttp&) = delete;
  http_t* get() const { return h_; }

private:
  http_t* h_ = nullptr;
};

// An IPP response, freed on every way out.
struct TResponse {
  ipp_t* ipp = nullptr;
  ipp_status_t status = IPP_STATUS_OK;
  ~TResponse() { ippDelete(ipp); }
  // The success codes run up to OK_CONFLICTING; anything above is an error.
  bool Failed() const { return status > IPP_STATUS_OK_CONFLICTING; }
  std::string Text(const char* name) const {
    // IPP_TAG_ZERO matches an attribute of whatever type. A missing attribute, or one that holds
    // no string, reads as empty text.
    ipp_attribute_t* a = ipp ? ippFindAttribute(ipp, name, IPP_TAG_ZERO) : nullptr;
    const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
    return s ? s : "";
  }
  int Integer(const char* name, int missing) const {
    ipp_attribute_t* a = ipp ? ippFindAttribute(ipp, name, IPP_TAG_ZERO) : nullptr;
    return a ? ippGetInteger(a, 0) : missing;
  }
  bool Boolean(const char* name, bool missing) const {
    ipp_attribute_t* a = ipp ? ippFindAttribute(ipp, name, IPP_TAG_BOOLEAN) : nullptr;
    return a ? ippGetBoolean(a, 0) != 0 : missing;
  }
};

// The spooler's answer to a request, or the reason there is none: a
// connection lost mid-request is the spooler not answering.
void Ask(http_t* h, ipp_t* request, TResponse& r) {
  // cupsDoRequest frees the request, so callers must not touch it afterwards; the response belongs
  // to r.
  r.ipp = cupsDoRequest(h, request, "/");
  r.status = r.ipp ? ippGetStatusCode(r.ipp) : cupsLastError();
  // With no response the last error may still read as success; it is forced to an error so that
  // Failed() holds.
  if (!r.ipp && r.status <= IPP_STATUS_OK_CONFLICTING) r.status = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

std::string Uri(const char* resource, const std::string& name) {
  char uri[1024];
  // The coding escapes characters a URI cannot carry, such as spaces. A name too long for the
  // buffer ends in the exception. "localhost" only completes the URI; the request travels over the
  // caller's connection.
  if (httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                      (std::string(resource) + name).c_str()) != HTTP_URI_STATUS_OK)
    throw Exception("Nome de impressora inválido " + Quote(name));
  return uri;
}

struct TPrinterState {
  int state = IPP_PSTATE_IDLE;
  bool accepting = true;
  std::string message;
};

TPrinterState QueryPrinter(http_t* h, const std::string& destination) {
  const TName n = Split(destination);
  ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri("/printers/", n.queue).c_str());
  static const char* const kAttrs[] = {"printer-state", "printer-is-accepting-jobs", "printer-state-message"};
  ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kAttrs);
  TResponse r;
  Ask(h, req, r);
  // Tested before Failed(), which is also true for this status and would give the vaguer message.
  if (r.status == IPP_STATUS_ERROR_NOT_FOUND) throw Exception("Impressora " + Quote(destination) + " não encontrada");
  if (r.Failed())
    throw Exception("O serviço de impressão (CUPS) não informou o estado da impressora " + Quote(destination) + ": " +
                    cupsLastErrorString());
  // Attributes the spooler leaves out count as idle and accepting, so their absence alone does not
  // refuse a printer.
  return {r.Integer("printer-state", IPP_PSTATE_IDLE), r.Boolean("printer-is-accepting-jobs", true),
          r.Text("printer-state-message")};
}

std::string Because(const std::string& message) { return message.empty() ? "" : " (" + message + ")"; }

void Check(http_t* h, const std::string& destination) {
  const TPrinterState p = QueryPrinter(h, destination);
  if (!p.accepting)
    throw Exception("A impressora " + Quote(destination) + " não está aceitando pedidos" + Because(p.message));
  if (p.state == IPP_PSTATE_STOPPED)
    throw Exception("A impressora " + Quote(destination) + " está parada" + Because(p.message));
}

// The destination's saved options (an instance's, the user's defaults)
// first, then the job's own over them, as the spooler's own tools do.
struct TOptions {
  int n = 0;
  cups_option_t* o = nullptr;
  ~TOptions() { cupsFreeOptions(n, o); }
  // The count and the array change together: cupsAddOption may move the array and returns the new
  // count. A name already present gets the new value, which lets later calls override earlier
  // ones.
  void Set(const char* name, const std::string& value) { n = cupsAddOption(name, value.c_str(), n, &o); }
};

void SavedOptions(http_t* h, const std::string& destination, TOptions& out) {
  const TName n = Split(destination);
  cups_dest_t* d = cupsGetNamedDest(h, n.queue.c_str(), n.instance.empty() ? nullptr : n.instance.c_str());
  if (!d) return;
  // cupsAddOption copies the strings, so the destination can be freed right after.
  for (int i = 0; i < d->num_options; ++i) out.Set(d->options[i].name, d->options[i].value);
  cupsFreeDests(1, d);
}

std::string JobStateWord(int state) {
  switch (state) {
    case IPP_JSTATE_PENDING: return "pendente";
    case IPP_JSTATE_HELD: return "retido";
    case IPP_JSTATE_PROCESSING: return "em impressão";
    case IPP_JSTATE_STOPPED: return "parado";
    case IPP_JSTATE_CANCELED: return "cancelado";
    case IPP_JSTATE_ABORTED: return "abortado";
    case IPP_JSTATE_COMPLETED: return "concluído";
  }
  return "desconhecido (" + std::to_string(state) + ")";
}

}  // namespace

// The instance is dropped: "laser/draft" with job 42 gives "laser-42".
std::string JobName(const std::string& destination, int jobId) {
  return Split(destination).queue + "-" + std::to_string(jobId);
}

std::string DefaultDestination() {
  THttp h;
  cups_dest_t* d = cupsGetNamedDest(h.get(), nullptr, nullptr);
  if (!d) {
    const ipp_status_t st = cupsLastError();
    // A null destination can mean that no default is set, answered with an empty string, or that
    // the service failed, which must not pass for the former.
    if (st == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || st == IPP_STATUS_ERROR_INTERNAL)
      throw Exception(std::string("O serviço de impressão (CUPS) não respondeu: ") + cupsLastErrorString());
    return "";
  }
  std::string name = d->name;
  // Joined again in the form that Split takes apart.
  if (d->instance) name += std::string("/") + d->instance;
  cupsFreeDests(1, d);
  return name;
}

void CheckDestination(const std::string& destination) {
  THttp h;
  Check(h.get(), destination);
}

int SubmitPdf(const std::string& destination, const std::string& pdf, const TJobOptions& options) {
  THttp h;
  // Refuses a missing, stopped or non-accepting printer before any job exists to be cancelled.
  Check(h.get(), destination);
  TOptions o;
  // Must come before the Set calls below, or the saved options would overwrite the job's own.
  SavedOptions(h.get(), destination, o);
  o.Set("copies", std::to_string(std::max(1, options.copies)));
  if (options.copies > 1)
    o.Set("multiple-document-handling",
          options.collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies");
  o.Set("orientation-requested", options.landscape ? "4" : "3");
  o.Set("media", "iso_a4_210x297mm");
  using S = TJobOptions::TSides;
  // Left unset, the destination's saved sides option, if it has one, stays in force.
  if (options.sides != S::Default)
    o.Set("sides", options.sides == S::OneSided  ? "one-sided"
                   : options.sides == S::LongEdge ? "two-sided-long-edge"
                                                  : "two-sided-short-edge");

  const std::string queue = Split(destination).queue;
  const int id = cupsCreateJob(h.get(), queue.c_str(), options.title.c_str(), o.n, o.o);
  if (id <= 0) {
    // The queue may have stopped accepting jobs since Check asked.
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS)
      throw Exception("A impressora " + Quote(destination) + " não está aceitando pedidos");
    throw Exception("O serviço de impressão (CUPS) recusou o pedido para a impressora " + Quote(destination) + ": " +
                    cupsLastErrorString());
  }
  // A job that never got its whole document must not stay in the queue.
  const auto fail = [&](const std::string& why) {
    // The reason was copied into why before this call, which may replace the library's last error.
    cupsCancelJob2(h.get(), queue.c_str(), id, 1);
    throw Exception("O pedido " + JobName(destination, id) + " não foi aceito pela impressora " + Quote(destination) +
                    ": " + why);
  };
  // The final 1 marks this as the job's last document.
  if (cupsStartDocument(h.get(), queue.c_str(), id, options.title.c_str(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE)
    fail(cupsLastErrorString());
  constexpr size_t kChunk = 64 * 1024;
  // 150000 bytes go out as 65536, 65536 and 18928; min keeps the last write inside the string.
  for (size_t at = 0; at < pdf.size(); at += kChunk)
    if (cupsWriteRequestData(h.get(), pdf.data() + at, std::min(kChunk, pdf.size() - at)) != HTTP_STATUS_CONTINUE)
      fail(cupsLastErrorString());
  if (cupsFinishDocument(h.get(), queue.c_str()) > IPP_STATUS_OK_CONFLICTING) fail(cupsLastErrorString());
  // The id means the spooler holds the whole document, not that it has been printed.
  return id;
}

TJobEnd WaitForJob(const std::string& destination, int jobId, std::optional<std::chrono::milliseconds> limit) {
  using Clock = std::chrono::steady_clock;
  // Without a limit the wait lasts until the job ends, its printer stops or a query fails; the
  // deadline is then not consulted.
  const bool bounded = limit.has_value();
  const Clock::time_point deadline = Clock::now() + limit.value_or(std::chrono::milliseconds(0));
  THttp h;
  // Polls quickly at first, then eases off: pauses of 50, 100, 200, 400 and then 500 ms.
  for (auto pause = std::chrono::milliseconds(50);; pause = std::min(pause * 2, std::chrono::milliseconds(500))) {
    ipp_t* req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, Uri("/jobs/", std::to_string(jobId)).c_str());
    static const char* const kAttrs[] = {"job-state", "job-printer-state-message"};
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kAttrs);
    TResponse r;
    Ask(h.get(), req, r);
    if (r.Failed())
      throw Exception("O serviço de impressão (CUPS) não informou o estado do pedido " + JobName(destination, jobId) +
                      ": " + cupsLastErrorString());
    // An answer without a state counts as pending, so the wait goes on.
    const int state = r.Integer("job-state", IPP_JSTATE_PENDING);
    TJobEnd end;
    end.state = JobStateWord(state);
    end.reason = r.Text("job-printer-state-message");
    if (state == IPP_JSTATE_COMPLETED) {
      end.completed = true;
      return end;
    }
    // The states are numbered in order, so this catches stopped, canceled and aborted; completed
    // has already returned. A stopped job is not waited for.
    if (state >= IPP_JSTATE_STOPPED) return end;
    // A queue that stopped (its backend failed, someone disabled it) keeps
    // the job pending until someone starts it again.
    if (state != IPP_JSTATE_PROCESSING) {
      const TPrinterState p = QueryPrinter(h.get(), destination);
      if (p.state == IPP_PSTATE_STOPPED) {
        end.state = "parado: a impressora " + Quote(destination) + " parou";
        if (!p.message.empty()) end.reason = p.message;
        return end;
      }
    }
    // Tested after the query, so a limit of zero still asks once and reports the state found.
    if (bounded && Clock::now() >= deadline) {
      end.timedOut = true;
      return end;
    }
    // The last pause is cut to the time left. The cast drops fractions, so with 0.4 ms left it
    // gives 0; the added millisecond avoids spinning and wakes past the deadline.
    auto sleep = pause;
    if (bounded)
      sleep = std::min(sleep, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()) +
                                  std::chrono::milliseconds(1));
    std::this_thread::sleep_for(sleep);
  }
}

}  // namespace Qrspool
