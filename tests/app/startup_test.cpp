// What the game's executable loads and makes at start-up: a headless run opens no window, sound
// or GL library (SDL and libepoxy are opened when a window or the sound first needs them), and
// the default data folder is found without SDL, where SDL would put it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

class Startup : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override { dir = e2e::TestDir("startup"); }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the game with `env` in front (an `env` command line); returns the exit code, and
  // standard error in *err.
  int Game(const std::string& env, const std::string& args, std::string* err) {
    const fs::path out = dir / "out.txt", errf = dir / "err.txt";
    const int code = e2e::Shell("env " + env + " " + TS_GAME_BIN + " " + args + " >" +
                                out.string() + " 2>" + errf.string());
    *err = e2e::Slurp(errf);
    return code;
  }
};

}  // namespace

TEST_F(Startup, OnlyAWindowLoadsSdlAndTheDisplayAndSoundLibrariesBehindIt) {
  // The loader names every library it opens (LD_DEBUG=libs), those opened later too.
  const std::string data = " --data-dir " + (dir / "data").string();
  struct Case {
    const char* name;
    std::string env, args;
    bool sdl;  // SDL and what it brings are loaded
  };
  const Case cases[] = {
      {"headless", "", "--headless --frames 2" + data, false},
      {"headless, default data folder", "XDG_DATA_HOME=" + (dir / "xdg").string(),
       "--headless --frames 2", false},
      // No display for SDL's dummy driver: SDL opens, the window cannot, the run goes on headless.
      {"window", "SDL_VIDEODRIVER=dummy", "--frames 2" + data, true},
      // No display at all: the window gives up before SDL is opened.
      {"window, no display", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
       "--frames 2" + data, false},
  };
  for (const Case& c : cases) {
    std::string err;
    ASSERT_EQ(Game(c.env + " LD_DEBUG=libs SDL_AUDIODRIVER=dummy", c.args, &err), 0)
        << c.name << "\n"
        << err.substr(err.size() > 4000 ? err.size() - 4000 : 0);
    ASSERT_NE(err.find("libBulletDynamics"), std::string::npos) << c.name << ": no loader trace";
    EXPECT_EQ(err.find("libSDL2-2.0.so.0") != std::string::npos, c.sdl) << c.name;
    if (c.sdl) continue;
    for (const char* lib : {"libX11", "libwayland", "libpulse", "libasound", "libGL", "libEGL",
                            "libgallium", "libSDL2_mixer", "libepoxy"})
      EXPECT_EQ(err.find(lib), std::string::npos) << c.name << " loaded " << lib;
  }
}

TEST_F(Startup, TheDefaultDataFolderIsSdlsPrefPath) {
  const fs::path xdg = dir / "xdg", home = dir / "home";
  struct Case {
    const char* name;
    std::string env;
    fs::path folder;  // where the save file lands; empty: none can be had
  };
  const Case cases[] = {
      {"XDG_DATA_HOME", "HOME=" + home.string() + " XDG_DATA_HOME=" + xdg.string() + "/",
       xdg / "TintWorks" / "tintsprint"},
      {"HOME only", "-u XDG_DATA_HOME HOME=" + home.string(),
       home / ".local" / "share" / "TintWorks" / "tintsprint"},
      {"empty XDG_DATA_HOME counts as unset", "XDG_DATA_HOME= HOME=" + home.string(),
       home / ".local" / "share" / "TintWorks" / "tintsprint"},
      {"neither", "-u XDG_DATA_HOME -u HOME", {}},
  };
  for (const Case& c : cases) {
    fs::remove_all(xdg);
    fs::remove_all(home);
    std::string err;
    // The game runs on either way; without a folder it says why, once per attempt to save.
    EXPECT_EQ(Game(c.env, "--headless --frames 2", &err), 0) << c.name << "\n" << err;
    if (c.folder.empty()) {
      EXPECT_NE(err.find("no persistent data folder (set HOME or XDG_DATA_HOME, or pass "
                         "--data-dir): neither XDG_DATA_HOME nor HOME environment is set"),
                std::string::npos)
          << c.name << "\n"
          << err;
      continue;
    }
    EXPECT_TRUE(fs::is_regular_file(c.folder / "BaseDataJson.Json")) << c.name << "\n" << err;
    // Made for this user only, as SDL makes it.
    struct stat st {};
    ASSERT_EQ(::stat(c.folder.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
  }
  // A file in the way is reported, not taken for a folder.
  fs::create_directories(xdg);
  std::ofstream(xdg / "TintWorks") << "a file";
  std::string err;
  EXPECT_EQ(Game("XDG_DATA_HOME=" + xdg.string(), "--headless --frames 2", &err), 0) << err;
  EXPECT_NE(err.find((xdg / "TintWorks" / "tintsprint").string() +
                     ": cannot create the data folder: Not a directory"),
            std::string::npos)
      << err;
}
