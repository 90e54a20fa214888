// The --dev Space pause: the music stops where it is heard and starts again
// from there; music that was not playing is left alone.
#include "app/music_hold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/scripted_library.h"

namespace corvale {
namespace {

class MusicHoldTest : public ::testing::Test {
protected:
    MusicHoldTest()
        : music([this](const MusicOutputOptions&, OfflineAudioOutput*) {
              return std::make_unique<test::ScriptedLibrary>(library);
          }) {
        library.acceptModule = true;
        music.LoadAudioLibrary();
        music.LoadMusicData(FileData{1, 2, 3});
    }
    // The library calls since the last look.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls(library.log.begin() + seen, library.log.end());
        seen = library.log.size();
        return calls;
    }

    test::LibraryScript library;
    MusicPlayer music;
    size_t seen = 0;
};

TEST_F(MusicHoldTest, ResumesAModuleAtTheRowItWasHeardAt) {
    music.StartMusic();
    library.position = 3 | (16u << 16);  // order 3, row 16
    Calls();
    MusicHold hold;
    hold.Follow(music, false);
    EXPECT_TRUE(Calls().empty());
    hold.Follow(music, true);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ChannelStop 7"}));
    hold.Follow(music, true);  // still held: nothing more
    EXPECT_TRUE(Calls().empty());
    library.position = 0;  // a stopped channel may report anything
    hold.Follow(music, false);
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "ChannelStop 7", "ChannelPlay 7",
                           "ChannelSetPosition 7 " + std::to_string(3 | (16u << 16))}));
}

TEST_F(MusicHoldTest, MusicThatWasNotPlayingStaysSo) {
    Calls();
    MusicHold hold;
    hold.Follow(music, true);
    hold.Follow(music, false);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(hold.Held());
}

}  // namespace
}  // namespace corvale
