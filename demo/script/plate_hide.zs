; Called after the name is hidden (a line without a speaker): the name plate's frame (object 11) hides.
.include "game.inc"
        game G2D_SHOW, 11, 0
        ret
