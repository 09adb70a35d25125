// libcups, loaded the first time a page goes to the printing system rather than when the program
// starts: a run that never prints never loads it (nor the two dozen libraries it brings), and a
// machine without it still starts, and still prints into files.
#pragma once

#include <cups/cups.h>

#include <string>

namespace qvz {

// The functions of libcups the printer calls.
struct CupsLibrary {
  decltype(&cupsSetPasswordCB2) setPasswordCB2;
  decltype(&cupsGetNamedDest) getNamedDest;
  decltype(&cupsFreeDests) freeDests;
  decltype(&cupsGetOption) getOption;
  decltype(&cupsLastError) lastError;
  decltype(&cupsLastErrorString) lastErrorString;
  decltype(&cupsCreateJob) createJob;
  decltype(&cupsStartDocument) startDocument;
  decltype(&cupsWriteRequestData) writeRequestData;
  decltype(&cupsFinishDocument) finishDocument;
  decltype(&cupsCancelJob2) cancelJob2;
};

// The library called `soname`, loaded once and kept for the rest of the run; null when it cannot
// be loaded, with the reason in `why`. Asked again after a failure, it tries again.
const CupsLibrary* LoadCupsLibrary(const std::string& soname, std::string& why);

}  // namespace qvz
