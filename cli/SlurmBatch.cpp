/*
 * Plans a queue as Slurm job arrays, submits them with sbatch, and follows them by polling squeue
 * and reading the JSON lines in the tasks' logs. RunOnSlurm fills one SlurmBatch and shares it by
 * reference with a SlurmFollower, so arrays added later are seen by Poll and Cancel. A task's
 * result comes from its own log first; scontrol is asked only when the task has left the queue
 * without one. SaveBatch writes the description from which ReportSlurmBatch can look at the tasks
 * again in another process.
 */
#include "cli/SlurmBatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "cli/ConsoleReporter.h"
#include "cli/ConvertCommand.h"
#include "cli/JsonReporter.h"
#include "cli/Program.h"
#include "cli/RunLoop.h"
#include "engine/MediaUtils.h"
#include "shell/BatchPlan.h"
#include "shell/Formats.h"
#include "shell/MainController.h"

namespace zv::cli {
namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, which LoadBatch takes as an unknown job and
// LastErrorLine as having no message.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Skips leading blanks and stops at the first character that is no digit: "64+" gives 64, and text
// without a number gives 0.
int LeadingNumber(const std::string& text) { return std::atoi(text.c_str()); }

// The tasks' CPUs come from the partition; arrays are cut to the
// controller's limit.
struct ClusterShape {
  int nodeCpus = 1, totalCpus = 1;
  // Stays at this value when scontrol fails or prints no MaxArraySize line.
  int maxArraySize = 1001;
};

// Joins the rows of the chosen partition: the largest node sets nodeCpus and the totals add up.
// Rows "16 0/32/0/32" and "64 64/0/0/64" give nodeCpus 64 and totalCpus 96.
ClusterShape AskCluster(const std::string& partition) {
  ProgramResult info = RunProgram({"sinfo", "-h", "-o", "%P %c %C"});
  if (info.status != 0) throw std::runtime_error("Slurm cannot be asked (sinfo: " + info.Why() + ")");
  ClusterShape shape;
  bool found = false;
  std::istringstream lines(info.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, cpus, counts;
    if (!(words >> name >> cpus >> counts)) continue;
    // sinfo marks the default partition with a trailing star, which must go before the name is
    // compared.
    const bool isDefault = !name.empty() && name.back() == '*';
    if (isDefault) name.pop_back();
    if (partition.empty() ? !isDefault : name != partition) continue;
    // Nodes of other sizes come as rows of their own.
    shape.nodeCpus = std::max(found ? shape.nodeCpus : 1, LeadingNumber(cpus));
    // %C prints allocated/idle/other/total, so the number after the last slash is the total:
    // "4/28/0/32" adds 32.
    shape.totalCpus = (found ? shape.totalCpus : 0) + LeadingNumber(counts.substr(counts.rfind('/') + 1));
    found = true;
  }
  shape.totalCpus = std::max(shape.totalCpus, shape.nodeCpus);
  if (!found)
    throw std::runtime_error(partition.empty() ? "Slurm has no default partition: name one with --partition"
                                               : "Slurm has no partition \"" + partition + "\"");
  ProgramResult config = RunProgram({"scontrol", "show", "config"});
  std::istringstream configLines(config.output);
  for (std::string line; std::getline(configLines, line);)
    if (line.rfind("MaxArraySize", 0) == 0 && line.find('=') != std::string::npos)
      shape.maxArraySize = std::max(1, LeadingNumber(line.substr(line.find('=') + 1)));
  return shape;
}

std::string OwnProgram() {
  std::error_code error;
  // The link gives the full path of the running binary for the batch script; without it the bare
  // name is left to the node's PATH.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string("zentravo-cli") : self.string();
}

// The dialog's choices as words of "convert" again.
std::vector<std::string> ChoiceWords(const QueueArguments& args, bool overwrite) {
  std::vector<std::string> words{"convert", "--json"};
  const DialogArguments& d = args.dialog;
  const std::pair<const char*, const std::string*> texts[] = {
      {"--category", &d.category}, {"--profile", &d.profile}, {"--quality", &d.quality},
      {"--size", &d.size},         {"--rate", &d.rate},       {"--samplerate", &d.sampleRate},
      {"--channels", &d.channels}, {"--aspect", &d.aspect}};
  for (const auto& [name, value] : texts)
    if (!value->empty()) words.insert(words.end(), {name, *value});
  const std::pair<const char*, const std::optional<int>*> numbers[] = {
      {"--vbitrate", &d.videoBitrate}, {"--abitrate", &d.audioBitrate}, {"--volume", &d.volume}};
  // Tests whether a value was given, not whether it is zero, so a volume of 0 still reaches the
  // tasks.
  for (const auto& [name, value] : numbers)
    if (*value) words.insert(words.end(), {name, std::to_string(**value)});
  if (d.keepAspect) words.push_back("--keep-aspect");
  if (overwrite) words.push_back("--overwrite");
  if (args.verbose) words.push_back("-v");
  return words;
}

json TaskJson(const SlurmTask& task) {
  // Progress and results are not saved: a later process starts with logRead at 0 and gets them
  // from the logs again.
  return {{"row", task.row},   {"source", task.source}, {"output", task.output}, {"cpus", task.cpus},
          {"job", task.jobId}, {"log", task.log},       {"errors", task.errors}};
}

std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  // An empty variable counts as unset, and without a home the base is /tmp/.local/state.
  const std::string base = state && *state ? state : std::string(home && *home ? home : "/tmp") + "/.local/state";
  return base + "/zentravo/slurm";
}

