// How zentravo-cli reads its command line. CLI11 splits it into the command
// and that command's options; what the user reads stays the program's own:
// the help and usage texts, and the messages for a bad command line.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
class Error;
class Option;
}  // namespace CLI

namespace zv::cli {

// A bad command line: what() is the message, the exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A subcommand of parent: -h/--help there raises CLI::CallForHelp, for us
// to answer with our own text; words it does not know are kept for the
// command to judge, so that the message is ours.
CLI::App& AddSubcommand(CLI::App& parent, const std::string& name);

// A command of zentravo-cli ("options", "convert", "dvd", ...) on its
// subcommand. -h/--help there is answered by PrintHelp.
class Command {
 public:
  Command(CLI::App& parent, const std::string& name);
  virtual ~Command() = default;

  CLI::App& Subcommand() { return app_; }
  // After the parse; the exit status. May throw UsageError.
  virtual int Run() = 0;
  virtual void PrintHelp() const = 0;
  // Prints message as this command's refusal of the command line; 2.
  virtual int Refuse(const std::string& message) const;

 protected:
  CLI::App& app_;
};

// The root of zentravo-cli's command line: the commands below it, and the
// engine's words (options CLI11 does not know) left over in order.
void SetUpRoot(CLI::App& root);

// CLI11 looks for a command name in every word; ours names one only as the
// first word, so that a file called "dvd" stays a file. Enables the command
// that args names and disables the others. The command, or nullptr.
Command* ChooseCommand(const std::vector<std::string>& args, const std::vector<Command*>& commands);

// Parses args (program name left out).
void Parse(CLI::App& root, const std::vector<std::string>& args);

// An option with one value, handed to read after the parse; read throws
// UsageError for a value it cannot take. The last of several counts.
CLI::Option* AddValueOption(CLI::App& command, const std::string& name, std::function<void(const std::string&)> read);

// name's value as a whole number; UsageError "NAME needs a whole number, not
// "TEXT"" otherwise.
int WholeNumber(const std::string& name, const std::string& text);

// --jobs N, N at least 1.
void AddJobsOption(CLI::App& command, int& jobs);

// The words of command that are not its options, in order: those it left
// over, then those after "--" (CLI11 hands them back to the parent). Throws
// UsageError "unknown option X" for a word before "--" that looks like an
// option and names no file.
std::vector<std::string> Operands(const CLI::App& command);

// The words command and the commands it sits on left over; UsageError for
// the first.
void RefuseLeftovers(const CLI::App& command);

// The message for a parse error of CLI11's, naming the argument.
std::string ParseErrorText(const CLI::Error& error, const std::vector<std::string>& args);

}  // namespace zv::cli
