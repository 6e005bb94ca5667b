// Run-time libraries: name mapping, loading by path and by name, symbols, release.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/SharedLibrary.h"

namespace {

// Only the file name is lower-cased and given the .so ending: the last case keeps the capital P of
// /opt/Plugins, because folder names are case-sensitive on Linux.
TEST(SharedLibrary, WindowsNamesMapToLowerCaseSharedObjects) {
  EXPECT_EQ(SharedLibrary::FileNameFor("WNASPI32_.DLL"), "wnaspi32_.so");
  EXPECT_EQ(SharedLibrary::FileNameFor("lame_enc.dll"), "lame_enc.so");
  EXPECT_EQ(SharedLibrary::FileNameFor("in_mp3.dll"), "in_mp3.so");
  EXPECT_EQ(SharedLibrary::FileNameFor("In_Vorbis.so"), "in_vorbis.so");
  EXPECT_EQ(SharedLibrary::FileNameFor("UxTheme"), "uxtheme.so");
  EXPECT_EQ(SharedLibrary::FileNameFor("/opt/Plugins/IN_X.DLL"), "/opt/Plugins/in_x.so");
}

TEST(SharedLibrary, ProgramDirectoryIsTheExecutablesFolder) {
  const std::string dir = SharedLibrary::ProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  // equivalent() compares the folders themselves rather than their spelling, so the trailing slash
  // in dir does not matter.
  EXPECT_TRUE(std::filesystem::equivalent(dir, std::filesystem::canonical("/proc/self/exe").parent_path()));
}

TEST(SharedLibrary, LoadsByPathFindsSymbolsAndReleases) {
  const std::string path = "/lib/x86_64-linux-gnu/libz.so.1";
  // A machine without this zlib file skips the test instead of failing it.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  SharedLibrary lib;
  ASSERT_TRUE(lib.Load(path)) << lib.LastError();
  EXPECT_TRUE(lib.IsLoaded());
  EXPECT_EQ(lib.Path(), path);
  using VersionFn = const char* (*)();
  auto version = lib.Function<VersionFn>("zlibVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_NE(version()[0], '\0');
  EXPECT_EQ(lib.Symbol("NoSuchSymbolHere"), nullptr);

  // The move must leave lib empty, or two objects would both claim the one loaded library.
  SharedLibrary moved(std::move(lib));
  EXPECT_FALSE(lib.IsLoaded());
  EXPECT_TRUE(moved.IsLoaded());
  moved.Unload();
  EXPECT_FALSE(moved.IsLoaded());
  // Looking up a symbol after Unload has to give null, even for a name that was found before.
  EXPECT_EQ(moved.Symbol("zlibVersion"), nullptr);
}

TEST(SharedLibrary, AMissingLibrarySaysWhy) {
  SharedLibrary lib;
  EXPECT_FALSE(lib.Load("NO_SUCH_LIBRARY_ANYWHERE.DLL"));
  EXPECT_FALSE(lib.IsLoaded());
  // The message carries the mapped name, not the one passed in, which shows that Load goes through
  // the name mapping.
  EXPECT_NE(lib.LastError().find("no_such_library_anywhere.so"), std::string::npos);
  EXPECT_FALSE(lib.Load(""));
}

}  // namespace