// batch.json in the batch's folder, and for each array a pointer to it in
// the user's state folder, so that "slurm status JOBID" finds it.
void SaveBatch(const SlurmBatch& batch) {
  json tasks = json::array();
  for (const SlurmTask& task : batch.tasks) tasks.push_back(TaskJson(task));
  std::ofstream(batch.folder + "/batch.json") << json{{"arrays", batch.arrays}, {"tasks", tasks}}.dump(1) << "\n";
  std::error_code error;
  fs::create_directories(StateFolder(), error);
  for (const std::string& array : batch.arrays) std::ofstream(StateFolder() + "/" + array) << batch.folder << "\n";
}

SlurmBatch LoadBatch(const std::string& jobId) {
  // The part before the underscore names the array, so "123_4" finds the same batch as "123".
  std::string folder = ReadText(StateFolder() + "/" + jobId.substr(0, jobId.find('_')));
  while (!folder.empty() && folder.back() == '\n') folder.pop_back();
  if (folder.empty()) throw std::runtime_error("no batch of job " + jobId + " was submitted from here");
  // With exceptions turned off, a missing or damaged file gives a discarded value, which the next
  // line reports.
  const json saved = json::parse(ReadText(folder + "/batch.json"), nullptr, false);
  if (saved.is_discarded()) throw std::runtime_error(folder + "/batch.json cannot be read");
  SlurmBatch batch;
  batch.folder = folder;
  batch.arrays = saved.value("arrays", std::vector<std::string>{});
  for (const json& item : saved.value("tasks", json::array())) {
    SlurmTask task;
    task.row = item.value("row", 0);
    task.source = item.value("source", "");
    task.output = item.value("output", "");
    task.cpus = item.value("cpus", 1);
    task.jobId = item.value("job", "");
    task.log = item.value("log", "");
    task.errors = item.value("errors", "");
    batch.tasks.push_back(std::move(task));
  }
  return batch;
}

// What scontrol says of an array task: its state, else empty.
std::string JobState(const std::string& jobId) {
  const ProgramResult shown = RunProgram({"scontrol", "-o", "show", "job", jobId});
  const size_t at = shown.output.find("JobState=");
  if (shown.status != 0 || at == std::string::npos) return {};
  // 9 is the length of "JobState=": from "JobState=FAILED Reason=..." this cuts out FAILED.
  return shown.output.substr(at + 9, shown.output.find_first_of(" \n", at) - at - 9);
}

