#pragma once
// The one pseudo-random generator of the game program: values 0..32767. The shell seeds it at start-up
// and the compositor seeds it again; scripts, noise effects, particles and screens draw from it.
#include <cstdint>

void rnd_seed(uint32_t seed);
int32_t rnd_next();
