/*
 * Reads the command line with CLI11 while the refusals keep the program's own wording. SetUpRoot
 * and AddSubcommand make each level keep words it does not know, and ChooseCommand enables just
 * the command that the first word names, before Parse runs the options' callbacks. A callback
 * throws UsageError for a value it cannot take. After the parse a command gathers its files with
 * Operands, or RefuseLeftovers rejects what no level consumed.
 */
#include "cli/CommandLine.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <CLI/CLI.hpp>

namespace zv::cli {
namespace {

// A lone "-" does not count: at least one character must follow the dash.
bool LooksLikeOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// The whole text must be the number: "12" gives 12, while "", "12x", "+3" and values beyond int
// give nullopt.
std::optional<int> ReadWhole(const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string LeftoverText(const std::string& word) {
  return (LooksLikeOption(word) ? "unknown option " : "unexpected argument ") + word;
}

}  // namespace

CLI::App& AddSubcommand(CLI::App& parent, const std::string& name) {
  CLI::App& command = *parent.add_subcommand(name);
  command.set_help_flag("-h,--help");
  command.allow_extras();
  return command;
}

Command::Command(CLI::App& parent, const std::string& name) : app_(AddSubcommand(parent, name)) {}

int Command::Refuse(const std::string& message) const {
  std::fprintf(stderr, "zentravo-cli %s: %s\n", app_.get_name().c_str(), message.c_str());
  return 2;
}

void SetUpRoot(CLI::App& root) {
  root.set_help_flag();
  root.allow_extras();
  root.require_subcommand(0, 1);
  // As before CLI11: an option given twice takes its last value.
  root.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

Command* ChooseCommand(const std::vector<std::string>& args, const std::vector<Command*>& commands) {
  Command* chosen = nullptr;
  for (Command* command : commands) {
    const bool named = !args.empty() && command->Subcommand().check_name(args[0]);
    // Set on each command, even after a match, so none keeps an earlier state; with no args all
    // are disabled.
    command->Subcommand().disabled(!named);
    if (named) chosen = command;
  }
  return chosen;
}

void Parse(CLI::App& root, const std::vector<std::string>& args) {
  // CLI11 takes words from the back of the vector, so they go in reversed.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  root.parse(reversed);
}

CLI::Option* AddValueOption(CLI::App& command, const std::string& name, std::function<void(const std::string&)> read) {
  return command.add_option_function<std::string>(name, std::move(read));
}

int WholeNumber(const std::string& name, const std::string& text) {
  const std::optional<int> value = ReadWhole(text);
  if (!value) throw UsageError(name + " needs a whole number, not \"" + text + "\"");
  return *value;
}

void AddJobsOption(CLI::App& command, int& jobs) {
  // jobs is written during the parse, so it must live until then; a refused value leaves it
  // unchanged.
  AddValueOption(command, "--jobs", [&jobs](const std::string& text) {
    const std::optional<int> value = ReadWhole(text);
    if (!value || *value < 1) throw UsageError("--jobs needs a whole number of at least 1, not \"" + text + "\"");
    jobs = *value;
  });
}

std::vector<std::string> Operands(const CLI::App& command) {
  std::vector<std::string> words = command.remaining();
  for (const std::string& word : words) {
    // With an error code a failed lookup does not throw; the word then counts as naming no file.
    std::error_code missing;
    // A file named like an option has always been taken as it is; "--" came
    // later.
    if (LooksLikeOption(word) && !std::filesystem::exists(word, missing)) throw UsageError(LeftoverText(word));
  }
  if (command.get_parent()) {
    const std::vector<std::string> afterMark = command.get_parent()->remaining();
    words.insert(words.end(), afterMark.begin(), afterMark.end());
  }
  return words;
}

// Climbs from command to the root, so the command's own leftovers are named before its parents'.
void RefuseLeftovers(const CLI::App& command) {
  for (const CLI::App* level = &command; level; level = level->get_parent())
    if (level->remaining_size() > 0) throw UsageError(LeftoverText(level->remaining().front()));
}

// A missing value is reported by the last word up to any "=": a final "--jobs" gives "--jobs needs
// a value".
std::string ParseErrorText(const CLI::Error& error, const std::vector<std::string>& args) {
  // CLI11 runs out of values only at the end: the last word is the option.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && !args.empty())
    return args.back().substr(0, args.back().find('=')) + " needs a value";
  return error.what();
}

}  // namespace zv::cli
