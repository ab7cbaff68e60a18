#include <cstdio>

int main(int argc, char** argv)
{
    std::fprintf(stderr, "game: the game program is not built yet\n");
    return 1;
}
