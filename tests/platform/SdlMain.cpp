// Entry of the SDL suite; SDL's own main wrapper is not used.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    SDL_SetMainReady();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
