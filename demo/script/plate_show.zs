; Called after a speaker's name is shown: the name plate's frame (object 11) shows.
.include "game.inc"
        game G2D_SHOW, 11, 1
        ret
