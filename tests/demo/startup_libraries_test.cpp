// What the game program maps at start: a run that plays no movie never loads the movie libraries (they
// are loaded at the first movie), and the software renderer loads no OpenGL library.
#include <gtest/gtest.h>

#include <string>

#include "tests/demo/game_run.h"

TEST(StartupLibraries, NoMovieNoMovieLibraries)
{
    testsupport::TempDir docs;
    // The dynamic loader names every library it loads on standard error.
    const GameRun r = run_game(testsupport::source_dir() + "/demo/tour/title.txt", docs.path(),
                               "ZEM_RENDERER=0 LD_DEBUG=files");
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    ASSERT_NE(r.err.find("libvorbisfile"), std::string::npos) << "the loader's report is missing";
    for (const char* lib : {"libavcodec", "libavformat", "libswscale", "libswresample", "libGLX", "libEGL"})
        EXPECT_EQ(r.err.find(lib), std::string::npos) << lib;
}