// The last line of the task's error output that is not progress.
std::string LastErrorLine(const std::string& path) {
  std::string text = ReadText(path);
  // Text rewritten in place with carriage returns becomes separate lines, so that each piece is
  // tested below.
  std::replace(text.begin(), text.end(), '\r', '\n');
  std::istringstream lines(text);
  std::string last;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line.rfind("overall ", 0) != 0 && line.rfind("[", 0) != 0) last = line;
  return last;
}

}  // namespace

std::string ShellQuoted(const std::string& word) {
  // An empty word is not plain: unquoted, it would vanish from the command line.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("/._-+=:,@%").find(c) != std::string_view::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds an
  // escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Quoted text joins the word it touches, so --comment="two words" comes out as the single word
// --comment=two words. A backslash has no special meaning here.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : text) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      // Set at the quote itself, so that an empty pair of quotes still gives an empty word.
      inWord = true;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote) throw UsageError("--slurm-opt has an unclosed quote: " + text);
  if (inWord) words.push_back(word);
  return words;
}

// sbatch takes one CPU count for a whole array, hence the grouping. Tasks with 4, 1, 4 and 4 CPUs
// and a limit of 2 give the index lists {1}, {0, 2} and {3}.
std::vector<std::vector<size_t>> ArraysOf(const std::vector<SlurmTask>& tasks, int maxArraySize) {
  std::map<int, std::vector<size_t>> byCpus;
  for (size_t k = 0; k < tasks.size(); ++k) byCpus[tasks[k].cpus].push_back(k);
  std::vector<std::vector<size_t>> arrays;
  // At least 1, or the loop over start would not advance.
  const size_t most = static_cast<size_t>(std::max(1, maxArraySize));
  for (const auto& [cpus, members] : byCpus)
    for (size_t start = 0; start < members.size(); start += most)
      arrays.emplace_back(members.begin() + start, members.begin() + std::min(members.size(), start + most));
  return arrays;
}

std::string ArrayScript(const std::vector<const SlurmTask*>& tasks, const std::string& program,
                        const std::vector<std::string>& words) {
  std::string script =
      "#!/bin/sh\n"
      "# A task of a zentravo-cli batch: one source, its output named by the submitting command.\n"
      "case \"$SLURM_ARRAY_TASK_ID\" in\n";
  // The case label is the task's position in this array, not its row in the queue. It must agree
  // with the --array range and the job ids that RunOnSlurm makes.
  for (size_t index = 0; index < tasks.size(); ++index)
    script += "  " + std::to_string(index) + ") source=" + ShellQuoted(tasks[index]->source) +
              " output=" + ShellQuoted(tasks[index]->output) + " ;;\n";
  // An unknown index ends with status 2 instead of running with empty names. exec replaces the
  // shell, so the program's exit status becomes the task's.
  script +=
      "  *) echo \"no task $SLURM_ARRAY_TASK_ID in this batch\" >&2; exit 2 ;;\n"
      "esac\n"
      "exec " +
      ShellQuoted(program);
  for (const std::string& word : words) script += " " + ShellQuoted(word);
  // The double quotes keep blanks in the names together, and -- ends the options, so the source
  // cannot be read as one.
  script += " --output-file \"$output\" -- \"$source\"\n";
  return script;
}

// Takes the complete lines after logRead, updates the task from them and passes them to the
// callbacks. Reading stops at the first task-end, so a task ends once.
void SlurmFollower::ReadLog(SlurmTask& task) {
  std::error_code error;
  const auto size = fs::file_size(task.log, error);
  // No log yet: the task stays as it was and the next poll looks again.
  if (error) return;
  if (size < task.logRead) {
    // Requeued: the task starts over in a new log.
    task.logRead = 0;
  }
  std::ifstream file(task.log, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(task.logRead));
  std::string line;
  while (!task.ended && std::getline(file, line)) {
    if (file.eof()) break;  // a line still being written
    // Counts the line and its newline. An unfinished line does not get this far, so the next poll
    // reads it again from its start.
    task.logRead += line.size() + 1;
    const json event = json::parse(line, nullptr, false);
    // A line that is no JSON object is passed over, but its bytes stay counted.
    if (!event.is_object()) continue;
    const std::string kind = event.value("event", "");
    if (kind == "task-start") {
      task.started = true;
      if (onStart) onStart(task, line);
    } else if (kind == "progress") {
      task.started = true;
      // -1 stands for an unknown percentage, which the status texts show as 0.
      task.percent = event["percent"].is_number() ? event["percent"].get<double>() : -1;
      task.time = event.value("time", 0.0);
      task.size = event.value("size", 0LL);
      task.fps = event["fps"].is_number() ? event["fps"].get<double>() : -1;
      if (onProgress) onProgress(task, line);
    } else if (kind == "task-end") {
      task.ended = true;
      task.status = event.value("status", "failed");
      task.error = event["error"].is_string() ? event["error"].get<std::string>() : std::string();
      if (onEnd) onEnd(task, line);
    }
  }
}

