#pragma once
// What every command of the executable reads its arguments with: one parser,
// one way of refusing a bad command line, one set of exit codes, and the quiet
// Qt of the commands that run without a window.
#include <QCommandLineParser>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>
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

// A command's parser: its options added, then Read.
class TCommandLine {
public:
  // command: "run", "inspect", ...; empty for the frame's own command line.
  TCommandLine(std::string command, const char* usage);

  // Options that take a value ("--database BANCO"), and options without one.
  void Values(std::initializer_list<const char*> names);
  void Flags(std::initializer_list<const char*> names);
  // --engine, --database, --reports and --reports-database, read by
  // Overrides().
  void DatabaseOptions();
  // --verbose: Qt's own messages are shown.
  void VerboseOption();

  // Reads the arguments after the command, then check makes what they say
  // together into the command's own (raising EUsage where they do not fit).
  // The exit code when the command ends here: --help (the usage on standard
  // output) or a usage error (the message and the usage on standard error).
  std::optional<int> Read(const QStringList& args, const std::function<void()>& check = {});

  // Whether --name is an option of the command that takes a value.
  bool TakesValue(const QString& name) const { return values_.contains(name); }
  bool IsSet(const QString& name) const { return parser_.isSet(name); }
  std::string Get(const QString& name) const { return parser_.value(name).toStdString(); }
  QStringList Positional() const { return parser_.positionalArguments(); }
  Settings::TOverrides Overrides() const;
  bool Verbose() const { return hasVerbose_ && parser_.isSet("verbose"); }

private:
  // False for --help; raises EUsage for an unknown option, a missing value or
  // a value given to a flag.
  bool Parse(const QStringList& args);

  std::string command_;
  const char* usage_;
  QCommandLineParser parser_;
  QStringList values_;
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
