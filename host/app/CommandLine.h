#pragma once
// What every command of the executable reads its arguments with: one parser,
// one way of refusing a bad command line, one set of exit codes, and the quiet
// Qt of the commands that run without a window.
#include <QCommandLineParser>
#include <QStringList>
#include <string>

#include "Settings.h"

namespace HostApp {

// The exit codes of every command.
enum TExitCode : int {
  kExitDone = 0,     // done
  kExitRefused = 1,  // the screen turned the request down (its message told)
  kExitFailed = 2,   // usage, database or file error
};

// A command line the command cannot take; the message says what is wrong,
// the command's usage text follows it.
struct EUsage {
  std::string message;
};

// A command's parser: its options added with Value and Flag, then Parse.
class TCommandLine {
public:
  // command: "run", "inspect", ...; empty for the frame's own command line.
  explicit TCommandLine(std::string command);

  void Value(const QString& name, const QString& valueName);
  void Flag(const QString& name);
  // --engine, --database and --reports, read by Overrides().
  void DatabaseOptions();
  // --verbose: Qt's own messages are shown.
  void VerboseOption();

  // The arguments after the command. Raises EUsage for an unknown option, a
  // missing value or a value given to a flag; false when --help was asked.
  bool Parse(const QStringList& args);

  bool IsSet(const QString& name) const { return parser_.isSet(name); }
  std::string Get(const QString& name) const { return parser_.value(name).toStdString(); }
  QStringList Positional() const { return parser_.positionalArguments(); }
  Settings::TOverrides Overrides() const;
  bool Verbose() const { return hasVerbose_ && parser_.isSet("verbose"); }

  // "faturamento CMD: why", a blank line and the usage, on standard error.
  int UsageError(const std::string& why, const char* usage) const;

private:
  std::string command_;
  QCommandLineParser parser_;
  bool hasVerbose_ = false;
};

// The arguments argv[first..argc).
QStringList Arguments(int argc, char** argv, int first);

// For a command that runs without a window: the offscreen platform unless one
// is chosen, and Qt's debug, information and warning messages (the platform's
// notes among them) dropped unless verbose. Critical and fatal ones stay.
void HeadlessQt(bool verbose);
// The application object of such a command: Qt sees no argument of its own.
void InitHeadlessApplication();

}  // namespace HostApp