// A task that left the queue without its result in the log: the log may
// still be on its way through a shared file system, so a few polls pass
// before the controller's word is taken.
void SlurmFollower::Settle(SlurmTask& task, bool final) {
  ReadLog(task);
  // Calls one to four return here and the fifth goes on. Poll sets the count back to 0 if the task
  // is listed again in between.
  if (task.ended || (!final && ++task.unsettled < 5)) return;
  const std::string state = JobState(task.jobId);
  task.ended = true;
  if (state == "CANCELLED") {
    // started is known from the log: a task cancelled before it logged any work counts as skipped.
    task.status = task.started ? "stopped" : "skipped";
  } else {
    task.status = "failed";
    const std::string why = LastErrorLine(task.errors);
    task.error = "the cluster ended the task" + (state.empty() ? std::string() : " (" + state + ")") +
                 (why.empty() ? std::string() : ": " + why);
  }
  // The empty line tells onEnd that the log holds no task-end event to pass on.
  if (onEnd) onEnd(task, {});
}

bool SlurmFollower::Poll(bool settleNow) {
  std::string ids;
  for (const std::string& array : batch_.arrays) ids += (ids.empty() ? "" : ",") + array;
  // -r lists array tasks one to a row, so %i has the "ARRAY_INDEX" form of SlurmTask::jobId and
  // can serve as the key below.
  const ProgramResult listed = RunProgram({"squeue", "-h", "-r", "-j", ids, "-o", "%i %T"});
  // Arrays the controller already forgot are no error of ours.
  const bool forgotten = listed.status != 0 && listed.errors.find("Invalid job id") != std::string::npos;
  // For forgotten arrays the listing is empty, so the loop below sends their unfinished tasks to
  // Settle.
  if (listed.status != 0 && !forgotten) return false;
  std::map<std::string, std::string> states;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string id, state;
    if (words >> id >> state) states[id] = state;
  }
  for (SlurmTask& task : batch_.tasks) {
    if (task.ended) continue;
    // The log comes before the queue's word: a result found there ends the task even if squeue
    // still listed it.
    ReadLog(task);
    if (task.ended) continue;
    const auto found = states.find(task.jobId);
    if (found != states.end()) {
      task.state = found->second;
      task.unsettled = 0;
    } else {
      task.state.clear();
      Settle(task, settleNow);
    }
  }
  return true;
}

bool SlurmFollower::Ended() const {
  return std::all_of(batch_.tasks.begin(), batch_.tasks.end(), [](const SlurmTask& task) { return task.ended; });
}

// Marks no task as ended; later polls find that out from the logs and the queue.
void SlurmFollower::Cancel() {
  std::vector<std::string> argv{"scancel"};
  argv.insert(argv.end(), batch_.arrays.begin(), batch_.arrays.end());
  RunProgram(argv);
}

