#pragma once
// The subcommands of the host executable, one file each.
namespace HostApp {
int CmdGui(int argc, char** argv);      // no subcommand: the MDI frame
int CmdDemoDb(int argc, char** argv);   // demo-db
int CmdInspect(int argc, char** argv);  // inspect
int CmdRun(int argc, char** argv);      // run (headless screen run)
}  // namespace HostApp
