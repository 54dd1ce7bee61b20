// Shared by the DVD suites: the DVD fixtures and the plug-in loaded from
// the build.
#pragma once

#include <string>

#include "dvd/DvdPluginBinding.h"
#include "tests/support/TestSupport.h"

namespace zvtest {

inline std::string DvdFixture(const std::string& name) { return Fixture(name); }

inline void LoadPlugin() {
  LoadMediaLibraries();
  ASSERT_TRUE(zv::dvd::LoadDVDPlugin(ZV_PLUGIN_DIR)) << zv::dvd::DVDPluginError();
}

}  // namespace zvtest
