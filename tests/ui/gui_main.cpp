// The GUI tests' entry: one QApplication with the program's own set-up
// (exception handler, main-thread hand-off, preview windows) for every test,
// and the media libraries from the system.
#include <gtest/gtest.h>
#include <QApplication>
#include <cstring>

#include "engine/LibraryLoader.h"
#include "ui/Program.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return RUN_ALL_TESTS();
  std::unique_ptr<QApplication> application = zv::ui::CreateApplication(argc, argv);
  zv::ui::ApplicationSetup setup;
  zv::engine::LibraryLoader& loader = zv::engine::MediaLibraries();
  loader.libraryPath.clear();
  if (!loader.LoadLibs(zv::engine::EncoderLibraries)) {
    fprintf(stderr, "%s\n", loader.LastErrMsg().c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
