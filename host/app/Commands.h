#pragma once
// The subcommands of the host executable, one file each; each returns one of
// the exit codes of CommandLine.h.
#include "Settings.h"

namespace HostApp {
// No subcommand: the MDI frame, its command line read.
int CmdGui(int argc, char** argv, const Settings::TOverrides& given = {});
int CmdDemoDb(int argc, char** argv);   // demo-db
int CmdInspect(int argc, char** argv);  // inspect
int CmdRun(int argc, char** argv);      // run (headless screen run)
}  // namespace HostApp