namespace {

// The local run's progress line: "[2/3] clip.mp4 45% 00:00:04 1.2 MB 25 fps  overall 61/90 s".
std::string StatusText(const SlurmBatch& batch, const zv::shell::MainController& main) {
  std::string text;
  double done = 0, total = 0;
  for (const SlurmTask& task : batch.tasks) {
    // Durations are in microseconds; a negative one counts as zero length.
    const double length = std::max<double>(main.Jobs()[task.row]->duration, 0) / 1e6;
    total += length;
    // As a local run's bar: a job given up counts whole, a stopped one what it did.
    const bool whole = task.ended && (task.status == "converted" || task.status == "failed");
    // A 90 s job that failed after 20 s adds 90, one stopped there adds 20. The minimum keeps a
    // reported time from passing the job's length.
    done += whole ? length : std::min(task.time, length);
    if (!task.started || task.ended) continue;
    // Each running task overwrites the text, so with several at work the last one in queue order
    // is shown.
    text = zv::engine::Fmt(
        "[%d/%zu] %s %d%% %s %s%s", task.row + 1, main.Jobs().size(), fs::path(task.source).filename().c_str(),
        task.percent < 0 ? 0 : int(task.percent), zv::shell::FormatDuration(static_cast<int32_t>(task.time)).c_str(),
        zv::shell::FormatSize(task.size).c_str(), task.fps < 0 ? "" : zv::engine::Fmt(" %.0f fps", task.fps).c_str());
  }
  return text + zv::engine::Fmt("%soverall %d/%d s", text.empty() ? "" : "  ", int(done), int(total));
}

}  // namespace

