// Where settings.ini is kept: the XDG config folder, the program's folder of a
// portable install, and the move of a file an earlier version kept beside the
// program, over scratch folders standing in for the program's and the home.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "shell/SettingsFile.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// As an earlier version wrote it, with another program's section and a
// Latin-1 folder name: the move keeps every byte.
const std::string earlierText =
    "[Ortolane\\Options]\nedtOutPath_Text = /home/me/Vid\xE9os/\nLogLevel_ItemIndex = 7\n"
    "ShowLog1_Checked = TRUE\n\n[Ortolane]\nfrmMain_Width = 640\n\n[Other Program]\nmine = 1\n";

class SettingsPlaceTest : public ::testing::Test {
 protected:
  SettingsPlaceTest() : scratch(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    fs::create_directories(program);
    fs::create_directories(home);
  }
  zv::shell::SettingsPlace Find(const std::string& configHome = "") {
    return zv::shell::FindSettingsFile({program, configHome, home});
  }

  zvtest::ScratchDir scratch;
  const fs::path program = scratch.Path() / "bin";
  const fs::path home = scratch.Path() / "home";
};

TEST_F(SettingsPlaceTest, TheConfigFolderUnlessTheProgramIsPortable) {
  struct Case {
    const char* name;
    std::string configHome;
    bool portable;
    fs::path expected;
  };
  const Case cases[] = {
      {"no XDG_CONFIG_HOME", "", false, home / ".config/zentravo/settings.ini"},
      {"an absolute XDG_CONFIG_HOME", scratch / "config", false, scratch.Path() / "config/zentravo/settings.ini"},
      {"a relative XDG_CONFIG_HOME is ignored", "config", false, home / ".config/zentravo/settings.ini"},
      {"a portable install", scratch / "config", true, program / "settings.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home / ".config");
    fs::remove_all(scratch / "config");
    fs::remove(program / "portable");
    if (c.portable) Write(program / "portable", "");
    zv::shell::SettingsPlace place = Find(c.configHome);
    EXPECT_EQ(place.fileName, c.expected.string());
    EXPECT_EQ(place.problems, std::vector<std::string>{});
    // Nothing is made until something is written, and then a private folder.
    EXPECT_FALSE(fs::exists(home / ".config") || fs::exists(scratch / "config"));
    zv::shell::SettingsFile file(std::move(place));
    ASSERT_TRUE(file.WriteInteger("Ortolane\\frmMain_Width", 900));
    EXPECT_TRUE(fs::is_regular_file(c.expected));
    if (!c.portable) {
      EXPECT_EQ(fs::status(c.expected.parent_path()).permissions(), fs::perms::owner_all);
    }
  }
  EXPECT_FALSE(fs::exists("config"));  // the relative one, from the working folder
  // The portable program's own file stays where it is.
  Write(program / "settings.ini", earlierText);
  EXPECT_EQ(Find().fileName, (program / "settings.ini").string());
  EXPECT_EQ(ReadAll(program / "settings.ini"), earlierText);
}

// The file beside the program goes to the config folder whole, with its
// permissions, and leaves nothing behind; from then on the config folder's
// file is the one, whatever turns up beside the program again.
TEST_F(SettingsPlaceTest, AnEarlierFileBesideTheProgramIsMovedOnce) {
  const fs::path earlier = program / "settings.ini";
  const fs::path moved = home / ".config/zentravo/settings.ini";
  Write(earlier, earlierText);
  fs::permissions(earlier, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  zv::shell::SettingsPlace place = Find();
  EXPECT_EQ(place.fileName, moved.string());
  EXPECT_EQ(place.problems, std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_EQ(ReadAll(moved), earlierText);
  EXPECT_EQ(fs::status(moved).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(moved.parent_path()), std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(Names(program), std::vector<std::string>{});
  zv::shell::SettingsFile file(std::move(place));
  EXPECT_EQ(file.ReadString("Ortolane\\Options\\edtOutPath_Text"), "/home/me/Vid\xE9os/");
  EXPECT_EQ(file.ReadString("Other Program\\mine"), "1");

  // The user changes a value; an older copy appears beside the program.
  ASSERT_TRUE(file.WriteInteger("Ortolane\\frmMain_Width", 900));
  const std::string current = ReadAll(moved);
  Write(earlier, earlierText);
  place = Find();
  EXPECT_EQ(place.fileName, moved.string());
  EXPECT_EQ(place.problems, std::vector<std::string>{});
  EXPECT_EQ(ReadAll(moved), current);
  EXPECT_EQ(ReadAll(earlier), earlierText);  // not ours to remove
}

// A config folder that cannot be made or read goes the settings file's
// error path: said in the log, the file never written over, no crash; an
// earlier file that cannot be moved is used where it is.
TEST_F(SettingsPlaceTest, AConfigFolderThatCannotBeUsed) {
  Write(scratch / "file", "not a folder");
  const std::string blocked = scratch / "file/zentravo";
  struct Case {
    const char* name;
    std::string configHome;
    bool earlierFile;
    std::string expectedFile;
    std::string problem;  // what the log says, once
  };
  const std::string unread = "; settings are not saved.";
  const Case cases[] = {
      {"a file where the config folder goes", scratch / "file", false, blocked + "/settings.ini",
       "The settings file " + blocked + "/settings.ini could not be read (Not a directory)" + unread},
      {"the same with an earlier file", scratch / "file", true, program / "settings.ini",
       "The settings file " + (program / "settings.ini").string() + " could not be moved to " + blocked +
           "/settings.ini (Not a directory); it is used where it is."},
      {"a folder where the settings file goes", scratch / "config", false, scratch / "config/zentravo/settings.ini",
       "The settings file " + (scratch / "config/zentravo/settings.ini") + " could not be read (Is a directory)" +
           unread},
  };
  fs::create_directories(scratch / "config/zentravo/settings.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(program / "settings.ini");
    if (c.earlierFile) Write(program / "settings.ini", earlierText);
    zv::shell::SettingsFile file(Find(c.configHome));
    std::vector<std::string> said;
    file.onProblem = [&said](const std::string& text) { said.push_back(text); };
    EXPECT_EQ(file.FileName(), c.expectedFile);
    EXPECT_EQ(file.ReadInteger("Ortolane\\Options\\LogLevel_ItemIndex"),
              c.earlierFile ? std::optional(7) : std::nullopt);
    EXPECT_EQ(file.WriteInteger("Ortolane\\frmMain_Width", 900), c.earlierFile);
    EXPECT_EQ(said, std::vector<std::string>{c.problem});
  }
  EXPECT_EQ(Names(scratch / "config/zentravo"), std::vector<std::string>{"settings.ini"});
}

}  // namespace
