#pragma once
// The subcommands of the host executable, one file each; each returns one of
// the exit codes of CommandLine.h.
#include <QIcon>

#include "Settings.h"

namespace HostApp {
// No subcommand: the MDI frame, its command line read.
int CmdGui(int argc, char** argv, const Settings::TOverrides& given = {});
int CmdDemoDb(int argc, char** argv);   // demo-db
int CmdInspect(int argc, char** argv);  // inspect
int CmdRun(int argc, char** argv);      // run (headless screen run)

// The name of the desktop entry (packaging/), which the desktop matches the
// frame's window to, and the program's icon; both set for the frame.
inline constexpr const char* kDesktopId = "br.faturamento.Faturamento";
QIcon ApplicationIcon();
void SetDesktopIdentity();
}  // namespace HostApp