// Returns 130 after an interrupt, 1 if Slurm refuses an array or any file failed or, when
// followed, was not converted, else 0. Inside this function json is the reporter, which may be
// null, and hides the type of that name.
int RunOnSlurm(const QueueArguments& args, zv::shell::MainController& main, ConsoleReporter& reporter,
               JsonReporter* json, int failures) {
  const ClusterShape cluster = AskCluster(args.slurm.partition);
  const bool overwrite = main.Settings().Checked(zv::shell::SettingsControl::OverwriteFiles);

  // The names of a local run, chosen once: no two tasks can meet.
  SlurmBatch batch;
  // Starts with the sources' names and grows by each chosen output, so RunOutputName is told of
  // both.
  std::set<std::string> taken = main.SourceNames();
  std::vector<zv::shell::PlanJob> planJobs;
  for (size_t row = 0; row < main.Jobs().size(); ++row) {
    const zv::shell::ConversionJob& job = *main.Jobs()[row];
    SlurmTask task;
    task.row = static_cast<int>(row);
    // Absolute, so that the path does not depend on the working directory of the task.
    task.source = fs::absolute(job.inputOptions.fileName).string();
    task.output = main.RunOutputName(static_cast<int>(row), taken);
    taken.insert(zv::shell::NormalPath(task.output));
    batch.tasks.push_back(std::move(task));
    // planJobs and batch.tasks must stay in step: the plan is read by the same index below.
    planJobs.push_back(zv::shell::PlanJobOf(job));
  }
  // The plan of a local run over the partition's cores: a video job gets the
  // encoder threads it would get beside the others, an audio job one CPU.
  const zv::shell::BatchPlan plan = zv::shell::PlanBatch(cluster.totalCpus, planJobs, args.jobs);
  for (size_t k = 0; k < batch.tasks.size(); ++k) {
    // Without a thread count in the plan the job gets as many CPUs as the largest node has. No
    // task may ask for more than that: 24 threads on 16-CPU nodes become 16.
    const int threads = plan.encoderThreads[k] > 0 ? plan.encoderThreads[k] : cluster.nodeCpus;
    batch.tasks[k].cpus =
        planJobs[k].kind == zv::shell::PlanJobKind::Audio ? 1 : std::clamp(threads, 1, cluster.nodeCpus);
  }

  std::string folder = main.OutputFolder() + ".zentravo-slurm-XXXXXX";
  // mkdtemp replaces the X's in place, so folder holds the real name afterwards.
  if (!mkdtemp(folder.data())) throw std::runtime_error("cannot make the batch's folder beside the outputs");
  // mkdtemp gives access to the owner alone; this lets other users read the folder too.
  chmod(folder.c_str(), 0755);
  batch.folder = folder;
  const std::string program = OwnProgram();
  const std::vector<std::string> words = ChoiceWords(args, overwrite);
  SlurmFollower follower(batch);
  // From here Ctrl+C cancels what was submitted rather than leaving it to run unfollowed.
  RunLoop loop;
  const std::vector<std::vector<size_t>> arrays = ArraysOf(batch.tasks, cluster.maxArraySize);
  for (size_t a = 0; a < arrays.size(); ++a) {
    std::vector<const SlurmTask*> members;
    // These pointers hold because batch.tasks gets no new elements from here on.
    for (size_t k : arrays[a]) members.push_back(&batch.tasks[k]);
    const std::string stem = folder + "/array-" + std::to_string(a + 1);
    std::ofstream(stem + ".sh") << ArrayScript(members, program, words);
    // Five tasks with args.jobs at 2 ask for "--array=0-4%2": indexes 0 to 4, at most two running
    // at once. The first member's CPU count stands for all, since ArraysOf grouped them by it.
    std::vector<std::string> argv{"sbatch", "--parsable", "--job-name=zentravo",
                                  "--array=0-" + std::to_string(members.size() - 1) +
                                      (args.jobs > 0 ? "%" + std::to_string(args.jobs) : std::string()),
                                  "--ntasks=1", "--cpus-per-task=" + std::to_string(members.front()->cpus),
                                  // A task whose node fails starts again elsewhere.
                                  "--requeue", "--output=" + stem + "-%a.json", "--error=" + stem + "-%a.err"};
    if (!args.slurm.partition.empty()) argv.push_back("--partition=" + args.slurm.partition);
    // The user's options must come before the script: sbatch hands what follows the script's name
    // to the script.
    argv.insert(argv.end(), args.slurm.options.begin(), args.slurm.options.end());
    argv.push_back(stem + ".sh");
    const ProgramResult submitted = RunProgram(argv);
    // --parsable prints the id alone or as "id;cluster", so the text is cut at either mark.
    std::string id = submitted.output.substr(0, submitted.output.find_first_of(";\n"));
    // Looked at before the status: sbatch ignores Ctrl+C and may have queued this array all the
    // same. Its id is added first so that Cancel reaches it.
    if (loop.Interrupted()) {
      if (!id.empty()) batch.arrays.push_back(id);
      if (!batch.arrays.empty()) follower.Cancel();
      reporter.Message("Interrupted: the arrays submitted so far were cancelled.");
      return 130;
    }
    if (submitted.status != 0 || id.empty()) {
      // The batch runs whole or not at all, so arrays already taken are cancelled.
      if (!batch.arrays.empty()) follower.Cancel();
      reporter.Message("Slurm did not take the batch: " + submitted.Why());
      return 1;
    }
    batch.arrays.push_back(id);
    for (size_t index = 0; index < members.size(); ++index) {
      SlurmTask& task = batch.tasks[arrays[a][index]];
      task.jobId = id + "_" + std::to_string(index);
      // sbatch puts the task's index in place of %a, so these names must match the --output and
      // --error patterns above.
      task.log = stem + "-" + std::to_string(index) + ".json";
      task.errors = stem + "-" + std::to_string(index) + ".err";
    }
  }
  // Needs the ids and log names of every array, and must come before the --no-wait return, as
  // "slurm status" depends on it.
  SaveBatch(batch);
  std::string ids;
  for (const std::string& array : batch.arrays) ids += (ids.empty() ? "" : " ") + array;
  reporter.Message("Submitted " + std::to_string(batch.tasks.size()) + (batch.tasks.size() == 1 ? " task" : " tasks") +
                   " to Slurm as job " + ids + " (" + folder + ")");
  if (args.slurm.noWait) {
    for (const std::string& array : batch.arrays) std::printf("%s\n", array.c_str());
    return failures > 0 ? 1 : 0;
  }

  follower.onStart = [&](SlurmTask& task, const std::string& line) {
    // The task's own run knows a single source, so the row in the whole queue is passed along with
    // its line.
    if (json) json->Relay(task.row, line);
  };
  follower.onProgress = follower.onStart;
  follower.onEnd = [&](SlurmTask& task, const std::string& line) {
    if (json) {
      // Without a line from the log, the end event is made from the fields that Settle filled in.
      if (!line.empty())
        json->Relay(task.row, line);
      else
        json->EndRow(task.row, task.status.c_str(), task.output, task.error);
    }
    // The local run's words for a failed job.
    if (task.status == "failed") {
      reporter.Message("ERROR: " + task.error + "  (VIDEO REMOVED: " +
                       std::get<std::string>(main.Cell(task.row, zv::shell::GridColumn::FullPath)) + ")");
      ++failures;
    }
  };
  // Ten seconds back, so the first turn polls at once.
  auto lastPoll = std::chrono::steady_clock::now() - std::chrono::seconds(10);
  // An interrupt cancels the arrays, but the loop goes on until every task has ended, so the
  // summary below still covers the whole batch.
  loop.Run([&] { return follower.Ended(); }, [&] { follower.Cancel(); },
           [&] {
             const auto now = std::chrono::steady_clock::now();
             // Turns come far more often than once a second; this limit spares the controller a
             // squeue for each.
             if (now - lastPoll < std::chrono::seconds(1)) return;
             lastPoll = now;
             follower.Poll();
             reporter.Status(StatusText(batch, main));
           });
  reporter.Status(StatusText(batch, main));
  reporter.Finish();
  // With a JSON reporter the list goes to standard error, which keeps it out of the JSON lines.
  for (const SlurmTask& task : batch.tasks)
    std::fprintf(json ? stderr : stdout, "%s %s\n", task.status == "converted" ? "converted" : "not converted",
                 task.output.c_str());
  if (json) json->Finish();
  const bool allConverted = std::all_of(batch.tasks.begin(), batch.tasks.end(),
                                        [](const SlurmTask& task) { return task.status == "converted"; });
  // The logs of a batch that did all it was asked tell nothing more.
  if (allConverted) {
    std::error_code error;
    fs::remove_all(folder, error);
    // The pointers go with the folder, or "slurm status" would be led to a batch that is gone.
    for (const std::string& array : batch.arrays) fs::remove(StateFolder() + "/" + array, error);
  } else {
    reporter.Message("The tasks' logs are kept in " + folder);
  }
  if (loop.Interrupted()) return 130;
  return failures > 0 || !allConverted ? 1 : 0;
}

