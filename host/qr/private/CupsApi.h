/*
 * Binds the CUPS calls for finding a queue, sending a document as a job and asking over IPP about
 * either, by name inside Qrspool, with the types and constants still coming from cups.h.
 */
#pragma once
// The print spooler's client library, opened on the first print to a queue
// (LazyLib.h): a run that only previews or exports never maps it.
#include <cups/cups.h>

#include "LazyLib.h"

namespace Qrspool {
// A CUPS function called without an entry here still compiles, since cups.h declares it, but then
// needs the library at link time. Ownership follows CUPS: cupsDoRequest frees the request it is
// given, so ippDelete is for the response, and a destination from cupsGetNamedDest goes back
// through cupsFreeDests with a count of 1.
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsAddOption)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsCancelJob2)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsCreateJob)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsDoRequest)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsEncryption)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsFinishDocument)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsFreeDests)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsFreeOptions)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsGetNamedDest)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsGetOption)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsLastError)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsLastErrorString)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsServer)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsStartDocument)
RTL_LAZY_FUNCTION(CUPS_SONAME, cupsWriteRequestData)
RTL_LAZY_FUNCTION(CUPS_SONAME, httpAssembleURI)
RTL_LAZY_FUNCTION(CUPS_SONAME, httpClose)
RTL_LAZY_FUNCTION(CUPS_SONAME, httpConnect2)
RTL_LAZY_FUNCTION(CUPS_SONAME, ippAddString)
RTL_LAZY_FUNCTION(CUPS_SONAME, ippAddStrings)
RTL_LAZY_FUNCTION(CUPS_SONAME, ippAddInteger)
RTL_LAZY_FUNCTION(CUPS_SONAME, ippDelete)
RTL_LAZY_FUNCTION(CUPS_SONAME, ippFindAttribute)
RTL_LAZY_FUNCTION(CUPS_SONAME, ippGetBoolean)
RTL_LAZY_FUNCTION(CUPS_SONAME, ippGetCount)
RTL_LAZY_FUNCTION(CUPS_SONAME, ippGetInteger)
RTL_LAZY_FUNCTION(CUPS_SONAME, ippGetStatusCode)
RTL_LAZY_FUNCTION(CUPS_SONAME, ippGetString)
RTL_LAZY_FUNCTION(CUPS_SONAME, ippNewRequest)
RTL_LAZY_FUNCTION(CUPS_SONAME, ippPort)
}  // namespace Qrspool
