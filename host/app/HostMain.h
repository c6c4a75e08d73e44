#pragma once
// The host application's command line: GUI by default, subcommands for the
// headless work.
namespace HostApp {
int Main(int argc, char** argv);
}