// Returns 3 while any task is unfinished, 0 when all were converted and 1 otherwise. No callbacks
// are set; the single poll fills in the tasks, which are then printed.
int ReportSlurmBatch(const std::string& jobId) {
  SlurmBatch batch = LoadBatch(jobId);
  SlurmFollower follower(batch);
  // There is no later poll here to wait for a late log, so tasks that left the queue are settled
  // at once.
  if (!follower.Poll(true)) throw std::runtime_error("Slurm cannot be asked (squeue)");
  std::map<std::string, int> counts;
  for (const SlurmTask& task : batch.tasks) {
    std::string word;
    if (task.ended) {
      word = task.status == "converted" ? "converted" : "not converted";
      if (task.status == "failed")
        std::fprintf(stderr, "ERROR: %s  (VIDEO REMOVED: %s)\n", task.error.c_str(), task.source.c_str());
      ++counts[task.status];
    } else {
      word = task.started ? zv::engine::Fmt("converting %d%%", task.percent < 0 ? 0 : int(task.percent)) : "waiting";
      ++counts[task.started ? "converting" : "waiting"];
    }
    std::printf("%s %s\n", word.c_str(), task.output.c_str());
  }
  std::string summary;
  // The fixed list sets the order of the summary, and statuses with a count of zero are left out.
  for (const char* status : {"converted", "failed", "stopped", "skipped", "converting", "waiting"})
    if (counts[status]) summary += (summary.empty() ? "" : ", ") + std::to_string(counts[status]) + " " + status;
  std::fprintf(stderr, "Job %s: %s\n", jobId.c_str(), summary.c_str());
  if (!follower.Ended()) return 3;
  return counts["converted"] == static_cast<int>(batch.tasks.size()) ? 0 : 1;
}

}  // namespace zv::cli
